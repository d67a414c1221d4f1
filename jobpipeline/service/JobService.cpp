#include "jobpipeline/service/JobService.h"

#include <algorithm>
#include <optional>

#include "core/logging/UlvexLogger.h"
#include "model/jobs/SystemRunInfo.h"
#include "jobpipeline/dispatcher/JobProcessorPool.h"
#include "platform/Posix.h"
#include "platform/ProcessMemory.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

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

std::unique_lock<std::recursive_mutex> LockJobStatesOf(IJobProcessorPool* APool) {
  if (auto* LLock = dynamic_cast<IJobStateLock*>(APool))
    return std::unique_lock(LLock->GetJobStateLock());
  return {};
}

} // namespace

TJobWorkQueue::TJobWorkQueue() {
  FThread = std::thread([this] {
    std::unique_lock LGuard(FLock);
    for (;;) {
      FChanged.wait(LGuard, [this] { return FClosing || !FItems.empty(); });
      if (FItems.empty())
        return;
      auto LItem = std::move(FItems.front());
      FItems.pop_front();
      LGuard.unlock();
      LItem();
      LGuard.lock();
    }
  });
}

TJobWorkQueue::~TJobWorkQueue() {
  {
    std::lock_guard LGuard(FLock);
    FClosing = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TJobWorkQueue::Queue(std::function<void()> AItem) {
  {
    std::lock_guard LGuard(FLock);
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
      if (auto* LJob = dynamic_cast<TJob*>(AJob))
        Notify([LJob](IJobStateNotifier& N) { N.JobDropped(*LJob); });
    }));
  if (FJobListProvider) {
    FSubscriptions.push_back(FJobListProvider->GetOnNewManualJob().Subscribe([this](TJob*) { SetTimeOut(0); }));
    FSubscriptions.push_back(FJobListProvider->GetOnPullRequestReceived().Subscribe([this](TObject*) {
      FJobListProvider->SetLoadListFromServerOnNextFetch(true);
      SetTimeOut(0);
    }));
  }
  // Readers on other threads copy the provider's jobs only between this service's passes.
  if (auto* LSnapshot = dynamic_cast<IJobListSnapshot*>(FJobListProvider.get()))
    if (auto* LLock = dynamic_cast<IJobStateLock*>(FJobProcessorPool.get()))
      LSnapshot->SetJobStateLock(std::shared_ptr<std::recursive_mutex>(FJobProcessorPool, &LLock->GetJobStateLock()));
  if (FJobProcessorPool) {
    FSubscriptions.push_back(FJobProcessorPool->GetOnAfterRequestProcessor().Subscribe([this](TObject* AJob) {
      auto* LJob = dynamic_cast<TJob*>(AJob);
      if (!LJob)
        return;
      if (FIsWaitingForJobs.load()) {
        std::lock_guard LGuard(FLock);
        FWaitedJobIds.push_back(LJob->GetID());
      }
      Notify([LJob](IJobStateNotifier& N) { N.JobStarted(*LJob); });
    }));
    FSubscriptions.push_back(FJobProcessorPool->GetOnJobDone().Subscribe([this](TObject* AJob) {
      if (auto* LJob = dynamic_cast<TJob*>(AJob))
        JobFinished(*LJob);
    }));
    FSubscriptions.push_back(FJobProcessorPool->GetOnJobAborted().Subscribe([this](TObject* AJob) {
      if (FJobListProvider)
        FJobListProvider->SetLoadListFromServerOnNextFetch(true);
      if (auto* LJob = dynamic_cast<TJob*>(AJob))
        Notify([LJob](IJobStateNotifier& N) { N.JobAborted(*LJob); });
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
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "TJobService.Destroy");
  }
}

TSystemRunInfo* TJobService::GetSystemRunInfo() {
  std::lock_guard LGuard(FLock);
  return FSystemRunInfo;
}

void TJobService::SetSystemRunInfo(TSystemRunInfo* AValue) {
  {
    std::lock_guard LGuard(FLock);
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
  std::lock_guard LGuard(FNotifierLock);
  return FJobStateNotifier;
}

void TJobService::SetJobStateNotifier(const IJobStateNotifierPtr& AValue) {
  IJobStateNotifierPtr LOld;
  {
    std::lock_guard LGuard(FNotifierLock);
    if (AValue == FJobStateNotifier)
      return;
    LOld = FJobStateNotifier;
    FJobStateNotifier = AValue;
  }
  if (LOld && FJobListProvider)
    LOld->UnregisterJobListProvider(FJobListProvider);
  if (AValue && FJobListProvider)
    AValue->RegisterJobListProvider(FJobListProvider);
}

void TJobService::Notify(const std::function<void(IJobStateNotifier&)>& ACall) {
  if (auto LNotifier = GetJobStateNotifier())
    ACall(*LNotifier);
}

std::unique_lock<std::recursive_mutex> TJobService::LockJobStates() {
  return LockJobStatesOf(FJobProcessorPool.get());
}

void TJobService::SetTimeOut(std::int32_t ASeconds) {
  {
    std::lock_guard LGuard(FLock);
    if (ASeconds == FTimeOut)
      return;
    UlvexLogger()->LogMessage("Changed time out to %d seconds", ASeconds);
    FTimeOut = ASeconds;
    FWaitTill = SteadyNow() + std::chrono::seconds(ASeconds);
  }
  FChanged.notify_all();
}

std::int32_t TJobService::GetTimeOut() {
  std::lock_guard LGuard(FLock);
  return FTimeOut;
}

std::chrono::milliseconds TJobService::GetTimeLeft() {
  std::lock_guard LGuard(FLock);
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::ceil<std::chrono::milliseconds>(FWaitTill - SteadyNow()));
}

bool TJobService::RunPass() { return RunPass(std::make_shared<std::atomic<bool>>(false)); }

bool TJobService::RunPass(const TLoopToken& ADisowned) {
  // A call of the pass may let go of the service, which is then gone: the pass holds what it
  // calls, and after each call touches nothing of the service once it is disowned.
  const IJobSchedulerPtr LScheduler = FScheduler;
  const IJobQueuePtr LQueue = FJobQueue;
  const IJobDispatcherPtr LDispatcher = FDispatcher;
  const IJobProcessorPoolPtr LPool = FJobProcessorPool;
  const IJobListProviderPtr LProvider = FJobListProvider;
  try {
    if (FJobServant && FJobServant->GetIsSystemShutdownInProgress()) {
      UlvexLogger()->LogMessage("System shutdown is in progress. Stop job service");
      return false;
    }
    {
      // released after the job states: the files are written without holding up the jobs
      TPassSaves LSaves(LQueue.get(), LProvider.get());
      auto LStates = LockJobStatesOf(LPool.get());
      if (LScheduler->UpdateQueue(TConditions::All()) > 0)
        FHeapUsed.store(true);
      if (ADisowned->load())
        return false;
      if (auto LNotifier = GetJobStateNotifier()) {
        auto LSnapshot = LQueue->CreateSnapshot();
        std::vector<TJob*> LJobs;
        for (auto* LJob : *LSnapshot)
          LJobs.push_back(LJob);
        LNotifier->JobsInQueue(LJobs);
        if (ADisowned->load())
          return false;
      }
      LDispatcher->ProcessQueue();
      if (ADisowned->load())
        return false;
    }
    if (auto* LInfo = GetSystemRunInfo())
      LInfo->SetIsFirstIteration(false);
    ReturnHeapAfterBurst(LPool.get());
  } catch (const std::exception& E) {
    if (ADisowned->load()) {
      UlvexLogger()->LogException(E, "TJobService.Running");
      return false;
    }
    auto LLog = UlvexLogger();
    LLog->LogException(E, "TJobService.Running");
    LLog->LogMessage("Extended information");
    LLog->LogBoolean("FIsRunning", FIsRunning.load());
    LLog->LogBoolean("Assigned(FScheduled)", FScheduler != nullptr);
    LLog->LogBoolean("Assigned(FJobStateNotifier)", GetJobStateNotifier() != nullptr);
    LLog->LogBoolean("Assigned(FDispatcher)", FDispatcher != nullptr);
    LLog->LogBoolean("Assigned(FSystemRunInfo)", GetSystemRunInfo() != nullptr);
    LLog->LogInteger("FTimeOut", GetTimeOut());
  }
  {
    std::lock_guard LGuard(FLock);
    FWaitTill = SteadyNow() + std::chrono::seconds(FTimeOut);
  }
  return true;
}

// A burst leaves its jobs' copies, documents and snapshots in the heap, which keeps the pages
// once they are free; they go back once its last job ended.
void TJobService::ReturnHeapAfterBurst(IJobProcessorPool* APool) {
  auto* LPool = dynamic_cast<TCustomJobProcessorPool*>(APool);
  if ((LPool && LPool->GetRunningJobsCount() > 0) || !FHeapUsed.exchange(false))
    return;
  platform::ReturnFreeHeap();
}

void TJobService::WaitForNextPass() {
  {
    std::unique_lock LGuard(FLock);
    // The handlers may move FWaitTill meanwhile and a stop may come: both notify, and the wait
    // reads them anew, so it needs no steps of its own and an idle service sleeps through.
    while (FIsRunning.load()) {
      const auto LLeft = FWaitTill - SteadyNow();
      if (LLeft <= std::chrono::steady_clock::duration::zero())
        break;
      FWaitStep(LGuard, FChanged, std::chrono::ceil<std::chrono::milliseconds>(LLeft));
    }
  }
  SetTimeOut(FDefaultTimeOut);
}

void TJobService::Start() { RunLoop(std::make_shared<std::atomic<bool>>(false)); }

void TJobService::RunLoop(const TLoopToken& ADisowned) {
  FIsRunning.store(true);
  {
    std::lock_guard LGuard(FLock);
    FIsStopped = false;
  }
  try {
    FJobQueue->LoadQueuedManualJobs();
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "TJobService.LoadQueuedManualJobs");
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
    std::lock_guard LGuard(FLock);
    FIsStopped = true;
  }
  FChanged.notify_all();
}

void TJobService::RunLoopThread(TThreadPriority APriority, TLoopToken ADisowned) {
  if (APriority == TThreadPriority::tpIdle)
    platform::IdleThreadPriority();
  const std::string LName = FName;
  try {
    {
      std::unique_lock LGuard(FLock);
      WaitInSteps(FWaitStep, LGuard, FChanged, std::chrono::seconds(FStartDelayInSeconds.load()),
                  [this] { return !FIsRunning.load(); });
    }
    if (FIsRunning.load())
      RunLoop(ADisowned);
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "TJobService stopped working");
    UlvexLogger()->LogError("Job service [%s] exception details", LName);
  }
  if (ADisowned->load())
    return;
  {
    std::lock_guard LGuard(FLock);
    FIsStopped = true;
  }
  FChanged.notify_all();
}

