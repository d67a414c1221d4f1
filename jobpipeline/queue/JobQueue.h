#pragma once
// The general job queue: one job per content ID, handed out by the priority order, with the
// manual jobs it holds kept in a file through the manual-job saver. A change of the manual jobs
// is written by the queue's own writer thread, which merges the changes that arrive while it
// writes into its next save; SaveQueuedManualJobs and the destructor wait for the file.

#include <cstdint>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "jobpipeline/queue/JobQueueIntf.h"
#include "model/pipeline/ManualJobs.h"
#include "platform/rtl/SharedMutex.h"

namespace quil {

using IManualJobSaverPtr = std::shared_ptr<IManualJobSaver>;
using IManualJobListProviderPtr = std::shared_ptr<IManualJobListProvider>;

class TJobQueue : public TObject, public virtual IJobQueue {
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
  void SyncQueue(std::span<TJob* const> AExistingJobs) override;
  // Writes the current manual jobs now, unless the file holds them already; a failed save is
  // tried again by the next one. A failure of the saver propagates.
  void SaveQueuedManualJobs() override;
  void LoadQueuedManualJobs() override;
  std::unique_ptr<TJobList> CreateSnapshot() override;

protected:
  struct TEntry {
    TJob* Job;
    std::unique_ptr<TJob> Owned; // the queue's copy of a manual job
  };

  // Runs with FSynchronizer held, shared or exclusive; the lock is not re-entrant.
  virtual TJob* PeekNextJobLocked();
  // The first job that the priority order puts before every other; nullptr when empty.
  TJob* PeekByPriorityLocked() const;
  const std::vector<TEntry>& EntriesLocked() const noexcept { return FJobs; }

  TSharedMutex FSynchronizer;

private:
  // Asks the writer thread for a save.
  void RequestSave();
  void WriterLoop();
  // Writes the manual jobs unless the file holds them already.
  void WriteManualJobs();
  // Answers the queue's copy of a manual job, which the caller frees or hands on.
  std::unique_ptr<TJob> EraseLocked(std::size_t AIndex);

  IManualJobSaverPtr FManualJobSaver;
  IManualJobListProviderPtr FManualJobLoader;
  std::vector<TEntry> FJobs;
  std::unordered_set<std::string> FJobContentIds;
  // Counts the changes of the manual jobs; saves are ordered by FSaveLock, so a save never
  // replaces a newer file with an older state.
  std::uint64_t FManualGeneration = 1;
  std::uint64_t FSavedGeneration = 0;
  std::mutex FSaveLock;

  std::mutex FWriterLock;
  std::condition_variable FWriterWake;
  bool FSaveRequested = false;
  bool FStopWriter = false;
  std::thread FWriter;
};

// The queue of the jobs whose actions are of class T.
template <class T>
class TJobQueueOf : public TJobQueue, public IJobQueueOf<T> {
public:
  using TJobQueue::TJobQueue;
};

} // namespace quil
