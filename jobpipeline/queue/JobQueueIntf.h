#pragma once
// The queue of due jobs that wait for a processor.

#include <memory>
#include <span>
#include <string_view>

#include "model/pipeline/JobListProviderIntf.h"

namespace quil {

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

} // namespace quil
