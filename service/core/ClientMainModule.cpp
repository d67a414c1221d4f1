/*
 * Brings the agent up and takes it down again. Initialize builds the long-lived objects in order
 * of dependence, from settings, server list and client ID to the sender, the update manager and
 * the servants. StartAll registers with the server on a thread; the main loop then runs
 * ClientStartThreadTerminated, which loads and starts the plug-ins. StopAll sets FStopping, so
 * that late callbacks start nothing, and takes services and plug-ins down. The flags under
 * FStartupLock let the start thread, the loop and StopAll agree on how far the start has come.
 */
#include "service/core/ClientMainModule.h"

#include "agentruntime/host/AgentSettings.h"
#include "agentruntime/host/WindowsEventLog.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/plugins/UlvexPluginMessages.h"
#include "core/logging/UlvexLogger.h"
#include "core/services/Process.h"
#include "core/services/WmiQueryIntf.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/container/Container.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "service/communication/ClientIdManagement.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/communication/JobExecStateReporter.h"
#include "service/communication/PrimaryMacResolver.h"
#include "service/communication/ServerListProvider.h"
#include "service/container/ContainerServices.h"
#include "service/container/QuilDIContainerLogger.h"
#include "service/container/ServiceRegistryEntries.h"
#include "service/core/ClientJobServant.h"
#include "service/core/SetupTempId.h"
#include "service/hostsetup/FirewallRules.h"
#include "service/hostsetup/MsiCommands.h"
#include "service/jobs/JobActionExecutions.h"
#include "service/jobs/JobProcessor.h"
#include "service/jobstate/JobStateServices.h"
#include "service/update/ClientUpdateManager.h"
#include "service/update/UpdateServices.h"
#include "service/usersessions/UserLoginTimeQuery.h"
#include "service/usersessions/UserSessionServices.h"
#include "service/usersessions/WmiQuery.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quil {

bool TReadyFlagUpdateManager::StartUpdate(bool) {
  UlvexLogger()->LogWarning("No updates module loaded: the update is not started");
  return false;
}

// The flag is the mere presence of an empty file: ClientStartThreadTerminated creates it once the
// plug-ins are started, and StopAll removes it. Removing a file that is not there is no error.
void TReadyFlagUpdateManager::SetForExternalsFullInstalled(bool AIsFullInstalled) {
  const std::filesystem::path flag = FAppPath / kReadyFlagFileName;
  try {
    if (AIsFullInstalled)
      AtomicSaveFile(flag.string(), std::string_view(), 0644);
    else
      std::filesystem::remove(flag);
  } catch (const std::exception& e) {
    UlvexLogger()->LogError(std::string("Ready.dat: ") + e.what());
  }
}

// Collects the distinct ports the firewall must let through. With Max 3 and named servers 0 and 2,
// both on port 8000, entry 0 adds 8000, the gap at 1 adds the default port, entry 2 adds nothing
// new and the missing entry 3 would add the default again. On false the outputs are not usable:
// AAgentPort is unset and the list may be partly filled.
bool ReadAgentPorts(const std::filesystem::path& AClientIni, std::uint16_t& AAgentPort,
                    std::vector<std::uint16_t>& AServerPorts) {
  // A value outside 1 to 65535 falls back to the default before the cast; 70000 would otherwise
  // wrap to 4464.
  auto port = [](int AValue, int ADefault) {
    return static_cast<std::uint16_t>(AValue >= 1 && AValue <= 65535 ? AValue : ADefault);
  };
  AServerPorts.clear();
  try {
    std::lock_guard lock(ServerConnectorSynchronizer());
    const auto shared = ClientIniAt(AClientIni);
    const TClientIniSettings& file = *shared;
    const int max = file.ServerMax();
    // Only the entries that are there are read, so a huge "Max" costs nothing; the entries it
    // counts that are missing have the default port.
    const std::vector<std::int32_t> indexes = file.ServerIndexes(max);
    auto add = [&](std::uint16_t APort) {
      if (std::find(AServerPorts.begin(), AServerPorts.end(), APort) == AServerPorts.end())
        AServerPorts.push_back(APort);
    };
    // The lowest index not yet accounted for. Gaps are found by comparing with it, which relies on
    // the indexes coming in ascending order.
    int next = 0;
    for (int index : indexes) {
      if (index > next)
        add(kDefaultServerPort);
      // the server list skips an entry without a name, so nothing connects to its port
      if (const TSrvConnInfo server = file.ReadServer("SERVER|" + std::to_string(index)); !server.GetServer().empty())
        add(port(server.GetPort(), kDefaultServerPort));
      // Moves on for a nameless entry too: it exists, so it must not count as a gap that adds the
      // default port.
      next = index + 1;
    }
    if (next <= max)
      add(kDefaultServerPort);
    AAgentPort = port(file.AgentPort(), kDefaultAgentPort);
    return true;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ReadAgentPorts");
    return false;
  }
}

