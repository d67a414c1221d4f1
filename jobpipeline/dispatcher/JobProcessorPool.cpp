/*
 * Hands out one processor per running job and takes it back at the end. RequestProcessor records
 * the job's ID, raises the running count and gives the processor a reference to the pool.
 * ReleaseProcessor undoes these but only lists the processor, which a later request frees.
 * FSynchronizer guards the processor and ID lists; it is recursive, so an event handler called
 * under it may call back into the pool. The count is atomic, so WaitForJobs can watch it under
 * FWaitLock alone. The agent-task pool adds a factory and the largest possible limit.
 */
#include "jobpipeline/dispatcher/JobProcessorPool.h"

#include <algorithm>
#include <limits>

#include "core/logging/UlvexLogger.h"
#include "core/osutils/Threading.h"
#include "platform/Posix.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TCustomJobProcessorPool::TCustomJobProcessorPool(IJobExecStateReporterPtr AJobExecStateReporter,
                                                 std::int32_t AMaxParallelProcessorCount)
    : FJobExecStateReporter(std::move(AJobExecStateReporter)), FMaxParallelProcessorCount(AMaxParallelProcessorCount) {}

namespace {

// A processor that is a runner answers for itself; one that is itself a thread is compared by
// thread ID, and anything else counts as not on this thread.
bool RunsOnThisThread(IJobProcessor* AProcessor) {
  if (auto* runner = dynamic_cast<IProcessorRunner*>(AProcessor))
    return runner->RunsOnCallingThread();
  auto* worker = dynamic_cast<TUlvexThread*>(AProcessor);
  return worker && worker->GetThreadID() == platform::ThreadId();
}

} // namespace

TCustomJobProcessorPool::~TCustomJobProcessorPool() {
  // Filled under the lock but destroyed after it, so that freeing these processors does not happen
  // with FSynchronizer held.
  std::vector<IJobProcessorPtr> processors;
  {
    std::lock_guard guard(FSynchronizer);
    FReleasedProcessors.clear();
    if (FSerialProcessor)
      processors.push_back(std::move(FSerialProcessor));
    for (auto& processor : FParallelProcessors)
      processors.push_back(std::move(processor));
    FParallelProcessors.clear();
  }
  for (auto& processor : processors) {
    // A job that outlived the stop lets go of the pool last, on its processor's own thread,
    // which cannot wait for itself to end: another thread frees that processor.
    if (!RunsOnThisThread(processor.get()))
      continue;
    TUlvexThread* free = TUlvexThread::CreateAnonymousThread([own = std::move(processor)]() mutable { own.reset(); });
    try {
      free->Start();
    } catch (const std::exception& e) {
      // the thread that never ran keeps the processor: freeing it here would end the process
      UlvexLogger()->LogException(e, "TCustomJobProcessorPool.Destroy");
    }
  }
}

// Call with FSynchronizer held. The released list has bare addresses; the owning pointers are the
// serial slot and the parallel list, so dropping them there lets go of the processor.
void TCustomJobProcessorPool::FreeReleasedProcessors() {
  if (FReleasedProcessors.empty())
    return;
  UlvexLogger()->LogMessage("FreeReleasedProcessors");
  UlvexLogger()->LogInteger("Released processors", static_cast<std::int32_t>(FReleasedProcessors.size()));
  for (auto it = FReleasedProcessors.rbegin(); it != FReleasedProcessors.rend(); ++it) {
    IJobProcessor* processor = *it;
    if (FSerialProcessor.get() == processor) {
      FSerialProcessor.reset();
    } else {
      std::erase_if(FParallelProcessors, [processor](const IJobProcessorPtr& P) { return P.get() == processor; });
    }
  }
  // Emptied before a new processor is made: one allocated at a freed address would otherwise pass
  // for a released one at the next request.
  FReleasedProcessors.clear();
}

IJobProcessorPtr TCustomJobProcessorPool::RequestProcessor(TObject* AJob) {
  auto* job = dynamic_cast<TJob*>(AJob);
  if (FIsStopping.load() || !job)
    return nullptr;
  std::lock_guard guard(FSynchronizer);
  const std::string id = job->GetID();
  if (std::any_of(FRunningJobIds.begin(), FRunningJobIds.end(),
                  [&id](const TRunningJob& A) { return SameText(A.Id, id); }))
    return nullptr;
  // Must come before the slot is looked at: the processor of a finished serial job fills
  // FSerialProcessor until here, and the next serial job would be refused.
  FreeReleasedProcessors();
  IJobProcessorPtr processor;
  if (!job->GetCanRunParallel()) {
    if (!FSerialProcessor) {
      processor = CreateProcessor(*job);
      FSerialProcessor = processor;
    }
  } else if (GetMaxParallelProcessorCount() > FRunningJobsCount.load()) {
    // With a limit of 2, a running count of 1 lets this job in and a count of 2 does not. A
    // running serial job counts too, though serial jobs are not held to the limit themselves.
    processor = CreateProcessor(*job);
    if (processor)
      FParallelProcessors.push_back(processor);
  } else {
    UlvexLogger()->LogWarning("Max count of parallel processors reached");
  }
  if (!processor)
    return nullptr;
  // Recorded only once there is a processor, so a refused job leaves no trace.
  // HoldsManualExecution needs the execution ID and the manual flag.
  FRunningJobIds.push_back({id, job->GetJobExecId(), job->GetIsManualJob()});
  FRunningJobsCount.fetch_add(1);
  UlvexLogger()->LogInteger("Running jobs", static_cast<std::int32_t>(FRunningJobIds.size()));
  // shared_from_this requires that a shared_ptr owns the pool. ReleaseProcessor takes this
  // reference back.
  processor->SetProcessorPool(shared_from_this());
  processor->SetJobExecStateReporter(FJobExecStateReporter);
  FOnAfterRequestProcessor.Invoke(job);
  return processor;
}

