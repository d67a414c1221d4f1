#include "service/core/ClientMainModule.h"

#include "agentruntime/system/EventLog.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/container/Container.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/TextCompare.h"
#include "service/communication/ClientIdManagement.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/communication/JobExecStateReporter.h"
#include "service/communication/PrimaryMacResolver.h"
#include "service/communication/ServerListProvider.h"
#include "service/container/ContainerServices.h"
#include "service/core/ClientJobServant.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace quil {

bool TReadyFlagUpdateManager::StartUpdate(bool) {
  UlvexLogger()->LogWarning("No updates module loaded: the update is not started");
  return false;
}

void TReadyFlagUpdateManager::SetForExternalsFullInstalled(bool AIsFullInstalled) {
  const std::filesystem::path flag = FAppPath / "Ready.dat";
  try {
    if (AIsFullInstalled)
      AtomicSaveFile(flag.string(), std::string_view(), 0644);
    else
      std::filesystem::remove(flag);
  } catch (const std::exception& E) {
    UlvexLogger()->LogError(std::string("Ready.dat: ") + E.what());
  }
}

TClientMainModule::TClientMainModule(TClientMainModuleOptions AOptions)
    : FOptions(std::move(AOptions)), FAppPath(FOptions.AppPath.empty() ? platform::ProgramDir() : FOptions.AppPath),
      FMasterRunInfoTemplate(std::make_shared<TSystemRunInfo>()) {
  if (!FOptions.Waits)
    FOptions.Waits = ServiceStopSignal();
  FMan.SetOnMessage([this](int32_t AMsgId, TPluginArgs AParams) { return ManMessage(AMsgId, AParams); });
}

TClientMainModule::~TClientMainModule() {
  if (FStartThread.joinable())
    FStartThread.join();
  if (FOptions.Loop && FRestartTimer)
    FOptions.Loop->CancelTimer(FRestartTimer);
  FJobServant.reset();
  FRunInfos.clear();
  FRegisterClientServant.reset();
  FUpdateManager.reset();
  FRequestSender.reset();
  FServerListProvider.reset();
  FAgentLock.reset();
}

void TClientMainModule::ReportStatus() {
  if (FOptions.OnReportStatus)
    FOptions.OnReportStatus();
}

void TClientMainModule::WaitForOtherInstancesToClose() {
  FAgentLock = std::make_unique<TNamedMutex>("Quil Agent");
  FAgentLock->Acquire();
}

bool TClientMainModule::Initialize() {
  struct TMarkInitialized {
    bool& Flag;
    ~TMarkInitialized() { Flag = true; }
  } mark{FInitialized};
  auto log = UlvexLogger();
  auto& container = GlobalContainer();

  FServerListProvider = std::make_shared<TServerListProvider_Client>((FAppPath / "Client.ini").string(), false);
  FServerListProvider->LoadData();

  std::string mac;
  TPrimaryMacResolver resolver(FServerListProvider, [this] {
    if (FCurrentStatus != TClientStatus::scStarted)
      ReportStatus();
  });
  if (!resolver.TryResolve(mac))
    mac = ScanPrimaryMac();

  if (FOptions.ResolveClientId) {
    if (!FOptions.ResolveClientId(FServerListProvider, FClientId))
      return false;
  } else {
    TWindowsEventLog eventLog("QuilClient", "");
    if (ResolveClientId(FServerListProvider, 0, TSenderType::stClient, FClientId, eventLog) !=
        TClientIdResolution::crResolved)
      return false;
  }

  container.RegisterInstance<IStoppableWait>(ServiceStopSignal());
  RegisterClientStatusReporter(container, [this] { return FClientId; });
  if (FOptions.MakeRequestSender) {
    FRequestSender = FOptions.MakeRequestSender(FClientId, mac, FServerListProvider);
  } else {
    FRequestSender = std::make_shared<TClientServerRequestSender>(
        FClientId, mac, FServerListProvider, 0, TSenderType::stClient, nullptr, [this] {
          if (FCurrentStatus != TClientStatus::scStarted)
            ReportStatus();
        });
  }
  container.RegisterInstance<IServerRequestSender>(FRequestSender);
  if (auto clientSender = std::dynamic_pointer_cast<IClientServerRequestSender>(FRequestSender))
    container.RegisterInstance<IClientServerRequestSender>(clientSender);
  // The update manager comes from its module when loaded; the repository connector from its
  // library in the program folder (a module's registration stands in where it is missing).
  FRepoLinkLoader = std::make_unique<TRepoLinkLoader>(FAppPath);
  IRepoLinkPtr repoLink = FRepoLinkLoader->Load(FRequestSender);
  if (!container.HasService<IClientUpdateManager>())
    container.RegisterInstance<IClientUpdateManager>(std::make_shared<TReadyFlagUpdateManager>(FAppPath));
  container.Build();

  FUpdateManager = container.Resolve<IClientUpdateManager>();
  if (!repoLink && container.HasService<IRepoLink>())
    repoLink = container.Resolve<IRepoLink>();

  auto waitBehavior = std::make_shared<TAgentRegistrationWaitBehavior>(
      [this] { return FStopping.load(); }, [this] { return FIsWindowsShuttingDown.load(); }, nullptr,
      FOptions.Waits);
  FRegisterClientServant = std::make_shared<TRegisterClientServant>(
      FRequestSender, FClientId, FAppPath, false, FUpdateManager, waitBehavior, FServerListProvider, repoLink);
  container.RegisterInstance<IRegisterClientServant>(FRegisterClientServant);
  container.Build();

  FJobServant = std::make_shared<TClientJobServant>(FRegisterClientServant);
  return true;
}

