#include "jobpipeline/providers/CustomJobListProvider.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/logging/UlvexLogger.h"
#include "jobpipeline/providers/CalcJobsForClient.h"
#include "model/jobs/SystemRunInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

std::shared_ptr<std::recursive_mutex> SharedJobListLock(const std::string& AName) {
  static std::mutex LLock;
  static std::map<std::string, std::weak_ptr<std::recursive_mutex>> LLocks;
  std::lock_guard LGuard(LLock);
  auto& LEntry = LLocks[AName];
  auto LResult = LEntry.lock();
  if (!LResult) {
    LResult = std::make_shared<std::recursive_mutex>();
    LEntry = LResult;
  }
  return LResult;
}

namespace {

std::string IdKey(const std::string& AId) {
  std::string LKey(AId);
  for (char& c : LKey)
    c = AsciiUpper(c);
  return LKey;
}

// Stable, so jobs of one priority keep the server's order.
void SortByPriority(TJobList& AList) {
  std::vector<TJob*> LOrder;
  for (auto* LJob : AList)
    LOrder.push_back(LJob);
  std::stable_sort(LOrder.begin(), LOrder.end(),
                   [](const TJob* A, const TJob* B) { return A->GetPriority() < B->GetPriority(); });
  for (std::size_t i = 0; i < LOrder.size(); ++i) {
    const auto LFrom = static_cast<std::size_t>(AList.IndexOf(LOrder[i]));
    if (LFrom != i)
      AList.Move(LFrom, i);
  }
}

} // namespace

TCustomJobListProvider::TCustomJobListProvider(IServerRequestSenderPtr ARequestSender, const std::string& AMutexName,
                                               IManualJobListProviderPtr AManualJobListLoader,
                                               IManualJobSaverPtr AManualJobListSaver,
                                               IStartConditionStorageManagerPtr AStartConditionStorageManager,
                                               TSystemRunInfo* ASystemRunInfo)
    : FSystemRunInfo(ASystemRunInfo), FStartConditionStorageManager(std::move(AStartConditionStorageManager)),
      FManualJobListSaver(std::move(AManualJobListSaver)), FManualJobListLoader(std::move(AManualJobListLoader)),
      FRequestSender(std::move(ARequestSender)), FSynchronizer(SharedJobListLock(AMutexName)),
      FManualJobsWriter(
          "TCustomJobListProvider.SaveQueuedManualJobs", [this] { return WriteManualJobs(); }, true),
      FConditionWriter("TCustomJobListProvider.SaveConditionStorages", [this] { return WriteConditionStorages(); }) {}

TCustomJobListProvider::~TCustomJobListProvider() {
  {
    std::lock_guard LGuard(*FSynchronizer);
    FManualJobsWriter.Stop();
  }
  if (FStartConditionStorageManager)
    FConditionWriter.Changed();
  FConditionWriter.Stop();
}

TSystemRunInfo* TCustomJobListProvider::GetSystemRunInfo() {
  std::lock_guard LGuard(*FSynchronizer);
  return FSystemRunInfo;
}

void TCustomJobListProvider::SetSystemRunInfo(TSystemRunInfo* AValue) {
  std::lock_guard LGuard(*FSynchronizer);
  if (AValue == FSystemRunInfo)
    return;
  FSystemRunInfo = AValue;
  for (auto* LJob : FAutoJobs)
    LJob->SetSystemRunInfo(AValue);
  for (auto* LJob : FManualJobs)
    LJob->SetSystemRunInfo(AValue);
  for (auto* LJob : FCleanupList)
    LJob->SetSystemRunInfo(AValue);
}

bool TCustomJobListProvider::AcceptServerJob(TJob& AJob) { return AJob.GetCondition().GetEnabled(); }

bool TCustomJobListProvider::ManualJobNeedsRegisteredClient(const std::string&) { return true; }

bool TCustomJobListProvider::ShouldLoadList() { return FLoadListFromServerOnNextFetch.load(); }

void TCustomJobListProvider::LoadConditionStorages() {
  if (!FStartConditionStorageManager)
    return;
  std::lock_guard LGuard(*FSynchronizer);
  FStartConditionStorageManager->LoadConditionStorages();
}

