#include "model/wire/HostProtocol.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

namespace quil {

namespace {

std::string IPv4Text(const in_addr& AAddress) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&AAddress.s_addr);
  return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
}

std::string IPv6Text(const in6_addr& AAddress) {
  std::string text;
  for (int group = 0; group < 8; ++group) {
    if (group > 0)
      text += ':';
    text += fmt::format("{:02X}{:02X}", AAddress.s6_addr[2 * group], AAddress.s6_addr[2 * group + 1]);
  }
  return text;
}

} // namespace

void THostInfo::Initialize() {
  if (FIsInitialized)
    return;
  FIsInitialized = true;
  bool v4Known = false;
  bool v6Known = false;
  auto take = [&](const sockaddr* AAddress) {
    if (AAddress == nullptr)
      return;
    if (AAddress->sa_family == AF_INET && (!v4Known || FPrimaryIPv4IsLocal)) {
      const auto& address = reinterpret_cast<const sockaddr_in*>(AAddress)->sin_addr;
      FPrimaryIPv4 = IPv4Text(address);
      FPrimaryIPv4IsLocal = ntohl(address.s_addr) == INADDR_LOOPBACK;
      v4Known = true;
    } else if (AAddress->sa_family == AF_INET6 && (!v6Known || FPrimaryIPV6IsLocal)) {
      const auto& address = reinterpret_cast<const sockaddr_in6*>(AAddress)->sin6_addr;
      FPrimaryIPv6 = IPv6Text(address);
      FPrimaryIPV6IsLocal = IN6_IS_ADDR_LOOPBACK(&address);
      v6Known = true;
    }
  };
  auto done = [&] { return v4Known && v6Known && !FPrimaryIPv4IsLocal && !FPrimaryIPV6IsLocal; };

  if (FHost.empty()) {
    // This computer: the addresses of its interfaces that are up.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
      return;
    for (ifaddrs* entry = list; entry != nullptr && !done(); entry = entry->ifa_next)
      if ((entry->ifa_flags & IFF_UP) != 0)
        take(entry->ifa_addr);
    ::freeifaddrs(list);
    return;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(FHost.c_str(), nullptr, &hints, &list) != 0)
    return;
  for (addrinfo* entry = list; entry != nullptr && !done(); entry = entry->ai_next)
    take(entry->ai_addr);
  ::freeaddrinfo(list);
}

std::string THostInfo::GetPrimaryIPv4() {
  Initialize();
  return FPrimaryIPv4;
}

std::string THostInfo::GetPrimaryIPv6() {
  Initialize();
  return FPrimaryIPv6;
}

bool THostProtocol::Choose(IHostInfo& ASelf, IHostInfo& ATarget, THostProtocolType APreferedProtocol,
                           THostProtocolType& AProtocol) {
  const bool v4 = ASelf.HasPrimaryIPv4() && ATarget.HasPrimaryIPv4() &&
                  (!ASelf.GetPrimaryIPv4IsLocal() || ATarget.GetPrimaryIPv4IsLocal());
  const bool v6 = ASelf.HasPrimaryIPv6() && ATarget.HasPrimaryIPv6() &&
                  (!ASelf.GetPrimaryIPv6IsLocal() || ATarget.GetPrimaryIPv6IsLocal());
  if ((APreferedProtocol == THostProtocolType::hpIPv4 || !v6) && v4) {
    AProtocol = THostProtocolType::hpIPv4;
    return true;
  }
  if (v6) {
    AProtocol = THostProtocolType::hpIPv6;
    return true;
  }
  return false;
}

bool THostProtocol::TryResolve(const std::string& AHost, THostProtocolType& AProtocol) {
  if (!FSelf)
    FSelf = std::make_shared<THostInfo>("");
  if (!FHostInfo || FHostInfo->GetHost() != AHost)
    FHostInfo = std::make_shared<THostInfo>(AHost);
  if (Choose(*FSelf, *FHostInfo, FPreferedProtocol, AProtocol))
    return true;
  FSelf.reset();
  FHostInfo.reset();
  return false;
}

THostProtocolType THostProtocol::Resolve(const std::string& AHost) {
  THostProtocolType protocol;
  if (!TryResolve(AHost, protocol))
    throw ENotSupportedException("Host " + AHost + " is not available or does not support a compatible Protocol");
  return protocol;
}

void EnsureIPVersion(IHostProtocolPtr& AHostProtocol, TTcpClient& AClient) {
  if (!AHostProtocol)
    AHostProtocol = std::make_shared<THostProtocol>(THostProtocolType::hpIPv4);
  THostProtocolType protocol;
  if (AHostProtocol->TryResolve(AClient.GetHost(), protocol))
    AClient.SetIPVersion(protocol == THostProtocolType::hpIPv6 ? TIPVersion::IPv6 : TIPVersion::IPv4);
}

} // namespace quil
