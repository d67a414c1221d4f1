#pragma once
// A job processor runs one job on a thread of its own: it reports the execution's start (the
// server may refuse it), runs the action, reports the end, goes back to its pool and marks the
// job finished.

#include "core/osutils/Threading.h"
#include "model/pipeline/JobProcessorIntf.h"
#include "service/jobs/JobActionExecutions.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace quil {

class TCustomJobProcessor : public TUlvexThread,
                            public IActionExecutionJobProcessor,
                            public std::enable_shared_from_this<TCustomJobProcessor> {
public:
  TCustomJobProcessor();
  ~TCustomJobProcessor() override;

  TJob* GetJob() override { return FJob; }
  // A manual job passes to the processor, which frees it after the run.
  void SetJob(TJob* AValue) override { FJob = AValue; }
  TJobResult ProcessAndWaitForJob() override { return InternalProcessJob(); }
  void ProcessJob(TJob& AJob) override;
  void SetProcessorPool(const IJobProcessorPoolPtr& APool) override { FProcessorPool = APool; }
  void SetJobExecStateReporter(const IJobExecStateReporterPtr& AReporter) override { FExecStateReporter = AReporter; }

protected:
  void Execute() override;
  virtual bool ReportsJobEnd() { return true; }
  virtual TJobResult InternalProcessJob() = 0;
  virtual std::string NewJobExecId();
  // True without a pool, else while the pool lets work go on.
  bool CanContinue();
  // Waits up to 5 s for the run to end, then for the thread. Every concrete processor calls it
  // in its destructor, before its own part is gone.
  void WaitForExecution();

private:
  // True when the server aborted the execution.
  bool ReportStart();
  void ReportEnd(TJobResult AResult);
  void SignalFinished();

  TJob* FJob = nullptr;
  IJobProcessorPoolPtr FProcessorPool;
  IJobExecStateReporterPtr FExecStateReporter;
  std::mutex FFinishedLock;
  std::condition_variable FFinishedChanged;
  bool FExecutionFinished = false;
  bool FStarted = false;
};

class TActionExecutionJobProcessor : public TCustomJobProcessor {
public:
  explicit TActionExecutionJobProcessor(TJobActionExecutionCompositeSource AActionExecutions);
  ~TActionExecutionJobProcessor() override;
  // Callers of this processor do not ask it; it runs any action it has an execution for.
  bool CanProcessJobAction(TJobActionClass) override { return true; }

protected:
  TJobResult InternalProcessJob() override;

private:
  TJobActionExecutionCompositeSource FSource;
  std::shared_ptr<IJobActionExecutionComposite> FActionExecutions;
};

// The processor, anew for each resolution, over the container's composite.
void RegisterActionExecutionJobProcessor(TContainer& AContainer);

} // namespace quil
