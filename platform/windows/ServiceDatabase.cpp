/*
 * Keeps services as registry keys below kServicesKey and installs or removes a systemd unit along
 * with them. Names turn into key paths through ServiceKey, which throws on a name it cannot place.
 * Callers that need the spelling in the store go through StoredServiceName, which scans
 * ServiceEntryNames. Nothing is cached between calls: each operation opens its own TRegistry,
 * read-only where it only reads. SplitImagePath stands apart and works on text alone.
 */
#include "platform/windows/ServiceDatabase.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceControlInternal.h"

namespace quil::platform {

// Plain ASCII ranges keep the answer independent of the locale. A name of 256 characters passes
// and one of 257 does not.
bool IsValidServiceName(const std::string& AName) {
  if (AName.empty() || AName.size() > 256 || AName[0] == '.')
    return false;
  for (const char c : AName) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!plain)
      return false;
  }
  return true;
}

// Looser than IsValidServiceName: "My Service" gets a key here though it fails there. A backslash
// would address a key deeper than one level below kServicesKey.
std::string ServiceKey(const std::string& AName) {
  if (AName.empty() || AName.find('\\') != std::string::npos || AName.find('/') != std::string::npos)
    throw EArgumentException("Invalid service name \"" + AName + "\"");
  return std::string(kServicesKey) + "\\" + AName;
}

bool CreateServiceEntry(const TServiceEntry& AEntry) {
  const std::string key = ServiceKey(AEntry.Name);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  // Must come before OpenKey, whose create flag would open an existing service's key just as well
  // and let the writes below replace its values.
  if (registry.KeyExists(key))
    return false;
  if (!registry.OpenKey(key, true))
    throw EArgumentException("Cannot create the service key of \"" + AEntry.Name + "\"");
  registry.WriteString("DisplayName", AEntry.DisplayName);
  registry.WriteExpandString("ImagePath", AEntry.ImagePath);
  if (!AEntry.Description.empty())
    registry.WriteString("Description", AEntry.Description);
  registry.WriteInteger("Type", static_cast<std::int32_t>(AEntry.ServiceType));
  registry.WriteInteger("Start", static_cast<std::int32_t>(AEntry.StartType));
  registry.WriteInteger("ErrorControl", static_cast<std::int32_t>(AEntry.ErrorControl));
  registry.WriteString("ObjectName", AEntry.ObjectName.empty() ? "LocalSystem" : AEntry.ObjectName);
  if (!AEntry.Dependencies.empty())
    registry.WriteMultiString("DependOnService", AEntry.Dependencies);
  registry.CloseKey();
  // The unit comes after the values, so a failure leaves just the key to take back before the
  // exception carries the code out.
  const int code = InstallSystemdUnit(AEntry);
  if (code != ERROR_SUCCESS) {
    (void)registry.DeleteKey(key); // the unit's failure is the one to report
    throw EOSError("Cannot write the systemd unit of \"" + AEntry.Name + "\": " + SysErrorMessage(code), code);
  }
  return true;
}

bool DeleteServiceEntry(const std::string& AName) {
  const std::string key = ServiceKey(AName);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  // The unit is removed under the stored spelling, because file names on Linux are case-sensitive
  // and AName may differ in case.
  const std::optional<std::string> name = StoredServiceName(AName);
  if (!name || !registry.KeyExists(key))
    return false;
  RemoveSystemdUnit(*name);
  return registry.DeleteKey(key);
}

bool ServiceEntryExists(const std::string& AName) {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  return registry.KeyExists(ServiceKey(AName));
}

std::optional<TServiceEntry> ReadServiceEntry(const std::string& AName) {
  const std::optional<std::string> name = StoredServiceName(AName);
  if (!name)
    return std::nullopt;
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly(ServiceKey(*name)))
    return std::nullopt;
  TServiceEntry entry;
  entry.Name = *name;
  // Values that are missing fall back one by one, so a key holding only ImagePath reads as an
  // own-process, automatically started service under LocalSystem.
  entry.DisplayName = registry.ReadStringValue("DisplayName").value_or("");
  entry.ImagePath = registry.ReadStringValue("ImagePath").value_or("");
  entry.Description = registry.ReadStringValue("Description").value_or("");
  entry.Dependencies = registry.ReadMultiStringValue("DependOnService").value_or(std::vector<std::string>{});
  entry.ServiceType = registry.ReadDWordValue("Type").value_or(SERVICE_WIN32_OWN_PROCESS);
  entry.StartType = registry.ReadDWordValue("Start").value_or(SERVICE_AUTO_START);
  entry.ErrorControl = registry.ReadDWordValue("ErrorControl").value_or(SERVICE_ERROR_NORMAL);
  entry.ObjectName = registry.ReadStringValue("ObjectName").value_or("LocalSystem");
  return entry;
}

std::optional<std::string> StoredServiceName(const std::string& AName) {
  ServiceKey(AName); // refuses a bad name
  // A linear scan: the first name that matches wins, and its stored spelling is returned rather
  // than the caller's.
  for (const std::string& name : ServiceEntryNames())
    if (SameText(name, AName))
      return name;
  return std::nullopt;
}

std::vector<std::string> ServiceEntryNames() {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly(kServicesKey))
    return {};
  return registry.GetKeyNames();
}

bool WriteServiceDescription(const std::string& AName, const std::string& ADescription) {
  const std::optional<std::string> name = StoredServiceName(AName);
  if (!name)
    return false;
  TRegistry registry(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKey(ServiceKey(*name), false))
    return false;
  // An absent value makes DeleteValue fail, yet the description is then empty as asked; only a
  // value that is still there counts as failure.
  if (ADescription.empty())
    return registry.DeleteValue("Description") || !registry.ValueExists("Description");
  registry.WriteString("Description", ADescription);
  return true;
}

std::vector<std::string> SplitImagePath(const std::string& AImagePath) {
  std::size_t start = AImagePath.find_first_not_of(" \t");
  if (start == std::string::npos)
    return {};
  // Without a leading quote only the outer blanks go: " /opt/a b/prog -x " yields the single part
  // "/opt/a b/prog -x".
  if (AImagePath[start] != '"') {
    const std::size_t end = AImagePath.find_last_not_of(" \t");
    return {AImagePath.substr(start, end - start + 1)};
  }
  std::vector<std::string> parts;
  std::string current;
  bool inQuotes = false, inPart = false;
  for (std::size_t i = start; i < AImagePath.size(); ++i) {
    const char c = AImagePath[i];
    if (c == '"') {
      inQuotes = !inQuotes;
      // Set by the quote itself, so that "" after the program yields an empty argument instead of
      // vanishing. Quotes are dropped and may sit inside a word: a"b c"d becomes "ab cd".
      inPart = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (inPart)
        parts.push_back(std::move(current));
      // Also gives the string a known empty value again after the move.
      current.clear();
      inPart = false;
    } else {
      current += c;
      inPart = true;
    }
  }
  if (inQuotes)
    return {};
  if (inPart)
    parts.push_back(std::move(current));
  // A path that starts with "" names no program, so its arguments are dropped too.
  if (parts.empty() || parts[0].empty())
    return {};
  return parts;
}

} // namespace quil::platform
