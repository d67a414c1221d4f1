/*
 * Hands out numbered tokens for processes and threads and answers questions about them from /proc
 * and the kernel's capability calls. Opening checks that the target exists and stores its ids in a
 * table under one lock; the queries copy that record out by handle and read the live state each
 * time, so user, session and privileges are not cached. A privilege identifier is simply the
 * capability number, which the name table translates both ways. Changing a privilege reads the
 * calling thread's capability sets, flips one effective bit and writes them back.
 */
#include "platform/windows/Tokens.h"

#include "platform/rtl/TextCompare.h"

#include <cerrno>
#include <fstream>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace quil::platform {

namespace {

struct TPrivilegeName {
  const char* Name;
  int Capability;
  const char* DisplayName;
};

// The privileges of the system's code and the capability that grants the same power here.
constexpr TPrivilegeName Privileges[] = {
    {"SeTakeOwnershipPrivilege", CAP_CHOWN, "Take ownership of files or other objects"},
    {"SeRestorePrivilege", CAP_DAC_OVERRIDE, "Restore files and directories"},
    {"SeBackupPrivilege", CAP_DAC_READ_SEARCH, "Back up files and directories"},
    {"SeImpersonatePrivilege", CAP_SETGID, "Impersonate a client after authentication"},
    {"SeAssignPrimaryTokenPrivilege", CAP_SETUID, "Replace a process level token"},
    {"SeLockMemoryPrivilege", CAP_IPC_LOCK, "Lock pages in memory"},
    {"SeLoadDriverPrivilege", CAP_SYS_MODULE, "Load and unload device drivers"},
    {"SeManageVolumePrivilege", CAP_SYS_RAWIO, "Perform volume maintenance tasks"},
    {"SeDebugPrivilege", CAP_SYS_PTRACE, "Debug programs"},
    {"SeTcbPrivilege", CAP_SYS_ADMIN, "Act as part of the operating system"},
    {"SeShutdownPrivilege", CAP_SYS_BOOT, "Shut down the system"},
    {"SeIncreaseBasePriorityPrivilege", CAP_SYS_NICE, "Increase scheduling priority"},
    {"SeIncreaseQuotaPrivilege", CAP_SYS_RESOURCE, "Adjust memory quotas for a process"},
    {"SeSystemtimePrivilege", CAP_SYS_TIME, "Change the system time"},
    {"SeAuditPrivilege", CAP_AUDIT_WRITE, "Generate security audits"},
    {"SeSecurityPrivilege", CAP_AUDIT_CONTROL, "Manage auditing and security log"},
};

// Each capability occurs once in the table, so a number leads back to one name at most.
const TPrivilegeName* PrivilegeByCapability(int ACapability) {
  for (const auto& p : Privileges)
    if (p.Capability == ACapability)
      return &p;
  return nullptr;
}

struct TToken {
  pid_t Pid = 0; // the process
  pid_t Tid = 0; // the thread, 0 for a process token
  bool Adjust = false;
};

std::mutex GTokensLock;
std::map<TTokenHandle, TToken> GTokens;
TTokenHandle GNextHandle = 4;

// Answers a copy, so the lock is free again before the reads of /proc, and a CloseToken on another
// thread cannot pull the record away.
std::optional<TToken> Find(TTokenHandle AToken) {
  std::lock_guard guard(GTokensLock);
  auto it = GTokens.find(AToken);
  if (it == GTokens.end())
    return std::nullopt;
  return it->second;
}

std::string ProcDir(const TToken& AToken) {
  std::string dir = "/proc/" + std::to_string(AToken.Pid);
  if (AToken.Tid != 0)
    dir += "/task/" + std::to_string(AToken.Tid);
  return dir;
}

struct TCaps {
  std::uint64_t Effective = 0;
  std::uint64_t Permitted = 0;
  std::uint64_t Inheritable = 0;
};

// The version 3 interface splits each 64-bit set over two 32-bit words: capability 34 is bit 2 of
// data[1], which the shift by 32 puts back at bit 34. Target 0 means the calling thread.
std::optional<TCaps> ReadCaps(pid_t ATarget) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, ATarget};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0)
    return std::nullopt;
  TCaps caps;
  caps.Effective = data[0].effective | (std::uint64_t(data[1].effective) << 32);
  caps.Permitted = data[0].permitted | (std::uint64_t(data[1].permitted) << 32);
  caps.Inheritable = data[0].inheritable | (std::uint64_t(data[1].inheritable) << 32);
  return caps;
}

// The kernel replaces all three sets at once, so the caller passes what ReadCaps gave with only
// the wanted bit changed. Pid 0 in the header is the calling thread.
bool WriteOwnCaps(const TCaps& ACaps) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  data[0].effective = static_cast<std::uint32_t>(ACaps.Effective);
  data[1].effective = static_cast<std::uint32_t>(ACaps.Effective >> 32);
  data[0].permitted = static_cast<std::uint32_t>(ACaps.Permitted);
  data[1].permitted = static_cast<std::uint32_t>(ACaps.Permitted >> 32);
  data[0].inheritable = static_cast<std::uint32_t>(ACaps.Inheritable);
  data[1].inheritable = static_cast<std::uint32_t>(ACaps.Inheritable >> 32);
  return ::syscall(SYS_capset, &header, data) == 0;
}

pid_t CapsTarget(const TToken& AToken) {
  return AToken.Tid != 0 ? AToken.Tid : AToken.Pid;
}

