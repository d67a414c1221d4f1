/*
 * Runs the agent's service from creation to its end on one main loop. Run creates the main module,
 * waits for another instance to close and then takes the start-up steps in order, reporting the
 * state to the service host on the way. A requested stop and a failed start meet in
 * HandleStopService, which shuts the parts down and quits the loop. FStopRequested carries an
 * early stop into the start-up, and FOwner decides whether a stop reports states and shuts the
 * module down.
 */
#include "service/core/QuilClient.h"

#include "agentruntime/host/OSFunctions.h"
#include "core/logging/UlvexLogger.h"
#include "platform/MainLoop.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/ProcessMemory.h"
#include "platform/container/Container.h"
#include "platform/rtl/StopSignal.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/ServiceHost.h"

#include <chrono>
#include <exception>
#include <iostream>

namespace quil {

using platform::TServiceState;

TQuilClient::TQuilClient(platform::TMainLoop& ALoop, platform::TServiceHost& AHost,
                         std::function<void(const std::string&)> ASay)
    : FLoop(ALoop), FHost(AHost), FSay(std::move(ASay)) {
  FOptions.Loop = &FLoop;
  // Called from the loop, the start-up, plug-in threads and the request sender's idle waits.
  FOptions.OnReportStatus = [this] { HandleReportStatus(); };
  // Posted to the loop, since the stop has to run there whichever thread asks for it.
  FOptions.OnStopService = [this] { FLoop.Post([this] { HandleStopService(); }); };
  // Told by the start-up itself: an agent whose server is away must not wake to ask.
  FOptions.OnStarted = [this] {
    Say("registered; Ready.dat written");
    // Start-up's memory goes back to the system before the agent settles.
    platform::ReleaseStartupMemory();
  };
}

TQuilClient::~TQuilClient() {
  ServiceDestroy();
}

void TQuilClient::Say(const std::string& AText) const {
  if (FSay)
    FSay(AText);
}

void TQuilClient::HandleReportStatus() {
  FHost.ReportCurrentStatus(std::chrono::seconds(5), kQuilClientWaitHintMs);
}

// Sets the flag before it raises the signal, so a wait the signal ends finds FStopRequested true
// already.
void TQuilClient::RequestStop() noexcept {
  FStopRequested = true;
  ServiceStopSignal()->RequestStop();
}

void TQuilClient::HandleStopService() {
  // A stop may be asked for more than once, by a signal and by the module; the first call does the
  // work.
  if (FStopping)
    return;
  FStopping = true;
  RequestStop();
  Say("stopping");
  if (FOwner)
    FHost.ReportStatus(TServiceState::ssStopping, kQuilClientWaitHintMs);
  // Also reached when the start-up ended before FNotifier.Start.
  FNotifier.Stop();
  // An instance that gave up waiting for another one has a module but is no owner: it skips
  // StopAll and leaves the reported state alone.
  if (FClientModule && FOwner) {
    FClientModule->StopAll();
    Say(FClientModule->ShutdownRegistrationSent() ? "shutdown registration sent, Ready.dat removed"
                                                  : "shutdown registration not sent, Ready.dat removed");
  }
  if (FOwner)
    FHost.ReportStatus(TServiceState::ssStopped);
  FLoop.Quit();
}

void TQuilClient::Run() {
  try {
    if (ServiceCreate())
      ServiceStart();
  } catch (const std::exception& e) {
    UlvexLogger()->LogError(std::string("Service start failed: ") + e.what());
    std::cerr << "Service start failed: " << e.what() << std::endl;
    FExitCode = 1;
    HandleStopService();
  }
}

bool TQuilClient::ServiceCreate() {
  FClientModule = std::make_shared<TClientMainModule>(FOptions);
  // A second instance waits here, before it reports anything over the first one's status.
  if (!FClientModule->WaitForOtherInstancesToClose() || FStopRequested) {
    Say("stopped while another instance runs");
    HandleStopService();
    return false;
  }
  FOwner = true;
  // What keeps the agent from its work shows in its status as soon as it is known.
  platform::SetConditionListener([this] {
    // A start or stop under way keeps its wait hint of 30000 ms; a settled state is reported with
    // 0.
    const TServiceState state = FHost.State();
    const bool pending = state == TServiceState::ssStarting || state == TServiceState::ssStopping;
    FHost.ReportCurrentStatus(std::chrono::milliseconds(0), pending ? kQuilClientWaitHintMs : 0);
  });
  return true;
}

void TQuilClient::ServiceStart() {
  FHost.ReportStatus(TServiceState::ssStarting, kQuilClientWaitHintMs);
  Say("starting");
  FLibraryPreloader = std::make_unique<TLibraryPreloader>(platform::ProgramDir(), [this] { HandleReportStatus(); });
  AddAgentLibraryDirectories(*FLibraryPreloader);
  FLibraryPreloader->PreloadDirectories();
  // False has two meanings: after a stop request the normal stop path runs, otherwise there is no
  // valid client ID and the service ends with its own exit code, without StopAll, as nothing was
  // started.
  if (!FClientModule->Initialize()) {
    if (FStopRequested) {
      HandleStopService();
      return;
    }
    Say("no valid client ID: ending");
    FExitCode = kExitNoClientId;
    FHost.ReportStatus(TServiceState::ssStopped);
    FLoop.Quit();
    return;
  }
  if (FStopRequested) {
    HandleStopService();
    return;
  }
  Say("client ID " + FClientModule->ClientId());
  LogOperatingSystem();
  HandleReportStatus();
  FNotifier.Start(GlobalContainer(), [this](std::function<void()> ACall) { FLoop.Post(std::move(ACall)); });
  HandleReportStatus();
  FClientModule->StartAll();
  Say("registering with the management server");
  FHost.ReportStatus(TServiceState::ssRunning);
  Say("running");
}

void TQuilClient::LogOperatingSystem() const {
  const auto log = UlvexLogger();
  const TOSReleaseInfo release = ReadOSRelease();
  log->LogString("Operating system", release.PrettyName.empty() ? release.Name : release.PrettyName);
  log->LogString("Version", release.VersionId);
  if (const auto kernel = platform::KernelNames())
    log->LogString("Kernel", kernel->System + " " + kernel->Release + " " + kernel->Machine);
  log->LogBoolean("64-bit", Is64BitOS());
}

// The listener captures this, so it goes first. The destructor calls this again, which then finds
// empty pointers.
void TQuilClient::ServiceDestroy() {
  if (FOwner)
    platform::SetConditionListener({});
  FClientModule.reset();
  FLibraryPreloader.reset();
}

} // namespace quil
