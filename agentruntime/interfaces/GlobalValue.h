#pragma once
// A process-wide value that the agent service sets while plug-ins read it on their own threads.

#include <mutex>
#include <optional>
#include <utility>

namespace quil {

template <class T>
class TGlobalValue {
public:
  constexpr TGlobalValue() = default;
  TGlobalValue(const TGlobalValue&) = delete;
  TGlobalValue& operator=(const TGlobalValue&) = delete;

  T Get() const {
    std::lock_guard guard(FLock);
    return FValue ? *FValue : T{};
  }
  // The old value is let go outside the lock: releasing an interface may run code that reads
  // the value again.
  void Set(T AValue) {
    {
      std::lock_guard guard(FLock);
      if (!FValue)
        FValue.emplace();
      std::swap(*FValue, AValue);
    }
  }
  void Clear() { Set(T{}); }

private:
  mutable std::mutex FLock;
  // Empty until the first Set: an empty optional is a constant for every compiler, so the
  // values are ready before any static constructor runs.
  std::optional<T> FValue;
};

} // namespace quil
