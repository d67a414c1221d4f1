#pragma once
// The scheduler of one job pipeline: computes each job's next execution from its start
// conditions and queues the jobs that are due.

#include <cstdint>
#include <memory>
#include <string_view>

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "jobpipeline/queue/JobQueue.h"
#include "model/jobs/JobManagement.h"
#include "model/pipeline/JobListProviderIntf.h"

namespace quil {

// Moves the due jobs of a job-list provider into the job queue.
class IJobScheduler {
public:
  static constexpr std::string_view IID = "{AB1F7AB5-B777-413F-A638-E2DC45C1F888}";
  virtual ~IJobScheduler() = default;
  // Considers only jobs with a start condition of the allowed kinds; answers how many jobs
  // were newly queued.
  virtual std::int32_t UpdateQueue(TConditions AAllowedConditions) = 0;
};
using IJobSchedulerPtr = std::shared_ptr<IJobScheduler>;

class TJobScheduler : public TObject, public IJobScheduler {
public:
  // Without a servant, pending reboots and restarts hold no job back.
  TJobScheduler(IJobListProviderPtr AJobProvider, IJobQueuePtr AJobQueue, IJobServantPtr AJobServant = nullptr);

  std::int32_t UpdateQueue(TConditions AAllowedConditions) override;

  // A job takes part when it has no start condition or one of an allowed kind.
  static bool HasAllowedConditions(const TJob& AJob, TConditions AAllowedConditions) noexcept;

private:
  IJobListProviderPtr FJobProvider;
  IJobQueuePtr FJobQueue;
  IJobServantPtr FJobServant;
};

} // namespace quil
