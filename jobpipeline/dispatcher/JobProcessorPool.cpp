#include "jobpipeline/dispatcher/JobProcessorPool.h"

#include <algorithm>
#include <limits>

#include "core/logging/UlvexLogger.h"
#include "core/system/Threading.h"
#include "platform/Posix.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TCustomJobProcessorPool::TCustomJobProcessorPool(IJobExecStateReporterPtr AJobExecStateReporter,
                                                 std::int32_t AMaxParallelProcessorCount)
    : FJobExecStateReporter(std::move(AJobExecStateReporter)), FMaxParallelProcessorCount(AMaxParallelProcessorCount) {}

namespace {

bool RunsOnThisThread(IJobProcessor* AProcessor) {
  if (auto* LRunner = dynamic_cast<IProcessorRunner*>(AProcessor))
    return LRunner->RunsOnCallingThread();
  auto* LThread = dynamic_cast<TUlvexThread*>(AProcessor);
  return LThread && LThread->GetThreadID() == platform::ThreadId();
}

} // namespace

TCustomJobProcessorPool::~TCustomJobProcessorPool() {
  std::vector<IJobProcessorPtr> LProcessors;
  {
    std::lock_guard LGuard(FSynchronizer);
    FReleasedProcessors.clear();
    if (FSerialProcessor)
      LProcessors.push_back(std::move(FSerialProcessor));
    for (auto& LProcessor : FParallelProcessors)
      LProcessors.push_back(std::move(LProcessor));
    FParallelProcessors.clear();
  }
  for (auto& LProcessor : LProcessors) {
    // A job that outlived the stop lets go of the pool last, on its processor's own thread,
    // which cannot wait for itself to end: another thread frees that processor.
    if (!RunsOnThisThread(LProcessor.get()))
      continue;
    TUlvexThread* LFree =
        TUlvexThread::CreateAnonymousThread([LOwn = std::move(LProcessor)]() mutable { LOwn.reset(); });
    try {
      LFree->Start();
    } catch (const std::exception& E) {
      // the thread that never ran keeps the processor: freeing it here would end the process
      UlvexLogger()->LogException(E, "TCustomJobProcessorPool.Destroy");
    }
  }
}

void TCustomJobProcessorPool::FreeReleasedProcessors() {
  if (FReleasedProcessors.empty())
    return;
  UlvexLogger()->LogMessage("FreeReleasedProcessors");
  UlvexLogger()->LogInteger("Released processors", static_cast<std::int32_t>(FReleasedProcessors.size()));
  for (auto LIt = FReleasedProcessors.rbegin(); LIt != FReleasedProcessors.rend(); ++LIt) {
    IJobProcessor* LProcessor = *LIt;
    if (FSerialProcessor.get() == LProcessor) {
      FSerialProcessor.reset();
    } else {
      std::erase_if(FParallelProcessors, [LProcessor](const IJobProcessorPtr& P) { return P.get() == LProcessor; });
    }
  }
  FReleasedProcessors.clear();
}

IJobProcessorPtr TCustomJobProcessorPool::RequestProcessor(TObject* AJob) {
  auto* LJob = dynamic_cast<TJob*>(AJob);
  if (FIsStopping.load() || !LJob)
    return nullptr;
  std::lock_guard LGuard(FSynchronizer);
  const std::string LId = LJob->GetID();
  if (std::any_of(FRunningJobIds.begin(), FRunningJobIds.end(), [&LId](const std::string& A) { return SameText(A, LId); }))
    return nullptr;
  FreeReleasedProcessors();
  IJobProcessorPtr LProcessor;
  if (!LJob->GetCanRunParallel()) {
    if (!FSerialProcessor) {
      LProcessor = CreateProcessor(*LJob);
      FSerialProcessor = LProcessor;
    }
  } else if (GetMaxParallelProcessorCount() > FRunningJobsCount.load()) {
    LProcessor = CreateProcessor(*LJob);
    if (LProcessor)
      FParallelProcessors.push_back(LProcessor);
  } else {
    UlvexLogger()->LogWarning("Max count of parallel processors reached");
  }
  if (!LProcessor)
    return nullptr;
  FRunningJobIds.push_back(LId);
  FRunningJobsCount.fetch_add(1);
  UlvexLogger()->LogInteger("Running jobs", static_cast<std::int32_t>(FRunningJobIds.size()));
  LProcessor->SetProcessorPool(shared_from_this());
  LProcessor->SetJobExecStateReporter(FJobExecStateReporter);
  FOnAfterRequestProcessor.Invoke(LJob);
  return LProcessor;
}

