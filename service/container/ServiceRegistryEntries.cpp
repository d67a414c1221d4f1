#include "service/container/ServiceRegistryEntries.h"

#include "platform/windows/Registry.h"

namespace quil {

void WriteServiceRegistryEntries() noexcept {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (registry.OpenKey("SYSTEM\\CurrentControlSet\\Services\\QuilClient", false))
      registry.WriteString("Description", AgentServiceDescription);
  } catch (...) {
  }
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (registry.OpenKey("Software\\microsoft\\windows\\currentversion\\uninstall\\Quil Agent_is1", false)) {
      registry.WriteString("DisplayVersion", "5.4");
      registry.WriteString("DisplayName", "Quil Agent");
    }
  } catch (...) {
  }
}

} // namespace quil
