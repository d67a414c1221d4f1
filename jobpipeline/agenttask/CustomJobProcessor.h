#pragma once
// The job library's own build of the job processor: it reports the execution's start (the
// server may refuse it), runs the job, reports its end, hands the job back to its pool and
// frees a manual job; on one of its pool's threads, or on a thread of its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/logging/UlvexLogger.h"
#include "core/system/Threading.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "platform/rtl/Guid.h"

namespace quil {

template <class T>
class TCustomJobProcessorOf : public TUlvexThread, public virtual IJobProcessor, public IProcessorRunner {
public:
  TJob* GetJob() override { return FJob; }
  void SetJob(TJob* AValue) override { FJob = AValue; }
  bool CanProcessJobAction(TJobActionClass AJobActionClass) override {
    return AJobActionClass.InheritsFrom(T::StaticClassInfo());
  }
  TJobResult ProcessAndWaitForJob() override { return InternalProcessJob(); }
  void ProcessJob(TJob& AJob) override {
    FJob = &AJob;
    FStarted = true;
    if (auto* threads = dynamic_cast<IProcessorThreads*>(FProcessorPool.get())) {
      FOnPoolThread = true;
      // the pool holds this processor until the job is handed back
      if (threads->RunOnProcessorThread([this] { Execute(); }))
        return;
      FOnPoolThread = false;
    }
    Start();
  }
  bool RunsOnCallingThread() const override { return FRunner.load() == std::this_thread::get_id(); }
  void SetProcessorPool(const IJobProcessorPoolPtr& APool) override { FProcessorPool = APool; }
  void SetJobExecStateReporter(const IJobExecStateReporterPtr& AReporter) override { FExecStateReporter = AReporter; }

protected:
  virtual bool ReportsJobEnd() { return true; }
  virtual TJobResult InternalProcessJob() = 0;
  virtual std::string NewJobExecId() { return NewGuidString(); }
  bool CanContinue() {
    auto pool = FProcessorPool;
    return !pool || pool->CanContinueWork();
  }
  // A processor that never ran has nothing to wait for; one that ran on a thread of its own is
  // waited for up to 5 s and then joined, one on a pool thread until its job is done. The most
  // derived destructor calls it, before its own part is gone.
  void WaitForExecution() {
    if (!FStarted)
      return;
    FStarted = false;
    std::unique_lock guard(FFinishedLock);
    if (FOnPoolThread) {
      FFinishedChanged.wait(guard, [this] { return FExecutionFinished; });
      return;
    }
    FFinishedChanged.wait_for(guard, std::chrono::milliseconds(5000), [this] { return FExecutionFinished; });
    guard.unlock();
    WaitFor();
  }

  void Execute() override {
    FRunner.store(std::this_thread::get_id());
    auto log = UlvexLogger();
    try {
      log->LogMessage("Process: \"%s\"", FJob->GetName());
      auto scope = log->TrackMethod(ClassName() + ": Process: " + FJob->GetName());
      TJobAction* action = FJob->GetJobAction();
      if (!FJob->GetIsManualJob() && action)
        action->SetJobExecId(NewJobExecId());
      if (action)
        log->LogMessage("Job action [%s]", action->ClassName());
      RunAndReport();
      Finish();
    } catch (const std::exception& e) {
      log->LogException(e, "Execute");
    } catch (...) {
      log->LogError("Execute: unknown error");
    }
    std::lock_guard guard(FFinishedLock);
    FExecutionFinished = true;
    FFinishedChanged.notify_all();
  }

private:
  void RunAndReport() {
    try {
      if (ReportStart()) {
        UlvexLogger()->LogWarning("Job execution aborted by Quil Server");
        if (FProcessorPool)
          FProcessorPool->GetOnJobAborted().Invoke(FJob);
        return;
      }
      TJobResult result = TJobResult::jrNone;
      try {
        result = ProcessAndWaitForJob();
      } catch (...) {
        if (ReportsJobEnd())
          ReportEnd(TJobResult::jrNone);
        throw;
      }
      if (ReportsJobEnd())
        ReportEnd(result);
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "Failed job");
      UlvexLogger()->LogObject("Failed job", FJob);
    } catch (...) {
      UlvexLogger()->LogObject("Failed job", FJob);
    }
  }

  // The job is marked finished and handed back under the pipeline's job-state lock: a pass
  // never sees it half done. The pool gets a reference that owns nothing; it owns the
  // processor already.
  void Finish() {
    IJobProcessorPoolPtr pool = std::move(FProcessorPool);
    FProcessorPool.reset();
    std::optional<std::unique_lock<std::recursive_mutex>> stateGuard;
    if (auto* lock = dynamic_cast<IJobStateLock*>(pool.get()))
      stateGuard.emplace(lock->GetJobStateLock());
    FJob->SetState(TJobState::jsFinished);
    try {
      if (pool)
        pool->ReleaseProcessor(IJobProcessorPtr(std::shared_ptr<void>(), static_cast<IJobProcessor*>(this)),
                                ReportsJobEnd());
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "ReleaseProcessor");
    }
    stateGuard.reset();
    if (FJob->GetIsManualJob()) {
      delete FJob;
      FJob = nullptr;
    }
  }

  bool ReportStart() {
    TJobAction* action = FJob->GetJobAction();
    if (!FExecStateReporter || !action || action->GetJobExecId().empty()) {
      auto log = UlvexLogger();
      if (log->IsOn(TUlvexLevel::lvDebug)) {
        log->LogDebug("No exec state reported");
        log->LogDebug("Is ExecStateReporter assigned: %s", FExecStateReporter ? "True" : "False");
      }
      return false;
    }
    return FExecStateReporter->ReportStarted(action->GetJobExecId(), FJob->GetID(), std::string()) ==
           TJobStartResult::srAborted;
  }

  void ReportEnd(TJobResult AResult) {
    TJobAction* action = FJob->GetJobAction();
    if (!FExecStateReporter || !action || action->GetJobExecId().empty())
      return;
    FExecStateReporter->ReportFinished(action->GetJobExecId(), FJob->GetID(), AResult, std::string());
  }

  TJob* FJob = nullptr;
  IJobProcessorPoolPtr FProcessorPool;
  IJobExecStateReporterPtr FExecStateReporter;
  std::mutex FFinishedLock;
  std::condition_variable FFinishedChanged;
  bool FExecutionFinished = false;
  bool FStarted = false;
  bool FOnPoolThread = false;
  std::atomic<std::thread::id> FRunner{};
};

} // namespace quil
