#include "service/update/ClientUpdateManager.h"

#include <fstream>
#include <thread>

#include "agentruntime/host/SecureDelete.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Clock.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

std::string AgentStore(const fs::path& AAgentDir) { return (AAgentDir / "Updates" / "Updates.xml").string(); }

} // namespace

TParkedUpdatesDownloaderThread::TParkedUpdatesDownloaderThread(std::vector<std::unique_ptr<TPatch>> APatchList,
                                                               bool ANewFullZipForParking,
                                                               const TFullUpdateInfo* AFullUpdateInfo,
                                                               IServerRequestSenderPtr ARequestSender,
                                                               IUpdateFileServantPtr AUpdateFileServant,
                                                               fs::path AAgentDir)
    : FPatchList(std::move(APatchList)),
      FNewFullZipForParking(ANewFullZipForParking),
      FRequestSender(std::move(ARequestSender)),
      FUpdateFileServant(std::move(AUpdateFileServant)),
      FAgentDir(std::move(AAgentDir)) {
  if (AFullUpdateInfo) FFullUpdateInfo.Assign(*AFullUpdateInfo);
}

void TParkedUpdatesDownloaderThread::Execute() {
  auto LLog = UlvexLogger();
  LLog->EnterThread("ParkedUpdatesDownloaderThread");
  LLog->LogValue("New full update available", FNewFullZipForParking);
  if (FNewFullZipForParking && !GetTerminated() && FUpdateFileServant->DownloadFull(FFullUpdateInfo, true))
    MarkFullUpdateParked();
  // A stop is honoured between files, so the files are never deleted under a running download.
  for (auto LIndex = FPatchList.size(); LIndex-- > 0 && !GetTerminated();) {
    if (!FUpdateFileServant->DownloadPatch(*FPatchList[LIndex])) continue;
    auto LPatch = std::move(FPatchList[LIndex]);
    FPatchList.erase(FPatchList.begin() + static_cast<std::ptrdiff_t>(LIndex));
    MarkPatchParked(LPatch);
  }
  LLog->LeaveThread("ParkedUpdatesDownloaderThread");
}

void TParkedUpdatesDownloaderThread::MarkFullUpdateParked() {
  TParkedUpdatesLock LLock;
  auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  LStore->LoadFromFile(AgentStore(FAgentDir));
  TFullUpdateInfo& LPublished = LStore->GetPublishedFullUpdateInfo();
  const std::string LNodeName = LPublished.GetSerializerNodeName();
  LPublished.Assign(FFullUpdateInfo);
  LPublished.SetSerializerNodeName(LNodeName);
  LStore->SaveToFile(AgentStore(FAgentDir));
}

void TParkedUpdatesDownloaderThread::MarkPatchParked(std::unique_ptr<TPatch>& APatch) {
  TParkedUpdatesLock LLock;
  auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  LStore->LoadFromFile(AgentStore(FAgentDir));
  LStore->AddPatch(APatch);
  LStore->SaveToFile(AgentStore(FAgentDir));
}

TClientUpdateManager::TClientUpdateManager(IClientStatusReporterPtr AStatusReporter,
                                           IUpdateFileServantPtr AUpdateFileServant,
                                           IServerRequestSenderPtr ARequestSender, IClientUpdaterPtr AClientUpdater,
                                           fs::path AAgentDir, TUpdateMainThreadPost APost)
    : FStatusReporter(std::move(AStatusReporter)),
      FUpdateFileServant(std::move(AUpdateFileServant)),
      FRequestSender(std::move(ARequestSender)),
      FClientUpdater(std::move(AClientUpdater)),
      FAgentDir(AAgentDir.empty() ? platform::ProgramDir() : std::move(AAgentDir)),
      FPost(std::move(APost)),
      FPause([](std::chrono::milliseconds AStep) { std::this_thread::sleep_for(AStep); }) {}

TClientUpdateManager::~TClientUpdateManager() {
  try {
    StopParking();
  } catch (...) {
  }
}

bool TClientUpdateManager::IsParkingInProgress() const {
  std::lock_guard LGuard(FLock);
  return FIsParkingInProgress;
}

std::shared_ptr<TParkedUpdatesDownloaderThread> TClientUpdateManager::GetLastParkingThread() const {
  std::lock_guard LGuard(FLock);
  return FParkingThread;
}