// The job is read from the processor, so it must be set at the call, or nothing is released; the
// dispatcher sets it first on a processor that did not run.
void TCustomJobProcessorPool::ReleaseProcessor(const IJobProcessorPtr& AProcessor, bool ANotifyJobFinished) {
  auto track = UlvexLogger()->TrackMethod("ReleaseProcessor");
  if (!AProcessor)
    return;
  TJob* job = AProcessor->GetJob();
  if (!job)
    return;
  // The pool holds a released processor until the next request; one that never ran still
  // holds the pool, and the two would keep each other alive for good.
  AProcessor->SetProcessorPool(nullptr);
  {
    std::lock_guard guard(FSynchronizer);
    const std::string id = job->GetID();
    auto found = std::find_if(FRunningJobIds.begin(), FRunningJobIds.end(),
                              [&id](const TRunningJob& A) { return SameText(A.Id, id); });
    // A second release of the same job finds no entry and leaves the count alone, which keeps the
    // count in step with the list.
    if (found != FRunningJobIds.end()) {
      FRunningJobIds.erase(found);
      FRunningJobsCount.fetch_sub(1);
    }
    if (std::find(FReleasedProcessors.begin(), FReleasedProcessors.end(), AProcessor.get()) ==
        FReleasedProcessors.end())
      FReleasedProcessors.push_back(AProcessor.get());
    if (ANotifyJobFinished) {
      UlvexLogger()->LogMessage("Finished job: \"%s\"", job->GetName());
      FOnJobDone.Invoke(job);
    }
  }
  { std::lock_guard wait(FWaitLock); }
  // The empty lock just above makes sure a waiter has either seen the new count or is already
  // asleep. Without it this notification could fall between its check and its sleep and be lost.
  FRunningChanged.notify_all();
}

void TCustomJobProcessorPool::WaitForJobs(std::int32_t ATimeoutSeconds) {
  // CanContinueWork answers false from here on, also after the wait has ended, until
  // AllowJobExecutionForShutdown. A timeout is not reported: the caller has to ask for the running
  // count.
  FIsWaitingForJobsToFinish.store(true);
  std::unique_lock wait(FWaitLock);
  WaitUntil(FWaitStep, wait, FRunningChanged, std::chrono::seconds(ATimeoutSeconds),
            [this] { return FRunningJobsCount.load() <= 0; });
}

// Compares IDs, not objects, so a copy of a running job counts as running.
bool TCustomJobProcessorPool::IsJobRunning(const TJob& AJob) {
  std::lock_guard guard(FSynchronizer);
  const std::string id = AJob.GetID();
  return std::any_of(FRunningJobIds.begin(), FRunningJobIds.end(),
                     [&id](const TRunningJob& A) { return SameText(A.Id, id); });
}

bool TCustomJobProcessorPool::HoldsManualExecution(const std::string& AId, const std::string& AExecId) {
  {
    std::lock_guard guard(FSynchronizer);
    if (std::any_of(FRunningJobIds.begin(), FRunningJobIds.end(), [&](const TRunningJob& A) {
          return A.Manual && SameText(A.Id, AId) && SameText(A.ExecId, AExecId);
        }))
      return true;
  }
  // Asked after FSynchronizer is let go. Without a reporter the cast gives null and the answer is
  // false.
  auto* ledger = dynamic_cast<IJobExecStateLedger*>(FJobExecStateReporter.get());
  return ledger && ledger->IsExecutionUnsettled(AExecId);
}

TAgentTaskJobProcessorPool::TAgentTaskJobProcessorPool(IJobExecStateReporterPtr AJobExecStateReporter,
                                                       TAgentTaskJobProcessorFactory ACreateProcessorFunc)
    : TCustomJobProcessorPool(std::move(AJobExecStateReporter), std::numeric_limits<std::int32_t>::max()),
      FCreateProcessorFunc(std::move(ACreateProcessorFunc)) {}

TAgentTaskJobProcessorPool::TAgentTaskJobProcessorPool(TAgentTaskJobProcessorFactory ACreateProcessorFunc)
    : TAgentTaskJobProcessorPool(nullptr, std::move(ACreateProcessorFunc)) {}

IJobProcessorPtr TAgentTaskJobProcessorPool::CreateProcessor(TJob&) {
  // With an empty factory RequestProcessor answers null, as if no processor were free.
  if (!FCreateProcessorFunc)
    return nullptr;
  return FCreateProcessorFunc();
}

QUIL_DEFINE_CLASSES(TCustomJobProcessorPool, TAgentTaskJobProcessorPool);

} // namespace quil
