#include "service/container/ServiceRegistryEntries.h"

#include "platform/windows/Registry.h"

namespace quil {

void WriteServiceRegistryEntries() noexcept {
  try {
    TRegistry LRegistry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (LRegistry.OpenKey("SYSTEM\\CurrentControlSet\\Services\\QuilClient", false))
      LRegistry.WriteString("Description", AgentServiceDescription);
  } catch (...) {
  }
  try {
    TRegistry LRegistry(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
    if (LRegistry.OpenKey("Software\\microsoft\\windows\\currentversion\\uninstall\\Quil Agent_is1", false)) {
      LRegistry.WriteString("DisplayVersion", "5.4");
      LRegistry.WriteString("DisplayName", "Quil Agent");
    }
  } catch (...) {
  }
}

} // namespace quil
