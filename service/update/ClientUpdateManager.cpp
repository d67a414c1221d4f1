#include "service/update/ClientUpdateManager.h"

#include <fstream>
#include <thread>

#include "agentruntime/host/SecureDelete.h"
#include "core/logging/UlvexLogger.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/StopSignal.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

std::string AgentStore(const fs::path& AAgentDir) {
  return (AAgentDir / "Updates" / "Updates.xml").string();
}

} // namespace

TParkedUpdatesDownloaderThread::TParkedUpdatesDownloaderThread(
    std::vector<std::unique_ptr<TPatch>> APatchList, bool ANewFullZipForParking, const TFullUpdateInfo* AFullUpdateInfo,
    IServerRequestSenderPtr ARequestSender, IUpdateFileServantPtr AUpdateFileServant, fs::path AAgentDir)
    : FPatchList(std::move(APatchList)), FNewFullZipForParking(ANewFullZipForParking),
      FRequestSender(std::move(ARequestSender)), FUpdateFileServant(std::move(AUpdateFileServant)),
      FAgentDir(std::move(AAgentDir)) {
  if (AFullUpdateInfo)
    FFullUpdateInfo.Assign(*AFullUpdateInfo);
}

void TParkedUpdatesDownloaderThread::Execute() {
  // A stop cuts the file in work (the thread's stop reaches the transfer); a file cut short is
  // never parked.
  auto log = UlvexLogger();
  log->EnterThread("ParkedUpdatesDownloaderThread");
  log->LogValue("New full update available", FNewFullZipForParking);
  if (FNewFullZipForParking && !GetTerminated() && FUpdateFileServant->DownloadFull(FFullUpdateInfo, true))
    MarkFullUpdateParked();
  for (auto index = FPatchList.size(); index-- > 0 && !GetTerminated();) {
    if (!FUpdateFileServant->DownloadPatch(*FPatchList[index]))
      continue;
    auto patch = std::move(FPatchList[index]);
    FPatchList.erase(FPatchList.begin() + static_cast<std::ptrdiff_t>(index));
    MarkPatchParked(patch);
  }
  log->LeaveThread("ParkedUpdatesDownloaderThread");
}

void TParkedUpdatesDownloaderThread::MarkFullUpdateParked() {
  TParkedUpdatesLock lock;
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)store->LoadFromFile(AgentStore(FAgentDir)); // the store logs why it failed
  TFullUpdateInfo& published = store->GetPublishedFullUpdateInfo();
  const std::string nodeName = published.GetSerializerNodeName();
  published.Assign(FFullUpdateInfo);
  published.SetSerializerNodeName(nodeName);
  (void)store->SaveToFile(AgentStore(FAgentDir)); // the store logs why it failed
}

void TParkedUpdatesDownloaderThread::MarkPatchParked(std::unique_ptr<TPatch>& APatch) {
  TParkedUpdatesLock lock;
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)store->LoadFromFile(AgentStore(FAgentDir)); // the store logs why it failed
  (void)store->AddPatch(APatch);                    // the store logs why it failed
  (void)store->SaveToFile(AgentStore(FAgentDir));   // the store logs why it failed
}

void TClientUpdateThread::Execute() {
  UlvexLogger()->EnterThread("ClientUpdateThread");
  FUpdateStarted = FWork();
  UlvexLogger()->LeaveThread("ClientUpdateThread");
}

TClientUpdateManager::TClientUpdateManager(IClientStatusReporterPtr AStatusReporter,
                                           IUpdateFileServantPtr AUpdateFileServant,
                                           IServerRequestSenderPtr ARequestSender, IClientUpdaterPtr AClientUpdater,
                                           fs::path AAgentDir, TUpdateMainThreadPost APost)
    : FStatusReporter(std::move(AStatusReporter)), FUpdateFileServant(std::move(AUpdateFileServant)),
      FRequestSender(std::move(ARequestSender)), FClientUpdater(std::move(AClientUpdater)),
      FAgentDir(AAgentDir.empty() ? platform::ProgramDir() : std::move(AAgentDir)), FPost(std::move(APost)),
      FPause([](std::chrono::milliseconds AStep) { std::this_thread::sleep_for(AStep); }) {}

