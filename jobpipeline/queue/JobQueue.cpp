#include "jobpipeline/queue/JobQueue.h"

#include <algorithm>
#include <unordered_set>

#include "core/logging/UlvexLogger.h"

namespace quil {

namespace {
std::unique_ptr<TJob> CopyOf(const TJob& AJob) {
  return std::unique_ptr<TJob>(static_cast<TJob*>(AJob.Clone().release()));
}
} // namespace

TJobQueue::TJobQueue(IManualJobSaverPtr AManualJobSaver, IManualJobListProviderPtr AManualJobLoader)
    : FManualJobSaver(std::move(AManualJobSaver)), FManualJobLoader(std::move(AManualJobLoader)),
      FWriter("TJobQueue.SaveQueuedManualJobs", [this] { return WriteManualJobs(); }) {}

TJobQueue::~TJobQueue() { FWriter.Stop(); }

bool TJobQueue::Before(const TEntry& A, const TEntry& B) const noexcept {
  const std::int32_t LOrder = TJobPriorityComparer::Compare(A.Key, B.Key);
  return LOrder < 0 || (LOrder == 0 && A.Arrival < B.Arrival);
}

void TJobQueue::Place(std::size_t AIndex, TEntry* AEntry) noexcept {
  FHeap[AIndex] = AEntry;
  AEntry->HeapIndex = AIndex;
}

void TJobQueue::SiftUp(std::size_t AIndex) noexcept {
  TEntry* LEntry = FHeap[AIndex];
  while (AIndex > 0) {
    const std::size_t LParent = (AIndex - 1) / 2;
    if (!Before(*LEntry, *FHeap[LParent]))
      break;
    Place(AIndex, FHeap[LParent]);
    AIndex = LParent;
  }
  Place(AIndex, LEntry);
}

void TJobQueue::SiftDown(std::size_t AIndex) noexcept {
  TEntry* LEntry = FHeap[AIndex];
  const std::size_t LCount = FHeap.size();
  for (;;) {
    std::size_t LChild = 2 * AIndex + 1;
    if (LChild >= LCount)
      break;
    if (LChild + 1 < LCount && Before(*FHeap[LChild + 1], *FHeap[LChild]))
      ++LChild;
    if (!Before(*FHeap[LChild], *LEntry))
      break;
    Place(AIndex, FHeap[LChild]);
    AIndex = LChild;
  }
  Place(AIndex, LEntry);
}

void TJobQueue::RebuildHeap() noexcept {
  for (std::size_t i = 0; i < FHeap.size(); ++i)
    FHeap[i]->HeapIndex = i;
  for (std::size_t i = FHeap.size() / 2; i-- > 0;)
    SiftDown(i);
}

bool TJobQueue::EnqueueJob(TJob& ANewJob) {
  const bool LManual = ANewJob.GetIsManualJob();
  // copied before the lock, which a copy would hold up
  std::unique_ptr<TJob> LOwned = LManual ? CopyOf(ANewJob) : nullptr;
  std::string LContentId = ANewJob.GetContentId();
  {
    std::unique_lock LLock(FSynchronizer);
    if (FJobContentIds.contains(LContentId))
      return false;
    TJob* LJob = LOwned ? LOwned.get() : &ANewJob;
    LJob->SetState(TJobState::jsEnqueued);
    if (LJob->GetQueuePosition() == -1)
      LJob->SetQueuePosition(static_cast<std::int32_t>(FEntries.size()));
    FEntries.push_back(TEntry{LJob, std::move(LOwned), std::move(LContentId), TJobPriorityKey::Of(*LJob),
                              FArrivals++, FHeap.size()});
    auto LAt = std::prev(FEntries.end());
    FJobContentIds.emplace(LAt->ContentId, LAt);
    FHeap.push_back(&*LAt);
    SiftUp(FHeap.size() - 1);
    UlvexLogger()->LogMessage("Queue item count after add: %d", static_cast<std::int32_t>(FEntries.size()));
  }
  if (LManual && FManualJobSaver)
    FWriter.Changed();
  return true;
}

TJob* TJobQueue::DequeueNextJob() {
  TJob* LJob = nullptr;
  bool LManual = false;
  {
    std::unique_lock LLock(FSynchronizer);
    LJob = PeekNextJobLocked();
    if (!LJob)
      return nullptr;
    LJob->SetState(TJobState::jsWaiting);
    // the caller owns a manual job from now on
    LManual = EraseLocked(FHeap.front()->Job == LJob ? FJobContentIds.at(FHeap.front()->ContentId) : FindLocked(*LJob))
                  .release() != nullptr;
    UlvexLogger()->LogMessage("Queue item count after remove: %d", static_cast<std::int32_t>(FEntries.size()));
  }
  if (LManual && FManualJobSaver)
    FWriter.Changed();
  return LJob;
}

TJob* TJobQueue::PeekNextJob() {
  std::shared_lock LLock(FSynchronizer);
  return PeekNextJobLocked();
}

TJob* TJobQueue::PeekNextJobLocked() { return PeekByPriorityLocked(); }

TJob* TJobQueue::PeekByPriorityLocked() const { return FHeap.empty() ? nullptr : FHeap.front()->Job; }

std::unique_ptr<TJob> TJobQueue::EraseLocked(TEntries::iterator AAt) {
  FJobContentIds.erase(AAt->ContentId);
  const std::size_t LIndex = AAt->HeapIndex;
  TEntry* LLast = FHeap.back();
  FHeap.pop_back();
  if (LLast != &*AAt) {
    Place(LIndex, LLast);
    SiftDown(LIndex);
    SiftUp(LLast->HeapIndex);
  }
  std::unique_ptr<TJob> LOwned = std::move(AAt->Owned);
  FEntries.erase(AAt);
  return LOwned;
}

TJobQueue::TEntries::iterator TJobQueue::FindLocked(const TJob& AJob) {
  if (const auto LFound = FJobContentIds.find(AJob.GetContentId());
      LFound != FJobContentIds.end() && LFound->second->Job == &AJob)
    return LFound->second;
  // its content ID changed since it was queued
  return std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Job == &AJob; });
}