// Without readable ports no rule is touched. Any later error is logged and the start goes on, so a
// firewall problem does not keep the agent from running.
void ConfigureFirewall(const std::filesystem::path& AClientIni, const std::shared_ptr<TFwPolicy>& APolicy) {
  std::uint16_t agentPort = 0;
  std::vector<std::uint16_t> serverPorts;
  if (!ReadAgentPorts(AClientIni, agentPort, serverPorts))
    return;
  try {
    TFirewall firewall(APolicy);
    // One write of the table per start, also when every rule was stored already: the packet
    // filter keeps nothing over a reboot.
    TFwPolicy::TApplyBatch batch(*APolicy);
    {
      // The rules are read for each one added and written on the first start: one transaction
      // of the store, committed before the packet filter's tool runs.
      TRegistryBatch store;
      AddAgentFirewallRules(firewall, agentPort, serverPorts);
      // A failed commit is only logged; the rules are still applied for this run.
      if (!store.Commit())
        UlvexLogger()->LogError("The firewall rules could not be stored: " + TRegistry::StoreProblem());
    }
    (void)APolicy->Apply(); // written at the batch's end
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ConfigureFirewall");
  }
}

// FAppPath and FMan are initialised from FOptions, so FOptions has to be declared before them. The
// three threads only receive their bodies here; StartAll, HandleSystemSuspend and
// HandleSystemResume start them. Missing options are filled in the body, so later code can use
// Waits and UnloadWaits without a null test.
TClientMainModule::TClientMainModule(TClientMainModuleOptions AOptions)
    : FOptions(std::move(AOptions)), FAppPath(FOptions.AppPath.empty() ? platform::ProgramDir() : FOptions.AppPath),
      FMan(FOptions.Loop), FResumeThread("ClientResume", [this](TRunnable&) { RunResumeRegistration(); }),
      FSuspendThread("ClientSuspend", [this](TRunnable&) { RunSuspendRegistration(); }),
      FStartThread("ClientStart", [this](TRunnable&) { RunStartThread(); }) {
  if (!FOptions.Waits)
    FOptions.Waits = ServiceStopSignal();
  StartUlvexLoggerConfigTimer();
  // A signal of its own: Waits has usually been stopped by the time UnloadAll runs, and pauses on
  // it would end at once.
  if (!FOptions.UnloadWaits)
    FOptions.UnloadWaits = std::make_shared<TServiceStopSignal>();
  WriteServiceRegistryEntries();
  FMan.SetOnMessage([this](int32_t AMsgId, TPluginArgs AParams) { return ManMessage(AMsgId, AParams); });
}

// The order matters. FStopping comes first so that nothing new starts, then the threads are joined
// while the servants they use still exist. The restart timer is cancelled because its callback
// captures this. The pipe server is stopped before FSystemEvents goes, since its handler calls
// that object, and the run info pointers into it are dropped before it too. The mutex is released
// last, so another instance cannot get past its wait while this one is still taking itself apart.
TClientMainModule::~TClientMainModule() {
  PublishAgentSettings(nullptr);
  SetParkedUpdatesRetryWait(nullptr);
  FStopping = true;
  StopAndJoinInOrder({&FStartThread, &FSuspendThread, &FResumeThread});
  if (FOptions.Loop && FRestartTimer)
    FOptions.Loop->CancelTimer(FRestartTimer);
  StopSessionEvents();
  FJobServant.reset();
  if (FSystemEvents)
    FSystemEvents->WaitForShutdownWorker();
  FJobNotifier.reset();
  if (FShutDownConnection)
    FShutDownConnection->Stop();
  FShutDownConnection.reset();
  FPluginRunInfos.clear();
  FMasterRunInfoTemplate.reset();
  FSystemEvents.reset();
  FRegisterClientServant.reset();
  FUpdateManager.reset();
  FClientSender.reset();
  FRequestSender.reset();
  // Clears the global only if it still points to this module's provider, so one set by somebody
  // else stays.
  if (GServerListProvider.Get() == FServerListProvider)
    GServerListProvider.Set(nullptr);
  FServerListProvider.reset();
  StopUlvexLoggerConfigTimer();
  FAgentLock.reset();
}

void TClientMainModule::ReportStatus() {
  if (FOptions.OnReportStatus)
    FOptions.OnReportStatus();
}

// Takes the agent's named mutex, which stays held until the destructor releases it. False means a
// stop was requested before the other instance ended, and the caller must not go on to start.
bool TClientMainModule::WaitForOtherInstancesToClose() {
  FAgentLock = std::make_unique<TNamedMutex>(kAgentMutexName);
  // Waits as long as the other instance runs, but a stop ends the wait.
  const auto waits = FOptions.Waits;
  // The wait has no time limit, so a timeout result can only come from the stop test. The signal
  // is captured by value and does not depend on this object.
  const TWaitResult result = FAgentLock->WaitFor(INFINITE, [waits] { return waits->IsStopRequested(); });
  if (result == TWaitResult::wrError)
    throw EOSError("Waiting for the mutex Quil Agent failed", ERROR_GEN_FAILURE);
  return result != TWaitResult::wrTimeout;
}

