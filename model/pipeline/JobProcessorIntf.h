#pragma once
// The processors that run one job each, and their pool.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "model/jobactions/JobActionExecution.h"
#include "model/pipeline/JobExecStateReporterIntf.h"
#include "platform/FairMutex.h"
#include "platform/collections/Events.h"

namespace quil {

class TJob;
class IJobProcessorPool;
using IJobProcessorPoolPtr = std::shared_ptr<IJobProcessorPool>;

class IJobProcessor {
public:
  static constexpr std::string_view IID = "{33D16EF6-F027-4ABC-89C8-FA0F9FB9828B}";
  virtual ~IJobProcessor() = default;
  virtual TJob* GetJob() = 0;
  virtual void SetJob(TJob* Value) = 0;
  virtual bool CanProcessJobAction(TJobActionClass AJobActionClass) = 0;
  // Runs the set job and waits for its end.
  virtual TJobResult ProcessAndWaitForJob() = 0;
  // Starts the job and returns.
  virtual void ProcessJob(TJob& AJob) = 0;
  virtual void SetProcessorPool(const IJobProcessorPoolPtr& APool) = 0;
  virtual void SetJobExecStateReporter(const IJobExecStateReporterPtr& AReporter) = 0;
};
using IJobProcessorPtr = std::shared_ptr<IJobProcessor>;

// Marks processors that run actions through their executions.
class IActionExecutionJobProcessor : public virtual IJobProcessor {
public:
  static constexpr std::string_view IID = "{DD9A6D77-E8D3-45A2-9DCF-360A0E8B6064}";
};

class IJobProcessorPool {
public:
  static constexpr std::string_view IID = "{5CEB82E0-D8A2-4B2C-9DD4-815299D48E4B}";
  virtual ~IJobProcessorPool() = default;
  virtual TNotifyEvent& GetOnJobAborted() = 0;
  virtual TNotifyEvent& GetOnJobDone() = 0;
  virtual TNotifyEvent& GetOnAfterRequestProcessor() = 0;
  // The action class whose jobs the pool runs.
  virtual TJobActionClass GetJobActionClass() = 0;
  // False while the pool stops.
  virtual bool CanContinueWork() = 0;
  // A free processor for the job, or none.
  virtual IJobProcessorPtr RequestProcessor(TObject* AJob) = 0;
  virtual void ReleaseProcessor(const IJobProcessorPtr& AProcessor, bool ANotifyJobFinished) = 0;
  virtual void WaitForJobs(std::int32_t ATimeoutSeconds) = 0;
  // Lets jobs run while the system shuts down.
  virtual void AllowJobExecutionForShutdown() = 0;
};

// Held by a pass of the pipeline and by a processor while it hands its finished job back, so
// that the fields of a job change only between passes, never while a pass reads them. It goes
// round in the order it is asked for, so back-to-back passes cannot starve a reader.
class IJobStateLock {
public:
  virtual ~IJobStateLock() = default;
  virtual platform::TFairRecursiveMutex& GetJobStateLock() = 0;
};

// Runs the processors of a pool on a bounded set of threads.
class IProcessorThreads {
public:
  virtual ~IProcessorThreads() = default;
  // Runs AWork on one of the threads, in the order of the calls; false when it cannot.
  virtual bool RunOnProcessorThread(std::function<void()> AWork) = 0;
};

// Offered by a pool whose pipeline keeps the state a job's end leaves (its run-once flags) on
// disk: its processor calls it once the run is over, before the end is reported or the job
// handed back, so that no restart after the end was told runs the job again.
class IJobEndKeeper {
public:
  virtual ~IJobEndKeeper() = default;
  virtual void KeepJobEnd(TJob& AJob) = 0;
  // Raised by KeepJobEnd on the processor's thread; sender: the job.
  virtual TNotifyEvent& GetOnJobEnding() = 0;
};

// A processor that can tell whether it runs its job on the calling thread.
class IProcessorRunner {
public:
  virtual ~IProcessorRunner() = default;
  virtual bool RunsOnCallingThread() const = 0;
};

} // namespace quil
