#pragma once
// A job processor runs one job, on one of its pool's threads or on a thread of its own: it
// reports the execution's start (the server may refuse it), runs the job, has its pool keep
// the state the end leaves, reports the end, hands the job back to its pool under the pool's
// job-state lock and frees a manual job.

#include "core/osutils/Threading.h"
#include "model/pipeline/JobProcessorIntf.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quil {

class TCustomJobProcessor : public TUlvexThread, public virtual IJobProcessor, public IProcessorRunner {
public:
  TCustomJobProcessor();
  ~TCustomJobProcessor() override;

  TJob* GetJob() override { return FJob; }
  void SetJob(TJob* AValue) override { FJob = AValue; }
  TJobResult ProcessAndWaitForJob() override { return InternalProcessJob(); }
  // A manual job passes to the processor, which frees it after the run.
  void ProcessJob(TJob& AJob) override;
  bool RunsOnCallingThread() const override { return FRunner.load() == std::this_thread::get_id(); }
  void SetProcessorPool(const IJobProcessorPoolPtr& APool) override { FProcessorPool = APool; }
  void SetJobExecStateReporter(const IJobExecStateReporterPtr& AReporter) override { FExecStateReporter = AReporter; }

protected:
  void Execute() override;
  virtual bool ReportsJobEnd() { return true; }
  virtual TJobResult InternalProcessJob() = 0;
  virtual std::string NewJobExecId();
  // True without a pool, else while the pool lets work go on.
  bool CanContinue();
  // A run on a thread of its own is waited for up to 5 s and then joined, one on a pool thread
  // until its job is done. Every concrete processor calls it in its destructor, before its own
  // part is gone.
  void WaitForExecution();

private:
  void RunAndReport();
  void Finish();
  // Through the pool's IJobEndKeeper, when it has one; never raises.
  void KeepEnd();
  // True when the server aborted the execution.
  bool ReportStart();
  void ReportEnd(TJobResult AResult);

  TJob* FJob = nullptr;
  std::unique_ptr<TJob> FManualJob;
  IJobProcessorPoolPtr FProcessorPool;
  IJobExecStateReporterPtr FExecStateReporter;
  std::mutex FFinishedLock;
  std::condition_variable FFinishedChanged;
  bool FExecutionFinished = false;
  bool FStarted = false;
  bool FOnPoolThread = false;
  std::atomic<std::thread::id> FRunner{};
};

// A processor for the jobs whose action is a T.
template <class T>
class TCustomJobProcessorOf : public TCustomJobProcessor {
public:
  bool CanProcessJobAction(TJobActionClass AJobActionClass) override {
    return AJobActionClass.InheritsFrom(T::StaticClassInfo());
  }
};

} // namespace quil