// Must return true before StartAll is called. False means that no client ID could be had; the
// sender, the servants and the pipe server then do not exist, which is why the clean-up code tests
// its pointers.
bool TClientMainModule::Initialize() {
  // Sets FInitialized on every way out, including the early returns and an exception, so the flag
  // says that Initialize has ended, not that it succeeded.
  struct TMarkInitialized {
    bool& Flag;
    ~TMarkInitialized() { Flag = true; }
  } mark{FInitialized};
  auto log = UlvexLogger();
  auto& container = GlobalContainer();

  std::shared_ptr<TFwPolicy> firewallPolicy = FOptions.FirewallPolicy;
  if (!firewallPolicy) {
    // QUIL_NFT names another program for the packet filter; unset or empty, "nft" is used.
    const char* tool = std::getenv("QUIL_NFT");
    firewallPolicy = std::make_shared<TFwPolicy>(FirewallPolicyKey, tool && *tool ? tool : "nft");
  }
  PublishAgentSettings(TAgentSettings::Read(FAppPath));
  ConfigureFirewall(FAppPath / kClientIniFileName, firewallPolicy);
  // A failed save of the parked-update store pauses before its second attempt; a stop ends the
  // pause.
  SetParkedUpdatesRetryWait([waits = FOptions.Waits](std::chrono::milliseconds APause) { waits->Wait(APause); });

  FBandWidth = ReadClientBandwidth();
  FServerListProvider = std::make_shared<TServerListProvider_Client>((FAppPath / kClientIniFileName).string(), false);
  (void)FServerListProvider->LoadData(); // the list holds what could be loaded
  GServerListProvider.Set(FServerListProvider);

  std::string mac;
  // The resolver may wait for a server, so it reports status meanwhile and gives up on a stop. If
  // it finds no MAC, a local scan supplies one; the result is published before the client ID is
  // resolved.
  TPrimaryMacResolver resolver(
      FServerListProvider,
      [this] {
        if (FCurrentStatus != TClientStatus::scStarted)
          ReportStatus();
      },
      FOptions.Waits);
  if (!resolver.TryResolve(mac))
    mac = ScanPrimaryMac();
  GPrimaryMac.Set(mac);
  StorePrimaryMac(mac);

  // A resolver given in the options replaces the built-in one completely, including its event log.
  if (FOptions.ResolveClientId) {
    if (!FOptions.ResolveClientId(FServerListProvider, FClientId))
      return false;
  } else {
    TWindowsEventLog eventLog(kAgentEventSource, "");
    if (ResolveClientId(FServerListProvider, FBandWidth, TSenderType::stClient, FClientId, eventLog, FOptions.Waits) !=
        TClientIdResolution::crResolved)
      return false;
  }

  if (log->IsOn())
    InstallDIContainerLogger(container);
  container.RegisterInstance<IStoppableWait>(ServiceStopSignal());
  // Captures this and reads FClientId at each report rather than copying it now, so the module
  // must outlive the reports.
  RegisterClientStatusReporter(container, [this] { return FClientId; });
  const std::shared_ptr<TClientServerRequestSender> sender =
      FOptions.MakeRequestSender ? FOptions.MakeRequestSender(FClientId, mac, FServerListProvider)
                                 : std::make_shared<TClientServerRequestSender>(
                                       FClientId, mac, FServerListProvider, FBandWidth, TSenderType::stClient, nullptr,
                                       [this] {
                                         if (FCurrentStatus != TClientStatus::scStarted)
                                           ReportStatus();
                                       },
                                       true, FOptions.Waits);
  // One object held under two types: the plug-ins get the request interface, while
  // LoadRolloutPlugins needs the other to change the sender type.
  FRequestSender = sender;
  FClientSender = sender;
  container.RegisterInstance<IServerRequestSender>(FRequestSender);
  container.RegisterInstance<IClientServerRequestSender>(FClientSender);
  // The update manager comes from its module when loaded; the repository connector from its
  // library in the program folder (a module's registration stands in where it is missing).
  FRepoLinkLoader = std::make_unique<TRepoLinkLoader>(FAppPath);
  // The connector's waits between connection tests end when the service stops.
  IRepoLinkPtr repoLink = FRepoLinkLoader->Load(
      FRequestSender, [waits = FOptions.Waits](std::chrono::milliseconds APause) { return waits->Wait(APause); });
  if (repoLink)
    container.RegisterInstance<IRepoLink>(repoLink);
  // What modules registered counts only once built; a registered update manager stays.
  container.Build();
  // Three sources in order of preference: a manager registered by a module, then the agent's own
  // update services, then TReadyFlagUpdateManager. So the Resolve below finds one in each case.
  if (!container.HasService<IClientUpdateManager>()) {
    RegisterClientUpdateServices(container, repoLink, MainThreadPost(), FAppPath);
    container.Build();
  }
  if (!container.HasService<IClientUpdateManager>())
    container.RegisterInstance<IClientUpdateManager>(std::make_shared<TReadyFlagUpdateManager>(FAppPath));
  RegisterJobStatePipeServices(container, MainThreadPost());
  RegisterUserSessionServices(container);
  container.Build();

  FUpdateManager = container.Resolve<IClientUpdateManager>();
  // Used only when the program folder had no connector; one loaded from there was registered above
  // and is already in repoLink.
  if (!repoLink && container.HasService<IRepoLink>())
    repoLink = container.Resolve<IRepoLink>();

  // Lets the registration's retry waits see a stop or a system shutdown: the tests read the
  // atomic-style flags through load() each time they are asked.
  auto waitBehavior = std::make_shared<TAgentRegistrationWaitBehavior>(
      [this] { return FStopping.load(); }, [this] { return FIsWindowsShuttingDown.load(); }, nullptr, FOptions.Waits);
  FRegisterClientServant =
      std::make_shared<TRegisterClientServant>(FRequestSender, FClientSender, FClientId, FAppPath, false,
                                               FUpdateManager, waitBehavior, FServerListProvider, repoLink);
  container.RegisterInstance<IRegisterClientServant>(FRegisterClientServant);
  container.Build();

  // Resolved only after the Build above, when the job-state services are in place.
  // CreateSessionEvents needs FJobNotifier, so the notifier must be there first.
  FShutDownConnection = container.Resolve<TPipeServer>();
  FJobNotifier = container.Resolve<TJobStateNotifier>();
  FJobServant = std::make_shared<TClientJobServant>(FRegisterClientServant);
  CreateSessionEvents();
  // Wired after CreateSessionEvents, because the handler uses FSystemEvents. The pipe itself is
  // opened much later, in ClientStartThreadTerminated.
  WireJobStatePipe(*FShutDownConnection, FJobNotifier, [this] {
    FIsWindowsShuttingDown = true;
    FSystemEvents->HandleData(JobStateMessage::SystemShutdown, 0, std::string());
  });
  return true;
}

