#pragma once
// Access tokens over process credentials: a token names a process or a thread; its user is the
// effective uid, its privileges are the capabilities in the permitted set (enabled when also
// effective), its session is the login session the process belongs to (0 for processes
// outside any login, like services). Only tokens of the calling process can be adjusted, and
// the kernel keeps capabilities per thread, so an adjustment changes the calling thread.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quil::platform {

using TTokenHandle = std::uintptr_t;
constexpr TTokenHandle InvalidTokenHandle = ~TTokenHandle(0);

// The attribute bit of an enabled privilege.
constexpr std::uint32_t SE_PRIVILEGE_ENABLED = 2;

// Opens the token of a process (0: the calling process) or of a thread (0: the calling
// thread). Asking for adjust access fails for tokens of other processes.
TTokenHandle OpenProcessToken(pid_t APid, bool AAdjust);
TTokenHandle OpenThreadToken(pid_t ATid, bool AAdjust);
void CloseToken(TTokenHandle AToken);

std::optional<uid_t> GetTokenUser(TTokenHandle AToken);
std::optional<std::uint32_t> GetTokenSessionId(TTokenHandle AToken);

struct TTokenPrivilege {
  std::uint64_t Luid = 0;
  std::uint32_t Attributes = 0;
};
std::optional<std::vector<TTokenPrivilege>> GetTokenPrivileges(TTokenHandle AToken);
// Enables or disables one privilege; false when the token may not be adjusted or does not
// hold the privilege.
bool AdjustTokenPrivilege(TTokenHandle AToken, std::uint64_t ALuid, bool AEnable);
// Whether the token holds the privilege enabled; nothing when the check itself fails.
std::optional<bool> PrivilegeCheck(TTokenHandle AToken, std::uint64_t ALuid);

// Privilege names ("SeShutdownPrivilege") and their identifiers on this system.
std::optional<std::uint64_t> LookupPrivilegeValue(const std::string& AName);
std::string LookupPrivilegeName(std::uint64_t ALuid);
std::string LookupPrivilegeDisplayName(const std::string& AName);

} // namespace quil::platform
