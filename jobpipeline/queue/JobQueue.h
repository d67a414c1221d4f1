#pragma once
// The general job queue: one job per content ID, handed out by the priority order, with the
// manual jobs it holds kept in a file through the manual-job saver. The jobs sit in a binary
// heap by that order (ties by arrival), so that taking the next one costs log n; a list keeps
// them in arrival order for the snapshot and the restart task's lookup. A change of the manual
// jobs is written by the queue's merging writer; SaveQueuedManualJobs and the destructor wait
// for the file, and a pass of the job service holds the saves until its end.

#include <cstdint>
#include <list>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jobpipeline/common/PipelineIntf.h"
#include "jobpipeline/queue/JobPriorityComparer.h"
#include "jobpipeline/storage/MergingWriter.h"
#include "model/pipeline/JobListProviderIntf.h"
#include "model/pipeline/ManualJobs.h"
#include "platform/rtl/SharedMutex.h"

namespace quil {

// The queue of due jobs that wait for a processor.
class IJobQueue {
public:
  static constexpr std::string_view IID = "{5042E21B-EB36-48EC-ACC5-9A01DF8B73D1}";
  virtual ~IJobQueue() = default;
  // False when a job with the same content ID is queued already. A manual job is copied (the
  // caller keeps its object); an automatic job is referred to and stays its provider's.
  virtual bool EnqueueJob(TJob& ANewJob) = 0;
  // Takes the most urgent job out; nullptr when the queue is empty. A manual job passes to the
  // caller, who frees it (or hands it to the processor that does).
  virtual TJob* DequeueNextJob() = 0;
  // The job DequeueNextJob would take, left in the queue.
  virtual TJob* PeekNextJob() = 0;
  // Takes this very object out; a manual job the queue owns is freed.
  virtual void RemoveJob(TJob& AJob) = 0;
  // Automatic jobs that are not among AExistingJobs (compared by ID) leave the queue.
  virtual void SyncQueue(std::span<TJob* const> AExistingJobs) = 0;
  virtual void SaveQueuedManualJobs() = 0;
  // Queues the manual jobs saved before.
  virtual void LoadQueuedManualJobs() = 0;
  // Copies of the queued jobs, in queue order.
  virtual std::unique_ptr<TJobList> CreateSnapshot() = 0;
};
using IJobQueuePtr = std::shared_ptr<IJobQueue>;

// The queue of the jobs whose actions are of class T.
template <class T>
class IJobQueueOf : public virtual IJobQueue {
public:
  static constexpr std::string_view IID = "{DDB2E001-0327-4FA4-B1EC-F136F7FB4B1B}";
};

using IManualJobSaverPtr = std::shared_ptr<IManualJobSaver>;
using IManualJobListProviderPtr = std::shared_ptr<IManualJobListProvider>;

class TJobQueue : public TObject, public virtual IJobQueue, public IPassSaves, public IManualExecutionHolder {
public:
  // Either may be empty; then nothing is saved or loaded.
  TJobQueue(IManualJobSaverPtr AManualJobSaver, IManualJobListProviderPtr AManualJobLoader);
  ~TJobQueue() override;
  TJobQueue(const TJobQueue&) = delete;
  TJobQueue& operator=(const TJobQueue&) = delete;

  bool EnqueueJob(TJob& ANewJob) override;
  TJob* DequeueNextJob() override;
  TJob* PeekNextJob() override;
  void RemoveJob(TJob& AJob) override;
  // Also takes up the changed order fields of queued jobs (a refresh of the provider assigns
  // its queued automatic jobs anew).
  void SyncQueue(std::span<TJob* const> AExistingJobs) override;
  // Writes the current manual jobs now, unless the file holds them already; a failed save is
  // tried again by the next one. A failure of the saver propagates.
  void SaveQueuedManualJobs() override;
  void LoadQueuedManualJobs() override;
  std::unique_ptr<TJobList> CreateSnapshot() override;

  void HoldSaves() override { FWriter.Hold(); }
  void ReleaseSaves() override { FWriter.Release(); }
  void FlushSaves() override { SaveQueuedManualJobs(); }
  // Saves of the manual-job file that reached it.
  std::uint64_t SaveCount() const { return FWriter.SaveCount(); }
  bool HoldsManualExecution(const std::string& AId, const std::string& AExecId) override;

protected:
  struct TEntry {
    TJob* Job;
    std::unique_ptr<TJob> Owned; // the queue's copy of a manual job
    std::string ContentId;       // as it was queued
    TJobPriorityKey Key;         // the order fields as the heap last saw them
    std::uint64_t Arrival;
    std::size_t HeapIndex;
  };
  using TEntries = std::list<TEntry>;

  // Runs with FSynchronizer held, shared or exclusive; the lock is not re-entrant.
  virtual TJob* PeekNextJobLocked();
  // The first job that the priority order puts before every other; nullptr when empty.
  TJob* PeekByPriorityLocked() const;
  // In arrival order.
  const TEntries& EntriesLocked() const noexcept { return FEntries; }

  TSharedMutex FSynchronizer;

private:
  bool Before(const TEntry& A, const TEntry& B) const noexcept;
  void SiftUp(std::size_t AIndex) noexcept;
  void SiftDown(std::size_t AIndex) noexcept;
  void Place(std::size_t AIndex, TEntry* AEntry) noexcept;
  void RebuildHeap() noexcept;
  // Answers the queue's copy of a manual job, which the caller frees or hands on.
  std::unique_ptr<TJob> EraseLocked(TEntries::iterator AAt);
  TEntries::iterator FindLocked(const TJob& AJob);
  [[nodiscard]] bool WriteManualJobs();

  IManualJobSaverPtr FManualJobSaver;
  IManualJobListProviderPtr FManualJobLoader;
  TEntries FEntries;
  std::vector<TEntry*> FHeap;
  // by the content ID the job was queued with
  std::unordered_map<std::string, TEntries::iterator> FJobContentIds;
  std::uint64_t FArrivals = 0;
  TMergingWriter FWriter;
};

// The queue of the jobs whose actions are of class T.
template <class T>
class TJobQueueOf : public TJobQueue, public IJobQueueOf<T> {
public:
  using TJobQueue::TJobQueue;
};

} // namespace quil