// The returned function holds the loop pointer, not this, so it may outlive the module but not the
// loop. Without a loop the call runs at once on the caller's thread.
TMainThreadPost TClientMainModule::MainThreadPost() const {
  platform::TMainLoop* loop = FOptions.Loop;
  return [loop](std::function<void()> ACall) {
    if (loop)
      loop->Post(std::move(ACall));
    else
      ACall();
  };
}

// Builds the object that turns system events into plug-in events, and the receiver that feeds it.
// Needs FJobNotifier, which is copied here; FJobServant is looked up at each call instead, because
// it is created before but released earlier than the events object.
void TClientMainModule::CreateSessionEvents() {
  TSystemEventsDeps deps;
  deps.Post = MainThreadPost();
  deps.Sessions = [file = FOptions.UtmpFile] { return platform::ReadUserSessions(file); };
  deps.AnyPluginLoaded = [this] { return FMan.GetPluginCount() > 0; };
  deps.IsStarted = [this] { return FCurrentStatus == TClientStatus::scStarted; };
  deps.SetIsSystemShutdownInProgress = [this](bool AValue) {
    if (FJobServant)
      FJobServant->SetIsSystemShutdownInProgress(AValue);
  };
  deps.RegisterShutdown = [this] { HandleSystemSuspend(); };
  deps.Notifier = FJobNotifier;
  deps.LoginTimeQuery = []() -> IUserLoginTimeQueryPtr {
    auto& container = GlobalContainer();
    return container.HasService<IUserLoginTimeQuery>() ? container.Resolve<IUserLoginTimeQuery>() : nullptr;
  };
  // Has to exist before the next statement, which takes a pointer to its master run info. That
  // shared pointer owns nothing and keeps nothing alive, so it must be dropped before
  // FSystemEvents, as the destructor does.
  FSystemEvents = std::make_unique<TSystemEvents>(std::move(deps));
  // The container hands the master out; the events object owns it.
  FMasterRunInfoTemplate = std::shared_ptr<TSystemRunInfo>(std::shared_ptr<void>(), &FSystemEvents->MasterRunInfo());

  TReceiverSessionChangeForm::TSources sources;
  sources.UtmpFile = FOptions.UtmpFile;
  FReceiverSessionChangeForm = std::make_unique<TReceiverSessionChangeForm>(MainThreadPost(), std::move(sources));
  FReceiverSessionChangeForm->OnUserLoggedOn = [this](std::int32_t ASessionId) {
    FSystemEvents->OnUserLogin(static_cast<std::uint32_t>(ASessionId));
  };
  FReceiverSessionChangeForm->OnUserLoggedOff = [this](std::int32_t ASessionId) {
    FSystemEvents->OnUserLogout(static_cast<std::uint32_t>(ASessionId));
  };
  // Suspend goes through the events object, whose RegisterShutdown callback leads back to
  // HandleSystemSuspend; resume comes straight to this module.
  FReceiverSessionChangeForm->OnSystemSuspend = [this] { FSystemEvents->HandleSystemSuspend(); };
  FReceiverSessionChangeForm->OnSystemResume = [this] { HandleSystemResume(); };
  if (!FReceiverSessionChangeForm->Register())
    UlvexLogger()->LogWarning("Logons, logoffs or suspend notices may not be seen");
}

// Unregistering first means no further resume notice can start the thread that is then joined.
void TClientMainModule::StopSessionEvents() {
  if (FReceiverSessionChangeForm)
    FReceiverSessionChangeForm->Unregister();
  FResumeThread.Join();
}

void TClientMainModule::HandleSystemSuspend() {
  // A registration takes as long as the server does: on the loop it would hold off a stop.
  if (FStopping || !FRegisterClientServant)
    return;
  (void)FSuspendThread.Start();
}

