/*
 * Takes in the queue's contents and the events of single jobs, and lets job list providers be
 * registered and unregistered with the same notifier.
 */
#pragma once
// Publishes the state of the job queues.

#include <memory>
#include <span>
#include <string_view>

#include "model/pipeline/JobListProviderIntf.h"

namespace quil {

class IJobStateNotifier {
public:
  static constexpr std::string_view IID = "{183171EF-F3EF-47A4-AC29-A4D0E9F66F05}";
  virtual ~IJobStateNotifier() = default;
  // The jobs now queued.
  virtual void JobsInQueue(std::span<TJob* const> AJobs) = 0;
  // The job is only lent: a processor frees a manual job after its hand-back, so a reference kept
  // longer may dangle.
  virtual void JobStarted(TJob& AJob) = 0;
  virtual void JobFinished(TJob& AJob) = 0;
  virtual void JobDropped(TJob& AJob) = 0;
  virtual void JobAborted(TJob& AJob) = 0;
  virtual void AllJobsDone() = 0;
  virtual void RegisterJobListProvider(const IJobListProviderPtr& AProvider) = 0;
  virtual void UnregisterJobListProvider(const IJobListProviderPtr& AProvider) = 0;
};
using IJobStateNotifierPtr = std::shared_ptr<IJobStateNotifier>;

} // namespace quil
