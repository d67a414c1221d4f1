/*
 * Keeps queued jobs in an entry list, with a map that finds an entry by content ID and a binary
 * heap that orders the entries. The three change together under one lock, exclusive for changes
 * and shared for reads. Manual jobs are queued as copies the entry owns, while automatic jobs stay
 * the caller's objects. A change to the manual jobs is reported to the writer after the lock is
 * released, and the writer calls back to save copies of them.
 */
#include "jobpipeline/queue/JobQueue.h"

#include <algorithm>
#include <unordered_set>

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
std::unique_ptr<TJob> CopyOf(const TJob& AJob) {
  return std::unique_ptr<TJob>(static_cast<TJob*>(AJob.Clone().release()));
}
} // namespace

TJobQueue::TJobQueue(IManualJobSaverPtr AManualJobSaver, IManualJobListProviderPtr AManualJobLoader)
    : FManualJobSaver(std::move(AManualJobSaver)), FManualJobLoader(std::move(AManualJobLoader)),
      FWriter("TJobQueue.SaveQueuedManualJobs", [this] { return WriteManualJobs(); }) {}

TJobQueue::~TJobQueue() {
  // The writer's callback reads the entries and the saver, so it is stopped while they still
  // exist.
  FWriter.Stop();
}

// Compares the keys stored in the entries, not the live jobs, so a job whose priority changes
// cannot upset the heap before its key is refreshed. Arrival settles ties, first come first
// served.
bool TJobQueue::Before(const TEntry& A, const TEntry& B) const noexcept {
  const std::int32_t order = TJobPriorityComparer::Compare(A.Key, B.Key);
  return order < 0 || (order == 0 && A.Arrival < B.Arrival);
}

void TJobQueue::Place(std::size_t AIndex, TEntry* AEntry) noexcept {
  FHeap[AIndex] = AEntry;
  AEntry->HeapIndex = AIndex;
}

// Moves an entry towards the front while it goes before its parent; from index 4 the path is 1,
// then 0. Place keeps each HeapIndex in step.
void TJobQueue::SiftUp(std::size_t AIndex) noexcept {
  TEntry* entry = FHeap[AIndex];
  while (AIndex > 0) {
    const std::size_t parent = (AIndex - 1) / 2;
    if (!Before(*entry, *FHeap[parent]))
      break;
    Place(AIndex, FHeap[parent]);
    AIndex = parent;
  }
  Place(AIndex, entry);
}

void TJobQueue::SiftDown(std::size_t AIndex) noexcept {
  TEntry* entry = FHeap[AIndex];
  const std::size_t count = FHeap.size();
  for (;;) {
    std::size_t child = 2 * AIndex + 1;
    if (child >= count)
      break;
    // The earlier of the two children must move up, or it would end below its later sibling.
    if (child + 1 < count && Before(*FHeap[child + 1], *FHeap[child]))
      ++child;
    if (!Before(*FHeap[child], *entry))
      break;
    Place(AIndex, FHeap[child]);
    AIndex = child;
  }
  Place(AIndex, entry);
}

void TJobQueue::RebuildHeap() noexcept {
  for (std::size_t i = 0; i < FHeap.size(); ++i)
    FHeap[i]->HeapIndex = i;
  // Starts at the last entry that has a child: with 5 entries, index 1, then 0.
  for (std::size_t i = FHeap.size() / 2; i-- > 0;)
    SiftDown(i);
}

