/*
 * Finds the MAC address of the adapter this machine uses to reach a server. It connects to the
 * listed servers in turn, reads the local address of the first connected socket, then looks for
 * the adapter that carries that address. Both the connects and the pauses between them give way to
 * a service stop. ScanPrimaryMac is a separate way that needs no connection and reads the adapter
 * list alone.
 */
#include "service/communication/PrimaryMacResolver.h"

#include "agentruntime/protocol/CommunicationProtocol.h"
#include "core/logging/UlvexLogger.h"
#include "platform/net/Adapters.h"
#include "platform/net/Tcp.h"
#include "service/communication/ServerListProvider.h"

#include <algorithm>

namespace quil {

namespace {

// Linux has no NetBIOS adapter list; the adapter list below stands for both.
std::vector<std::string> NetBiosMacAddresses() {
  return {};
}

} // namespace

TPrimaryMacResolver::TPrimaryMacResolver(IServerListProviderPtr AServerListProvider, std::function<void()> AIdleProc,
                                         IStoppableWaitPtr AWaits)
    : FServerListProvider(std::move(AServerListProvider)), FIdleProc(std::move(AIdleProc)),
      FWaits(AWaits ? std::move(AWaits) : ServiceStopSignal()) {
  // Checks the member, since the parameter has already been moved from.
  if (!FServerListProvider)
    throw EArgumentNilException("[AServerListProvider] was nil.");
}

bool TPrimaryMacResolver::FindLocalIPAddress(std::string& AAddress) {
  const auto log = UlvexLogger();
  (void)FServerListProvider->LoadData(); // the list holds what could be loaded
  for (const TSrvConnInfo& server : CopyServerList(*FServerListProvider)) {
    TTcpClient client(server.GetServer(), server.GetPort());
    // A stop ends a connect in progress, not only the pauses between the tries.
    client.SetWaitHook([this] {
      if (FWaits->IsStopRequested())
        throw ECommunicationAbort("The search for the local address ends: the service stops");
    });
    const TBackOff backOff{kConnectAttempts, [&log](int ATry) {
                             // The pause doubles with each try: ATry 1 gives 2 seconds, ATry 3
                             // gives 8.
                             const int seconds = 1 << ATry;
                             log->LogMessage(fmt::format("Will try again in {} seconds.", seconds));
                             return std::chrono::milliseconds(std::chrono::seconds(seconds));
                           }};
    const TRetryOutcome outcome = RetryWithBackOff(*FWaits, backOff, [&](int) {
      if (FIdleProc)
        FIdleProc();
      try {
        EnsureIPVersion(FHostProtocol, client);
        client.Connect();
        // Must be read while the connection is open: the system picked this address by its route
        // to the server, which is what singles out one adapter among several.
        AAddress = platform::LocalAddressOfSocket(client.Connection().Handle());
        return true;
      } catch (const ESocketError& e) {
        log->LogWarning(fmt::format("Could not connect to {}:{}: {}", server.GetServer(), server.GetPort(), e.what()));
        // The protocol is a member and outlives the try, so it is dropped here to keep the next
        // try from reusing the choice that just failed.
        FHostProtocol.reset();
      } catch (const ECommunicationAbort&) {
        // The pause that follows sees the stop and ends the search.
      }
      return false;
    });
    if (outcome == TRetryOutcome::roDone)
      return true;
    // A stop ends the whole search, while used-up tries only move on to the next server.
    if (outcome == TRetryOutcome::roStopped) {
      log->LogMessage("The search for the local address ends: the service stops");
      return false;
    }
  }
  log->LogWarning("Failed to find local IPAddress that will connect to the Quil Server.");
  return false;
}

// Addresses are compared as text, so AAddress must be spelled as the adapter list spells it. A
// failure to list the adapters is logged and counts as not found.
bool TPrimaryMacResolver::FindMacForIPAddress(const std::string& AAddress, std::string& AMacAddress) {
  const auto log = UlvexLogger();
  std::vector<platform::TNetworkAdapter> adapters;
  try {
    adapters = platform::ListNetworkAdapters();
  } catch (const std::exception& e) {
    log->LogException(e, "FindMacForIPAddress");
    return false;
  }
  for (const platform::TNetworkAdapter& adapter : adapters) {
    const bool carries =
        std::find(adapter.IPv4Addresses.begin(), adapter.IPv4Addresses.end(), AAddress) !=
            adapter.IPv4Addresses.end() ||
        std::find(adapter.IPv6Addresses.begin(), adapter.IPv6Addresses.end(), AAddress) != adapter.IPv6Addresses.end();
    if (!carries)
      continue;
    TMacAddress mac;
    if (TryStrToMacAddress(adapter.MacAddress, mac)) {
      AMacAddress = mac.ToString(TAddressFormat::afHyphens);
      return true;
    }
    // The first adapter carrying the address decides; when its MAC does not parse, later adapters
    // are not looked at.
    break;
  }
  log->LogMessage(fmt::format("Failed to MAC address for IP address \"{}\".", AAddress));
  return false;
}

// Works on locals, so AMacAddress keeps its old value when either step fails.
bool TPrimaryMacResolver::TryResolve(std::string& AMacAddress) {
  std::string address;
  std::string mac;
  if (!FindLocalIPAddress(address) || !FindMacForIPAddress(address, mac))
    return false;
  UlvexLogger()->LogMessage(fmt::format("Resolved primary IP to \"{}\" and primary MAC to \"{}\"", address, mac));
  AMacAddress = mac;
  return true;
}

bool TPrimaryMacResolver::TryResolve(TMacAddress& AMacAddress) {
  std::string text;
  return TryResolve(text) && TryStrToMacAddress(text, AMacAddress);
}

// Returns an empty string when no adapter has a MAC. The text is passed on as listed, not brought
// into the hyphen form that FindMacForIPAddress gives.
std::string ScanPrimaryMac() {
  const auto log = UlvexLogger();
  std::string result;
  const std::vector<std::string> netBios = NetBiosMacAddresses();
  for (auto it = netBios.rbegin(); it != netBios.rend() && result.empty(); ++it)
    if (!Trim(*it).empty())
      result = *it;
  if (result.empty()) {
    // There are no NetBIOS names here: the adapter list is the way, no warning.
    log->LogMessage("Client was not able to read its MacAddresses via NetBIOS!");
    try {
      const auto adapters = platform::ListNetworkAdapters();
      // Walks backwards, so the last non-blank entry wins: "M1", "M2", "" gives "M2".
      for (auto it = adapters.rbegin(); it != adapters.rend() && result.empty(); ++it)
        if (!Trim(it->MacAddress).empty())
          result = it->MacAddress;
    } catch (const std::exception& e) {
      // The result is still empty after a failed listing, so the warning below follows too.
      log->LogException(e, "ScanPrimaryMac");
    }
    if (result.empty())
      log->LogWarning("Client was not able to read its MacAddresses via TMiTeC_TCPIP!");
  }
  log->LogString("ScanPrimaryMac", result);
  return result;
}

} // namespace quil
