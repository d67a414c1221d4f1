#pragma once
// The PC's primary MAC address: that of the adapter whose address reaches the management
// server, with a scan of the adapters when no server answers.

#include <functional>
#include <string>

#include "datamodel/macaddress/MacAddress.h"
#include "model/wire/HostProtocol.h"
#include "platform/rtl/StopSignal.h"
#include "service/communication/ServerListProvider.h"

namespace quil {

class TPrimaryMacResolver {
public:
  static constexpr int kConnectAttempts = 4;

  // Raises EArgumentNilException "[AServerListProvider] was nil." without a list. AIdleProc
  // runs before each connection attempt. AWaits: null takes the service's stop signal.
  TPrimaryMacResolver(IServerListProviderPtr AServerListProvider, std::function<void()> AIdleProc,
                      IStoppableWaitPtr AWaits = nullptr);
  virtual ~TPrimaryMacResolver() = default;

  bool TryResolve(TMacAddress& AMacAddress);
  // The address in the hyphen layout.
  bool TryResolve(std::string& AMacAddress);

  // The local address of the first connection to a server of the list that gets through.
  virtual bool FindLocalIPAddress(std::string& AAddress);
  // The MAC address of the first adapter that carries AAddress.
  virtual bool FindMacForIPAddress(const std::string& AAddress, std::string& AMacAddress);

private:
  IServerListProviderPtr FServerListProvider;
  std::function<void()> FIdleProc;
  IHostProtocolPtr FHostProtocol;
  IStoppableWaitPtr FWaits;
};

// The MAC address of the adapter with the highest index that has one; empty when none.
std::string ScanPrimaryMac();

} // namespace quil
