#pragma once
// The agent service's main module: it owns the long-lived objects of the agent and starts and
// stops them in their fixed order. Everything but the start thread runs on the main loop.

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "agentruntime/plugins/UlvexPlugins.h"
#include "model/jobs/SystemRunInfo.h"
#include "model/pipeline/JobServiceIntf.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/MainLoop.h"
#include "platform/rtl/Runnable.h"
#include "platform/rtl/StopSignal.h"
#include "platform/windows/Firewall.h"
#include "platform/windows/NamedMutex.h"
#include "repositories/loader/RepoLinkLoader.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/core/RegisterClientServant.h"
#include "service/jobstate/JobStateNotifier.h"
#include "service/jobstate/PipeServer.h"
#include "service/sessions/PowerControl.h"
#include "service/sessions/ReceiverSessionChangeForm.h"
#include "service/sessions/SessionEventSource.h"
#include "service/sessions/SystemEvents.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quil {

enum class TClientStatus { csStarting, scStarted, csStopping, csStopped };

// The exit status of a service that found no valid client ID (1359 on Windows, which the event
// log keeps); see the README of the service.
inline constexpr int kExitNoClientId = 3;

// Where the start-up reaches the system; tests replace parts of it.
struct TClientMainModuleOptions {
  std::filesystem::path AppPath;
  platform::TMainLoop* Loop = nullptr;
  // Sends the service's status to its host (rate-limited by the caller).
  std::function<void()> OnReportStatus;
  // Asks the host to stop the service (retired or updating client).
  std::function<void()> OnStopService;
  // Called on the loop once the start-up has started the agent's work.
  std::function<void()> OnStarted;
  // The wait between two manager plug-ins at start; tests pass a fake.
  IStoppableWaitPtr Waits;
  // The request sender; by default one over the server list of "Client.ini".
  std::function<std::shared_ptr<TClientServerRequestSender>(const std::string& AClientId, const std::string& AMac,
                                                            const IServerListProviderPtr&)>
      MakeRequestSender;
  // The client ID; by default resolved from the file, the registry and the server.
  std::function<bool(const IServerListProviderPtr&, std::string&)> ResolveClientId;
  // The time the start thread may take after a stop before shutdown goes on without it.
  std::chrono::milliseconds StartupFinishTimeout{30000};
  // The most the shutdown registration may take: a server that is away or never answers holds
  // a stop no longer than this. A second stop request ends it sooner.
  std::chrono::milliseconds ShutdownRegistrationTimeout{3000};
  // The pauses between the attempts to unload the plug-ins at shutdown, which the stop
  // signal (raised by then) must not cut short; by default a wait of its own.
  IStoppableWaitPtr UnloadWaits;
  // The login records that logons and logoffs are read from.
  std::filesystem::path UtmpFile = platform::DefaultUtmpPath();
  // The firewall the agent's rules go to; by default the machine's, rendered by the tool that
  // QUIL_NFT names ("nft" when unset).
  std::shared_ptr<TFwPolicy> FirewallPolicy;
};

// The agent port ("[CLIENTPORT] Value", default 2108) and the port of every server entry 0 to
// "[Servers] Max" ("ServerPort", default 2106) of "Client.ini"; a port outside 1..65535 counts
// as its default, an entry without "Servername" is left out and a missing one has the default.
// A port is listed once, where it first appears. False, logged, when the file could not be read.
bool ReadAgentPorts(const std::filesystem::path& AClientIni, std::uint16_t& AAgentPort,
                    std::vector<std::uint16_t>& AServerPorts);
// The agent's inbound rule on its port and the agent's and the communicator's outbound rules to
// the server ports of "Client.ini", each added unless an equal one exists; the packet filter's
// table is then written once from every stored rule.
void ConfigureFirewall(const std::filesystem::path& AClientIni, const std::shared_ptr<TFwPolicy>& APolicy);

class TClientMainModule : public IQuilAgentRestartCommand, public std::enable_shared_from_this<TClientMainModule> {
public:
  explicit TClientMainModule(TClientMainModuleOptions AOptions);
  ~TClientMainModule() override;

  // Blocks while another service process holds "Quil Agent"; false when the service was
  // told to stop meanwhile.
  bool WaitForOtherInstancesToClose();
  // False when no valid client ID was found (the process then ends with kExitNoClientId).
  bool Initialize();
  void StartAll();
  void StopAll();
  // Runs on the loop: the plug-in host posts what plug-in threads send.
  bool ManMessage(int AMsgId, TPluginArgs AParams);
  // From any thread; decided on the loop.
  void RestartAgent() override;

