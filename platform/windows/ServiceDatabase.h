#pragma once
// The service database: one key per service below "SYSTEM\CurrentControlSet\Services" of the
// registry store's HKEY_LOCAL_MACHINE, with the values a service controller reads. Service
// names are compared without regard to case; a key keeps the case it was created with. Where
// systemd is the init system, a service's unit file comes and goes with its entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quil::platform {

inline constexpr const char* kServicesKey = "\\SYSTEM\\CurrentControlSet\\Services";

// Service types, with their Windows values.
inline constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 0x1;
inline constexpr std::uint32_t SERVICE_FILE_SYSTEM_DRIVER = 0x2;
inline constexpr std::uint32_t SERVICE_RECOGNIZER_DRIVER = 0x8;
inline constexpr std::uint32_t SERVICE_DRIVER = 0xB;
inline constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr std::uint32_t SERVICE_WIN32 = 0x30;
inline constexpr std::uint32_t SERVICE_INTERACTIVE_PROCESS = 0x100;
// Start types.
inline constexpr std::uint32_t SERVICE_BOOT_START = 0;
inline constexpr std::uint32_t SERVICE_SYSTEM_START = 1;
inline constexpr std::uint32_t SERVICE_AUTO_START = 2;
inline constexpr std::uint32_t SERVICE_DEMAND_START = 3;
inline constexpr std::uint32_t SERVICE_DISABLED = 4;
// Error control.
inline constexpr std::uint32_t SERVICE_ERROR_IGNORE = 0;
inline constexpr std::uint32_t SERVICE_ERROR_NORMAL = 1;

// A dependency that a Linux host always satisfies: its network stack.
inline constexpr const char* kNetworkStackService = "Tcpip";

struct TServiceEntry {
  std::string Name;
  std::string DisplayName;
  // The program, in quotes when it is followed by arguments: "\"/opt/a b/prog\" -x".
  std::string ImagePath;
  std::string Description;
  std::vector<std::string> Dependencies;
  std::uint32_t ServiceType = SERVICE_WIN32_OWN_PROCESS;
  std::uint32_t StartType = SERVICE_AUTO_START;
  std::uint32_t ErrorControl = SERVICE_ERROR_NORMAL;
  std::string ObjectName = "LocalSystem";
};

// Letters, digits, '_', '-' and '.', not starting with '.', at most 256 characters: the name
// also names the service's files and its init-system unit.
bool IsValidServiceName(const std::string& AName);

// The key of a service; raises EArgumentException for a name that is empty or holds a
// backslash or a slash.
std::string ServiceKey(const std::string& AName);

// Writes the entry; false when the service is already there (nothing is changed). Raises
// EOSError with the Windows code when the unit file cannot be written (the entry is undone).
[[nodiscard]] bool CreateServiceEntry(const TServiceEntry& AEntry);
// Removes the service's key with all it holds; false when there was none.
[[nodiscard]] bool DeleteServiceEntry(const std::string& AName);
bool ServiceEntryExists(const std::string& AName);
std::optional<TServiceEntry> ReadServiceEntry(const std::string& AName);
// The name as the database keeps it, found without regard to case; none when not installed.
std::optional<std::string> StoredServiceName(const std::string& AName);
// Every installed service's name, as kept, in the store's order.
std::vector<std::string> ServiceEntryNames();
// Writes (or, for an empty text, removes) the description; false when not installed.
[[nodiscard]] bool WriteServiceDescription(const std::string& AName, const std::string& ADescription);

// The program and arguments of an image path: a leading quoted part is the program and the
// rest is split at blanks (double quotes group); an unquoted path is the program alone, never
// cut at a blank. Empty for an empty or unbalanced path.
std::vector<std::string> SplitImagePath(const std::string& AImagePath);

} // namespace quil::platform