bool TCustomJobListProvider::LoadJobs(TJobList&, std::int32_t& AManualCount) {
  std::lock_guard LGuard(*FSynchronizer);
  AManualCount = static_cast<std::int32_t>(FManualJobs.Count());
  return false;
}

void TCustomJobListProvider::PrepareJob(TJob& AJob) {
  TSystemRunInfo* LInfo = GetSystemRunInfo();
  AJob.SetSystemRunInfo(LInfo);
  for (auto* LCondition : AJob.GetCondition().GetConditions())
    LCondition->SetSystemRunInfo(LInfo);
  AJob.Init();
}

bool TCustomJobListProvider::IsBusy(const TJob& AJob) {
  return AJob.GetState() == TJobState::jsRunning || AJob.GetState() == TJobState::jsEnqueued;
}

TJobList& TCustomJobListProvider::FetchJobList() {
  std::lock_guard LGuard(*FSynchronizer);
  auto& LResultSlot = FResults[std::this_thread::get_id()];
  if (!LResultSlot)
    LResultSlot = std::make_unique<TJobList>(false);
  TJobList& LResult = *LResultSlot;
  try {
    if (ShouldLoadList()) {
      LoadQueuedManualJobs();
      TJobList LLoaded(true);
      std::int32_t LManualCount = 0;
      if (LoadJobs(LLoaded, LManualCount)) {
        bool LHasAutoJob = false;
        for (auto* LJob : LLoaded)
          LHasAutoJob = LHasAutoJob || !LJob->GetIsManualJob();
        if (LHasAutoJob || (LLoaded.Empty() && !LoadedOnlyManualJobs()))
          UpdateAutoJobs(LLoaded);
        LoadConditionStorages();
        FLoadListFromServerOnNextFetch.store(false);
      }
    }
    CleanJobList();
    SortByPriority(FAutoJobs);
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, ClassName() + ".FetchJobList");
  }
  LResult.Clear();
  for (auto* LJob : FManualJobs)
    LResult.Add(LJob);
  for (auto* LJob : FAutoJobs)
    if (std::find(FCleanupList.begin(), FCleanupList.end(), LJob) == FCleanupList.end())
      LResult.Add(LJob);
  UlvexLogger()->LogInteger("Fetched jobs", static_cast<std::int32_t>(LResult.Count()));
  return LResult;
}

void TCustomJobListProvider::SetJobStateLock(const std::shared_ptr<std::recursive_mutex>& ALock) {
  std::lock_guard LGuard(FJobStateLockGuard);
  FJobStateLock = ALock;
}

std::vector<std::unique_ptr<TJob>> TCustomJobListProvider::CopyJobList() {
  std::shared_ptr<std::recursive_mutex> LPassLock;
  {
    std::lock_guard LGuard(FJobStateLockGuard);
    LPassLock = FJobStateLock.lock();
  }
  // The passes take their lock before this one; so does the copy.
  std::unique_lock<std::recursive_mutex> LPass;
  if (LPassLock)
    LPass = std::unique_lock(*LPassLock);
  std::lock_guard LGuard(*FSynchronizer);
  std::vector<std::unique_ptr<TJob>> LCopies;
  const auto LCopy = [&LCopies](TJob& ASource) {
    auto LJob = std::make_unique<TJob>();
    LJob->Assign(ASource);
    const auto& LFrom = ASource.GetCondition().GetConditions();
    const auto& LTo = LJob->GetCondition().GetConditions();
    if (LFrom.Count() != LTo.Count()) {
      UlvexLogger()->LogError("Failed to assign storages, as both lists contain different amounts of items");
    } else {
      for (std::size_t i = 0; i < LFrom.Count(); ++i)
        if (LFrom[i]->GetStorage() && LTo[i]->GetStorage())
          LTo[i]->GetStorage()->Assign(*LFrom[i]->GetStorage());
    }
    LCopies.push_back(std::move(LJob));
  };
  for (auto* LJob : FManualJobs)
    LCopy(*LJob);
  for (auto* LJob : FAutoJobs)
    if (std::find(FCleanupList.begin(), FCleanupList.end(), LJob) == FCleanupList.end())
      LCopy(*LJob);
  return LCopies;
}

