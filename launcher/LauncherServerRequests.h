#pragma once
// What the launcher asks of the management server: that it push the agent to this computer,
// and that it set this client's rollout step. Both go to the servers of "Settings.ini" one
// level above the launcher's folder, through the agent's own request sender.

#include "datamodel/deployment/rollout/RolloutRecords.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/AgentNames.h"
#include "platform/rtl/StopSignal.h"
#include "service/communication/ClientServerRequestSender.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quil::launcher {

// The installation media's settings, one folder above the launcher.
inline const std::string kSettingsFileName = std::string("../") + kSetupSettingsFileName;
inline constexpr int kPushAttempts = 5;

struct TServerConfig {
  TServerConfig(std::string AName, int APort, std::string AServerId)
      : FName(std::move(AName)), FPort(APort), FServerId(std::move(AServerId)) {}
  std::string FName;
  int FPort = 0;
  std::string FServerId;
};

struct TLauncherRequestOptions {
  // The launcher's folder, which "../Settings.ini" is taken relative to.
  std::filesystem::path AppPath;
  // Every wait: the random waits after a busy answer, and the sender's back-offs; null takes
  // the process's stop signal.
  IStoppableWaitPtr Waits;
  // The connections' TLS; null takes the settings in the registry.
  IUlvexIOHandlerProviderPtr IOHandlers;
  // Whole seconds from 1 to 30; null draws them at random.
  std::function<int()> RandomSeconds;
  // This computer's name; null takes the host's.
  std::function<std::string()> ComputerName;
};

class TLauncherServerRequests {
public:
  explicit TLauncherServerRequests(TLauncherRequestOptions AOptions);

  std::filesystem::path SettingsFile() const;
  // The servers of "Settings.ini"; true when one of them has a name, a port above 0 and a
  // server ID.
  bool TryReadServerConfig(std::vector<TServerConfig>& AList);
  // At most once per run: to each server in turn until one answers 0.
  // True when a server accepted the request (in this run).
  [[nodiscard]] bool SendPushRequest(bool AForceNewClientId);
  bool PushAlreadyRequested() const noexcept { return FPushAlreadyRequested; }

  // Asked again after a random wait while the server is busy, five times at most.
  TServerCallResult SendPushRequestToSpecifiedServer(const std::string& AServerName, int APort,
                                                     const std::string& AComputerName, bool AForceNewClientId);
  // Asked again after a random wait while the server is busy, five times at most.
  TServerCallResult MarkClientForPostDeployment(const std::string& AServerName, int APort,
                                                const std::string& AClientId);
  static TServerCallResult ChangeRolloutStatus(IServerRequestSender& ARequestSender, TRolloutStep ARolloutStep,
                                               const std::string& AClientId);
  // To the given server alone, with what ASettingsFile (relative to the launcher's folder)
  // tells of it; raises EArgumentException for a path that leaves no file name.
  std::shared_ptr<TClientServerRequestSender> CreateRequestSender(const std::string& AServerName, int APort,
                                                                  const std::string& ASettingsFile,
                                                                  const std::string& AClientId);
  // 1 to 30 seconds, measured on the steady clock in steps of 1000 ms; a stop ends it.
  void WaitRandomTime();
  // The 1 to 30 seconds of one random wait, logged.
  std::chrono::milliseconds RandomPause();
  // This computer's name, at most 15 characters.
  std::string ComputerName() const;

private:
  TLauncherRequestOptions FOptions;
  bool FPushAlreadyRequested = false;
  bool FPushAccepted = false;
};

} // namespace quil::launcher
