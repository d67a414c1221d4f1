/*
 * Keeps two job lists, the auto jobs that follow the server's assignment and the manual jobs that
 * run once per execution, and hands both out through FetchJobList. A fetch that has to load reads
 * the saved manual jobs, calls the virtual LoadJobs and merges the answer into the auto jobs by
 * ID; each fetch then deletes jobs that are gone and no longer busy. FSynchronizer guards the
 * lists and is shared by providers of the same name. Code that also needs the lock of the passes
 * takes that one first. Manual jobs and start-condition states are saved through two separate
 * writers.
 */
#include "jobpipeline/providers/CustomJobListProvider.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/logging/UlvexLogger.h"
#include "jobpipeline/providers/CalcJobsForClient.h"
#include "model/jobs/JobUtils.h"
#include "model/jobs/SystemRunInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// Gives callers with the same name the same mutex while any of them holds it. The map keeps weak
// pointers only, so a mutex goes with its last owner and the next caller gets a new one. It is
// recursive because the providers' methods call each other while holding it.
std::shared_ptr<std::recursive_mutex> SharedJobListLock(const std::string& AName) {
  static std::mutex lock;
  static std::map<std::string, std::weak_ptr<std::recursive_mutex>> locks;
  // Makes lookup and creation one step; two threads could otherwise create two mutexes for one
  // name.
  std::lock_guard guard(lock);
  auto& entry = locks[AName];
  auto result = entry.lock();
  if (!result) {
    result = std::make_shared<std::recursive_mutex>();
    entry = result;
  }
  return result;
}