void TCustomJobListProvider::UpdateAutoJobs(TJobList& ANewJobs) {
  // IDs compare ignoring case; the maps make a refresh of many jobs linear
  std::unordered_set<std::string> LNewIds;
  for (auto* LJob : ANewJobs)
    LNewIds.insert(IdKey(LJob->GetID()));
  std::erase_if(FCleanupList, [&LNewIds](const TJob* AOld) { return LNewIds.count(IdKey(AOld->GetID())) > 0; });
  for (std::size_t i = FAutoJobs.Count(); i-- > 0;) {
    TJob* LJob = FAutoJobs[i];
    if (LNewIds.count(IdKey(LJob->GetID())) > 0)
      continue;
    if (!IsBusy(*LJob)) {
      if (FStartConditionStorageManager)
        FStartConditionStorageManager->UnRegisterJob(*LJob);
      std::erase(FCleanupList, LJob);
      FAutoJobs.Delete(i);
    } else if (std::find(FCleanupList.begin(), FCleanupList.end(), LJob) == FCleanupList.end()) {
      FCleanupList.push_back(LJob);
    }
  }
  std::unordered_map<std::string, TJob*> LCurrent;
  for (auto* LJob : FAutoJobs)
    LCurrent.emplace(IdKey(LJob->GetID()), LJob);
  for (auto* LNew : ANewJobs) {
    if (!AcceptServerJob(*LNew))
      continue;
    auto LFound = LCurrent.find(IdKey(LNew->GetID()));
    TJob* LTarget = LFound == LCurrent.end() ? nullptr : LFound->second;
    PrepareJob(*LNew);
    if (LTarget && LTarget->GetState() == TJobState::jsRunning) {
      // its processor reads the job now: the new definition waits until the run is over
      auto LPending = std::make_unique<TJob>();
      LPending->Assign(*LNew);
      FPendingUpdates[IdKey(LNew->GetID())] = std::move(LPending);
    } else if (LTarget) {
      AssignKeepingState(*LTarget, *LNew);
    } else {
      auto LJob = std::make_unique<TJob>();
      LJob->Assign(*LNew);
      PrepareJob(*LJob);
      TJob& LAdded = FAutoJobs.Add(std::move(LJob));
      LCurrent.emplace(IdKey(LAdded.GetID()), &LAdded);
      if (FStartConditionStorageManager)
        FStartConditionStorageManager->RegisterJob(LAdded);
    }
  }
}

void TCustomJobListProvider::AssignKeepingState(TJob& ATarget, TJob& ASource) {
  const TDateTime LNext = ATarget.GetNextExecution();
  const TJobState LState = ATarget.GetState();
  ATarget.Assign(ASource);
  ATarget.SetNextExecution(LNext);
  ATarget.SetState(LState);
  PrepareJob(ATarget);
}

void TCustomJobListProvider::ApplyPendingUpdates() {
  for (auto LIt = FPendingUpdates.begin(); LIt != FPendingUpdates.end();) {
    TJob* LTarget = nullptr;
    for (auto* LJob : FAutoJobs)
      if (IdKey(LJob->GetID()) == LIt->first) {
        LTarget = LJob;
        break;
      }
    if (LTarget && LTarget->GetState() == TJobState::jsRunning) {
      ++LIt;
      continue;
    }
    if (LTarget)
      AssignKeepingState(*LTarget, *LIt->second);
    LIt = FPendingUpdates.erase(LIt);
  }
}

