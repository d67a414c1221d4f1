#pragma once
// One job pipeline at work: on its own thread it lets the scheduler queue the due jobs,
// publishes the queue and lets the dispatcher start them, then sleeps until the next pass. It
// also runs the due jobs at once and waits for them, which the system shutdown uses.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "jobpipeline/queue/JobQueue.h"
#include "jobpipeline/scheduler/JobScheduler.h"
#include "platform/rtl/StopSignal.h"

namespace quil {

// One worker thread that runs queued work items in order; gone with the object, after the
// items queued so far.
class TJobWorkQueue {
public:
  TJobWorkQueue();
  ~TJobWorkQueue();
  void Queue(std::function<void()> AItem);

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FItems;
  bool FClosing = false;
  std::thread FThread;
};

class TJobService : public TObject, public IJobService {
  QUIL_CLASS(TJobService, TObject);

public:
  TJobService(IJobDispatcherPtr ADispatcher, IJobSchedulerPtr AScheduler, IJobListProviderPtr AJobListProvider,
              IJobProcessorPoolPtr AJobProcessorPool, IJobServantPtr AJobServant, IJobQueuePtr AJobQueue,
              TSystemRunInfo* ASystemRunInfo, std::int32_t ATimeOutSeconds, std::string AName = {});
  ~TJobService() override;

  TSystemRunInfo* GetSystemRunInfo() override;
  void SetSystemRunInfo(TSystemRunInfo* AValue) override;
  std::int32_t GetStartDelayInSeconds() override { return FStartDelayInSeconds.load(); }
  void SetStartDelayInSeconds(std::int32_t AValue) override { FStartDelayInSeconds.store(AValue); }
  TNotifyEvent& GetOnBeforeJobStart() override;
  IJobStateNotifierPtr GetJobStateNotifier() override;
  void SetJobStateNotifier(const IJobStateNotifierPtr& AValue) override;
  TJobList& FetchJobList() override { return FJobListProvider->FetchJobList(); }
  void RunAndWaitForJobs(const TJobCountNotification& AJobCountNotification, const TIdleProc& AIdleProc,
                         bool AIgnoreTimings, TConditions AAllowedStartConditions) override;
  void Start() override;
  void StartAsync(TThreadPriority APriority) override;
  void PrepareStop() override;
  void Stop() override;

  const std::string& GetName() const { return FName; }
  // The loop in its two halves, for callers that drive it: one pass (false when the loop is to
  // end), and the sleep until the next one.
  bool RunPass();
  void WaitForNextPass();
  std::int32_t GetTimeOut();
  // Left of the current sleep, on the process clock.
  std::chrono::milliseconds GetTimeLeft();
  // Every wait of the service (sleeps, the stop, the shutdown run) goes one step at a time
  // through this.
  void SetWaitStep(TWaitStep AStep) { FWaitStep = std::move(AStep); }
  void SetTerminationTimeout(std::int32_t ASeconds) { FTerminationTimeout = ASeconds; }

private:
  void SetTimeOut(std::int32_t ASeconds);
  // On the processor's thread, before the job's end is reported.
  void KeepJobEnd(TJob& AJob);
  void JobFinished(TJob& AJob);
  void ReturnHeapAfterBurst(IJobProcessorPool* APool);
  void ShutdownRun();
  // Set once a loop's thread is let go of while the service goes: the loop then returns
  // without touching the service again.
  using TLoopToken = std::shared_ptr<std::atomic<bool>>;
  // AIdleAfterFirstPass: the thread goes to idle priority once the first pass is done, so that
  // the jobs waiting at start are not held behind the machine's other work.
  void RunLoop(const TLoopToken& ADisowned, bool AIdleAfterFirstPass = false);
  bool RunPass(const TLoopToken& ADisowned);
  void RunLoopThread(TThreadPriority APriority, TLoopToken ADisowned);
  void JoinLoopThread();
  std::unique_lock<platform::TFairRecursiveMutex> LockJobStates();
  void Notify(const std::function<void(IJobStateNotifier&)>& ACall);

  IJobDispatcherPtr FDispatcher;
  IJobSchedulerPtr FScheduler;
  IJobListProviderPtr FJobListProvider;
  IJobProcessorPoolPtr FJobProcessorPool;
  IJobQueuePtr FJobQueue;
  IJobServantPtr FJobServant;
  std::mutex FNotifierLock;
  IJobStateNotifierPtr FJobStateNotifier;
  TSystemRunInfo* FSystemRunInfo = nullptr;
  TSubscription FShutdownSubscription;

  std::mutex FLock; // guards what the event handlers change, and the sleeps
  std::condition_variable FChanged;
  std::atomic<bool> FIsRunning{false};
  bool FIsStopped = true;
  std::atomic<bool> FIsWaitingForJobs{false};
  std::atomic<bool> FIgnoreTimings{false};
  // Jobs were queued or ended since the heap was last given back.
  std::atomic<bool> FHeapUsed{false};
  std::int32_t FTimeOut;
  std::int32_t FDefaultTimeOut;
  std::chrono::steady_clock::time_point FWaitTill;
  // The IDs handed to processors while RunAndWaitForJobs waits, until their jobs finished.
  std::vector<std::string> FWaitedJobIds;
  std::int32_t FPendingRuns = 0;
  std::int32_t FTerminationTimeout = 30;
  std::string FName;
  std::thread FAsync;
  TLoopToken FAsyncDisowned;
  std::atomic<std::int32_t> FStartDelayInSeconds{0};
  std::unique_ptr<TJobWorkQueue> FTaskProcessor;
  std::mutex FTaskProcessorLock;
  TWaitStep FWaitStep = RealWaitStep();
  std::vector<TSubscription> FSubscriptions;
  std::vector<TSubscription> FServantSubscriptions;
};

} // namespace quil
