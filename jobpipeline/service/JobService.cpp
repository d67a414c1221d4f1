#include "jobpipeline/service/JobService.h"

#include <algorithm>
#include <optional>

#include "core/logging/UlvexLogger.h"
#include "jobpipeline/dispatcher/JobProcessorPool.h"
#include "model/jobs/SystemRunInfo.h"
#include "platform/Posix.h"
#include "platform/ProcessMemory.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Runnable.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WaitSpread.h"

namespace quil {

namespace {

constexpr std::int32_t CDeniedTimeOut = 300;
constexpr std::int32_t CWaitForJobsSeconds = 30;

// Holds the saves of the queue and the provider for a pass, which then writes each changed
// file once: the queue's first, so that a manual job the pass moved from the provider into the
// queue is in one of the two files at every moment.
class TPassSaves {
public:
  TPassSaves(IJobQueue* AQueue, IJobListProvider* AProvider)
      : FQueue(dynamic_cast<IPassSaves*>(AQueue)), FProvider(dynamic_cast<IPassSaves*>(AProvider)) {
    if (FQueue)
      FQueue->HoldSaves();
    if (FProvider)
      FProvider->HoldSaves();
  }
  ~TPassSaves() {
    if (FQueue)
      FQueue->ReleaseSaves();
    if (FProvider)
      FProvider->ReleaseSaves();
  }
  TPassSaves(const TPassSaves&) = delete;
  TPassSaves& operator=(const TPassSaves&) = delete;

private:
  IPassSaves* FQueue;
  IPassSaves* FProvider;
};

std::unique_lock<platform::TFairRecursiveMutex> LockJobStatesOf(IJobProcessorPool* APool) {
  if (auto* lock = dynamic_cast<IJobStateLock*>(APool))
    return std::unique_lock(lock->GetJobStateLock());
  return {};
}

} // namespace

TJobWorkQueue::TJobWorkQueue() {
  FThread = std::thread([this] {
    platform::NameThisThread("JobWorkQueue");
    std::unique_lock guard(FLock);
    for (;;) {
      FChanged.wait(guard, [this] { return FClosing || !FItems.empty(); });
      if (FItems.empty())
        return;
      auto item = std::move(FItems.front());
      FItems.pop_front();
      guard.unlock();
      item();
      guard.lock();
    }
  });
}

TJobWorkQueue::~TJobWorkQueue() {
  {
    std::lock_guard guard(FLock);
    FClosing = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TJobWorkQueue::Queue(std::function<void()> AItem) {
  {
    std::lock_guard guard(FLock);
    FItems.push_back(std::move(AItem));
  }
  FChanged.notify_all();
}

TJobService::TJobService(IJobDispatcherPtr ADispatcher, IJobSchedulerPtr AScheduler,
                         IJobListProviderPtr AJobListProvider, IJobProcessorPoolPtr AJobProcessorPool,
                         IJobServantPtr AJobServant, IJobQueuePtr AJobQueue, TSystemRunInfo* ASystemRunInfo,
                         std::int32_t ATimeOutSeconds, std::string AName)
    : FDispatcher(std::move(ADispatcher)), FScheduler(std::move(AScheduler)),
      FJobListProvider(std::move(AJobListProvider)), FJobProcessorPool(std::move(AJobProcessorPool)),
      FJobQueue(std::move(AJobQueue)), FJobServant(std::move(AJobServant)), FTimeOut(ATimeOutSeconds),
      FDefaultTimeOut(ATimeOutSeconds), FWaitTill(SteadyNow()), FName(std::move(AName)) {
  if (FDispatcher)
    FSubscriptions.push_back(FDispatcher->GetOnJobDropped().Subscribe([this](TObject* AJob) {
      if (auto* job = dynamic_cast<TJob*>(AJob))
        Notify([job](IJobStateNotifier& N) { N.JobDropped(*job); });
    }));
  if (FJobListProvider) {
    FSubscriptions.push_back(FJobListProvider->GetOnNewManualJob().Subscribe([this](TJob*) { SetTimeOut(0); }));
    FSubscriptions.push_back(FJobListProvider->GetOnPullRequestReceived().Subscribe([this](TObject*) {
      FJobListProvider->SetLoadListFromServerOnNextFetch(true);
      SetTimeOut(0);
    }));
  }
  // One entry per manual execution: the provider asks the queue and the pool before it takes one.
  if (auto* guard = dynamic_cast<IManualExecutionGuard*>(FJobListProvider.get())) {
    auto* queue = dynamic_cast<IManualExecutionHolder*>(FJobQueue.get());
    auto* pool = dynamic_cast<IManualExecutionHolder*>(FJobProcessorPool.get());
    FSubscriptions.push_back(guard->GetOnIsManualExecutionHeld().Subscribe(
        [queue, pool](const std::string& AId, const std::string& AExecId, bool& AHeld) {
          AHeld = AHeld || (queue && queue->HoldsManualExecution(AId, AExecId)) ||
                  (pool && pool->HoldsManualExecution(AId, AExecId));
        }));
  }
  // Readers on other threads copy the provider's jobs only between this service's passes.
  if (auto* snapshot = dynamic_cast<IJobListSnapshot*>(FJobListProvider.get()))
    if (auto* lock = dynamic_cast<IJobStateLock*>(FJobProcessorPool.get()))
      snapshot->SetJobStateLock(
          std::shared_ptr<platform::TFairRecursiveMutex>(FJobProcessorPool, &lock->GetJobStateLock()));
  if (FJobProcessorPool) {
    FSubscriptions.push_back(FJobProcessorPool->GetOnAfterRequestProcessor().Subscribe([this](TObject* AJob) {
      auto* job = dynamic_cast<TJob*>(AJob);
      if (!job)
        return;
      if (FIsWaitingForJobs.load()) {
        std::lock_guard guard(FLock);
        FWaitedJobIds.push_back(job->GetID());
      }
      Notify([job](IJobStateNotifier& N) { N.JobStarted(*job); });
    }));
    if (auto* pool = dynamic_cast<IJobEndKeeper*>(FJobProcessorPool.get()))
      FSubscriptions.push_back(pool->GetOnJobEnding().Subscribe([this](TObject* AJob) {
        if (auto* job = dynamic_cast<TJob*>(AJob))
          KeepJobEnd(*job);
      }));
    FSubscriptions.push_back(FJobProcessorPool->GetOnJobDone().Subscribe([this](TObject* AJob) {
      if (auto* job = dynamic_cast<TJob*>(AJob))
        JobFinished(*job);
    }));
    FSubscriptions.push_back(FJobProcessorPool->GetOnJobAborted().Subscribe([this](TObject* AJob) {
      if (FJobListProvider)
        FJobListProvider->SetLoadListFromServerOnNextFetch(true);
      if (auto* job = dynamic_cast<TJob*>(AJob))
        Notify([job](IJobStateNotifier& N) { N.JobAborted(*job); });
    }));
  }
  SetSystemRunInfo(ASystemRunInfo);
}

TJobService::~TJobService() {
  try {
    if (FIsRunning.load() || FAsync.joinable())
      Stop();
    // a loop a stop gave up on still uses the service: it is waited for before anything goes
    JoinLoopThread();
    FSubscriptions.clear();
    FShutdownSubscription.Unsubscribe();
    SetJobStateNotifier(nullptr);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "TJobService.Destroy");
  }
}

TSystemRunInfo* TJobService::GetSystemRunInfo() {
  std::lock_guard guard(FLock);
  return FSystemRunInfo;
}

void TJobService::SetSystemRunInfo(TSystemRunInfo* AValue) {
  {
    std::lock_guard guard(FLock);
    if (AValue == FSystemRunInfo)
      return;
    FSystemRunInfo = AValue;
  }
  FShutdownSubscription.Unsubscribe();
  if (AValue)
    FShutdownSubscription = AValue->GetSystemShutdown().Subscribe([this](TObject*) { ShutdownRun(); });
  if (FJobListProvider)
    FJobListProvider->SetSystemRunInfo(AValue);
}

TNotifyEvent& TJobService::GetOnBeforeJobStart() {
  if (!FJobProcessorPool)
    throw EInvalidPointer("ProcessorPool is not assigned in TJobService");
  return FJobProcessorPool->GetOnAfterRequestProcessor();
}

IJobStateNotifierPtr TJobService::GetJobStateNotifier() {
  std::lock_guard guard(FNotifierLock);
  return FJobStateNotifier;
}

void TJobService::SetJobStateNotifier(const IJobStateNotifierPtr& AValue) {
  IJobStateNotifierPtr old;
  {
    std::lock_guard guard(FNotifierLock);
    if (AValue == FJobStateNotifier)
      return;
    old = FJobStateNotifier;
    FJobStateNotifier = AValue;
  }
  if (old && FJobListProvider)
    old->UnregisterJobListProvider(FJobListProvider);
  if (AValue && FJobListProvider)
    AValue->RegisterJobListProvider(FJobListProvider);
}

void TJobService::Notify(const std::function<void(IJobStateNotifier&)>& ACall) {
  if (auto notifier = GetJobStateNotifier())
    ACall(*notifier);
}

std::unique_lock<platform::TFairRecursiveMutex> TJobService::LockJobStates() {
  return LockJobStatesOf(FJobProcessorPool.get());
}

void TJobService::SetTimeOut(std::int32_t ASeconds) {
  {
    std::lock_guard guard(FLock);
    if (ASeconds == FTimeOut)
      return;
    UlvexLogger()->LogMessage("Changed time out to %d seconds", ASeconds);
    FTimeOut = ASeconds;
    FWaitTill = SteadyNow() + std::chrono::seconds(ASeconds);
  }
  FChanged.notify_all();
}

std::int32_t TJobService::GetTimeOut() {
  std::lock_guard guard(FLock);
  return FTimeOut;
}

std::chrono::milliseconds TJobService::GetTimeLeft() {
  std::lock_guard guard(FLock);
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(FWaitTill - SteadyNow()));
}

bool TJobService::RunPass() {
  return RunPass(std::make_shared<std::atomic<bool>>(false));
}

bool TJobService::RunPass(const TLoopToken& ADisowned) {
  // A call of the pass may let go of the service, which is then gone: the pass holds what it
  // calls, and after each call touches nothing of the service once it is disowned.
  const IJobSchedulerPtr scheduler = FScheduler;
  const IJobQueuePtr queue = FJobQueue;
  const IJobDispatcherPtr dispatcher = FDispatcher;
  const IJobProcessorPoolPtr pool = FJobProcessorPool;
  const IJobListProviderPtr provider = FJobListProvider;
  try {
    if (FJobServant && FJobServant->GetIsSystemShutdownInProgress()) {
      UlvexLogger()->LogMessage("System shutdown is in progress. Stop job service");
      return false;
    }
    {
      // released after the job states: the files are written without holding up the jobs
      TPassSaves saves(queue.get(), provider.get());
      auto states = LockJobStatesOf(pool.get());
      if (scheduler->UpdateQueue(TConditions::All()) > 0)
        FHeapUsed.store(true);
      if (ADisowned->load())
        return false;
      if (auto notifier = GetJobStateNotifier()) {
        auto snapshot = queue->CreateSnapshot();
        std::vector<TJob*> jobs;
        for (auto* job : *snapshot)
          jobs.push_back(job);
        notifier->JobsInQueue(jobs);
        if (ADisowned->load())
          return false;
      }
      dispatcher->ProcessQueue();
      if (ADisowned->load())
        return false;
    }
    if (auto* info = GetSystemRunInfo())
      info->SetIsFirstIteration(false);
    ReturnHeapAfterBurst(pool.get());
  } catch (const std::exception& e) {
    if (ADisowned->load()) {
      UlvexLogger()->LogException(e, "TJobService.Running");
      return false;
    }
    auto log = UlvexLogger();
    log->LogException(e, "TJobService.Running");
    log->LogMessage("Extended information");
    log->LogBoolean("FIsRunning", FIsRunning.load());
    log->LogBoolean("Assigned(FScheduled)", FScheduler != nullptr);
    log->LogBoolean("Assigned(FJobStateNotifier)", GetJobStateNotifier() != nullptr);
    log->LogBoolean("Assigned(FDispatcher)", FDispatcher != nullptr);
    log->LogBoolean("Assigned(FSystemRunInfo)", GetSystemRunInfo() != nullptr);
    log->LogInteger("FTimeOut", GetTimeOut());
  }
  // A fetch that failed is tried again at the next pass; spread, so that a fleet that lost its
  // server does not come back to it in step.
  const auto* outcome = dynamic_cast<const IJobListLoadOutcome*>(provider.get());
  const bool fetchFailed = outcome && outcome->LastLoadFailed();
  {
    std::lock_guard guard(FLock);
    const std::chrono::milliseconds wait = std::chrono::seconds(FTimeOut);
    FWaitTill = SteadyNow() + (fetchFailed ? SpreadWait(wait) : wait);
  }
  return true;
}

// A burst leaves its jobs' copies, documents and snapshots in the heap, which keeps the pages
// once they are free; they go back once its last job ended.
void TJobService::ReturnHeapAfterBurst(IJobProcessorPool* APool) {
  auto* pool = dynamic_cast<TCustomJobProcessorPool*>(APool);
  if ((pool && pool->GetRunningJobsCount() > 0) || !FHeapUsed.exchange(false))
    return;
  platform::ReturnFreeHeap();
}

void TJobService::WaitForNextPass() {
  {
    std::unique_lock guard(FLock);
    // The handlers may move FWaitTill meanwhile and a stop may come: both notify, and the wait
    // reads them anew, so it needs no steps of its own and an idle service sleeps through.
    while (FIsRunning.load()) {
      const auto left = FWaitTill - SteadyNow();
      if (left <= std::chrono::steady_clock::duration::zero())
        break;
      FWaitStep(guard, FChanged, std::chrono::ceil<std::chrono::milliseconds>(left));
    }
  }
  SetTimeOut(FDefaultTimeOut);
}

void TJobService::Start() {
  RunLoop(std::make_shared<std::atomic<bool>>(false));
}

void TJobService::RunLoop(const TLoopToken& ADisowned, bool AIdleAfterFirstPass) {
  FIsRunning.store(true);
  {
    std::lock_guard guard(FLock);
    FIsStopped = false;
  }
  try {
    FJobQueue->LoadQueuedManualJobs();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "TJobService.LoadQueuedManualJobs");
  }
  if (FJobServant) {
    FServantSubscriptions.push_back(
        FJobServant->GetOnJobStartAllowed().Subscribe([this](TObject*) { SetTimeOut(FDefaultTimeOut); }));
    FServantSubscriptions.push_back(FJobServant->GetOnJobStartDenied().Subscribe([this](TObject*) {
      SetTimeOut(CDeniedTimeOut);
      UlvexLogger()->LogMessage("System will wait five minutes before the next job will be started");
      FJobListProvider->SetLoadListFromServerOnNextFetch(true);
    }));
  }
  // a job or handler of a pass may let go of the service, which then is gone
  while (!ADisowned->load() && FIsRunning.load()) {
    if (!RunPass(ADisowned) || ADisowned->load())
      break;
    if (std::exchange(AIdleAfterFirstPass, false))
      platform::IdleThreadPriority();
    WaitForNextPass();
  }
  if (ADisowned->load())
    return;
  FServantSubscriptions.clear();
  if (FJobProcessorPool)
    FJobProcessorPool->WaitForJobs(CWaitForJobsSeconds);
  if (ADisowned->load())
    return;
  {
    std::lock_guard guard(FLock);
    FIsStopped = true;
  }
  FChanged.notify_all();
}

