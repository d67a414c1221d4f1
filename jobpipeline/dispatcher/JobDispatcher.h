#pragma once
// Empties the queue into processors: checks once more that each job may run, asks the pool for
// a processor and starts the job on it.

#include <mutex>

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "jobpipeline/queue/JobQueue.h"

namespace quil {

class TJobDispatcher : public TObject, public IJobDispatcher {
  QUIL_CLASS(TJobDispatcher, TObject);

public:
  // The servant may be empty: then every job may start.
  TJobDispatcher(IJobQueuePtr AJobQueue, IJobProcessorPoolPtr AProcessorPool, IJobServantPtr AJobServant,
                 IJobListProviderPtr AJobListProvider);

  void ProcessQueue() override;
  TNotifyEvent& GetOnJobDropped() override { return FOnJobDropped; }

protected:
  // True when the job's start condition no longer holds and it must not run now.
  virtual bool DropAfterReEvaluation(TJob& AJob);

private:
  // The dequeued job goes back: a manual one as the queue's new copy, this object freed.
  void PutBack(TJob& AJob);
  void SaveBeforeStart();

  TNotifyEvent FOnJobDropped;
  IJobQueuePtr FJobQueue;
  IJobProcessorPoolPtr FProcessorPool;
  IJobServantPtr FJobServant;
  IJobListProviderPtr FJobListProvider;
  std::recursive_mutex FCriticalSection;
};

} // namespace quil