void TClientMainModule::RunSuspendRegistration() {
  try {
    (void)FRegisterClientServant->RegisterShutdown(); // the servant logs a failed registration
  } catch (const std::exception& e) {
    UlvexLogger()->LogError(std::string("Registration before suspend failed: ") + e.what());
  }
}

void TClientMainModule::HandleSystemResume() {
  // The start-up registration retries until it succeeds: on the loop it would hold off a stop.
  if (FStopping || !FRegisterClientServant)
    return;
  (void)FResumeThread.Start();
}

// The new-ID check is posted because it may restart the agent, which is decided on the loop.
// FStopping is tested again there, as a stop may have come while the call was queued.
void TClientMainModule::RunResumeRegistration() {
  try {
    FRegisterClientServant->RegisterStartUp();
  } catch (const std::exception& e) {
    UlvexLogger()->LogError(std::string("Registration after resume failed: ") + e.what());
  }
  FOptions.Loop->Post([this] {
    if (!FStopping)
      CheckNewClientId();
  });
}

// True means that the server gave this client another ID and a restart was asked for; the caller
// should then start nothing more. FClientId keeps the old value for the rest of this run, while
// the stored one is for the next.
bool TClientMainModule::CheckNewClientId() {
  const std::string newClientId = FRegisterClientServant->GetNewGeneratedClientId();
  if (newClientId.empty())
    return false;
  StoreClientId(newClientId);
  RestartAgent();
  return true;
}

// Needs a successful Initialize and a loop, since the thread uses the registration servant and
// posts its end to the loop. The flags are reset before the thread starts; otherwise StopAll could
// take an earlier start's end for this one's.
void TClientMainModule::StartAll() {
  {
    std::lock_guard lock(FStartupLock);
    FStartupFinished = false;
    FStartThreadEnded = false;
  }
  (void)FStartThread.Start();
}

// Performs the start-up registration and hands over to the loop. A registration that throws is
// logged and the handover still takes place.
void TClientMainModule::RunStartThread() {
  try {
    FRegisterClientServant->RegisterStartUp();
  } catch (const std::exception& e) {
    UlvexLogger()->LogError(std::string("Start-up registration failed: ") + e.what());
  }
  // One lock covers the ended flag, the abandoned test and the post. StopAll sets
  // FStartThreadAbandoned under the same lock, so it either sees the thread ended or is seen by
  // it.
  std::lock_guard lock(FStartupLock);
  FStartThreadEnded = true;
  FStartupChanged.notify_all();
  // A stop that went on without this thread has no use for its end.
  if (FStartThreadAbandoned)
    return;
  // The loop is never waited for here; a loop that is gone drops the handler.
  FOptions.Loop->Post([this] { ClientStartThreadTerminated(); });
}

// True once the end handler has run, whether the agent was started or the start was broken off.
bool TClientMainModule::StartupFinished() const {
  std::lock_guard lock(FStartupLock);
  return FStartupFinished;
}

// Registers what jobs and plug-ins resolve later. Runs on the loop after the start-up registration
// and before any plug-in is loaded, because LoadAll and the job services rely on it.
void TClientMainModule::InitDIContainer() {
  auto& container = GlobalContainer();
  // A query service brought by a module takes precedence over the agent's own.
  if (!container.HasService<IWMIQuery>())
    container.RegisterType<TWMIQuery>().Implements<IWMIQuery>();
  RegisterAgentContainerServices(container);
  auto sender = FRequestSender;
  const std::string clientId = FClientId;
  // One outbox for every reporter: the reports the server missed keep their order.
  auto outbox = std::make_shared<TJobExecStateOutbox>(
      sender, TJobExecStateOutboxOptions{platform::DataDir() / kAgentDataFolder / "JobExecStates.json"});
  container
      .RegisterType<TClientJobExecStateReporter>([sender, clientId, outbox](TContainer&) {
        return std::make_shared<TClientJobExecStateReporter>(sender, clientId, outbox);
      })
      .Implements<IJobExecStateReporter>();
  container
      .RegisterType<TSubJobExecStateReporter>(
          [sender](TContainer&) { return std::make_shared<TSubJobExecStateReporter>(sender); })
      .Implements<ISubJobExecStateReporter>()
      .AsSingleton();
  container.RegisterInstance<IJobServant>(FJobServant);
  // A weak pointer keeps the container from holding the module alive; once the module is gone the
  // factory gives null. It works only if a shared_ptr owns the module, as weak_from_this is empty
  // otherwise.
  std::weak_ptr<TClientMainModule> self = weak_from_this();
  container.RegisterFactory<IQuilAgentRestartCommand>(
      [self]() -> std::shared_ptr<IQuilAgentRestartCommand> { return self.lock(); });
  container.RegisterInstance<TSystemRunInfo>(FMasterRunInfoTemplate);
  RegisterJobActionExecutions(container);
  RegisterActionExecutionJobProcessor(container);
  RegisterInstallerServices(container);
  container.Build();
  // Services of modules that are not loaded stay unresolved; who needs one says so.
  if (!container.HasService<IWMIQuery>())
    UlvexLogger()->LogMessage("No module provides IWMIQuery: skipped");
  if (!container.HasService<IProcessFactory>())
    UlvexLogger()->LogMessage("No module provides IProcessFactory: skipped");
}