void TJobService::RunLoopThread(TThreadPriority APriority, TLoopToken ADisowned) {
  const std::string name = FName;
  try {
    {
      std::unique_lock guard(FLock);
      WaitUntil(FWaitStep, guard, FChanged, std::chrono::seconds(FStartDelayInSeconds.load()),
                [this] { return !FIsRunning.load(); });
    }
    if (FIsRunning.load())
      RunLoop(ADisowned, APriority == TThreadPriority::tpIdle);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "TJobService stopped working");
    UlvexLogger()->LogError("Job service [%s] exception details", name);
  }
  if (ADisowned->load())
    return;
  {
    std::lock_guard guard(FLock);
    FIsStopped = true;
  }
  FChanged.notify_all();
}

void TJobService::JoinLoopThread() {
  if (!FAsync.joinable())
    return;
  if (FAsync.get_id() == std::this_thread::get_id()) {
    // the loop itself lets go of its service: it is told so, touches nothing of it after, and
    // the reaper joins it
    FAsyncDisowned->store(true);
    ThreadReaper().Adopt(std::move(FAsync));
  } else {
    FAsync.join();
  }
}

void TJobService::StartAsync(TThreadPriority APriority) {
  if (FAsync.joinable())
    Stop();
  // two loops over one queue would dispatch its jobs twice: a hanging one is waited for
  JoinLoopThread();
  FIsRunning.store(true);
  {
    std::lock_guard guard(FLock);
    FIsStopped = false;
  }
  FAsyncDisowned = std::make_shared<std::atomic<bool>>(false);
  FAsync = std::thread([this, APriority, disowned = FAsyncDisowned] {
    platform::NameThisThread("JobService");
    RunLoopThread(APriority, disowned);
  });
}

