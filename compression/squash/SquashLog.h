#pragma once
// The one door of this library to logging. The library carries the logging facade inside
// itself (hidden), so it logs into its own session "libsquash.so" without linking another
// module. Logging never raises.

#include "core/logging/UlvexLogger.h"

#include <string>
#include <string_view>

namespace quil::squash::log {

inline void EnterMethod(std::string_view AMethod) noexcept {
  try {
    UlvexLogger()->EnterMethod(AMethod);
  } catch (...) {
  }
}

inline void LeaveMethod(std::string_view AMethod) noexcept {
  try {
    UlvexLogger()->LeaveMethod(AMethod);
  } catch (...) {
  }
}

inline void Error(std::string_view AMessage) noexcept {
  try {
    UlvexLogger()->LogError(AMessage);
  } catch (...) {
  }
}

// An exception caught at a border, with its title ("" for none) and message.
inline void LogException(std::string_view ATitle, std::string_view AMessage) noexcept {
  try {
    if (ATitle.empty())
      UlvexLogger()->LogError(AMessage);
    else
      UlvexLogger()->LogError(std::string(ATitle) + ": " + std::string(AMessage));
  } catch (...) {
  }
}

// Logs entry on construction and exit on destruction.
class TMethodScope {
public:
  explicit TMethodScope(std::string_view AMethod) noexcept : FMethod(AMethod) { EnterMethod(FMethod); }
  ~TMethodScope() { LeaveMethod(FMethod); }
  TMethodScope(const TMethodScope&) = delete;
  TMethodScope& operator=(const TMethodScope&) = delete;

private:
  std::string_view FMethod;
};

} // namespace quil::squash::log