// Returns false when the content ID is already queued. An automatic job is held by pointer, so it
// must outlive its entry.
bool TJobQueue::EnqueueJob(TJob& ANewJob) {
  const bool manual = ANewJob.GetIsManualJob();
  // copied before the lock, which a copy would hold up
  std::unique_ptr<TJob> owned = manual ? CopyOf(ANewJob) : nullptr;
  std::string contentId = ANewJob.GetContentId();
  {
    std::unique_lock lock(FSynchronizer);
    if (const auto found = FJobContentIds.find(contentId); found != FJobContentIds.end()) {
      // A queued automatic job offered again is the same object, whose order may have moved.
      TEntry& entry = *found->second;
      if (entry.Job == &ANewJob) {
        if (const TJobPriorityKey key = TJobPriorityKey::Of(ANewJob); !(key == entry.Key)) {
          entry.Key = key;
          // At most one of the two calls moves the entry; the second reads the index the first may
          // have changed.
          SiftUp(entry.HeapIndex);
          SiftDown(entry.HeapIndex);
        }
      }
      return false;
    }
    TJob* job = owned ? owned.get() : &ANewJob;
    job->SetState(TJobState::jsEnqueued);
    // Set before the key is taken, because the key includes it. Positions can repeat: with 0, 1
    // and 2 queued and 0 taken out, the next job gets 2 again, and arrival then decides.
    if (job->GetQueuePosition() == -1)
      job->SetQueuePosition(static_cast<std::int32_t>(FEntries.size()));
    FEntries.push_back(
        TEntry{job, std::move(owned), std::move(contentId), TJobPriorityKey::Of(*job), FArrivals++, FHeap.size()});
    auto at = std::prev(FEntries.end());
    // The map keeps an iterator and the heap a pointer to the entry, so an entry must not move
    // while it is queued.
    FJobContentIds.emplace(at->ContentId, at);
    FHeap.push_back(&*at);
    SiftUp(FHeap.size() - 1);
    UlvexLogger()->LogMessage("Queue item count after add: %d", static_cast<std::int32_t>(FEntries.size()));
  }
  if (manual && FManualJobSaver)
    FWriter.Changed();
  return true;
}

TJob* TJobQueue::DequeueNextJob() {
  TJob* job = nullptr;
  bool manual = false;
  {
    std::unique_lock lock(FSynchronizer);
    // An override may pick a job that is not at the heap's front; the erase below then has to
    // search for it.
    job = PeekNextJobLocked();
    if (!job)
      return nullptr;
    job->SetState(TJobState::jsWaiting);
    // the caller owns a manual job from now on
    manual = EraseLocked(FHeap.front()->Job == job ? FJobContentIds.at(FHeap.front()->ContentId) : FindLocked(*job))
                 .release() != nullptr;
    UlvexLogger()->LogMessage("Queue item count after remove: %d", static_cast<std::int32_t>(FEntries.size()));
  }
  if (manual && FManualJobSaver)
    FWriter.Changed();
  return job;
}

bool TJobQueue::HoldsManualExecution(const std::string& AId, const std::string& AExecId) {
  std::shared_lock lock(FSynchronizer);
  return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& E) {
    return E.Job->GetIsManualJob() && SameText(E.Job->GetID(), AId) && SameText(E.Job->GetJobExecId(), AExecId);
  });
}

TJob* TJobQueue::PeekNextJob() {
  std::shared_lock lock(FSynchronizer);
  return PeekNextJobLocked();
}

TJob* TJobQueue::PeekNextJobLocked() {
  return PeekByPriorityLocked();
}

TJob* TJobQueue::PeekByPriorityLocked() const {
  return FHeap.empty() ? nullptr : FHeap.front()->Job;
}

// Takes the entry out of map, heap and list, and hands back the owned copy, or null for an
// automatic job. The map is searched by the stored content ID, as the job's own may have changed.
std::unique_ptr<TJob> TJobQueue::EraseLocked(TEntries::iterator AAt) {
  FJobContentIds.erase(AAt->ContentId);
  const std::size_t index = AAt->HeapIndex;
  TEntry* last = FHeap.back();
  FHeap.pop_back();
  if (last != &*AAt) {
    // The last heap entry fills the gap and may belong either way. With ranks 1, 5, 2, 6, 7, 3,
    // removing the 6 puts the 3 below the 5, so it must move up.
    Place(index, last);
    SiftDown(index);
    SiftUp(last->HeapIndex);
  }
  std::unique_ptr<TJob> owned = std::move(AAt->Owned);
  FEntries.erase(AAt);
  return owned;
}

