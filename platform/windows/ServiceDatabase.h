#pragma once
// The service database: one key per service below "SYSTEM\CurrentControlSet\Services" of the
// registry store's HKEY_LOCAL_MACHINE, with the values a service controller reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quil::platform {

inline constexpr const char* kServicesKey = "\\SYSTEM\\CurrentControlSet\\Services";

// Start types and the own-process service type, with their Windows values.
inline constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t SERVICE_INTERACTIVE_PROCESS = 0x100;
inline constexpr std::uint32_t SERVICE_AUTO_START = 2;
inline constexpr std::uint32_t SERVICE_DEMAND_START = 3;

struct TServiceEntry {
  std::string Name;
  std::string DisplayName;
  std::string ImagePath;
  std::string Description;
  std::vector<std::string> Dependencies;
  std::uint32_t ServiceType = SERVICE_WIN32_OWN_PROCESS;
  std::uint32_t StartType = SERVICE_AUTO_START;
};

// The key of a service; raises EArgumentException for a name that is empty or holds a
// backslash.
std::string ServiceKey(const std::string& AName);

// Writes the entry; false when the service is already there (nothing is changed).
bool CreateServiceEntry(const TServiceEntry& AEntry);
// Removes the service's key with all it holds; false when there was none.
bool DeleteServiceEntry(const std::string& AName);
bool ServiceEntryExists(const std::string& AName);
std::optional<TServiceEntry> ReadServiceEntry(const std::string& AName);

} // namespace quil::platform
