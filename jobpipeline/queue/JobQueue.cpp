#include "jobpipeline/queue/JobQueue.h"

#include <algorithm>
#include <system_error>

#include "core/logging/UlvexLogger.h"
#include "jobpipeline/queue/JobPriorityComparer.h"

namespace quil {

namespace {
std::unique_ptr<TJob> CopyOf(const TJob& AJob) {
  return std::unique_ptr<TJob>(static_cast<TJob*>(AJob.Clone().release()));
}
} // namespace

TJobQueue::TJobQueue(IManualJobSaverPtr AManualJobSaver, IManualJobListProviderPtr AManualJobLoader)
    : FManualJobSaver(std::move(AManualJobSaver)), FManualJobLoader(std::move(AManualJobLoader)) {}

TJobQueue::~TJobQueue() {
  {
    std::lock_guard LLock(FWriterLock);
    FStopWriter = true;
  }
  FWriterWake.notify_one();
  if (FWriter.joinable()) FWriter.join();
  try {
    WriteManualJobs();
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "TJobQueue.Destroy");
  }
}

void TJobQueue::RequestSave() {
  if (!FManualJobSaver) return;
  {
    std::lock_guard LLock(FWriterLock);
    if (FStopWriter) return;
    FSaveRequested = true;
    if (!FWriter.joinable()) {
      try {
        FWriter = std::thread([this] { WriterLoop(); });
      } catch (const std::system_error& E) {
        UlvexLogger()->LogException(E, "TJobQueue.RequestSave");
      }
    }
    if (FWriter.joinable()) {
      FWriterWake.notify_one();
      return;
    }
  }
  // without a writer the caller saves
  WriteManualJobs();
}

void TJobQueue::WriterLoop() {
  std::unique_lock LLock(FWriterLock);
  for (;;) {
    FWriterWake.wait(LLock, [this] { return FSaveRequested || FStopWriter; });
    // the destructor writes what is left
    if (FStopWriter) return;
    FSaveRequested = false;
    LLock.unlock();
    try {
      WriteManualJobs();
    } catch (const std::exception& E) {
      UlvexLogger()->LogException(E, "TJobQueue.SaveQueuedManualJobs");
    }
    LLock.lock();
  }
}

bool TJobQueue::EnqueueJob(TJob& ANewJob) {
  const bool LManual = ANewJob.GetIsManualJob();
  // copied before the lock, which a copy would hold up
  TEntry LEntry{&ANewJob, LManual ? CopyOf(ANewJob) : nullptr};
  if (LEntry.Owned) LEntry.Job = LEntry.Owned.get();
  std::string LContentId = ANewJob.GetContentId();
  {
    std::unique_lock LLock(FSynchronizer);
    if (FJobContentIds.contains(LContentId)) return false;
    LEntry.Job->SetState(TJobState::jsEnqueued);
    FJobs.push_back(std::move(LEntry));
    FJobContentIds.insert(std::move(LContentId));
    TJob& LJob = *FJobs.back().Job;
    if (LJob.GetQueuePosition() == -1) LJob.SetQueuePosition(static_cast<std::int32_t>(FJobs.size() - 1));
    if (LManual) ++FManualGeneration;
    UlvexLogger()->LogMessage("Queue item count after add: %d", static_cast<std::int32_t>(FJobs.size()));
  }
  if (LManual) RequestSave();
  return true;
}

TJob* TJobQueue::DequeueNextJob() {
  TJob* LJob = nullptr;
  bool LManual = false;
  {
    std::unique_lock LLock(FSynchronizer);
    LJob = PeekNextJobLocked();
    if (!LJob) return nullptr;
    const auto LAt = std::find_if(FJobs.begin(), FJobs.end(), [&](const TEntry& e) { return e.Job == LJob; });
    LJob->SetState(TJobState::jsWaiting);
    // the caller owns a manual job from now on
    LManual = EraseLocked(static_cast<std::size_t>(LAt - FJobs.begin())).release() != nullptr;
    UlvexLogger()->LogMessage("Queue item count after remove: %d", static_cast<std::int32_t>(FJobs.size()));
  }
  if (LManual) RequestSave();
  return LJob;
}

