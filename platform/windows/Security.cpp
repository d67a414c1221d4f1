/*
 * Maps between Windows-style SIDs and the accounts of a Unix host, and reports who may write a
 * file. The machine's SID is computed from the id file, and a user's SID is that SID plus a number
 * made from the uid; nothing is stored, so both lookups recompute it on each call. Failures come
 * back as an empty string or an empty optional. The only shared state is the path of the id file,
 * guarded by a mutex.
 */
#include "platform/windows/Security.h"

#include "platform/rtl/TextCompare.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace quil::platform {

namespace {

// Added to the uid to form the last part of a user SID: uid 1000 ends in -2000, uid 0 in -1000.
constexpr std::uint32_t FirstUserRid = 1000;

std::mutex GMachineIdLock;
std::filesystem::path GMachineIdFile = "/etc/machine-id";

// Returns a copy made under the lock, so the file can be read after the lock is released.
std::filesystem::path MachineIdFile() {
  std::lock_guard guard(GMachineIdLock);
  return GMachineIdFile;
}

std::optional<std::string> PasswdName(uid_t AUid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // An unknown uid returns 0 with found left null, so both are tested. The name points into buffer
  // and must be copied out before returning.
  if (::getpwuid_r(AUid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  return std::string(found->pw_name);
}

std::optional<uid_t> PasswdUid(const std::string& AName) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r(AName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  return found->pw_uid;
}

} // namespace

std::string ComputerName() {
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0)
    return {};
  std::string name(host);
  // Without a dot, find gives npos and the whole name stays; "build7.lan" is cut to "build7".
  name = name.substr(0, name.find('.'));
  return UpperCase(name);
}

void SetMachineIdFile(const std::filesystem::path& APath) {
  std::lock_guard guard(GMachineIdLock);
  GMachineIdFile = APath.empty() ? std::filesystem::path("/etc/machine-id") : APath;
}

// Needs a first word of exactly 32 hex digits. All 16 bytes must parse, but only the first 12
// enter the SID, as three little-endian numbers: "01020304" becomes 0x04030201, written 67305985.
std::string ComputerSid() {
  std::ifstream in(MachineIdFile());
  std::string id;
  if (!(in >> id) || id.size() != 32)
    return {};
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    auto [end, ec] = std::from_chars(id.data() + 2 * i, id.data() + 2 * i + 2, bytes[i], 16);
    if (ec != std::errc() || end != id.data() + 2 * i + 2)
      return {};
  }
  std::string sid = "S-1-5-21";
  for (int part = 0; part < 3; ++part) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
      value = (value << 8) | bytes[4 * part + k];
    sid += "-" + std::to_string(value);
  }
  return sid;
}

std::string UserSid(uid_t AUid) {
  std::string computer = ComputerSid();
  if (computer.empty())
    return {};
  return computer + "-" + std::to_string(static_cast<std::uint64_t>(AUid) + FirstUserRid);
}

std::optional<TAccount> LookupAccountSid(const std::string& ASid) {
  const std::string computer = ComputerSid();
  if (computer.empty())
    return std::nullopt;
  if (ASid == computer)
    return TAccount{ComputerName(), ComputerName()};
  // Requires the machine's SID, a dash and at least one more character; the dash keeps a longer
  // last number from passing as a match.
  if (ASid.size() <= computer.size() + 1 || ASid.compare(0, computer.size(), computer) != 0 ||
      ASid[computer.size()] != '-')
    return std::nullopt;
  std::uint64_t rid = 0;
  const char* begin = ASid.data() + computer.size() + 1;
  const char* end = ASid.data() + ASid.size();
  auto [stop, ec] = std::from_chars(begin, end, rid);
  if (ec != std::errc() || stop != end || rid < FirstUserRid)
    return std::nullopt;
  auto name = PasswdName(static_cast<uid_t>(rid - FirstUserRid));
  if (!name)
    return std::nullopt;
  return TAccount{*name, ComputerName()};
}

std::optional<std::string> LookupAccountName(const std::string& AName) {
  std::string sid;
  // Tested before the user names, so a user named like the computer resolves to the machine's SID.
  if (SameText(AName, ComputerName())) {
    sid = ComputerSid();
  } else if (auto uid = PasswdUid(AName)) {
    sid = UserSid(*uid);
  }
  if (sid.empty())
    return std::nullopt;
  return sid;
}

uid_t EffectiveUserId() {
  return ::geteuid();
}

std::optional<TFileWriters> FileWriters(const std::filesystem::path& APath) {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0)
    return std::nullopt;
  return TFileWriters{st.st_uid, (st.st_mode & (S_IWGRP | S_IWOTH)) != 0};
}

// Unlike FileWriters, does not follow a symbolic link: a link, directory or device is refused,
// with errno set so that the caller finds a reason there.
std::optional<TFileWriters> RegularFileWriters(const std::filesystem::path& APath) {
  struct stat st {};
  if (::lstat(APath.c_str(), &st) != 0)
    return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  return TFileWriters{st.st_uid, (st.st_mode & (S_IWGRP | S_IWOTH)) != 0};
}

// Builds a string to compare for equality: mode, owner and group, then the raw bytes of both
// access lists. Empty means the state could not be read.
std::string AccessRightsState(const std::filesystem::path& APath) {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0)
    return {};
  std::string state = std::to_string(st.st_mode) + ' ' + std::to_string(st.st_uid) + ' ' + std::to_string(st.st_gid);
  // An access list holds a few entries per user and group named; one larger is read as unknown.
  char value[4096];
  for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
    const ssize_t size = ::getxattr(APath.c_str(), name, value, sizeof value);
    // A missing list or a file system without lists counts as an empty list; other errors, such as
    // ERANGE for a list over 4096 bytes, make the whole state unknown.
    if (size < 0 && errno != ENODATA && errno != ENOTSUP)
      return {};
    state += '\n';
    if (size > 0)
      state.append(value, static_cast<std::size_t>(size));
  }
  return state;
}

} // namespace quil::platform