void TClientMainModule::StartAll() {
  {
    std::lock_guard lock(FStartupLock);
    FStartupFinished = false;
  }
  auto servant = FRegisterClientServant;
  FStartThread = std::thread([this, servant] {
    try {
      servant->RegisterStartUp();
    } catch (const std::exception& E) {
      UlvexLogger()->LogError(std::string("Start-up registration failed: ") + E.what());
    }
    // The loop is never waited for here; a loop that is gone drops the handler.
    FOptions.Loop->Post([this] { ClientStartThreadTerminated(); });
  });
}

bool TClientMainModule::StartupFinished() const {
  std::lock_guard lock(FStartupLock);
  return FStartupFinished;
}

void TClientMainModule::InitDIContainer() {
  auto& container = GlobalContainer();
  RegisterAgentContainerServices(container);
  auto sender = FRequestSender;
  const std::string clientId = FClientId;
  container.RegisterType<TClientJobExecStateReporter>([sender, clientId](TContainer&) {
    return std::make_shared<TClientJobExecStateReporter>(sender, clientId);
  }).Implements<IJobExecStateReporter>();
  container.RegisterType<TSubJobExecStateReporter>([sender](TContainer&) {
    return std::make_shared<TSubJobExecStateReporter>(sender);
  }).Implements<ISubJobExecStateReporter>().AsSingleton();
  container.RegisterInstance<IJobServant>(FJobServant);
  std::weak_ptr<TClientMainModule> self = weak_from_this();
  container.RegisterFactory<IQuilAgentRestartCommand>([self]() -> std::shared_ptr<IQuilAgentRestartCommand> {
    return self.lock();
  });
  container.RegisterInstance<TSystemRunInfo>(FMasterRunInfoTemplate);
  container.Build();
}