TJobQueue::TEntries::iterator TJobQueue::FindLocked(const TJob& AJob) {
  // Another object can be queued under the same content ID, so the pointer has to match too.
  if (const auto found = FJobContentIds.find(AJob.GetContentId());
      found != FJobContentIds.end() && found->second->Job == &AJob)
    return found->second;
  // its content ID changed since it was queued
  return std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.Job == &AJob; });
}

// Matches the queued object itself, so the original of a manual job, queued as a copy, is not
// found. When the queued copy is passed, it is destroyed here and AJob must not be used
// afterwards.
void TJobQueue::RemoveJob(TJob& AJob) {
  bool manual;
  {
    std::unique_lock lock(FSynchronizer);
    const auto at = FindLocked(AJob);
    // a job that is not queued leaves the content IDs of the queued ones alone
    if (at == FEntries.end())
      return;
    manual = EraseLocked(at) != nullptr;
  }
  if (manual && FManualJobSaver)
    FWriter.Changed();
}

// Drops automatic jobs whose ID is not in AExistingJobs, so an empty span drops them all, and then
// refreshes the keys. Dropped jobs are still read and changed here, so they must exist until the
// call returns.
void TJobQueue::SyncQueue(std::span<TJob* const> AExistingJobs) {
  try {
    std::unordered_set<std::string> ids;
    ids.reserve(AExistingJobs.size());
    for (const TJob* job : AExistingJobs)
      ids.insert(job->GetID());
    std::unique_lock lock(FSynchronizer);
    for (auto at = FEntries.end(); at != FEntries.begin();) {
      const auto current = std::prev(at);
      TJob& job = *current->Job;
      if (job.GetIsManualJob() || current->Owned || ids.contains(job.GetID())) {
        at = current;
        continue;
      }
      job.SetState(TJobState::jsWaiting);
      UlvexLogger()->LogMessage("Remove job \"%s\" from queue", job.GetName());
      EraseLocked(current);
    }
    // Several keys may change at once, which sifting one entry cannot repair, so the heap is
    // rebuilt once. The removals above come first, while the old keys still match the heap.
    bool changed = false;
    for (TEntry& entry : FEntries) {
      const TJobPriorityKey key = TJobPriorityKey::Of(*entry.Job);
      if (key == entry.Key)
        continue;
      entry.Key = key;
      changed = true;
    }
    if (changed)
      RebuildHeap();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "TJobQueue.SyncQueue");
  }
}

void TJobQueue::SaveQueuedManualJobs() {
  if (FManualJobSaver)
    FWriter.Flush();
}

bool TJobQueue::WriteManualJobs() {
  if (!FManualJobSaver)
    return true;
  std::vector<std::unique_ptr<TJob>> copies;
  {
    // copies, so that the file is written without holding up the queue
    std::shared_lock lock(FSynchronizer);
    for (const TEntry& entry : FEntries)
      if (entry.Owned)
        copies.push_back(CopyOf(*entry.Job));
  }
  std::vector<TJob*> jobs;
  jobs.reserve(copies.size());
  for (const auto& copy : copies)
    jobs.push_back(copy.get());
  // Zero from the saver counts as success.
  return FManualJobSaver->SaveItems(jobs) == 0;
}

void TJobQueue::LoadQueuedManualJobs() {
  if (!FManualJobLoader)
    return;
  (void)FManualJobLoader->LoadData(); // the list holds what could be loaded
  TObjectList<TJob>& loaded = FManualJobLoader->GetItemList();
  {
    // one save for the whole load
    TSaveHold hold(FWriter);
    for (TJob* job : loaded)
      EnqueueJob(*job);
  }
  // the queue holds copies; left in the loader they would be queued again by a later load
  loaded.Clear();
}

// Gives the caller a list of its own clones, in order of arrival rather than priority.
std::unique_ptr<TJobList> TJobQueue::CreateSnapshot() {
  auto list = std::make_unique<TJobList>(true);
  std::shared_lock lock(FSynchronizer);
  list->Reserve(FEntries.size());
  for (const TEntry& entry : FEntries)
    list->Add(CopyOf(*entry.Job));
  return list;
}

} // namespace quil
