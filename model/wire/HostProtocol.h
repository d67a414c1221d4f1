#pragma once
// Whether a server is reached over IPv4 or IPv6, decided before the client connects.

#include "platform/net/Tcp.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

#include <memory>
#include <string>

namespace quil {

enum class THostProtocolType { hpIPv4, hpIPv6 };

class IHostInfo {
public:
  static constexpr TGUID IID{0xA42A8961, 0x652E, 0x4DB5, {0x84, 0xFF, 0x0F, 0x0C, 0x03, 0xE6, 0xE4, 0xB4}};
  virtual ~IHostInfo() = default;
  virtual std::string GetPrimaryIPv4() = 0;
  virtual std::string GetPrimaryIPv6() = 0;
  virtual bool GetPrimaryIPv4IsLocal() = 0;
  virtual bool GetPrimaryIPv6IsLocal() = 0;
  virtual std::string GetHost() = 0;
  virtual bool HasPrimaryIPv4() = 0;
  virtual bool HasPrimaryIPv6() = 0;
};
using IHostInfoPtr = std::shared_ptr<IHostInfo>;

// The primary addresses of a host, looked up on first use; an empty host is this computer.
// IPv4 as four decimal octets, IPv6 as eight groups of four upper-case hexadecimal digits.
class THostInfo : public IHostInfo {
public:
  explicit THostInfo(std::string AHost) : FHost(std::move(AHost)) {}
  std::string GetPrimaryIPv4() override;
  std::string GetPrimaryIPv6() override;
  bool GetPrimaryIPv4IsLocal() override { return FPrimaryIPv4IsLocal; }
  bool GetPrimaryIPv6IsLocal() override { return FPrimaryIPV6IsLocal; }
  std::string GetHost() override { return FHost; }
  bool HasPrimaryIPv4() override { return !GetPrimaryIPv4().empty(); }
  bool HasPrimaryIPv6() override { return !GetPrimaryIPv6().empty(); }

private:
  void Initialize();

  std::string FHost;
  bool FIsInitialized = false;
  std::string FPrimaryIPv6;
  bool FPrimaryIPV6IsLocal = false;
  std::string FPrimaryIPv4;
  bool FPrimaryIPv4IsLocal = false;
};

class IHostProtocol {
public:
  static constexpr TGUID IID{0x5349D43E, 0x6380, 0x47DA, {0x85, 0x68, 0x1C, 0x36, 0xCB, 0x03, 0x0E, 0x8B}};
  virtual ~IHostProtocol() = default;
  // Raises ENotSupportedException when neither protocol reaches the host.
  virtual THostProtocolType Resolve(const std::string& AHost) = 0;
  virtual bool TryResolve(const std::string& AHost, THostProtocolType& AProtocol) = 0;
};
using IHostProtocolPtr = std::shared_ptr<IHostProtocol>;

class THostProtocol : public IHostProtocol {
public:
  explicit THostProtocol(THostProtocolType APreferedProtocol) : FPreferedProtocol(APreferedProtocol) {}
  THostProtocolType Resolve(const std::string& AHost) override;
  bool TryResolve(const std::string& AHost, THostProtocolType& AProtocol) override;

  // The choice between this computer and a target, for a preference.
  static bool Choose(IHostInfo& ASelf, IHostInfo& ATarget, THostProtocolType APreferedProtocol,
                     THostProtocolType& AProtocol);

private:
  THostProtocolType FPreferedProtocol;
  IHostInfoPtr FHostInfo;
  IHostInfoPtr FSelf;
};

// Sets the client's IP version to the protocol that reaches its host; leaves it when none
// does (the connect then reports the error). A null AHostProtocol becomes one preferring IPv4.
void EnsureIPVersion(IHostProtocolPtr& AHostProtocol, TTcpClient& AClient);

} // namespace quil