// Second half of the start, on the loop. It stops early when a stop was requested, when the server
// gave a new client ID, when the client is retired or when it is updating, in that order.
// Otherwise it opens the job-state pipe and loads either the rollout plug-ins or all of them.
void TClientMainModule::ClientStartThreadTerminated() {
  // Its destructor marks the start as finished on each return and on an exception; without that
  // StopAll would wait until its timeout.
  struct TFinish {
    TClientMainModule& Module;
    ~TFinish() {
      std::lock_guard lock(Module.FStartupLock);
      Module.FStartupFinished = true;
      Module.FStartupChanged.notify_all();
    }
  } finish{*this};
  // Joined without holding FStartupLock: the thread still holds it while posting this handler and
  // must release it to end.
  FStartThread.Join();
  // A stop came first, or is on its way to the loop: nothing more starts.
  if (FStopping || FOptions.Waits->IsStopRequested())
    return;
  auto log = UlvexLogger();
  InitDIContainer();

  if (CheckNewClientId()) {
    log->LogMessage("Restart agent because new client has been generated by the server");
    return;
  }
  if (FRegisterClientServant->IsRetired()) {
    log->LogMessage("Stopping Service, because Client is retired");
    if (!FOptions.OnStopService)
      throw Exception("Could not stop service, because eventhandler is not assigned");
    FOptions.OnStopService();
    return;
  }
  if (FRegisterClientServant->IsUpdating()) {
    log->LogMessage("Client not started, because it is updating");
    if (!FOptions.OnStopService)
      throw Exception("Could not stop service, because eventhandler is not assigned");
    FOptions.OnStopService();
    return;
  }
  FCurrentStatus = TClientStatus::csStarting;
  // A pipe that cannot be opened is logged and the start goes on without it.
  if (!FShutDownConnection->Start())
    log->LogError("The job-state pipe could not be opened: another process holds it");
  // In a rollout the start ends here: the status stays csStarting, and the ready flag, the logon
  // announcement and OnStarted do not follow.
  if (FRegisterClientServant->IsInRollout()) {
    LoadRolloutPlugins();
    return;
  }
  LoadAll(FAppPath / "Plugins");
  // The gap lies between plug-ins: after the last one nothing is waited for.
  for (int i = 0; i < FMan.GetPluginCount(); ++i) {
    // Three plug-ins give two pauses, one second in all. Wait answers false when a stop ends it,
    // and the remaining plug-ins then get no start message.
    if (i > 0 && !FOptions.Waits->Wait(std::chrono::milliseconds(500)))
      break;
    // Index i fits both lists because LoadAll adds one run info for each plug-in it loads, in the
    // same order.
    SendStartMessage(FMan.GetPlugin(i), FPluginRunInfos[static_cast<std::size_t>(i)], false);
  }
  // Set before AnnounceLogons, because the events object reads this status through its IsStarted
  // callback.
  FCurrentStatus = TClientStatus::scStarted;
  if (FUpdateManager)
    FUpdateManager->SetForExternalsFullInstalled(true);
  SendTempIdIfPresent();
  AnnounceLogons();
  if (FOptions.OnStarted)
    FOptions.OnStarted();
}

// Users who logged on before the plug-ins were started would otherwise go unannounced. A logon
// already known is announced with -1 in place of a session ID; if none is known, the current
// sessions are checked.
void TClientMainModule::AnnounceLogons() {
  if (FSystemEvents->HasUserLoggedIn())
    FSystemEvents->OnUserLogin(-1);
  else
    FSystemEvents->CheckForAlreadyLoggedInUsersAndTriggerUserLoginEvent();
}

// The caller gets a plain pointer into FSystemEvents and must not delete it.
TSystemRunInfo* TClientMainModule::NewRunInfo() {
  return &FSystemEvents->CreateRunInfo();
}

// The plug-ins read the arguments by position, so their order is a contract: six in a rollout, a
// seventh with the server list otherwise. They are raw pointers, FClientId's address included, so
// the objects must outlive the plug-in's use of them.
void TClientMainModule::SendStartMessage(TUlvexPlugin* APlugin, TSystemRunInfo* ARunInfo, bool ARollout) {
  TPluginArgList args;
  args.AddInterface(FRegisterClientServant.get())
      .AddObject(ARunInfo)
      .AddInterface(FRequestSender.get())
      .AddInterface(static_cast<IJobStateNotifier*>(FJobNotifier.get()))
      .AddInterface(FJobServant.get())
      .AddPointer(&FClientId);
  if (!ARollout)
    args.AddInterface(FServerListProvider.get());
  FMan.SendMessage(APlugin, PluginMessage::Start, args);
}

namespace {
// Manager plug-ins below the folder, in name order, so start-up is the same on every machine.
std::vector<std::filesystem::path> FindPlugins(const std::filesystem::path& AFolder) {
  std::vector<std::filesystem::path> files;
  // With the error code a missing plug-in folder gives an empty list instead of an exception.
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(AFolder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error) && SameText(it->path().extension().string(), ".mgp"))
      files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}
} // namespace