// A token of the calling process, adjusted on the calling thread.
bool IsOwn(const TToken& AToken) {
  return AToken.Pid == ::getpid() && (AToken.Tid == 0 || AToken.Tid == ::gettid());
}

// One lock covers the counter and the map, so two threads cannot draw the same handle. Handles run
// 4, 8, 12 and are not used again after closing, so a stale one finds nothing.
TTokenHandle Register(const TToken& AToken) {
  std::lock_guard guard(GTokensLock);
  TTokenHandle handle = GNextHandle;
  GNextHandle += 4;
  GTokens[handle] = AToken;
  return handle;
}

} // namespace

namespace {

TTokenHandle Open(const TToken& AToken) {
  // Refused with EACCES before anything is registered; the access call below sets errno itself
  // when the process or thread is gone.
  if (AToken.Adjust && !IsOwn(AToken)) {
    errno = EACCES;
    return InvalidTokenHandle;
  }
  if (::access(ProcDir(AToken).c_str(), F_OK) != 0)
    return InvalidTokenHandle;
  return Register(AToken);
}

} // namespace

TTokenHandle OpenProcessToken(pid_t APid, bool AAdjust) {
  return Open(TToken{APid == 0 ? ::getpid() : APid, 0, AAdjust});
}

TTokenHandle OpenThreadToken(pid_t ATid, bool AAdjust) {
  return Open(TToken{::getpid(), ATid == 0 ? ::gettid() : ATid, AAdjust});
}

void CloseToken(TTokenHandle AToken) {
  std::lock_guard guard(GTokensLock);
  GTokens.erase(AToken);
}

std::optional<uid_t> GetTokenUser(TTokenHandle AToken) {
  auto token = Find(AToken);
  if (!token)
    return std::nullopt;
  std::ifstream status(ProcDir(*token) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line lists the real, effective, saved and file system uid in that order: "Uid: 1000 0 0
    // 0" gives 0, the second number.
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      unsigned long real = 0, effective = 0;
      if (fields >> real >> effective)
        return static_cast<uid_t>(effective);
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> GetTokenSessionId(TTokenHandle AToken) {
  auto token = Find(AToken);
  if (!token)
    return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(token->Pid) + "/sessionid");
  std::uint64_t session = 0;
  if (!(in >> session))
    return std::nullopt;
  // No login session: a service, which the system's code knows as session 0.
  if (session == 0xFFFFFFFFu)
    return 0;
  return static_cast<std::uint32_t>(session);
}

std::optional<std::vector<TTokenPrivilege>> GetTokenPrivileges(TTokenHandle AToken) {
  auto token = Find(AToken);
  if (!token)
    return std::nullopt;
  auto caps = ReadCaps(CapsTarget(*token));
  if (!caps)
    return std::nullopt;
  std::vector<TTokenPrivilege> result;
  for (int cap = 0; cap < 64; ++cap) {
    // A permitted capability without a name in the table is left out. With CAP_SYS_BOOT (22)
    // permitted but not effective, the entry is {22, 0}.
    if (!(caps->Permitted & (1ull << cap)) || PrivilegeByCapability(cap) == nullptr)
      continue;
    bool enabled = caps->Effective & (1ull << cap);
    result.push_back({static_cast<std::uint64_t>(cap), enabled ? SE_PRIVILEGE_ENABLED : 0u});
  }
  return result;
}

bool AdjustTokenPrivilege(TTokenHandle AToken, std::uint64_t ALuid, bool AEnable) {
  auto token = Find(AToken);
  // IsOwn is asked again because a thread token may be used on another thread than the one that
  // opened it, and the write would then change the wrong thread. The limit of 64 keeps the shifts
  // below defined.
  if (!token || !token->Adjust || !IsOwn(*token) || ALuid >= 64)
    return false;
  auto caps = ReadCaps(0);
  if (!caps || !(caps->Permitted & (1ull << ALuid)))
    return false;
  // Only the effective set changes. The permitted bit stays, so a disabled privilege can be
  // enabled again.
  if (AEnable)
    caps->Effective |= 1ull << ALuid;
  else
    caps->Effective &= ~(1ull << ALuid);
  return WriteOwnCaps(*caps);
}

std::optional<bool> PrivilegeCheck(TTokenHandle AToken, std::uint64_t ALuid) {
  auto token = Find(AToken);
  if (!token || ALuid >= 64)
    return std::nullopt;
  auto caps = ReadCaps(CapsTarget(*token));
  if (!caps)
    return std::nullopt;
  return (caps->Effective & (1ull << ALuid)) != 0;
}

std::optional<std::uint64_t> LookupPrivilegeValue(const std::string& AName) {
  for (const auto& p : Privileges)
    if (SameText(p.Name, AName))
      return static_cast<std::uint64_t>(p.Capability);
  return std::nullopt;
}

std::string LookupPrivilegeName(std::uint64_t ALuid) {
  // The range is checked before the narrowing to int, which could otherwise turn a huge value into
  // a valid capability number.
  if (ALuid >= 64)
    return {};
  const auto* p = PrivilegeByCapability(static_cast<int>(ALuid));
  return p != nullptr ? p->Name : std::string();
}

std::string LookupPrivilegeDisplayName(const std::string& AName) {
  for (const auto& p : Privileges)
    if (SameText(p.Name, AName))
      return p.DisplayName;
  return {};
}

} // namespace quil::platform