  TClientStatus CurrentStatus() const { return FCurrentStatus; }
  // After StopAll: whether the server took the shutdown registration.
  bool ShutdownRegistrationSent() const { return FShutdownRegistrationSent; }
  bool StartupFinished() const;
  TUlvexPluginManager& Man() { return FMan; }
  const std::string& ClientId() const { return FClientId; }
  IRegisterClientServantPtr RegisterClientServant() const { return FRegisterClientServant; }
  // The restart program and its arguments once a restart is scheduled (read on the loop).
  std::vector<std::string> ScheduledRestart() const;

private:
  void ClientStartThreadTerminated();
  void InitDIContainer();
  void LoadAll(const std::filesystem::path& ABaseFolder);
  void LoadRolloutPlugins();
  void StartJobServices();
  void StopJobServices();
  void SendStartMessage(TUlvexPlugin* APlugin, TSystemRunInfo* ARunInfo, bool ARollout);
  TSystemRunInfo* NewRunInfo();
  void SendTempIdIfPresent();
  void UnloadAll();
  void ReportStatus();
  TMainThreadPost MainThreadPost() const;
  void CreateSessionEvents();
  void AnnounceLogons();
  bool CheckNewClientId();
  void HandleSystemResume();
  void HandleSystemSuspend();
  // The work of the three threads of the module.
  void RunStartThread();
  void RunSuspendRegistration();
  void RunResumeRegistration();
  void StopSessionEvents();

  TClientMainModuleOptions FOptions;
  std::filesystem::path FAppPath;
  mutable std::mutex FStartupLock;
  std::condition_variable FStartupChanged;
  bool FStartupFinished = true;
  std::atomic<TClientStatus> FCurrentStatus{TClientStatus::csStopped};
  std::atomic<bool> FStopping{false};
  bool FShutdownRegistrationSent = false;
  bool FRestartReceived = false;
  std::vector<std::string> FRestartCommand;
  TUlvexPluginManager FMan; // its messages run on the loop, which owns the restart state
  IRegisterClientServantPtr FRegisterClientServant;
  IClientUpdateManagerPtr FUpdateManager;
  // Owns the master run info and the run infos of plug-ins and job services.
  std::unique_ptr<TSystemEvents> FSystemEvents;
  std::shared_ptr<TSystemRunInfo> FMasterRunInfoTemplate; // the events' master, not owned
  std::vector<TSystemRunInfo*> FPluginRunInfos;           // by plug-in, in load order
  std::unique_ptr<TReceiverSessionChangeForm> FReceiverSessionChangeForm;
  TRunnable FResumeThread;  // the registration after a resume, off the loop
  TRunnable FSuspendThread; // the shutdown registration before a suspend, off the loop
  std::shared_ptr<TPipeServer> FShutDownConnection;
  std::shared_ptr<TJobStateNotifier> FJobNotifier;
  IServerRequestSenderPtr FRequestSender;
  // The same sender's own settings: the sender type, the read time-out.
  IClientServerRequestSenderPtr FClientSender;
  IJobServantPtr FJobServant;
  std::string FClientId;
  std::int32_t FBandWidth = 0;
  IServerListProviderPtr FServerListProvider;
  bool FInitialized = false;
  std::vector<IJobServicePtr> FJobServices;
  std::unique_ptr<TNamedMutex> FAgentLock;
  std::atomic<bool> FIsWindowsShuttingDown{false};
  // Joined by StopAll, or by the destructor when a stop went on without it.
  TRunnable FStartThread;
  bool FStartThreadEnded = true;      // its registration is over; FStartupLock
  bool FStartThreadAbandoned = false; // a stop went on without it
  platform::TMainLoop::TTimerId FRestartTimer = 0;
  std::unique_ptr<TRepoLinkLoader> FRepoLinkLoader;
};

// Creates and removes "Ready.dat" in the program folder when no updates module provides the
// update manager.
class TReadyFlagUpdateManager final : public IClientUpdateManager {
public:
  explicit TReadyFlagUpdateManager(std::filesystem::path AAppPath) : FAppPath(std::move(AAppPath)) {}
  void ParkUpdates(bool, const TFullUpdateInfo*, std::vector<std::unique_ptr<TPatch>>) override {}
  [[nodiscard]] bool StartUpdate(bool AIsMajorVersionDifferent) override;
  void SetForExternalsFullInstalled(bool AIsFullInstalled) override;
  TNotifyEvent& GetOnFinishedParking() override { return FOnFinishedParking; }

private:
  std::filesystem::path FAppPath;
  TNotifyEvent FOnFinishedParking;
};

} // namespace quil
