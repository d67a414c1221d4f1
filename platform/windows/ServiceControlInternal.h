#pragma once
// What the controller, its systemd half and the supervisor share: the "Key=Value" state files
// and the systemd calls.

#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/ServiceControl.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quil::platform {

using TKeyValues = std::map<std::string, std::string>;

// Sets the last error and answers false, for the calls that report through both.
inline bool Fail(int ACode) {
  SetLastError(ACode);
  return false;
}

// A file of "Key=Value" lines, at most 64 KiB of it; empty when missing or unreadable.
TKeyValues ReadKeyValueFile(const std::filesystem::path& AFile);
TKeyValues ParseKeyValues(const std::string& AText);
// Saves through a temporary file and a rename (mode 0644); false when that fails.
[[nodiscard]] bool WriteKeyValueFile(const std::filesystem::path& AFile, const TKeyValues& AValues);
// Decimal digits only, up to 2^32-1.
bool ParseUnsigned(const std::string& AText, std::uint32_t& AValue);

// QUIL_RUN made when missing (mode 0755): false, with errno set, when it is no folder of this
// user's that only this user may change.
bool PrepareRunFolder();
// Opens (making it 0600 when new) a lock file of QUIL_RUN: a regular file of this user's alone;
// one an earlier version left open to others is closed to them. Not valid, with errno set,
// otherwise.
TFileDescriptor OpenServiceLock(const std::filesystem::path& AFile, bool ACloseOnExec);

// Runs the program by argument vector (no shell; a name without a slash is looked for in
// PATH), with its output read up to 64 KiB; the exit
// code, or -1 when it could not be started.
[[nodiscard]] int RunProgram(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr);

// The systemd half of the controller; each answers false (or a Windows code) and sets the
// last error like the calls of ServiceControl.h.
bool QuerySystemd(const TServiceEntry& AEntry, TServiceStatus& AStatus);
[[nodiscard]] bool StartSystemd(const TServiceEntry& AEntry, const std::vector<std::string>& AArgs);
[[nodiscard]] bool StopSystemd(const TServiceEntry& AEntry);
[[nodiscard]] int InstallSystemdUnit(const TServiceEntry& AEntry);
void RemoveSystemdUnit(const std::string& AServiceName);

} // namespace quil::platform
