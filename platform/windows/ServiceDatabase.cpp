#include "platform/windows/ServiceDatabase.h"

#include "platform/rtl/SysUtils.h"
#include "platform/windows/Registry.h"

namespace quil::platform {

std::string ServiceKey(const std::string& AName) {
  if (AName.empty() || AName.find('\\') != std::string::npos || AName.find('/') != std::string::npos)
    throw EArgumentException("Invalid service name \"" + AName + "\"");
  return std::string(kServicesKey) + "\\" + AName;
}

bool CreateServiceEntry(const TServiceEntry& AEntry) {
  const std::string key = ServiceKey(AEntry.Name);
  TRegistry registry(HKEY_LOCAL_MACHINE);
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
  registry.WriteInteger("ErrorControl", 1);
  registry.WriteString("ObjectName", "LocalSystem");
  if (!AEntry.Dependencies.empty())
    registry.WriteMultiString("DependOnService", AEntry.Dependencies);
  registry.CloseKey();
  return true;
}

bool DeleteServiceEntry(const std::string& AName) {
  const std::string key = ServiceKey(AName);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  if (!registry.KeyExists(key))
    return false;
  return registry.DeleteKey(key);
}

bool ServiceEntryExists(const std::string& AName) {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  return registry.KeyExists(ServiceKey(AName));
}

std::optional<TServiceEntry> ReadServiceEntry(const std::string& AName) {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly(ServiceKey(AName)))
    return std::nullopt;
  TServiceEntry entry;
  entry.Name = AName;
  entry.DisplayName = registry.ReadStringValue("DisplayName").value_or("");
  entry.ImagePath = registry.ReadStringValue("ImagePath").value_or("");
  entry.Description = registry.ReadStringValue("Description").value_or("");
  entry.Dependencies = registry.ReadMultiStringValue("DependOnService").value_or(std::vector<std::string>{});
  entry.ServiceType = registry.ReadDWordValue("Type").value_or(SERVICE_WIN32_OWN_PROCESS);
  entry.StartType = registry.ReadDWordValue("Start").value_or(SERVICE_AUTO_START);
  return entry;
}

} // namespace quil::platform