void TCustomJobListProvider::CleanJobList() {
  if (!FPendingUpdates.empty())
    ApplyPendingUpdates();
  for (std::size_t i = FCleanupList.size(); i-- > 0;) {
    TJob* LJob = FCleanupList[i];
    const auto LIndex = FAutoJobs.IndexOf(LJob);
    if (LIndex < 0) {
      FCleanupList.erase(FCleanupList.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (!IsBusy(*LJob)) {
      if (FStartConditionStorageManager)
        FStartConditionStorageManager->UnRegisterJob(*LJob);
      FCleanupList.erase(FCleanupList.begin() + static_cast<std::ptrdiff_t>(i));
      FAutoJobs.Delete(static_cast<std::size_t>(LIndex));
    }
  }
}

void TCustomJobListProvider::AddManualJob(TJob& AJob) {
  std::unique_ptr<TJob> LOwned(&AJob);
  AJob.SetIsManualJob(true);
  AJob.SetRequireRegisterClient(ManualJobNeedsRegisteredClient(AJob.GetID()));
  PrepareJob(AJob);
  auto LLog = UlvexLogger();
  LLog->LogMessage("New manual job: \"%s\"", AJob.GetName());
  LLog->LogBoolean("Start condition enabled", AJob.GetCondition().GetEnabled());
  LLog->LogMessage("Job action [%s]", AJob.GetJobAction() ? AJob.GetJobAction()->ClassName() : std::string());
  {
    std::lock_guard LGuard(*FSynchronizer);
    TJob& LAdded = FManualJobs.Add(std::move(LOwned));
    FOnManualJobsChanged.Invoke(&LAdded);
  }
  SaveQueuedManualJobs();
}

void TCustomJobListProvider::RemoveManualJob(TJob& AJob) {
  {
    std::lock_guard LGuard(*FSynchronizer);
    auto LLog = UlvexLogger();
    LLog->LogMessage("RemoveManualJob");
    LLog->LogObject("Manual job to remove", &AJob);
    LLog->LogInteger("Manual job count before", static_cast<std::int32_t>(FManualJobs.Count()));
    if (FManualJobs.IndexOf(&AJob) < 0)
      return;
    FOnBeforeManualJobRemoved.Invoke(&AJob);
    FManualJobs.Remove(&AJob);
    LLog->LogInteger("Manual job count after", static_cast<std::int32_t>(FManualJobs.Count()));
  }
  SaveConditionStorages();
  SaveQueuedManualJobs();
}

// The manual-job writer is used under the mutex, which its write takes too: the two are always
// taken in that order.
void TCustomJobListProvider::SaveQueuedManualJobs() {
  if (!FManualJobListSaver)
    return;
  std::lock_guard LGuard(*FSynchronizer);
  FManualJobsWriter.Changed();
}

bool TCustomJobListProvider::WriteManualJobs() {
  if (!FManualJobListSaver)
    return true;
  std::lock_guard LGuard(*FSynchronizer);
  std::vector<TJob*> LJobs;
  for (auto* LJob : FManualJobs)
    LJobs.push_back(LJob);
  return FManualJobListSaver->SaveItems(LJobs) == 0;
}

void TCustomJobListProvider::LoadQueuedManualJobs() {
  if (!FManualJobListLoader)
    return;
  std::lock_guard LGuard(*FSynchronizer);
  FManualJobListLoader->LoadData();
  auto& LLoaded = FManualJobListLoader->GetItemList();
  while (!LLoaded.Empty()) {
    TJob* LFirst = LLoaded[0];
    PrepareJob(*LFirst);
    if (LLoaded.OwnsObjects()) {
      FManualJobs.Add(LLoaded.Extract(LFirst));
    } else {
      // a loader that does not own its jobs hands out copies only
      auto LCopy = std::make_unique<TJob>();
      LCopy->Assign(*LFirst);
      PrepareJob(*LCopy);
      LLoaded.Remove(LFirst);
      FManualJobs.Add(std::move(LCopy));
    }
  }
}

void TCustomJobListProvider::SaveConditionStorages() {
  if (FStartConditionStorageManager)
    FConditionWriter.Changed();
}

bool TCustomJobListProvider::WriteConditionStorages() {
  if (!FStartConditionStorageManager)
    return true;
  std::shared_ptr<std::recursive_mutex> LPassLock;
  {
    std::lock_guard LGuard(FJobStateLockGuard);
    LPassLock = FJobStateLock.lock();
  }
  // The states are the jobs' own, which change between passes only; the passes take their
  // lock before this one.
  std::unique_lock<std::recursive_mutex> LPass;
  if (LPassLock)
    LPass = std::unique_lock(*LPassLock);
  std::lock_guard LGuard(*FSynchronizer);
  return FStartConditionStorageManager->SaveConditionStorages();
}

void TCustomJobListProvider::SaveConditionStoragesWithNextPass() {
  if (FStartConditionStorageManager)
    FConditionWriter.ChangedForLater();
}

void TCustomJobListProvider::HoldSaves() {
  {
    std::lock_guard LGuard(*FSynchronizer);
    FManualJobsWriter.Hold();
  }
  FConditionWriter.Hold();
}

void TCustomJobListProvider::ReleaseSaves() {
  {
    std::lock_guard LGuard(*FSynchronizer);
    FManualJobsWriter.Release();
  }
  FConditionWriter.Release();
}

void TCustomJobListProvider::FlushSaves() {
  {
    std::lock_guard LGuard(*FSynchronizer);
    FManualJobsWriter.Flush();
  }
  FConditionWriter.Flush();
}

std::size_t TCustomJobListProvider::AutoJobCount() {
  std::lock_guard LGuard(*FSynchronizer);
  return FAutoJobs.Count();
}

std::size_t TCustomJobListProvider::ManualJobCount() {
  std::lock_guard LGuard(*FSynchronizer);
  return FManualJobs.Count();
}

std::size_t TCustomJobListProvider::CleanupJobCount() {
  std::lock_guard LGuard(*FSynchronizer);
  return FCleanupList.size();
}

// ---------------------------------------------------------------------------------------------

TClientJobListProvider::TClientJobListProvider(IServerRequestSenderPtr ARequestSender, const std::string& AMutexName,
                                               TClientIdSource AClientId,
                                               IManualJobListProviderPtr AManualJobListLoader,
                                               IManualJobSaverPtr AManualJobListSaver,
                                               IStartConditionStorageManagerPtr AStartConditionStorageManager)
    : TCustomJobListProvider(std::move(ARequestSender), AMutexName, std::move(AManualJobListLoader),
                             std::move(AManualJobListSaver), std::move(AStartConditionStorageManager)),
      FClientId(std::move(AClientId)) {}

bool TClientJobListProvider::CanAbortManualJob(TJob&) { return true; }

void TClientJobListProvider::RemoveAbortedManualJobs(const TStringList& AExistingManualJobIds) {
  std::lock_guard LGuard(Synchronizer());
  auto& LManual = ManualJobs();
  for (std::size_t i = LManual.Count(); i-- > 0;) {
    TJob* LJob = LManual[i];
    if (AExistingManualJobIds.IndexOf(LJob->GetID()) >= 0 || !CanAbortManualJob(*LJob))
      continue;
    UlvexLogger()->LogMessage("Aborted manual job: %s", LJob->GetName());
    LManual.Delete(i);
  }
}

bool TClientJobListProvider::LoadJobsFromServer(const std::string& AClientId, TQUILItemKinds AItemKinds,
                                                TJobList& AList, std::int32_t& AManualCount) {
  TCalcJobsForClientRequest LRequest;
  LRequest.SetClientId(AClientId);
  LRequest.SetQuilItemKinds(AItemKinds);
  {
    std::lock_guard LGuard(Synchronizer());
    for (auto* LJob : ManualJobs())
      LRequest.GetManualJobIds().Add(LJob->GetID());
  }
  TCalcJobsForClientResponse LResponse;
  if (!RequestSender())
    return false;
  const int LCode = RequestSender()->ExecuteCommand(LRequest, LResponse);
  if (LCode != 0) {
    UlvexLogger()->LogWarning("CalcJobsForClient failed with result code %d", LCode);
    return false;
  }
  FLastManualJobCount = 0;
  RemoveAbortedManualJobs(LResponse.GetExistingManualJobIds());
  const TDateTime LNow = Now();
  std::int32_t LFoundManual = 0;
  for (auto* LServerJob : LResponse.GetJobList()) {
    auto LJob = std::make_unique<TJob>();
    LJob->Assign(*LServerJob);
    if (LJob->GetIsManualJob()) {
      if (!LJob->GetCondition().GetEnabled())
        LJob->SetNextExecution(LNow);
      AddManualJob(*LJob.release());
      ++LFoundManual;
      ++AManualCount;
    } else {
      AList.Add(std::move(LJob));
    }
  }
  FLastManualJobCount = LFoundManual;
  UlvexLogger()->LogInteger("Amount of found manual jobs", LFoundManual);
  return true;
}

QUIL_DEFINE_CLASSES(TCustomJobListProvider, TClientJobListProvider);

} // namespace quil