void TClientMainModule::ClientStartThreadTerminated() {
  struct TFinish {
    TClientMainModule& Module;
    ~TFinish() {
      std::lock_guard lock(Module.FStartupLock);
      Module.FStartupFinished = true;
      Module.FStartupChanged.notify_all();
    }
  } finish{*this};
  if (FStartThread.joinable())
    FStartThread.join();
  // A stop came first: nothing more starts.
  if (FStopping)
    return;
  auto log = UlvexLogger();
  InitDIContainer();

  const std::string newClientId = FRegisterClientServant->GetNewGeneratedClientId();
  if (!newClientId.empty()) {
    StoreClientId(newClientId);
    RestartAgent();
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
  if (FRegisterClientServant->IsInRollout()) {
    LoadRolloutPlugins();
    return;
  }
  LoadAll(FAppPath / "Plugins");
  for (int i = 0; i < FMan.GetPluginCount(); ++i) {
    SendStartMessage(FMan.GetPlugin(i), FRunInfos[static_cast<std::size_t>(i)].get(), false);
    if (!FOptions.Waits->Wait(std::chrono::milliseconds(500)))
      break;
  }
  FCurrentStatus = TClientStatus::scStarted;
  if (FUpdateManager)
    FUpdateManager->SetForExternalsFullInstalled(true);
  SendTempIdIfPresent();
}

TSystemRunInfo* TClientMainModule::NewRunInfo() {
  auto info = std::make_unique<TSystemRunInfo>();
  info->Assign(*FMasterRunInfoTemplate);
  info->SetIsShuttingDown(FIsWindowsShuttingDown);
  FRunInfos.push_back(std::move(info));
  return FRunInfos.back().get();
}

void TClientMainModule::SendStartMessage(TUlvexPlugin* APlugin, TSystemRunInfo* ARunInfo, bool ARollout) {
  TPluginArgList args;
  args.AddInterface(FRegisterClientServant.get())
      .AddObject(ARunInfo)
      .AddInterface(FRequestSender.get())
      .AddInterface(nullptr) // the job-state notifier joins with the job-state pipe
      .AddInterface(FJobServant.get())
      .AddPointer(&FClientId);
  if (!ARollout)
    args.AddInterface(FServerListProvider.get());
  FMan.SendMessage(APlugin, 1, args);
}

namespace {
// Manager plug-ins below the folder, in name order, so start-up is the same on every machine.
std::vector<std::filesystem::path> FindPlugins(const std::filesystem::path& AFolder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(AFolder, error), end; !error && it != end;
       it.increment(error))
    if (it->is_regular_file(error) && SameText(it->path().extension().string(), ".mgp"))
      files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}
} // namespace

void TClientMainModule::LoadAll(const std::filesystem::path& ABaseFolder) {
  auto log = UlvexLogger();
  for (const auto& file : FindPlugins(ABaseFolder)) {
    if (SameText(file.filename().string(), "Ferrymark.mgp"))
      continue;
    log->LogMessage("Load Plugin " + file.string());
    TUlvexPlugin* plugin = nullptr;
    if (FMan.LoadPlugin(file.string(), plugin) && plugin)
      NewRunInfo();
    else
      log->LogWarning("Could not load plugin library \"" + file.string() + "\" (maybe damaged)");
  }
  StartJobServices();
}

void TClientMainModule::LoadRolloutPlugins() {
  if (auto sender = std::dynamic_pointer_cast<IClientServerRequestSender>(FRequestSender))
    sender->ChangeSenderType(TSenderType::stAgentInRollout);
  for (const char* name : {"Ferrymark.mgp", "Steward.mgp"}) {
    const std::filesystem::path file = FAppPath / "Plugins" / "Managers" / name;
    if (!std::filesystem::exists(file)) {
      UlvexLogger()->LogError("File [" + file.string() + "] not found");
      return;
    }
    TUlvexPlugin* plugin = nullptr;
    if (!FMan.LoadPlugin(file.string(), plugin) || !plugin)
      continue;
    SendStartMessage(plugin, NewRunInfo(), true);
  }
}

void TClientMainModule::StartJobServices() {
  auto& container = GlobalContainer();
  if (!container.HasService<IJobService>())
    return;
  for (auto& service : container.ResolveAll<IJobService>()) {
    service->SetSystemRunInfo(NewRunInfo());
    service->StartAsync(TThreadPriority::tpIdle);
    FJobServices.push_back(service);
  }
}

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
  // The setup's temporary ID is only known on the installer's machine layout; nothing to send
  // without its file.
  if (FClientId.empty()) {
    UlvexLogger()->LogWarning("Empty ClientId");
    return;
  }
  const std::filesystem::path file = platform::DataDir() / "QuilClientSetupInfo" / "TempId.dat";
  std::error_code error;
  if (!std::filesystem::exists(file, error))
    return;
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line) && lines.size() < 3;)
    lines.push_back(line);
  if (lines.size() != 1) {
    UlvexLogger()->LogWarning("Invalid content of \"TempId.dat\"");
    return;
  }
  if (Trim(lines[0]).empty()) {
    UlvexLogger()->LogWarning("Empty TempId");
    return;
  }
  UlvexLogger()->LogText(TUlvexLevel::lvMessage, "TempId", lines[0]);
}

