/*
 * Writes the service description and the uninstall entry's version and name, each in its own try
 * block so that a failure in one does not keep the other from being written.
 */
#include "service/container/ServiceRegistryEntries.h"

#include "platform/AgentNames.h"
#include "platform/windows/Registry.h"

namespace quil {

void WriteServiceRegistryEntries() noexcept {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (registry.OpenKey(kServiceRegistryKey, false))
      registry.WriteString("Description", AgentServiceDescription);
  } catch (...) {
  }
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (registry.OpenKey(kUninstallRegistryKey, false)) {
      registry.WriteString("DisplayVersion", "5.4");
      registry.WriteString("DisplayName", "Quil Agent");
    }
  } catch (...) {
  }
}

} // namespace quil
