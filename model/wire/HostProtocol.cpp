/*
 * Decides between IPv4 and IPv6 by comparing the addresses of this computer with those of the
 * target. THostInfo looks a host up once and keeps one address per family, THostProtocol caches
 * both sides between calls, and EnsureIPVersion applies the result to a client before it connects.
 * A failed choice drops both cached sides, so the next attempt looks them up afresh.
 */
#include "model/wire/HostProtocol.h"

#include "platform/net/HostAddresses.h"

namespace quil {

namespace {

std::string IPv4Text(const platform::THostAddress& AAddress) {
  const auto& b = AAddress.Bytes;
  return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
}

std::string IPv6Text(const platform::THostAddress& AAddress) {
  std::string text;
  for (std::size_t group = 0; group < 8; ++group) {
    if (group > 0)
      text += ':';
    // Pads to two digits per byte and does not shorten runs of zeros: bytes 0 and 1 give "0001".
    text += fmt::format("{:02X}{:02X}", AAddress.Bytes[2 * group], AAddress.Bytes[2 * group + 1]);
  }
  return text;
}

} // namespace

void THostInfo::Initialize() {
  if (FIsInitialized)
    return;
  // Set before the lookup, so an empty or failed lookup is not repeated by this object; a retry
  // needs a new one.
  FIsInitialized = true;
  bool v4Known = false;
  bool v6Known = false;
  // Without a host name: this computer, by the addresses of its interfaces that are up.
  const std::vector<platform::THostAddress> addresses =
      FHost.empty() ? platform::LocalAddresses() : platform::ResolveHost(FHost);
  for (const platform::THostAddress& address : addresses) {
    // Stops early once both families have an address that is not loopback, as nothing later could
    // replace them.
    if (v4Known && v6Known && !FPrimaryIPv4IsLocal && !FPrimaryIPV6IsLocal)
      break;
    // A loopback address is a stopgap that a later address of its family replaces; the first one
    // that is not loopback stays.
    if (!address.IsV6 && (!v4Known || FPrimaryIPv4IsLocal)) {
      FPrimaryIPv4 = IPv4Text(address);
      FPrimaryIPv4IsLocal = address.IsLoopback;
      v4Known = true;
    } else if (address.IsV6 && (!v6Known || FPrimaryIPV6IsLocal)) {
      FPrimaryIPv6 = IPv6Text(address);
      FPrimaryIPV6IsLocal = address.IsLoopback;
      v6Known = true;
    }
  }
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
  // The Has calls must come first: they trigger the lookup, while the IsLocal getters just return
  // the stored flags. A family is ruled out when this computer has nothing but loopback in it and
  // the target's address is not loopback.
  const bool v4 = ASelf.HasPrimaryIPv4() && ATarget.HasPrimaryIPv4() &&
                  (!ASelf.GetPrimaryIPv4IsLocal() || ATarget.GetPrimaryIPv4IsLocal());
  const bool v6 = ASelf.HasPrimaryIPv6() && ATarget.HasPrimaryIPv6() &&
                  (!ASelf.GetPrimaryIPv6IsLocal() || ATarget.GetPrimaryIPv6IsLocal());
  // IPv4 wins when preferred or when IPv6 is unusable, so a preference for IPv6 still falls back
  // to IPv4.
  if ((APreferedProtocol == THostProtocolType::hpIPv4 || !v6) && v4) {
    AProtocol = THostProtocolType::hpIPv4;
    return true;
  }
  if (v6) {
    AProtocol = THostProtocolType::hpIPv6;
    return true;
  }
  // AProtocol is left unset here, so callers must test the result before they use it.
  return false;
}

bool THostProtocol::TryResolve(const std::string& AHost, THostProtocolType& AProtocol) {
  if (!FSelf)
    FSelf = std::make_shared<THostInfo>("");
  // Another host name replaces the cached target, while the data on this computer is kept.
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
  // The client's stop and deadline end the lookup too.
  const TLookupHookScope scope(AClient.GetWaitHook());
  THostProtocolType protocol;
  if (AHostProtocol->TryResolve(AClient.GetHost(), protocol))
    AClient.SetIPVersion(protocol == THostProtocolType::hpIPv6 ? TSocketIPVersion::IPv6 : TSocketIPVersion::IPv4);
}

} // namespace quil
