#pragma once
// Keeps a table of the jobs the pipeline reported and broadcasts every change on the job-state
// pipe; SyncQueue sends the whole queue again for a program that has just connected.

#include "model/jobs/SystemRunInfo.h"
#include "model/pipeline/JobStateNotifierIntf.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quil {

class TPipeServer;

enum class TJobQueueState : std::uint8_t { Queued = 0, Started = 1, Finished = 2 };

struct TJobQueueItem {
  TJobQueueState FState = TJobQueueState::Queued;
  std::unique_ptr<TJob> FJob;
};

class TJobStateNotifier : public IJobStateNotifier {
public:
  // What receives the broadcasts; the pipe server's SendBroadCast.
  using TBroadcast = std::function<void(std::uint8_t AMSGID, const std::string& AData)>;

  explicit TJobStateNotifier(TPipeServer& AServer);
  explicit TJobStateNotifier(TBroadcast ABroadcast);
  ~TJobStateNotifier() override;

  void JobsInQueue(std::span<TJob* const> AJobs) override;
  void JobStarted(TJob& AJob) override;
  void JobFinished(TJob& AJob) override;
  void JobDropped(TJob& AJob) override;
  void JobAborted(TJob& AJob) override;
  void AllJobsDone() override;
  void RegisterJobListProvider(const IJobListProviderPtr& AProvider) override;
  void UnregisterJobListProvider(const IJobListProviderPtr& AProvider) override;

  void SyncQueue();
  int GetJobCount() const;

  // The queue-list text of message 3.
  std::string QueueListText(std::span<TJob* const> AJobs) const;

private:
  void CheckJob(TJob& AJob, TJobQueueState AState);
  void RemoveJob(const TJob& AJob);
  std::vector<std::unique_ptr<TJob>> GetJobsFromProvider();
  void PrepareConditions(TJob& AJob);

  TBroadcast FBroadcast;
  std::map<std::string, TJobQueueItem> FQueue;
  std::vector<IJobListProviderPtr> FProvider;
  TSystemRunInfo FSystemRunInfo;
  mutable std::recursive_mutex FCriticalSection;
  TFormatSettings FFormatSettings;
};

} // namespace quil