bool TClientMainModule::ManMessage(int AMsgId, TPluginArgs AParams) {
  switch (AMsgId) {
  case 100:
  case 200:
  case 10000:
    break;
  case 10001:
    ReportStatus();
    break;
  case 99999:
    RestartAgent();
    break;
  default:
    UlvexLogger()->LogInteger("Msg from Manager to other managers", AMsgId);
    FMan.SendMessageToAll(AMsgId, AParams);
    break;
  }
  return false;
}

void TClientMainModule::RestartAgent() {
  if (FStopping)
    return;
  UlvexLogger()->LogMessage("Msg from Manager Restart");
  if (FRestartReceived)
    return;
  FRestartReceived = true;
  FRestartCommand = {(FAppPath / "Launcher").string(), "/Restart"};
  if (!FOptions.Loop)
    return;
  FRestartTimer = FOptions.Loop->AddTimer(
      std::chrono::milliseconds(1),
      [this] {
        FRestartTimer = 0;
        auto child = platform::StartProcess(FRestartCommand);
        if (child.Started())
          child.Detach();
        else
          UlvexLogger()->LogError("Could not start " + FRestartCommand[0]);
      },
      false);
}

std::vector<std::string> TClientMainModule::ScheduledRestart() const { return FRestartCommand; }

void TClientMainModule::StopAll() {
  auto log = UlvexLogger();
  // Stop first, so that a start-up still registering ends its wait at once and starts nothing.
  FStopping = true;
  ServiceStopSignal()->RequestStop();
  log->LogMessage("wait if startup hasn't finished");
  if (FStartThread.joinable())
    FStartThread.join();
  {
    std::unique_lock lock(FStartupLock);
    if (!FStartupFinished && FOptions.Loop && FOptions.Loop->IsLoopThread()) {
      // The thread's end handler is posted to this very loop: run it here as the no-op it is.
      lock.unlock();
      ClientStartThreadTerminated();
      lock.lock();
    }
    if (FStartupChanged.wait_for(lock, FOptions.StartupFinishTimeout, [this] { return FStartupFinished; }))
      log->LogMessage("Startup finished");
    else
      log->LogWarning("Startup did not finish within timeout, stopping anyway");
  }
  // The start-up has ended: the shutdown registration may use the network once more.
  ServiceStopSignal()->Reset();
  if (FRegisterClientServant)
    FRegisterClientServant->RegisterShutdown();
  else
    log->LogWarning("No RegisterClientservant (normal when installing)");
  if (FUpdateManager)
    FUpdateManager->SetForExternalsFullInstalled(false);
  else
    log->LogWarning("No UpdateManager (normal when installing)");
  ServiceStopSignal()->RequestStop();
  StopJobServices();
  log->LogMessage("Send all managers the stop command");
  FMan.SendMessageToAll(2);
  GlobalContainer().Cleanup();
  UnloadAll();
}

void TClientMainModule::UnloadAll() {
  FCurrentStatus = TClientStatus::csStopping;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const bool done = FMan.UnloadAllPlugins();
    UlvexLogger()->LogBoolean("Success at unloading Plugins :", done);
    if (done)
      break;
    if (!FOptions.Waits->Wait(std::chrono::milliseconds(100)) && attempt > 0)
      break;
  }
  // The connector goes last, after everything that may still use it.
  if (FRepoLinkLoader) {
    FJobServant.reset();
    FRegisterClientServant.reset();
    FRepoLinkLoader.reset();
  }
  FCurrentStatus = TClientStatus::csStopped;
}

} // namespace quil
