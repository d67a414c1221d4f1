#pragma once
// The processors of running jobs: at most one job that may not run in parallel, a limit on
// parallel ones, one processor per job ID, and the events the job service listens to. The
// processors run their jobs on the pool's bounded set of threads, in the order they started.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jobpipeline/common/PipelineIntf.h"
#include "jobpipeline/dispatcher/ProcessorThreads.h"
#include "platform/rtl/StopSignal.h"

namespace quil {

class TCustomJobProcessorPool : public TObject,
                                public virtual IJobProcessorPool,
                                public IJobStateLock,
                                public IProcessorThreads,
                                public IManualExecutionHolder,
                                public IJobEndKeeper,
                                public std::enable_shared_from_this<TCustomJobProcessorPool> {
  QUIL_CLASS(TCustomJobProcessorPool, TObject);

public:
  TCustomJobProcessorPool(IJobExecStateReporterPtr AJobExecStateReporter, std::int32_t AMaxParallelProcessorCount);
  ~TCustomJobProcessorPool() override;

  TNotifyEvent& GetOnJobAborted() override { return FOnJobAborted; }
  TNotifyEvent& GetOnJobDone() override { return FOnJobDone; }
  TNotifyEvent& GetOnAfterRequestProcessor() override { return FOnAfterRequestProcessor; }
  TNotifyEvent& GetOnJobEnding() override { return FOnJobEnding; }
  void KeepJobEnd(TJob& AJob) override { FOnJobEnding.Invoke(&AJob); }
  bool CanContinueWork() override { return !FIsWaitingForJobsToFinish.load(); }
  IJobProcessorPtr RequestProcessor(TObject* AJob) override;
  void ReleaseProcessor(const IJobProcessorPtr& AProcessor, bool ANotifyJobFinished) override;
  void WaitForJobs(std::int32_t ATimeoutSeconds) override;
  void AllowJobExecutionForShutdown() override { FIsWaitingForJobsToFinish.store(false); }
  platform::TFairRecursiveMutex& GetJobStateLock() override { return FJobStateLock; }
  bool RunOnProcessorThread(std::function<void()> AWork) override { return FThreads->Run(std::move(AWork)); }
  // Before the first job: the bound of the threads that run the jobs.
  void SetMaxProcessorThreads(std::size_t ACount) { FThreads = std::make_unique<TProcessorThreads>(ACount); }
  const TProcessorThreads& ProcessorThreads() const { return *FThreads; }

  bool IsJobRunning(const TJob& AJob);
  // Running here, or started or ended with a state the server has not taken yet.
  bool HoldsManualExecution(const std::string& AId, const std::string& AExecId) override;
  std::int32_t GetRunningJobsCount() const { return FRunningJobsCount.load(); }
  void SetWaitStep(TWaitStep AStep) { FWaitStep = std::move(AStep); }

protected:
  virtual IJobProcessorPtr CreateProcessor(TJob& AJob) = 0;
  virtual std::int32_t GetMaxParallelProcessorCount() { return FMaxParallelProcessorCount; }

private:
  void FreeReleasedProcessors();

  IJobProcessorPtr FSerialProcessor;
  std::vector<IJobProcessorPtr> FParallelProcessors;
  TNotifyEvent FOnJobAborted;
  TNotifyEvent FOnJobDone;
  TNotifyEvent FOnAfterRequestProcessor;
  TNotifyEvent FOnJobEnding;
  struct TRunningJob {
    std::string Id;
    std::string ExecId;
    bool Manual = false;
  };
  std::vector<TRunningJob> FRunningJobIds;
  std::atomic<bool> FIsStopping{false};
  std::vector<IJobProcessor*> FReleasedProcessors;
  std::recursive_mutex FSynchronizer;
  std::atomic<std::int32_t> FRunningJobsCount{0};
  IJobExecStateReporterPtr FJobExecStateReporter;
  std::int32_t FMaxParallelProcessorCount;
  std::atomic<bool> FIsWaitingForJobsToFinish{false};
  platform::TFairRecursiveMutex FJobStateLock;
  std::mutex FWaitLock;
  std::condition_variable FRunningChanged;
  TWaitStep FWaitStep = RealWaitStep();
  std::unique_ptr<TProcessorThreads> FThreads = std::make_unique<TProcessorThreads>();
};

// The pool of agent-task jobs: no limit on parallel jobs, a new processor from the factory per
// job.
class TAgentTaskJobProcessorPool final : public TCustomJobProcessorPool, public IJobProcessorPoolOf<TScannerJobAction> {
  QUIL_CLASS(TAgentTaskJobProcessorPool, TCustomJobProcessorPool);

public:
  TAgentTaskJobProcessorPool(IJobExecStateReporterPtr AJobExecStateReporter,
                             TAgentTaskJobProcessorFactory ACreateProcessorFunc);
  explicit TAgentTaskJobProcessorPool(TAgentTaskJobProcessorFactory ACreateProcessorFunc);

  TJobActionClass GetJobActionClass() override { return TScannerJobAction::StaticClassInfo(); }

protected:
  IJobProcessorPtr CreateProcessor(TJob& AJob) override;

private:
  TAgentTaskJobProcessorFactory FCreateProcessorFunc;
};

} // namespace quil