void TJobService::JoinLoopThread() {
  if (!FAsync.joinable())
    return;
  if (FAsync.get_id() == std::this_thread::get_id()) {
    // the loop itself lets go of its service: it is told so, and touches nothing of it after
    FAsyncDisowned->store(true);
    FAsync.detach();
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
    std::lock_guard LGuard(FLock);
    FIsStopped = false;
  }
  FAsyncDisowned = std::make_shared<std::atomic<bool>>(false);
  FAsync = std::thread([this, APriority, LDisowned = FAsyncDisowned] { RunLoopThread(APriority, LDisowned); });
}

void TJobService::PrepareStop() {
  {
    // Under the lock, so that a wait that has just found the service running does not miss
    // the notification and sleep on.
    std::lock_guard LGuard(FLock);
    FIsRunning.store(false);
  }
  FChanged.notify_all();
  if (auto* LInfo = GetSystemRunInfo())
    LInfo->SetIsStopping(true);
}

void TJobService::Stop() {
  PrepareStop();
  bool LStopped = true;
  {
    std::unique_lock LGuard(FLock);
    if (FAsync.joinable() || !FIsStopped)
      LStopped = WaitInSteps(FWaitStep, LGuard, FChanged, std::chrono::seconds(FTerminationTimeout),
                             [this] { return FIsStopped; });
  }
  if (FAsync.joinable()) {
    if (LStopped && FAsync.get_id() != std::this_thread::get_id()) {
      FAsync.join();
    } else if (!LStopped) {
      // the loop hangs in a call that ignores the stop; the thread stays with the service,
      // whose end waits for it
      UlvexLogger()->LogWarning("Job service [%s] did not stop within %d seconds", FName, FTerminationTimeout);
    }
  }
  std::unique_ptr<TJobWorkQueue> LTaskProcessor;
  {
    std::lock_guard LGuard(FTaskProcessorLock);
    LTaskProcessor = std::move(FTaskProcessor);
  }
  // outside the lock: a job that ends meanwhile queues its follow-up under it
  LTaskProcessor.reset();
  try {
    FJobListProvider->SaveQueuedManualJobs();
    FJobQueue->SaveQueuedManualJobs();
    if (auto* LSaves = dynamic_cast<IPassSaves*>(FJobListProvider.get()))
      LSaves->FlushSaves();
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "TJobService.Stop");
  }
}