namespace {

// Folds ASCII letters to upper case, so "{ab}" and "{AB}" share a key. Each insert into and lookup
// in the ID maps has to go through it.
std::string IdKey(const std::string& AId) {
  std::string key(AId);
  for (char& c : key)
    c = AsciiUpper(c);
  return key;
}

// Stable, so jobs of one priority keep the server's order.
void SortByPriority(TJobList& AList) {
  std::vector<TJob*> order;
  for (auto* job : AList)
    order.push_back(job);
  std::stable_sort(order.begin(), order.end(),
                   [](const TJob* A, const TJob* B) { return A->GetPriority() < B->GetPriority(); });
  // Moves jobs inside the list instead of rebuilding it, so ownership is untouched. With
  // priorities A=3, B=1, C=1 the order is B, C, A: B moves from 1 to 0, giving B, A, C, then C
  // moves from 2 to 1, and A is in place.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto from = static_cast<std::size_t>(AList.IndexOf(order[i]));
    if (from != i)
      AList.Move(from, i);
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

// Both writers call back into this object, so they are stopped here, while the lists, the saver
// and the storage manager still exist.
TCustomJobListProvider::~TCustomJobListProvider() {
  {
    std::lock_guard guard(*FSynchronizer);
    FManualJobsWriter.Stop();
  }
  if (FStartConditionStorageManager)
    FConditionWriter.Changed();
  // Stopped without FSynchronizer, because WriteConditionStorages takes the lock of the passes
  // before that mutex and holding it here could reverse the order.
  FConditionWriter.Stop();
}

TSystemRunInfo* TCustomJobListProvider::GetSystemRunInfo() {
  std::lock_guard guard(*FSynchronizer);
  return FSystemRunInfo;
}

// Jobs already held are switched over here; later ones get the pointer from PrepareJob. The object
// is not owned and must outlive its use by the jobs.
void TCustomJobListProvider::SetSystemRunInfo(TSystemRunInfo* AValue) {
  std::lock_guard guard(*FSynchronizer);
  if (AValue == FSystemRunInfo)
    return;
  FSystemRunInfo = AValue;
  for (auto* job : FAutoJobs)
    job->SetSystemRunInfo(AValue);
  for (auto* job : FManualJobs)
    job->SetSystemRunInfo(AValue);
  for (auto* job : FCleanupList)
    job->SetSystemRunInfo(AValue);
}

// UpdateAutoJobs asks this for each job of the answer; by default one whose start condition is
// disabled is not taken over.
bool TCustomJobListProvider::AcceptServerJob(TJob& AJob) {
  return AJob.GetCondition().GetEnabled();
}

bool TCustomJobListProvider::ManualJobNeedsRegisteredClient(const std::string&) {
  return true;
}

bool TCustomJobListProvider::ShouldLoadList() {
  return FLoadListFromServerOnNextFetch.load();
}

void TCustomJobListProvider::LoadConditionStorages() {
  if (!FStartConditionStorageManager)
    return;
  std::lock_guard guard(*FSynchronizer);
  FStartConditionStorageManager->LoadConditionStorages();
}

// The base has no source of its own: false tells FetchJobList to leave the auto jobs as they are.
bool TCustomJobListProvider::LoadJobs(TJobList&, std::int32_t& AManualCount) {
  std::lock_guard guard(*FSynchronizer);
  AManualCount = static_cast<std::int32_t>(FManualJobs.Count());
  return false;
}

// The run info reaches the job and its conditions before Init, so Init can already rely on it. The
// mutex is held only to read the pointer, so a job not yet in a list can be prepared without it.
void TCustomJobListProvider::PrepareJob(TJob& AJob) {
  TSystemRunInfo* info = GetSystemRunInfo();
  AJob.SetSystemRunInfo(info);
  for (auto* condition : AJob.GetCondition().GetConditions())
    condition->SetSystemRunInfo(info);
  AJob.Init();
}

// Both IDs must match, so a new execution of a known job counts as new. A job that has left the
// manual list may be held elsewhere; subscribers of the event say so through the flag, and they
// run with the mutex held.
bool TCustomJobListProvider::IsManualExecutionTaken(const TJob& AJob) {
  const std::string id = AJob.GetID();
  const std::string execId = AJob.GetJobExecId();
  std::lock_guard guard(*FSynchronizer);
  for (auto* job : FManualJobs)
    if (SameText(job->GetID(), id) && SameText(job->GetJobExecId(), execId))
      return true;
  bool held = false;
  FOnIsManualExecutionHeld.Invoke(id, execId, held);
  return held;
}

// Enqueued counts as busy too: such a job may still be referred to by pointer, and the update and
// cleanup code deletes only jobs that are not busy.
bool TCustomJobListProvider::IsBusy(const TJob& AJob) {
  return AJob.GetState() == TJobState::jsRunning || AJob.GetState() == TJobState::jsEnqueued;
}

TJobList& TCustomJobListProvider::FetchJobList() {
  std::lock_guard guard(*FSynchronizer);
  // Each thread has its own result list, so a fetch on one thread does not change the list another
  // is reading. The list does not own its jobs, and the next fetch on the same thread refills it.
  auto& resultSlot = FResults[std::this_thread::get_id()];
  if (!resultSlot)
    resultSlot = std::make_unique<TJobList>(false);
  TJobList& result = *resultSlot;
  try {
    if (ShouldLoadList()) {
      // Comes before LoadJobs, so the request to the server names the saved manual jobs and
      // IsManualExecutionTaken recognises them in the answer.
      LoadQueuedManualJobs();
      TJobList loaded(true);
      std::int32_t manualCount = 0;
      // Set ahead of the call, so an exception from LoadJobs also counts as a failed load.
      FLastLoadFailed.store(true);
      if (LoadJobs(loaded, manualCount)) {
        FLastLoadFailed.store(false);
        bool hasAutoJob = false;
        for (auto* job : loaded)
          hasAutoJob = hasAutoJob || !job->GetIsManualJob();
        // An empty list alone does not prove that nothing is assigned, as manual jobs are not in
        // it. With 0 auto and 2 manual jobs in the answer, an override of LoadedOnlyManualJobs can
        // report them and the auto jobs stay; with 0 and 0 the update runs and retires them all.
        if (hasAutoJob || (loaded.Empty() && !LoadedOnlyManualJobs()))
          UpdateAutoJobs(loaded);
        LoadConditionStorages();
        // Cleared last: if the update or the loading of the condition storages throws, the flag
        // stays set and the next fetch loads again.
        FLoadListFromServerOnNextFetch.store(false);
      }
    }
    // Runs on fetches without a load as well, which is how waiting updates and removals are
    // carried out once a job has finished.
    CleanJobList();
    SortByPriority(FAutoJobs);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, ClassName() + ".FetchJobList");
  }
  // Rebuilt even after an exception, so the caller gets the jobs still held: manual ones first,
  // then auto jobs without those waiting for removal.
  result.Clear();
  for (auto* job : FManualJobs)
    result.Add(job);
  for (auto* job : FAutoJobs)
    if (std::find(FCleanupList.begin(), FCleanupList.end(), job) == FCleanupList.end())
      result.Add(job);
  UlvexLogger()->LogInteger("Fetched jobs", static_cast<std::int32_t>(result.Count()));
  return result;
}

// Has a guard of its own because readers need this lock before they may take FSynchronizer. Only a
// weak pointer is kept, so the owner of the passes decides how long the mutex lives.
void TCustomJobListProvider::SetJobStateLock(const std::shared_ptr<platform::TFairRecursiveMutex>& ALock) {
  std::lock_guard guard(FJobStateLockGuard);
  FJobStateLock = ALock;
}

std::vector<std::unique_ptr<TJob>> TCustomJobListProvider::CopyJobList() {
  std::shared_ptr<platform::TFairRecursiveMutex> passLock;
  {
    std::lock_guard guard(FJobStateLockGuard);
    // The guard covers just this copy and is gone before the possibly long wait for the pass. The
    // shared pointer is declared before the lock object, so the mutex outlives its unlocking. When
    // the owner is gone it is empty, and the copy goes on with FSynchronizer alone.
    passLock = FJobStateLock.lock();
  }
  // The passes take their lock before this one; so does the copy.
  std::unique_lock<platform::TFairRecursiveMutex> pass;
  if (passLock)
    pass = std::unique_lock(*passLock);
  std::lock_guard guard(*FSynchronizer);
  std::vector<std::unique_ptr<TJob>> copies;
  for (auto* job : FManualJobs)
    copies.push_back(CopyJobWithStorages(*job));
  for (auto* job : FAutoJobs)
    if (std::find(FCleanupList.begin(), FCleanupList.end(), job) == FCleanupList.end())
      copies.push_back(CopyJobWithStorages(*job));
  return copies;
}

void TCustomJobListProvider::UpdateAutoJobs(TJobList& ANewJobs) {
  // IDs compare ignoring case; the maps make a refresh of many jobs linear
  std::unordered_set<std::string> newIds;
  for (auto* job : ANewJobs)
    newIds.insert(IdKey(job->GetID()));
  // A job the server lists again is no longer due for removal.
  std::erase_if(FCleanupList, [&newIds](const TJob* AOld) { return newIds.count(IdKey(AOld->GetID())) > 0; });
  // Runs backwards so that deleting an entry does not shift those still to be visited.
  for (std::size_t i = FAutoJobs.Count(); i-- > 0;) {
    TJob* job = FAutoJobs[i];
    if (newIds.count(IdKey(job->GetID())) > 0)
      continue;
    if (!IsBusy(*job)) {
      if (FStartConditionStorageManager)
        FStartConditionStorageManager->UnRegisterJob(*job);
      // The pointer has to leave the cleanup list before the job is deleted; a later job at the
      // same address could otherwise be taken for it.
      std::erase(FCleanupList, job);
      FAutoJobs.Delete(i);
    } else if (std::find(FCleanupList.begin(), FCleanupList.end(), job) == FCleanupList.end()) {
      // A busy job stays in FAutoJobs but is hidden from fetches until CleanJobList can delete it.
      FCleanupList.push_back(job);
    }
  }
  std::unordered_map<std::string, TJob*> current;
  for (auto* job : FAutoJobs)
    current.emplace(IdKey(job->GetID()), job);
  for (auto* newJob : ANewJobs) {
    if (!AcceptServerJob(*newJob))
      continue;
    auto found = current.find(IdKey(newJob->GetID()));
    TJob* target = found == current.end() ? nullptr : found->second;
    PrepareJob(*newJob);
    if (target && target->GetState() == TJobState::jsRunning) {
      // its processor reads the job now: the new definition waits until the run is over
      auto pending = std::make_unique<TJob>();
      pending->Assign(*newJob);
      // Keyed by ID, so a newer definition replaces one still waiting. ApplyPendingUpdates takes
      // it over on a later fetch.
      FPendingUpdates[IdKey(newJob->GetID())] = std::move(pending);
    } else if (target) {
      AssignKeepingState(*target, *newJob);
    } else {
      auto job = std::make_unique<TJob>();
      job->Assign(*newJob);
      PrepareJob(*job);
      TJob& added = FAutoJobs.Add(std::move(job));
      // Entered at once, so a second job with this ID in the same answer updates the new one
      // instead of adding a duplicate.
      current.emplace(IdKey(added.GetID()), &added);
      if (FStartConditionStorageManager)
        FStartConditionStorageManager->RegisterJob(added);
    }
  }
}

// Assign overwrites the whole job, so the schedule and state are saved and put back. A job
// enqueued for 14:00 is still enqueued for 14:00 after a refresh, with the new definition.
void TCustomJobListProvider::AssignKeepingState(TJob& ATarget, TJob& ASource) {
  const TDateTime next = ATarget.GetNextExecution();
  const TJobState state = ATarget.GetState();
  ATarget.Assign(ASource);
  ATarget.SetNextExecution(next);
  ATarget.SetState(state);
  PrepareJob(ATarget);
}

// An update is kept while its job runs, applied once it does not, and dropped when the job is no
// longer in the list. Either erase or the increment moves the iterator on, never both.
void TCustomJobListProvider::ApplyPendingUpdates() {
  for (auto it = FPendingUpdates.begin(); it != FPendingUpdates.end();) {
    TJob* target = nullptr;
    for (auto* job : FAutoJobs)
      if (IdKey(job->GetID()) == it->first) {
        target = job;
        break;
      }
    if (target && target->GetState() == TJobState::jsRunning) {
      ++it;
      continue;
    }
    if (target)
      AssignKeepingState(*target, *it->second);
    it = FPendingUpdates.erase(it);
  }
}

void TCustomJobListProvider::CleanJobList() {
  // Goes first, while the jobs due for deletion below are still in the list.
  if (!FPendingUpdates.empty())
    ApplyPendingUpdates();
  for (std::size_t i = FCleanupList.size(); i-- > 0;) {
    TJob* job = FCleanupList[i];
    // Looked up by address alone, so an entry whose job has already left FAutoJobs is dropped
    // without being dereferenced.
    const auto index = FAutoJobs.IndexOf(job);
    if (index < 0) {
      FCleanupList.erase(FCleanupList.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (!IsBusy(*job)) {
      if (FStartConditionStorageManager)
        FStartConditionStorageManager->UnRegisterJob(*job);
      // Erased before the job itself, so the list never holds a pointer to a deleted job.
      FCleanupList.erase(FCleanupList.begin() + static_cast<std::ptrdiff_t>(i));
      FAutoJobs.Delete(static_cast<std::size_t>(index));
    }
  }
}

// Takes ownership: the job must come from new, and the caller must not delete it. It is prepared
// before it enters the list, so other threads never see it half set up.
void TCustomJobListProvider::AddManualJob(TJob& AJob) {
  // Frees the job if preparing it throws.
  std::unique_ptr<TJob> owned(&AJob);
  AJob.SetIsManualJob(true);
  AJob.SetRequireRegisterClient(ManualJobNeedsRegisteredClient(AJob.GetID()));
  PrepareJob(AJob);
  auto log = UlvexLogger();
  log->LogMessage("New manual job: \"%s\"", AJob.GetName());
  log->LogBoolean("Start condition enabled", AJob.GetCondition().GetEnabled());
  log->LogMessage("Job action [%s]", AJob.GetJobAction() ? AJob.GetJobAction()->ClassName() : std::string());
  {
    std::lock_guard guard(*FSynchronizer);
    TJob& added = FManualJobs.Add(std::move(owned));
    // Raised with the mutex held, so the new job cannot be removed by another thread while the
    // handlers look at it.
    FOnManualJobsChanged.Invoke(&added);
  }
  SaveQueuedManualJobs();
}

void TCustomJobListProvider::RemoveManualJob(TJob& AJob) {
  {
    std::lock_guard guard(*FSynchronizer);
    auto log = UlvexLogger();
    log->LogMessage("RemoveManualJob");
    log->LogObject("Manual job to remove", &AJob);
    log->LogInteger("Manual job count before", static_cast<std::int32_t>(FManualJobs.Count()));
    // A job not in the list ends the call here, with no event and no save.
    if (FManualJobs.IndexOf(&AJob) < 0)
      return;
    // Handlers must be told before Remove, which deletes the job; AJob is not usable after that.
    FOnBeforeManualJobRemoved.Invoke(&AJob);
    FManualJobs.Remove(&AJob);
    log->LogInteger("Manual job count after", static_cast<std::int32_t>(FManualJobs.Count()));
  }
  // Called after the mutex is released, in keeping with the lock order of WriteConditionStorages.
  SaveConditionStorages();
  SaveQueuedManualJobs();
}

// The manual-job writer is used under the mutex, which its write takes too: the two are always
// taken in that order.
void TCustomJobListProvider::SaveQueuedManualJobs() {
  if (!FManualJobListSaver)
    return;
  std::lock_guard guard(*FSynchronizer);
  FManualJobsWriter.Changed();
}

// The writer's callback. Without a saver it reports success, as there is nothing to write;
// otherwise only a result of 0 from SaveItems counts as success. The mutex stays held during the
// save, so the collected pointers remain valid.
bool TCustomJobListProvider::WriteManualJobs() {
  if (!FManualJobListSaver)
    return true;
  std::lock_guard guard(*FSynchronizer);
  std::vector<TJob*> jobs;
  for (auto* job : FManualJobs)
    jobs.push_back(job);
  return FManualJobListSaver->SaveItems(jobs) == 0;
}

void TCustomJobListProvider::LoadQueuedManualJobs() {
  if (!FManualJobListLoader)
    return;
  std::lock_guard guard(*FSynchronizer);
  (void)FManualJobListLoader->LoadData(); // the list holds what could be loaded
  auto& loaded = FManualJobListLoader->GetItemList();
  // Always handles the first entry, and each branch removes it, so the loop ends with the loader's
  // list empty.
  while (!loaded.Empty()) {
    TJob* first = loaded[0];
    // the file of a process that died while a job moved on may still hold it
    if (IsManualExecutionTaken(*first)) {
      UlvexLogger()->LogWarning("Manual job \"%s\" of the file is held already; not taken again", first->GetName());
      loaded.Delete(0);
      continue;
    }
    PrepareJob(*first);
    // An owning list gives up the object itself, so the pointer prepared above stays valid in
    // FManualJobs.
    if (loaded.OwnsObjects()) {
      FManualJobs.Add(loaded.Extract(first));
    } else {
      // a loader that does not own its jobs hands out copies only
      auto copy = std::make_unique<TJob>();
      copy->Assign(*first);
      PrepareJob(*copy);
      loaded.Remove(first);
      FManualJobs.Add(std::move(copy));
    }
  }
}

void TCustomJobListProvider::SaveConditionStorages() {
  if (FStartConditionStorageManager)
    FConditionWriter.Changed();
}

// Callback of the condition writer, with the same lock order as CopyJobList. Taking FSynchronizer
// first could deadlock with a pass that holds its own lock and waits for this one.
bool TCustomJobListProvider::WriteConditionStorages() {
  if (!FStartConditionStorageManager)
    return true;
  std::shared_ptr<platform::TFairRecursiveMutex> passLock;
  {
    std::lock_guard guard(FJobStateLockGuard);
    passLock = FJobStateLock.lock();
  }
  // The states are the jobs' own, which change between passes only; the passes take their
  // lock before this one.
  std::unique_lock<platform::TFairRecursiveMutex> pass;
  if (passLock)
    pass = std::unique_lock(*passLock);
  std::lock_guard guard(*FSynchronizer);
  return FStartConditionStorageManager->SaveConditionStorages();
}

void TCustomJobListProvider::SaveConditionStoragesWithNextPass() {
  if (FStartConditionStorageManager)
    FConditionWriter.ChangedForLater();
}

// Reports the change first and then flushes, so the current states are included. Call it without
// holding FSynchronizer, as the write wants the lock of the passes before it.
void TCustomJobListProvider::SaveConditionStoragesNow() {
  if (!FStartConditionStorageManager)
    return;
  FConditionWriter.ChangedForLater();
  FConditionWriter.Flush();
}

// Here and in the release and the flush, the manual-job writer is used under the mutex and the
// condition writer outside it, because each write takes its locks in its own order.
void TCustomJobListProvider::HoldSaves() {
  {
    std::lock_guard guard(*FSynchronizer);
    FManualJobsWriter.Hold();
  }
  FConditionWriter.Hold();
}

void TCustomJobListProvider::ReleaseSaves() {
  {
    std::lock_guard guard(*FSynchronizer);
    FManualJobsWriter.Release();
  }
  FConditionWriter.Release();
}

void TCustomJobListProvider::FlushSaves() {
  {
    std::lock_guard guard(*FSynchronizer);
    FManualJobsWriter.Flush();
  }
  FConditionWriter.Flush();
}

std::size_t TCustomJobListProvider::AutoJobCount() {
  std::lock_guard guard(*FSynchronizer);
  return FAutoJobs.Count();
}

std::size_t TCustomJobListProvider::ManualJobCount() {
  std::lock_guard guard(*FSynchronizer);
  return FManualJobs.Count();
}

// These jobs are still in FAutoJobs and count there too: with 5 auto jobs, 1 of them waiting for
// removal, AutoJobCount gives 5 and this gives 1.
std::size_t TCustomJobListProvider::CleanupJobCount() {
  std::lock_guard guard(*FSynchronizer);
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

// By default any manual job may be aborted; an override can keep chosen jobs even when the server
// no longer lists them.
bool TClientJobListProvider::CanAbortManualJob(TJob&) {
  return true;
}

void TClientJobListProvider::RemoveAbortedManualJobs(const TStringList& AExistingManualJobIds) {
  std::lock_guard guard(Synchronizer());
  auto& manual = ManualJobs();
  for (std::size_t i = manual.Count(); i-- > 0;) {
    TJob* job = manual[i];
    if (AExistingManualJobIds.IndexOf(job->GetID()) >= 0 || !CanAbortManualJob(*job))
      continue;
    UlvexLogger()->LogMessage("Aborted manual job: %s", job->GetName());
    manual.Delete(i);
  }
}

bool TClientJobListProvider::LoadJobsFromServer(const std::string& AClientId, TQUILItemKinds AItemKinds,
                                                TJobList& AList, std::int32_t& AManualCount) {
  TCalcJobsForClientRequest request;
  request.SetClientId(AClientId);
  request.SetQuilItemKinds(AItemKinds);
  {
    // The IDs are collected under the mutex, which this block then releases, so it does not itself
    // hold the lock during the server call.
    std::lock_guard guard(Synchronizer());
    for (auto* job : ManualJobs())
      request.GetManualJobIds().Add(job->GetID());
  }
  TCalcJobsForClientResponse response;
  if (!RequestSender())
    return false;
  const int code = RequestSender()->ExecuteCommand(request, response);
  if (code != 0) {
    UlvexLogger()->LogWarning("CalcJobsForClient failed with result code %d", code);
    return false;
  }
  // Reset only after a successful answer; a failed call leaves the count of the previous one.
  FLastManualJobCount = 0;
  // Must come before the loop: jobs queued below were not in the request, so the list of existing
  // IDs need not name them and they could be dropped at once.
  RemoveAbortedManualJobs(response.GetExistingManualJobIds());
  const TDateTime now = Now();
  std::int32_t foundManual = 0;
  // Refused executions count towards FLastManualJobCount below: 1 new and 2 refused give 3, so an
  // answer that repeats held jobs is not mistaken for an empty one.
  std::set<std::string> refused;
  for (auto* serverJob : response.GetJobList()) {
    auto job = std::make_unique<TJob>();
    job->Assign(*serverJob);
    if (job->GetIsManualJob()) {
      // A server may list a job until its final state arrives: one execution runs once.
      if (IsManualExecutionTaken(*job)) {
        // ID and execution in upper case form one key. It is looked up among the refusals of the
        // previous answer, so a job listed again and again is logged once.
        std::string key = job->GetID() + " " + job->GetJobExecId();
        for (char& c : key)
          c = AsciiUpper(c);
        if (FRefusedExecutions.count(key) == 0)
          UlvexLogger()->LogMessage("Manual job \"%s\" (execution %s) is held already; not taken again", job->GetName(),
                                    job->GetJobExecId());
        refused.insert(std::move(key));
        continue;
      }
      // Without an enabled start condition nothing would set a time, so the job is made due now;
      // otherwise the condition decides.
      if (!job->GetCondition().GetEnabled())
        job->SetNextExecution(now);
      // Passes ownership and puts the job into the list at once, so a repeat of the same execution
      // later in this answer is refused.
      AddManualJob(*job.release());
      ++foundManual;
      ++AManualCount;
    } else {
      AList.Add(std::move(job));
    }
  }
  // a job held already is still one the server assigned
  FLastManualJobCount = foundManual + static_cast<std::int32_t>(refused.size());
  // Replaced, not merged: an execution missing from one answer is forgotten and would be logged
  // again if it came back.
  FRefusedExecutions = std::move(refused);
  UlvexLogger()->LogInteger("Amount of found manual jobs", foundManual);
  return true;
}

QUIL_DEFINE_CLASSES(TCustomJobListProvider, TClientJobListProvider);

} // namespace quil