TJob* TJobQueue::PeekNextJob() {
  std::shared_lock LLock(FSynchronizer);
  return PeekNextJobLocked();
}

TJob* TJobQueue::PeekNextJobLocked() { return PeekByPriorityLocked(); }

TJob* TJobQueue::PeekByPriorityLocked() const {
  TJob* LBest = nullptr;
  for (const TEntry& LEntry : FJobs)
    if (!LBest || TJobPriorityComparer::Compare(*LEntry.Job, *LBest) < 0) LBest = LEntry.Job;
  return LBest;
}

std::unique_ptr<TJob> TJobQueue::EraseLocked(std::size_t AIndex) {
  FJobContentIds.erase(FJobs[AIndex].Job->GetContentId());
  std::unique_ptr<TJob> LOwned = std::move(FJobs[AIndex].Owned);
  if (LOwned) ++FManualGeneration;
  FJobs.erase(FJobs.begin() + static_cast<std::ptrdiff_t>(AIndex));
  return LOwned;
}

void TJobQueue::RemoveJob(TJob& AJob) {
  bool LManual;
  {
    std::unique_lock LLock(FSynchronizer);
    const auto LAt = std::find_if(FJobs.begin(), FJobs.end(), [&](const TEntry& e) { return e.Job == &AJob; });
    // a job that is not queued leaves the content IDs of the queued ones alone
    if (LAt == FJobs.end()) return;
    LManual = EraseLocked(static_cast<std::size_t>(LAt - FJobs.begin())) != nullptr;
  }
  if (LManual) RequestSave();
}

void TJobQueue::SyncQueue(std::span<TJob* const> AExistingJobs) {
  try {
    std::unordered_set<std::string> LIds;
    LIds.reserve(AExistingJobs.size());
    for (const TJob* LJob : AExistingJobs) LIds.insert(LJob->GetID());
    std::unique_lock LLock(FSynchronizer);
    for (std::size_t i = FJobs.size(); i-- > 0;) {
      TJob& LJob = *FJobs[i].Job;
      if (LJob.GetIsManualJob() || FJobs[i].Owned || LIds.contains(LJob.GetID())) continue;
      LJob.SetState(TJobState::jsWaiting);
      UlvexLogger()->LogMessage("Remove job \"%s\" from queue", LJob.GetName());
      EraseLocked(i);
    }
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "TJobQueue.SyncQueue");
  }
}

void TJobQueue::SaveQueuedManualJobs() { WriteManualJobs(); }

void TJobQueue::WriteManualJobs() {
  if (!FManualJobSaver) return;
  std::lock_guard LSaveLock(FSaveLock);
  std::vector<std::unique_ptr<TJob>> LCopies;
  std::uint64_t LGeneration;
  {
    // copies, so that the file is written without holding up the queue
    std::shared_lock LLock(FSynchronizer);
    LGeneration = FManualGeneration;
    if (LGeneration == FSavedGeneration) return;
    for (const TEntry& LEntry : FJobs)
      if (LEntry.Owned) LCopies.push_back(CopyOf(*LEntry.Job));
  }
  std::vector<TJob*> LJobs;
  LJobs.reserve(LCopies.size());
  for (const auto& LCopy : LCopies) LJobs.push_back(LCopy.get());
  if (FManualJobSaver->SaveItems(LJobs) == 0) FSavedGeneration = LGeneration;
}

void TJobQueue::LoadQueuedManualJobs() {
  if (!FManualJobLoader) return;
  FManualJobLoader->LoadData();
  TObjectList<TJob>& LLoaded = FManualJobLoader->GetItemList();
  for (TJob* LJob : LLoaded) EnqueueJob(*LJob);
  // the queue holds copies; left in the loader they would be queued again by a later load
  LLoaded.Clear();
}

std::unique_ptr<TJobList> TJobQueue::CreateSnapshot() {
  auto LList = std::make_unique<TJobList>(true);
  std::shared_lock LLock(FSynchronizer);
  LList->Reserve(FJobs.size());
  for (const TEntry& LEntry : FJobs) LList->Add(CopyOf(*LEntry.Job));
  return LList;
}

} // namespace quil