void TJobService::JobFinished(TJob& AJob) {
  FHeapUsed.store(true);
  AJob.GetCondition().SetAlreadyRunFlag(true);
  bool LWaiting = FIsWaitingForJobs.load();
  if (!FIgnoreTimings.load()) {
    // a running loop starts its next pass at once, which writes the states of all the jobs
    // that ended meanwhile
    auto* LWithPass = dynamic_cast<IConditionSavesWithPass*>(FJobListProvider.get());
    if (LWithPass && !LWaiting && FIsRunning.load())
      LWithPass->SaveConditionStoragesWithNextPass();
    else
      FJobListProvider->SaveConditionStorages();
  }
  {
    std::lock_guard LGuard(FLock);
    const std::string LId = AJob.GetID();
    auto LFound = std::find_if(FWaitedJobIds.begin(), FWaitedJobIds.end(),
                               [&LId](const std::string& A) { return SameText(A, LId); });
    if (LFound != FWaitedJobIds.end())
      FWaitedJobIds.erase(LFound);
    if (LWaiting)
      ++FPendingRuns;
  }
  if (LWaiting) {
    auto LRun = [this] {
      try {
        auto LStates = LockJobStates();
        FDispatcher->ProcessQueue();
      } catch (const std::exception& E) {
        UlvexLogger()->LogException(E, "while executing TJobService.RunNextJobInQueue");
        UlvexLogger()->LogError("Aborting all remaining jobs");
        std::lock_guard LGuard(FLock);
        FWaitedJobIds.clear();
      }
      {
        std::lock_guard LGuard(FLock);
        --FPendingRuns;
      }
      FChanged.notify_all();
    };
    std::lock_guard LGuard(FTaskProcessorLock);
    if (FTaskProcessor) {
      FTaskProcessor->Queue(std::move(LRun));
    } else {
      std::lock_guard LInner(FLock);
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
    std::lock_guard LGuard(FLock);
    FWaitedJobIds.clear();
    FPendingRuns = 0;
  }
  {
    std::lock_guard LGuard(FTaskProcessorLock);
    if (!FTaskProcessor)
      FTaskProcessor = std::make_unique<TJobWorkQueue>();
  }
  FIsWaitingForJobs.store(true);
  struct TDone {
    TJobService& Service;
    ~TDone() {
      std::unique_ptr<TJobWorkQueue> LPool;
      {
        std::lock_guard LGuard(Service.FTaskProcessorLock);
        LPool = std::move(Service.FTaskProcessor);
      }
      LPool.reset();
      Service.FIsWaitingForJobs.store(false);
    }
  } LDone{*this};

  std::int32_t LCount = 0;
  {
    auto LStates = LockJobStates();
    if (!AIgnoreTimings) {
      LCount = FScheduler->UpdateQueue(AAllowedStartConditions);
    } else {
      TJobList& LList = FJobListProvider->FetchJobList();
      std::vector<TJob*> LJobs;
      for (auto* LJob : LList)
        LJobs.push_back(LJob);
      for (auto LIt = LJobs.rbegin(); LIt != LJobs.rend(); ++LIt) {
        FJobQueue->EnqueueJob(**LIt);
        ++LCount;
      }
    }
  }
  if (AJobCountNotification)
    AJobCountNotification(LCount);
  UlvexLogger()->LogInteger("Running jobs", LCount);
  {
    auto LStates = LockJobStates();
    if (auto LNotifier = GetJobStateNotifier()) {
      auto LSnapshot = FJobQueue->CreateSnapshot();
      std::vector<TJob*> LJobs;
      for (auto* LJob : *LSnapshot)
        LJobs.push_back(LJob);
      LNotifier->JobsInQueue(LJobs);
    }
    FDispatcher->ProcessQueue();
  }
  // Only jobs that reached a processor are waited for: a dropped job or one the queue refused
  // never finishes.
  for (;;) {
    {
      std::unique_lock LGuard(FLock);
      if (FWaitedJobIds.empty() && FPendingRuns == 0)
        break;
      if (FJobServant && FJobServant->IsRebootRequested())
        break;
      FWaitStep(LGuard, FChanged, CPipelineWaitStep);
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
  if (auto* LInfo = GetSystemRunInfo())
    LInfo->SetIsShuttingDown(false);
}

QUIL_DEFINE_CLASSES(TJobService);

} // namespace quil
