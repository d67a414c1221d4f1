#pragma once
// The one door of this library to logging; no-ops until the core library's logger is wired
// here, which then is a change in this file alone.

#include <string_view>

namespace quil::grantall::log {

inline void EnterMethod(std::string_view /*AMethod*/) noexcept {}
inline void LeaveMethod(std::string_view /*AMethod*/) noexcept {}
// An exception caught at the border, with its title ("" for none) and message.
inline void LogException(std::string_view /*ATitle*/, std::string_view /*AMessage*/) noexcept {}

} // namespace quil::grantall::log
