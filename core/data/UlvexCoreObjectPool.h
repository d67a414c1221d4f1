#pragma once
// Reusable objects made by a factory: handed out and taken back, freed only by Shrink and
// by the pool's destruction. Belongs to one thread.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quil {

template <class T>
class TObjectPool {
public:
  using TCreate = std::function<std::unique_ptr<T>()>;
  explicit TObjectPool(TCreate ACreate) : FCreate(std::move(ACreate)) {}

  T* Aquire() {
    if (FUsed == FItemCount) {
      if (FItemCount == FPool.size())
        Grow();
      FPool[FItemCount] = FCreate();
      ++FItemCount;
    }
    return FPool[FUsed++].get();
  }
  // An object that is not handed out is ignored.
  void Release(T* AObject) {
    for (std::size_t i = FUsed; i-- > 0;) {
      if (FPool[i].get() == AObject) {
        std::swap(FPool[i], FPool[FUsed - 1]);
        --FUsed;
        return;
      }
    }
  }
  // Frees the idle objects beyond the handed-out ones plus AKeep.
  void Shrink(std::uint32_t AKeep) {
    const std::size_t keep = std::min(FItemCount, FUsed + AKeep);
    FPool.resize(keep);
    FItemCount = keep;
  }
  void Grow() { FPool.resize(std::max<std::size_t>(1, FPool.size() * 2)); }

  std::size_t ItemCount() const noexcept { return FItemCount; }
  std::size_t UsedCount() const noexcept { return FUsed; }

private:
  TCreate FCreate;
  std::vector<std::unique_ptr<T>> FPool;
  std::size_t FUsed = 0;
  std::size_t FItemCount = 0;
};

} // namespace quil