// Loads the plug-ins without starting them; the caller sends the start messages afterwards.
// Ferrymark.mgp is left out here because only LoadRolloutPlugins loads it. A file that fails to
// load gets no run info, which keeps the two lists in step.
void TClientMainModule::LoadAll(const std::filesystem::path& ABaseFolder) {
  auto log = UlvexLogger();
  for (const auto& file : FindPlugins(ABaseFolder)) {
    if (SameText(file.filename().string(), "Ferrymark.mgp"))
      continue;
    log->LogMessage("Load Plugin " + file.string());
    TUlvexPlugin* plugin = nullptr;
    if (FMan.LoadPlugin(file.string(), plugin) && plugin)
      FPluginRunInfos.push_back(NewRunInfo());
    else
      log->LogWarning("Could not load plugin library \"" + file.string() + "\" (maybe damaged)");
  }
  StartJobServices();
}

// Loads the two plug-ins of a rollout, in this order, each started right after it is loaded. A
// missing file ends the list, while one that exists but does not load is passed over. The sender
// type changes first, so requests made by these plug-ins already carry it.
void TClientMainModule::LoadRolloutPlugins() {
  if (FClientSender)
    FClientSender->ChangeSenderType(TSenderType::stAgentInRollout);
  for (const char* name : {"Ferrymark.mgp", "Steward.mgp"}) {
    const std::filesystem::path file = FAppPath / "Plugins" / "Managers" / name;
    if (!std::filesystem::exists(file)) {
      UlvexLogger()->LogError("File [" + file.string() + "] not found");
      return;
    }
    TUlvexPlugin* plugin = nullptr;
    if (!FMan.LoadPlugin(file.string(), plugin) || !plugin)
      continue;
    FPluginRunInfos.push_back(NewRunInfo());
    SendStartMessage(plugin, FPluginRunInfos.back(), true);
  }
}

// Gives each registered job service its own run info and keeps it in FJobServices, which
// StopJobServices works through backwards.
void TClientMainModule::StartJobServices() {
  auto& container = GlobalContainer();
  if (!container.HasService<IJobService>())
    return;
  for (auto& service : container.ResolveAll<IJobService>()) {
    service->SetSystemRunInfo(NewRunInfo());
    service->SetJobStateNotifier(FJobNotifier);
    service->StartAsync(TThreadPriority::tpIdle);
    FJobServices.push_back(service);
  }
}

// Two passes, last started first: every service is told to prepare before the first Stop is
// called. The run info is taken away only after the service's Stop has returned, so it is not
// pulled from under running work.
void TClientMainModule::StopJobServices() {
  for (auto it = FJobServices.rbegin(); it != FJobServices.rend(); ++it)
    (*it)->PrepareStop();
  for (auto it = FJobServices.rbegin(); it != FJobServices.rend(); ++it) {
    (*it)->Stop();
    (*it)->SetSystemRunInfo(nullptr);
  }
  FJobServices.clear();
}

void TClientMainModule::SendTempIdIfPresent() {
  (void)SendSetupTempId(*FRequestSender, FClientId); // a file not sent stays for the next start
}

// Receives messages that plug-ins send to the host. Three IDs are dropped, status and restart
// requests are handled here, and any other ID is passed on to all plug-ins. The result is false in
// every case.
bool TClientMainModule::ManMessage(int AMsgId, TPluginArgs AParams) {
  switch (AMsgId) {
  case PluginMessage::Ignored100:
  case PluginMessage::Ignored200:
  case PluginMessage::ProcessMessages:
    break;
  case PluginMessage::ReportStatus:
    ReportStatus();
    break;
  case PluginMessage::RestartAgent:
    RestartAgent();
    break;
  default:
    UlvexLogger()->LogInteger("Msg from Manager to other managers", AMsgId);
    FMan.SendMessageToAll(AMsgId, AParams);
    break;
  }
  return false;
}

// May be called from any thread when there is a loop. The first accepted request fixes the command
// and sets a timer; later ones find FRestartReceived set and do nothing. Without a loop no
// launcher is started, but ScheduledRestart still gives the command.
void TClientMainModule::RestartAgent() {
  // Job threads ask too; deciding on the loop alone lets only the first request count.
  if (FOptions.Loop && !FOptions.Loop->IsLoopThread()) {
    FOptions.Loop->Post([this] { RestartAgent(); });
    return;
  }
  if (FStopping)
    return;
  UlvexLogger()->LogMessage("Msg from Manager Restart");
  if (FRestartReceived)
    return;
  FRestartReceived = true;
  FRestartCommand = {(FAppPath / kLauncherProgramName).string(), "/Restart"};
  if (!FOptions.Loop)
    return;
  // The launcher starts from a timer, after the handler that asked for the restart has returned to
  // the loop.
  FRestartTimer = FOptions.Loop->AddTimer(
      std::chrono::milliseconds(1),
      [this] {
        // Cleared because the timer has fired; the destructor would otherwise cancel an ID that is
        // no longer its own.
        FRestartTimer = 0;
        // A stop that began after the request starts no launcher.
        if (FStopping)
          return;
        auto child = platform::StartProcess(FRestartCommand);
        if (child.Started())
          child.Detach();
        else
          UlvexLogger()->LogError("Could not start " + FRestartCommand[0]);
      },
      false);
}