void TJobService::PrepareStop() {
  {
    // Under the lock, so that a wait that has just found the service running does not miss
    // the notification and sleep on.
    std::lock_guard guard(FLock);
    FIsRunning.store(false);
  }
  FChanged.notify_all();
  if (auto* info = GetSystemRunInfo())
    info->SetIsStopping(true);
}

void TJobService::Stop() {
  PrepareStop();
  bool stopped = true;
  {
    std::unique_lock guard(FLock);
    if (FAsync.joinable() || !FIsStopped)
      stopped = WaitUntil(FWaitStep, guard, FChanged, std::chrono::seconds(FTerminationTimeout),
                          [this] { return FIsStopped; });
  }
  if (FAsync.joinable()) {
    if (stopped && FAsync.get_id() != std::this_thread::get_id()) {
      FAsync.join();
    } else if (!stopped) {
      // the loop hangs in a call that ignores the stop; the thread stays with the service,
      // whose end waits for it
      UlvexLogger()->LogWarning("Job service [%s] did not stop within %d seconds", FName, FTerminationTimeout);
    }
  }
  std::unique_ptr<TJobWorkQueue> taskProcessor;
  {
    std::lock_guard guard(FTaskProcessorLock);
    taskProcessor = std::move(FTaskProcessor);
  }
  // outside the lock: a job that ends meanwhile queues its follow-up under it
  taskProcessor.reset();
  try {
    FJobListProvider->SaveQueuedManualJobs();
    FJobQueue->SaveQueuedManualJobs();
    if (auto* saves = dynamic_cast<IPassSaves*>(FJobListProvider.get()))
      saves->FlushSaves();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "TJobService.Stop");
  }
}