void TJobQueue::RemoveJob(TJob& AJob) {
  bool LManual;
  {
    std::unique_lock LLock(FSynchronizer);
    const auto LAt = FindLocked(AJob);
    // a job that is not queued leaves the content IDs of the queued ones alone
    if (LAt == FEntries.end())
      return;
    LManual = EraseLocked(LAt) != nullptr;
  }
  if (LManual && FManualJobSaver)
    FWriter.Changed();
}

void TJobQueue::SyncQueue(std::span<TJob* const> AExistingJobs) {
  try {
    std::unordered_set<std::string> LIds;
    LIds.reserve(AExistingJobs.size());
    for (const TJob* LJob : AExistingJobs)
      LIds.insert(LJob->GetID());
    std::unique_lock LLock(FSynchronizer);
    for (auto LAt = FEntries.end(); LAt != FEntries.begin();) {
      const auto LCurrent = std::prev(LAt);
      TJob& LJob = *LCurrent->Job;
      if (LJob.GetIsManualJob() || LCurrent->Owned || LIds.contains(LJob.GetID())) {
        LAt = LCurrent;
        continue;
      }
      LJob.SetState(TJobState::jsWaiting);
      UlvexLogger()->LogMessage("Remove job \"%s\" from queue", LJob.GetName());
      EraseLocked(LCurrent);
    }
    bool LChanged = false;
    for (TEntry& LEntry : FEntries) {
      const TJobPriorityKey LKey = TJobPriorityKey::Of(*LEntry.Job);
      if (LKey == LEntry.Key)
        continue;
      LEntry.Key = LKey;
      LChanged = true;
    }
    if (LChanged)
      RebuildHeap();
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "TJobQueue.SyncQueue");
  }
}

void TJobQueue::SaveQueuedManualJobs() {
  if (FManualJobSaver)
    FWriter.Flush();
}

bool TJobQueue::WriteManualJobs() {
  if (!FManualJobSaver)
    return true;
  std::vector<std::unique_ptr<TJob>> LCopies;
  {
    // copies, so that the file is written without holding up the queue
    std::shared_lock LLock(FSynchronizer);
    for (const TEntry& LEntry : FEntries)
      if (LEntry.Owned)
        LCopies.push_back(CopyOf(*LEntry.Job));
  }
  std::vector<TJob*> LJobs;
  LJobs.reserve(LCopies.size());
  for (const auto& LCopy : LCopies)
    LJobs.push_back(LCopy.get());
  return FManualJobSaver->SaveItems(LJobs) == 0;
}

void TJobQueue::LoadQueuedManualJobs() {
  if (!FManualJobLoader)
    return;
  FManualJobLoader->LoadData();
  TObjectList<TJob>& LLoaded = FManualJobLoader->GetItemList();
  {
    // one save for the whole load
    TSaveHold LHold(FWriter);
    for (TJob* LJob : LLoaded)
      EnqueueJob(*LJob);
  }
  // the queue holds copies; left in the loader they would be queued again by a later load
  LLoaded.Clear();
}

std::unique_ptr<TJobList> TJobQueue::CreateSnapshot() {
  auto LList = std::make_unique<TJobList>(true);
  std::shared_lock LLock(FSynchronizer);
  LList->Reserve(FEntries.size());
  for (const TEntry& LEntry : FEntries)
    LList->Add(CopyOf(*LEntry.Job));
  return LList;
}

} // namespace quil
