#pragma once
// The proxy kinds of the update service's Internet access and the current user's system proxy.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TProxyType, std::uint8_t, ptNone, ptSystem, ptManual);
QUIL_ENUM(TServerAuthentication, std::uint8_t, saNone, saBasic);

// Progress callbacks of downloads: the full size, then the size so far with a stop flag.
using TWorkBegin = std::function<void(std::int64_t AMaxFileSize)>;
using TWorkProgress = std::function<void(std::int64_t ADownloaded, bool& AStop)>;

// The access type an Internet handle is opened with: 1 direct, 0 preconfigured, 3 named proxy.
std::int32_t ConvertToWinInetProxyType(TProxyType AType) noexcept;

// The current user's proxy: "ProxyServer" of the Internet settings when "ProxyEnable" is set
// there, nothing when it is cleared; where the settings say neither, the proxy of the
// environment (https_proxy, then http_proxy, either spelling).
std::string GetSystemProxyFromRegistry();

} // namespace quil
