#include "datamodel/config/deploysections/InetAccess.h"

#include <cstdlib>

#include "core/osutils/RegistryHelper.h"
#include "platform/windows/Registry.h"

namespace quil {

std::int32_t ConvertToWinInetProxyType(TProxyType AType) noexcept {
  switch (AType) {
    case TProxyType::ptNone: return 1;
    case TProxyType::ptSystem: return 0;
    case TProxyType::ptManual: return 3;
  }
  return 1;
}

namespace {

std::string EnvironmentProxy() {
  for (const char* LName : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
    if (const char* LValue = std::getenv(LName); LValue && *LValue) return LValue;
  return {};
}

} // namespace

std::string GetSystemProxyFromRegistry() {
  TRegistry LRegistry(HKEY_CURRENT_USER, KEY_READ);
  if (LRegistry.OpenKeyReadOnly(R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)") &&
      LRegistry.ValueExists("ProxyEnable")) {
    const TRegistryHelper LHelper(LRegistry);
    return LHelper.ReadBool("ProxyEnable", false) ? LHelper.ReadString("ProxyServer", {}) : std::string();
  }
  return EnvironmentProxy();
}

} // namespace quil