// The run-once flags a job's end sets are on disk before the end is reported or the job handed
// back: a kill after the server or the pool learnt of the end then never runs the job again.
// A manual job's condition states are in no file: it runs once because it leaves the job files.
void TJobService::KeepJobEnd(TJob& AJob) {
  if (FIgnoreTimings.load() || AJob.GetIsManualJob())
    return;
  {
    auto states = LockJobStates();
    AJob.GetCondition().SetAlreadyRunFlag(true);
  }
  try {
    if (auto* saves = dynamic_cast<IConditionSavesWithPass*>(FJobListProvider.get()))
      saves->SaveConditionStoragesNow();
    else
      FJobListProvider->SaveConditionStorages();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "TJobService.KeepJobEnd");
  }
}

void TJobService::JobFinished(TJob& AJob) {
  FHeapUsed.store(true);
  AJob.GetCondition().SetAlreadyRunFlag(true);
  bool waiting = FIsWaitingForJobs.load();
  if (!FIgnoreTimings.load()) {
    // a running loop starts its next pass at once, which writes the states of all the jobs
    // that ended meanwhile
    auto* withPass = dynamic_cast<IConditionSavesWithPass*>(FJobListProvider.get());
    if (withPass && !waiting && FIsRunning.load())
      withPass->SaveConditionStoragesWithNextPass();
    else
      FJobListProvider->SaveConditionStorages();
  }
  {
    std::lock_guard guard(FLock);
    const std::string id = AJob.GetID();
    auto found = std::find_if(FWaitedJobIds.begin(), FWaitedJobIds.end(),
                              [&id](const std::string& A) { return SameText(A, id); });
    if (found != FWaitedJobIds.end())
      FWaitedJobIds.erase(found);
    if (waiting)
      ++FPendingRuns;
  }
  if (waiting) {
    auto run = [this] {
      try {
        auto states = LockJobStates();
        FDispatcher->ProcessQueue();
      } catch (const std::exception& e) {
        UlvexLogger()->LogException(e, "while executing TJobService.RunNextJobInQueue");
        UlvexLogger()->LogError("Aborting all remaining jobs");
        std::lock_guard guard(FLock);
        FWaitedJobIds.clear();
      }
      {
        std::lock_guard guard(FLock);
        --FPendingRuns;
      }
      FChanged.notify_all();
    };
    std::lock_guard guard(FTaskProcessorLock);
    if (FTaskProcessor) {
      FTaskProcessor->Queue(std::move(run));
    } else {
      std::lock_guard inner(FLock);
      --FPendingRuns;
    }
  } else {
    SetTimeOut(0);
  }
  FChanged.notify_all();
  Notify([&AJob](IJobStateNotifier& N) { N.JobFinished(AJob); });
}

