/*
 * Turns a proxy kind into the access number for an Internet handle, and finds the current user's
 * proxy in the registry or, failing that, in the environment.
 */
#include "datamodel/config/deploysections/InetAccess.h"

#include <cstdlib>

#include "core/osutils/RegistryHelper.h"
#include "platform/windows/Registry.h"

namespace quil {

std::int32_t ConvertToWinInetProxyType(TProxyType AType) noexcept {
  switch (AType) {
  case TProxyType::ptNone:
    return 1;
  case TProxyType::ptSystem:
    return 0;
  case TProxyType::ptManual:
    return 3;
  }
  // Reached only by a value outside the three enumerators, which then counts as direct access.
  return 1;
}

namespace {

std::string EnvironmentProxy() {
  // A variable that is set but empty is skipped, so the next name gets its turn.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
    if (const char* value = std::getenv(name); value && *value)
      return value;
  return {};
}

} // namespace

std::string GetSystemProxyFromRegistry() {
  TRegistry registry(HKEY_CURRENT_USER, KEY_READ);
  if (registry.OpenKeyReadOnly(R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)") &&
      registry.ValueExists("ProxyEnable")) {
    const TRegistryHelper helper(registry);
    return helper.ReadBool("ProxyEnable", false) ? helper.ReadString("ProxyServer", {}) : std::string();
  }
  return EnvironmentProxy();
}

} // namespace quil