void TCustomJobProcessorPool::ReleaseProcessor(const IJobProcessorPtr& AProcessor, bool ANotifyJobFinished) {
  auto LTrack = UlvexLogger()->TrackMethod("ReleaseProcessor");
  if (!AProcessor)
    return;
  TJob* LJob = AProcessor->GetJob();
  if (!LJob)
    return;
  // The pool holds a released processor until the next request; one that never ran still
  // holds the pool, and the two would keep each other alive for good.
  AProcessor->SetProcessorPool(nullptr);
  {
    std::lock_guard LGuard(FSynchronizer);
    const std::string LId = LJob->GetID();
    auto LFound = std::find_if(FRunningJobIds.begin(), FRunningJobIds.end(),
                               [&LId](const std::string& A) { return SameText(A, LId); });
    if (LFound != FRunningJobIds.end()) {
      FRunningJobIds.erase(LFound);
      FRunningJobsCount.fetch_sub(1);
    }
    if (std::find(FReleasedProcessors.begin(), FReleasedProcessors.end(), AProcessor.get()) ==
        FReleasedProcessors.end())
      FReleasedProcessors.push_back(AProcessor.get());
    if (ANotifyJobFinished) {
      UlvexLogger()->LogMessage("Finished job: \"%s\"", LJob->GetName());
      FOnJobDone.Invoke(LJob);
    }
  }
  {
    std::lock_guard LWait(FWaitLock);
  }
  FRunningChanged.notify_all();
}

void TCustomJobProcessorPool::WaitForJobs(std::int32_t ATimeoutSeconds) {
  FIsWaitingForJobsToFinish.store(true);
  std::unique_lock LWait(FWaitLock);
  WaitInSteps(FWaitStep, LWait, FRunningChanged, std::chrono::seconds(ATimeoutSeconds),
              [this] { return FRunningJobsCount.load() <= 0; });
}

bool TCustomJobProcessorPool::IsJobRunning(const TJob& AJob) {
  std::lock_guard LGuard(FSynchronizer);
  const std::string LId = AJob.GetID();
  return std::any_of(FRunningJobIds.begin(), FRunningJobIds.end(), [&LId](const std::string& A) { return SameText(A, LId); });
}

TAgentTaskJobProcessorPool::TAgentTaskJobProcessorPool(IJobExecStateReporterPtr AJobExecStateReporter,
                                                       TAgentTaskJobProcessorFactory ACreateProcessorFunc)
    : TCustomJobProcessorPool(std::move(AJobExecStateReporter), std::numeric_limits<std::int32_t>::max()),
      FCreateProcessorFunc(std::move(ACreateProcessorFunc)) {}

TAgentTaskJobProcessorPool::TAgentTaskJobProcessorPool(TAgentTaskJobProcessorFactory ACreateProcessorFunc)
    : TAgentTaskJobProcessorPool(nullptr, std::move(ACreateProcessorFunc)) {}

IJobProcessorPtr TAgentTaskJobProcessorPool::CreateProcessor(TJob&) {
  if (!FCreateProcessorFunc)
    return nullptr;
  return FCreateProcessorFunc();
}

QUIL_DEFINE_CLASSES(TCustomJobProcessorPool, TAgentTaskJobProcessorPool);

} // namespace quil
