#pragma once
// Security identifiers for local accounts. The computer's SID is derived from /etc/machine-id,
// so it stays the same across restarts and differs between machines; a user's SID is the
// computer's SID followed by the relative ID 1000 + uid.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quil::platform {

// The computer's name as accounts show it: the host name up to its first dot, in upper case.
std::string ComputerName();

// "S-1-5-21-a-b-c", or empty when the machine ID cannot be read.
std::string ComputerSid();
// Reads the machine ID from another file (tests); an empty path restores /etc/machine-id.
void SetMachineIdFile(const std::filesystem::path& APath);

std::string UserSid(uid_t AUid);

struct TAccount {
  std::string Name;
  std::string Domain;
};
// The account a SID stands for on this machine.
std::optional<TAccount> LookupAccountSid(const std::string& ASid);
// The SID of a local account name, or of the computer's own name.
std::optional<std::string> LookupAccountName(const std::string& AName);

// The user this process acts as.
uid_t EffectiveUserId();

// Who may change a file or folder: its owner, and whether its group or others may write it.
struct TFileWriters {
  uid_t Owner = 0;
  bool GroupOrOthersMayWrite = false;
};
// Follows links; empty, with errno, when the file cannot be examined.
std::optional<TFileWriters> FileWriters(const std::filesystem::path& APath);
// Of a name that is itself a regular file, not a link; empty, with errno, for anything else.
std::optional<TFileWriters> RegularFileWriters(const std::filesystem::path& APath);

// The rights of a file or folder (links followed) as bytes that are equal exactly when its
// type, owner, group, mode bits and access lists are; empty when they cannot be read.
std::string AccessRightsState(const std::filesystem::path& APath);

} // namespace quil::platform