void TClientUpdateManager::ParkUpdates(bool ANewFullZipForParking, const TFullUpdateInfo* AFullUpdateInfo,
                                       std::vector<std::unique_ptr<TPatch>> APatchList) {
  auto LLog = UlvexLogger();
  std::unique_lock LGuard(FLock);
  if (FIsParkingInProgress) {
    LLog->LogWarning("A parking thread is already running.The new park job is canceled");
    return;
  }
  LLog->LogValue("ANewFullZipForParking", ANewFullZipForParking);
  LLog->LogValue("ADownloadList.Count", static_cast<std::int32_t>(APatchList.size()));
  if (!ANewFullZipForParking && APatchList.empty()) {
    LLog->LogMessage("No updates for parking available");
    return;
  }
  // The pass before has ended (its flag is down); its thread is joined before it is replaced.
  auto LPrevious = std::move(FParkingThread);
  if (LPrevious) LPrevious->WaitFor();
  FIsParkingInProgress = true;
  FParkingThread = std::make_shared<TParkedUpdatesDownloaderThread>(
      std::move(APatchList), ANewFullZipForParking && AFullUpdateInfo, AFullUpdateInfo, FRequestSender,
      FUpdateFileServant, FAgentDir);
  if (FPost) {
    // The handler runs after the thread has ended, perhaps after the manager has gone.
    std::weak_ptr<TClientUpdateManager> LSelf = weak_from_this();
    FParkingThread->SetOnTerminate([LSelf, LPost = FPost](TUlvexThread&) {
      LPost([LSelf] {
        if (auto LManager = LSelf.lock()) LManager->FinishedParking();
      });
    });
  } else {
    // On the thread itself: the manager outlives it, since its destructor waits for the thread.
    FParkingThread->SetOnTerminate([this](TUlvexThread&) { FinishedParking(); });
  }
  FParkingThread->Start();
  LLog->LogMessage("Download thread started");
}

void TClientUpdateManager::FinishedParking() {
  {
    std::lock_guard LGuard(FLock);
    FIsParkingInProgress = false;
  }
  FOnFinishedParking.Invoke(this);
}

void TClientUpdateManager::WaitForParking() {
  std::shared_ptr<TParkedUpdatesDownloaderThread> LThread;
  {
    std::lock_guard LGuard(FLock);
    LThread = FParkingThread;
  }
  if (LThread) LThread->WaitFor();
}

void TClientUpdateManager::StopParking() {
  std::shared_ptr<TParkedUpdatesDownloaderThread> LThread;
  {
    std::lock_guard LGuard(FLock);
    LThread = FParkingThread;
  }
  if (!LThread) return;
  LThread->Terminate();
  // A download stuck in the network must not hold up the service's stop.
  const auto LDeadline = SteadyNow() + StopParkingTimeout;
  while (!LThread->GetFinished()) {
    if (SteadyNow() >= LDeadline) {
      UlvexLogger()->LogWarning("The parking thread did not stop within 3000 ms");
      return;
    }
    FPause(std::chrono::milliseconds(20));
  }
  LThread->WaitFor();
}

bool TClientUpdateManager::StartUpdate(bool AIsMajorVersionDifferent) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("StartClientUpdater");
  if (IsParkingInProgress()) {
    LLog->LogMessage("Client is currently parking updates");
    LLog->LogMessage(
        "We wait until the the parking is finished, because it's possible, that necessary update files are already in "
        "progress");
  } else {
    LLog->LogMessage("No park process running");
  }
  // Held through its own reference: the wait never reads a thread that may be gone.
  WaitForParking();
  if (AIsMajorVersionDifferent) DeleteAllParkedPatches();
  SetForExternalsFullInstalled(false);
  if (FStatusReporter) FStatusReporter->ReportStatus("Updating");
  return FClientUpdater && FClientUpdater->Execute(AIsMajorVersionDifferent);
}

void TClientUpdateManager::SetForExternalsFullInstalled(bool AIsFullInstalled) {
  try {
    const fs::path LFlag = FAgentDir / "Ready.dat";
    if (AIsFullInstalled) {
      std::ofstream LFile(LFlag, std::ios::trunc);
      if (!LFile) throw Exception("Cannot create " + LFlag.string());
    } else {
      std::error_code LError;
      fs::remove(LFlag, LError);
      if (LError) throw Exception("Cannot delete " + LFlag.string() + ": " + LError.message());
    }
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "SetForExternalsFullInstalled");
  }
}

void TClientUpdateManager::DeleteAllParkedPatches() {
  auto LLog = UlvexLogger();
  LLog->LogMessage("Delete all parked patches");
  // The downloader has ended before its folders go.
  StopParking();
  TParkedUpdatesLock LLock;
  auto LFirst = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  if (!LFirst->LoadFromFile(AgentStore(FAgentDir))) return;
  auto LSecond = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  if (!LSecond->LoadFromFile(AgentStore(FAgentDir))) return;
  for (TPatch* LPatch : LFirst->GetPatches()) {
    LLog->LogMessage("Remove directory");
    SecureDeleteDir((FAgentDir / "Updates" / "Patches" / std::to_string(LPatch->GetPatchLevel())).string());
    LSecond->RemovePatch(*LPatch);
  }
  LSecond->SaveToFile(AgentStore(FAgentDir));
}

} // namespace quil