// Empty until a restart request has been accepted, then the launcher's path followed by
// "/Restart".
std::vector<std::string> TClientMainModule::ScheduledRestart() const {
  return FRestartCommand;
}

// Ends the run in a fixed order: stop signal, registration threads, start-up, downloads, shutdown
// registration, job services, plug-ins, container, libraries. Each step relies on the one before
// having ended its use of shared objects. May be called on the loop or on another thread; the
// start-up wait below handles both.
void TClientMainModule::StopAll() {
  auto log = UlvexLogger();
  // Stop first, so that a start-up still registering ends its wait at once and starts nothing.
  FStopping = true;
  ServiceStopSignal()->RequestStop();
  log->LogMessage("wait if startup hasn't finished");
  StopAndJoinInOrder({&FResumeThread, &FSuspendThread});
  bool finished = false;
  {
    std::unique_lock lock(FStartupLock);
    // One deadline serves both waits below, so together they cannot take longer than
    // StartupFinishTimeout.
    const auto deadline = std::chrono::steady_clock::now() + FOptions.StartupFinishTimeout;
    finished = FStartupChanged.wait_until(lock, deadline, [this] { return FStartupFinished || FStartThreadEnded; });
    // The thread has ended but its handler has not run. On the loop thread it never could while
    // this method blocks, so it is called directly; it finds FStopping set and only marks the
    // start finished. On another thread the second wait gives the loop time to run it.
    if (finished && !FStartupFinished) {
      // Released because both the ending thread and the handler's final step need this lock;
      // holding it here would deadlock.
      lock.unlock();
      FStartThread.Join();
      if (FOptions.Loop && FOptions.Loop->IsLoopThread())
        // The thread's end handler is posted to this very loop: run it here as the no-op it is.
        ClientStartThreadTerminated();
      lock.lock();
      finished = FStartupChanged.wait_until(lock, deadline, [this] { return FStartupFinished; });
    }
    // Still under the lock, so the thread sees the mark before it posts. The mark also makes
    // UnloadAll leave the servants and the connector for the destructor.
    if (!finished)
      FStartThreadAbandoned = true;
  }
  if (finished)
    log->LogMessage("Startup finished");
  else
    log->LogWarning("Startup did not finish within timeout, stopping anyway");
  // The downloads end before their files or the connector go, and the registration that
  // follows a parking pass ends before the shutdown registration.
  StopAndJoinInOrder({FUpdateManager.get(), FRegisterClientServant.get()});
  if (!FRegisterClientServant) {
    log->LogWarning("No RegisterClientservant (normal when installing)");
  } else if (FStartThreadAbandoned) {
    // It would wait behind the start-up's exchange, which holds the sender.
    log->LogWarning("The start-up registration still runs: no shutdown registration");
  } else {
    // One exchange more, on a deadline of its own: every other thread stays stopped, a server
    // that never answers cannot hold off the stop, and a second stop request ends it at once.
    const TServiceStopSignal::TGrace grace(*ServiceStopSignal(), FOptions.ShutdownRegistrationTimeout);
    FShutdownRegistrationSent = FRegisterClientServant->RegisterShutdown();
  }
  if (FUpdateManager)
    FUpdateManager->SetForExternalsFullInstalled(false);
  else
    log->LogWarning("No UpdateManager (normal when installing)");
  // The job services stop while the plug-ins are still loaded and the container is still filled.
  // The container is emptied before the unloading, since it may hold objects whose code lives in a
  // plug-in.
  StopJobServices();
  log->LogMessage("Send all managers the stop command");
  FMan.SendMessageToAll(PluginMessage::Stop);
  GlobalContainer().Cleanup();
  UnloadAll();
}

// Tries to unload the plug-ins for a limited time and then lets go of what they shared. The status
// ends as csStopped even if some plug-in never let itself be unloaded.
void TClientMainModule::UnloadAll() {
  FCurrentStatus = TClientStatus::csStopping;
  // Attempts 100 ms apart until one succeeds or 5000 ms have passed since the first.
  const auto clock = GetClock();
  const auto first = clock->SteadyNow();
  for (;;) {
    const bool done = FMan.UnloadAllPlugins();
    UlvexLogger()->LogBoolean("Success at unloading Plugins :", done);
    if (done)
      break;
    // The pause comes before the time test: if the attempts themselves take no time, they fall at
    // 0, 100 and so on up to 4900 ms, 50 in all, and the test at 5000 ms ends the loop.
    FOptions.UnloadWaits->Wait(std::chrono::milliseconds(100));
    if (clock->SteadyNow() - first >= std::chrono::milliseconds(5000))
      break;
  }
  // The connector goes last, after everything that may still use it; a start-up that still
  // runs uses it until the destructor has joined it.
  if (FRepoLinkLoader && !FStartThreadAbandoned) {
    // Released from user to used: the job servant holds the registration servant, which was given
    // the update manager and the connector. The destructor's later resets then find empty
    // pointers, which is harmless.
    FJobServant.reset();
    FRegisterClientServant.reset();
    FUpdateManager.reset();
    FRepoLinkLoader.reset();
  }
  FCurrentStatus = TClientStatus::csStopped;
}

} // namespace quil
