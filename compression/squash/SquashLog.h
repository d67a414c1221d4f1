#pragma once
// The one door of this library to logging. The library carries its logging inside itself
// and links no other module of the system; until that back end is built in here, these are
// no-ops, so wiring it is a change in this file alone.

#include <string_view>

namespace quil::squash::log {

inline void EnterMethod(std::string_view /*AMethod*/) noexcept {}
inline void LeaveMethod(std::string_view /*AMethod*/) noexcept {}
inline void Error(std::string_view /*AMessage*/) noexcept {}
// An exception caught at a border, with its title ("" for none) and message.
inline void LogException(std::string_view /*ATitle*/, std::string_view /*AMessage*/) noexcept {}

// Logs entry on construction and exit on destruction.
class TMethodScope {
public:
  explicit TMethodScope(std::string_view AMethod) noexcept : FMethod(AMethod) {
    EnterMethod(FMethod);
  }
  ~TMethodScope() { LeaveMethod(FMethod); }
  TMethodScope(const TMethodScope&) = delete;
  TMethodScope& operator=(const TMethodScope&) = delete;

private:
  std::string_view FMethod;
};

} // namespace quil::squash::log