void TJobService::RunAndWaitForJobs(const TJobCountNotification& AJobCountNotification, const TIdleProc& AIdleProc,
                                    bool AIgnoreTimings, TConditions AAllowedStartConditions) {
  FIgnoreTimings.store(AIgnoreTimings);
  {
    std::lock_guard guard(FLock);
    FWaitedJobIds.clear();
    FPendingRuns = 0;
  }
  {
    std::lock_guard guard(FTaskProcessorLock);
    if (!FTaskProcessor)
      FTaskProcessor = std::make_unique<TJobWorkQueue>();
  }
  FIsWaitingForJobs.store(true);
  struct TDone {
    TJobService& Service;
    ~TDone() {
      std::unique_ptr<TJobWorkQueue> pool;
      {
        std::lock_guard guard(Service.FTaskProcessorLock);
        pool = std::move(Service.FTaskProcessor);
      }
      pool.reset();
      Service.FIsWaitingForJobs.store(false);
    }
  } done{*this};

  std::int32_t count = 0;
  {
    auto states = LockJobStates();
    if (!AIgnoreTimings) {
      count = FScheduler->UpdateQueue(AAllowedStartConditions);
    } else {
      TJobList& list = FJobListProvider->FetchJobList();
      std::vector<TJob*> jobs;
      for (auto* job : list)
        jobs.push_back(job);
      for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
        FJobQueue->EnqueueJob(**it);
        ++count;
      }
    }
  }
  if (AJobCountNotification)
    AJobCountNotification(count);
  UlvexLogger()->LogInteger("Running jobs", count);
  {
    auto states = LockJobStates();
    if (auto notifier = GetJobStateNotifier()) {
      auto snapshot = FJobQueue->CreateSnapshot();
      std::vector<TJob*> jobs;
      for (auto* job : *snapshot)
        jobs.push_back(job);
      notifier->JobsInQueue(jobs);
    }
    FDispatcher->ProcessQueue();
  }
  // Only jobs that reached a processor are waited for: a dropped job or one the queue refused
  // never finishes.
  for (;;) {
    {
      std::unique_lock guard(FLock);
      if (FWaitedJobIds.empty() && FPendingRuns == 0)
        break;
      if (FJobServant && FJobServant->IsRebootRequested())
        break;
      FWaitStep(guard, FChanged, CPipelineWaitStep);
    }
    if (AIdleProc)
      AIdleProc(this);
  }
}

void TJobService::ShutdownRun() {
  if (FJobServant)
    FJobServant->SetRebootRequested(false);
  Stop();
  if (FJobProcessorPool)
    FJobProcessorPool->AllowJobExecutionForShutdown();
  RunAndWaitForJobs(nullptr, nullptr, false, TConditions{TCondition::coShutDown});
  if (auto* info = GetSystemRunInfo())
    info->SetIsShuttingDown(false);
}

QUIL_DEFINE_CLASSES(TJobService);

} // namespace quil
