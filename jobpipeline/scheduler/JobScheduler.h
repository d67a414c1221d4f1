#pragma once
// The scheduler of one job pipeline: computes each job's next execution from its start
// conditions and queues the jobs that are due.

#include "jobpipeline/queue/JobQueueIntf.h"
#include "jobpipeline/scheduler/JobSchedulerIntf.h"
#include "model/pipeline/JobListProviderIntf.h"
#include "agentruntime/interfaces/AgentServiceIntf.h"

namespace quil {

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