TClientUpdateManager::~TClientUpdateManager() {
  try {
    StopParking();
  } catch (...) {
  }
}

bool TClientUpdateManager::IsParkingInProgress() const {
  std::lock_guard guard(FLock);
  return FIsParkingInProgress;
}

std::shared_ptr<TParkedUpdatesDownloaderThread> TClientUpdateManager::GetLastParkingThread() const {
  std::lock_guard guard(FLock);
  return FParkingThread;
}

std::shared_ptr<TClientUpdateThread> TClientUpdateManager::GetLastUpdateThread() const {
  std::lock_guard guard(FLock);
  return FUpdateThread;
}

bool TClientUpdateManager::IsUpdatePrepared() const {
  return FUpdateThread && !FUpdateThread->GetFinished();
}

void TClientUpdateManager::ParkUpdates(bool ANewFullZipForParking, const TFullUpdateInfo* AFullUpdateInfo,
                                       std::vector<std::unique_ptr<TPatch>> APatchList) {
  auto log = UlvexLogger();
  std::unique_lock guard(FLock);
  if (FIsParkingInProgress) {
    log->LogWarning("A parking thread is already running.The new park job is canceled");
    return;
  }
  if (IsUpdatePrepared()) {
    // Its patches would be fetched into the folders the update clears.
    log->LogWarning("An update is being prepared.The new park job is canceled");
    return;
  }
  log->LogValue("ANewFullZipForParking", ANewFullZipForParking);
  log->LogValue("ADownloadList.Count", static_cast<std::int32_t>(APatchList.size()));
  if (!ANewFullZipForParking && APatchList.empty()) {
    log->LogMessage("No updates for parking available");
    return;
  }
  // The pass before has ended (its flag is down); its thread is joined before it is replaced.
  auto previous = std::move(FParkingThread);
  if (previous)
    previous->WaitFor();
  FIsParkingInProgress = true;
  FParkingThread =
      std::make_shared<TParkedUpdatesDownloaderThread>(std::move(APatchList), ANewFullZipForParking && AFullUpdateInfo,
                                                       AFullUpdateInfo, FRequestSender, FUpdateFileServant, FAgentDir);
  if (FPost) {
    // The handler runs after the thread has ended, perhaps after the manager has gone.
    std::weak_ptr<TClientUpdateManager> self = weak_from_this();
    FParkingThread->SetOnTerminate([self, post = FPost](TUlvexThread&) {
      post([self] {
        if (auto manager = self.lock())
          manager->FinishedParking();
      });
    });
  } else {
    // On the thread itself: the manager outlives it, since its destructor waits for the thread.
    FParkingThread->SetOnTerminate([this](TUlvexThread&) { FinishedParking(); });
  }
  FParkingThread->Start();
  log->LogMessage("Download thread started");
}

void TClientUpdateManager::FinishedParking() {
  {
    std::lock_guard guard(FLock);
    FIsParkingInProgress = false;
  }
  FOnFinishedParking.Invoke(this);
}

void TClientUpdateManager::WaitForParking() {
  std::shared_ptr<TParkedUpdatesDownloaderThread> worker;
  {
    std::lock_guard guard(FLock);
    worker = FParkingThread;
  }
  if (worker)
    worker->WaitFor();
}

void TClientUpdateManager::StopParking() {
  std::shared_ptr<TClientUpdateThread> update;
  std::shared_ptr<TParkedUpdatesDownloaderThread> parking;
  {
    std::lock_guard guard(FLock);
    update = FUpdateThread;
    parking = FParkingThread;
  }
  // The update first: it may be waiting for the pass.
  if (update)
    StopThread(*update, "update");
  if (parking)
    StopThread(*parking, "parking");
}

void TClientUpdateManager::StopThreads() noexcept {
  std::lock_guard guard(FLock);
  if (FUpdateThread)
    FUpdateThread->Terminate();
  if (FParkingThread)
    FParkingThread->Terminate();
}

