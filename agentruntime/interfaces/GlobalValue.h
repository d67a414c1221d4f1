#pragma once
// A process-wide value that the agent service sets while plug-ins read it on their own threads.

#include <mutex>
#include <utility>

namespace quil {

template <class T>
class TGlobalValue {
public:
  constexpr TGlobalValue() = default;
  TGlobalValue(const TGlobalValue&) = delete;
  TGlobalValue& operator=(const TGlobalValue&) = delete;

  T Get() const {
    std::lock_guard LGuard(FLock);
    return FValue;
  }
  // The old value is let go outside the lock: releasing an interface may run code that reads
  // the value again.
  void Set(T AValue) {
    {
      std::lock_guard LGuard(FLock);
      std::swap(FValue, AValue);
    }
  }
  void Clear() { Set(T{}); }

private:
  mutable std::mutex FLock;
  T FValue{};
};

} // namespace quil