void TClientUpdateManager::StopThread(TUlvexThread& AThread, const char* AName) {
  AThread.Terminate();
  // A download stuck in the network must not hold up the service's stop.
  const auto deadline = SteadyNow() + StopParkingTimeout;
  while (!AThread.GetFinished()) {
    if (SteadyNow() >= deadline) {
      UlvexLogger()->LogWarning(std::string("The ") + AName + " thread did not stop within 3000 ms");
      return;
    }
    FPause(std::chrono::milliseconds(20));
  }
  AThread.WaitFor();
}

bool TClientUpdateManager::StartUpdate(bool AIsMajorVersionDifferent) {
  auto log = UlvexLogger();
  log->LogMessage("StartClientUpdater");
  std::lock_guard guard(FLock);
  if (IsUpdatePrepared()) {
    log->LogWarning("An update is already being prepared; it is not started again");
    return false;
  }
  // The update before has ended; its thread is joined before it is replaced.
  if (auto previous = std::move(FUpdateThread))
    previous->WaitFor();
  FUpdateThread = std::make_shared<TClientUpdateThread>(
      [this, AIsMajorVersionDifferent] { return RunUpdate(AIsMajorVersionDifferent); });
  FUpdateThread->Start();
  return false;
}

bool TClientUpdateManager::RunUpdate(bool AIsMajorVersionDifferent) {
  auto log = UlvexLogger();
  if (IsParkingInProgress()) {
    log->LogMessage("Client is currently parking updates");
    log->LogMessage(
        "We wait until the the parking is finished, because it's possible, that necessary update files are already in "
        "progress");
  } else {
    log->LogMessage("No park process running");
  }
  // Held through its own reference: the wait never reads a thread that may be gone.
  WaitForParking();
  if (ThisThreadStopToken().stop_requested())
    return false;
  if (AIsMajorVersionDifferent)
    DeleteAllParkedPatches();
  if (FStatusReporter)
    FStatusReporter->ReportStatus("Updating");
  const bool started = FClientUpdater && FClientUpdater->Execute(AIsMajorVersionDifferent);
  log->LogBoolean("Is update started", started);
  // The agent serves while the update is prepared: the flag goes once the batch that replaces
  // it runs, not before the downloads, which would race with the start-up that sets it.
  if (started)
    SetForExternalsFullInstalled(false);
  return started;
}

void TClientUpdateManager::SetForExternalsFullInstalled(bool AIsFullInstalled) {
  try {
    const fs::path flag = FAgentDir / kReadyFlagFileName;
    if (AIsFullInstalled) {
      std::ofstream file(flag, std::ios::trunc);
      if (!file)
        throw Exception("Cannot create " + flag.string());
    } else {
      std::error_code error;
      fs::remove(flag, error);
      if (error)
        throw Exception("Cannot delete " + flag.string() + ": " + error.message());
    }
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "SetForExternalsFullInstalled");
  }
}

void TClientUpdateManager::DeleteAllParkedPatches() {
  auto log = UlvexLogger();
  log->LogMessage("Delete all parked patches");
  // The downloader has ended before its folders go.
  std::shared_ptr<TParkedUpdatesDownloaderThread> parking;
  {
    std::lock_guard guard(FLock);
    parking = FParkingThread;
  }
  if (parking)
    StopThread(*parking, "parking");
  TParkedUpdatesLock lock;
  auto first = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  if (!first->LoadFromFile(AgentStore(FAgentDir)))
    return;
  auto second = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  if (!second->LoadFromFile(AgentStore(FAgentDir)))
    return;
  for (TPatch* patch : first->GetPatches()) {
    log->LogMessage("Remove directory");
    // SecureDeleteDir logs what it could not delete.
    (void)SecureDeleteDir((FAgentDir / "Updates" / "Patches" / std::to_string(patch->GetPatchLevel())).string());
    (void)second->RemovePatch(*patch); // the store logs why it failed
  }
  (void)second->SaveToFile(AgentStore(FAgentDir)); // the store logs why it failed
}

} // namespace quil
