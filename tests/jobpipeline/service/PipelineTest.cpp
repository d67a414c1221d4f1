// The whole agent-task pipeline as the container wires it, against the stand-in server: a
// fetched job runs its agent task once and the job-state notifier sees it start and finish;
// the shutdown run runs the shutdown jobs only; the agent tasks of the library; the module's
// entry.
#include "tests/jobpipeline/service/PipelineSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "jobpipeline/dispatcher/JobDispatcher.h"
#include "jobpipeline/factory/ContainerRegistration.h"
#include "jobpipeline/factory/JobServiceFactory.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "jobpipeline/storage/ManualJobStorageIntf.h"
#include "platform/PlatformPaths.h"
#include "platform/container/ModuleRegistration.h"
#include "service/communication/JobExecStateReporter.h"
#include "service/jobstate/JobStateNotifier.h"
#include "service/jobstate/PipeServer.h"

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Used both as the content id of a served job and as the id a counting task reports; this match is
// what leads the job to its task.
constexpr const char* CTaskA = "{C0FFEE00-0000-4000-8000-00000000000A}";
constexpr const char* CTaskB = "{C0FFEE00-0000-4000-8000-00000000000B}";

// An agent task that counts its runs.
class TCountingTask final : public IAgentTask {
public:
  explicit TCountingTask(std::string AId) : FId(std::move(AId)) {}
  // Count, client id and wake-up happen under one lock, so a waiter that sees the new count sees
  // the client id that belongs to it.
  bool Execute(const std::string& AClientId, TScannerJobAction&, const TCanContinueProcessing&) override {
    std::lock_guard LGuard(FLock);
    ++Runs;
    ClientId = AClientId;
    FChanged.notify_all();
    return true;
  }
  std::string GetAgentTaskId() override { return FId; }
  bool ScanOnly(const std::string&, TScannerJobAction&, const TCanContinueProcessing&, const std::string&) override {
    return true;
  }
  // The condition is checked before waiting, so a run that came earlier counts too. It asks for at
  // least ACount runs; a run too many shows only in RunCount. Gives false after 20 seconds.
  bool WaitForRuns(int ACount) {
    std::unique_lock LGuard(FLock);
    return FChanged.wait_for(LGuard, 20s, [&] { return Runs >= ACount; });
  }
  int RunCount() {
    std::lock_guard LGuard(FLock);
    return Runs;
  }
  // Written under FLock. Tests read the count through RunCount, and ClientId directly only once
  // the service has stopped.
  int Runs = 0;
  std::string ClientId;

private:
  std::string FId;
  std::mutex FLock;
  std::condition_variable FChanged;
};

// Takes the place of the real restart command, so that the restart task can run without restarting
// anything.
class TCountingRestart final : public IQuilAgentRestartCommand {
public:
  void RestartAgent() override { ++Restarts; }
  std::atomic<int> Restarts{0};
};

class PipelineTest : public ::testing::Test {
protected:
  // The registry, the client id and the data folder outlive a single test, so each test starts by
  // resetting them. Removing the folder also lets a test prove that the pipeline creates it.
  PipelineTest() {
    ClearAgentRegistry();
    GClientId.Set(CClientId);
    std::filesystem::remove_all(platform::DataDir() / "Ulvex");
  }
  ~PipelineTest() override {
    GClientId.Clear();
    // Cleaned up here, while the server and the tasks still exist; FServer is declared after the
    // container and would otherwise be destroyed before it.
    FContainer.Cleanup();
  }

  // Called once per test, before anything of the pipeline is resolved. ACalcJobs is the script for
  // the job-list call, and the job-state call keeps its empty default.
  void Wire(const json& ACalcJobs) {
    FServer = std::make_unique<TJobServer>(FDir, ACalcJobs);
    auto LSender = FServer->Sender();
    FContainer.RegisterInstance<IServerRequestSender>(LSender);
    FContainer
        .RegisterType<TClientJobExecStateReporter>(
            [LSender](TContainer&) { return std::make_shared<TClientJobExecStateReporter>(LSender, CClientId); })
        .Implements<IJobExecStateReporter>();
    FContainer.RegisterInstance<IQuilAgentRestartCommand>(FRestart);
    // The two tasks share one interface, so each is registered under a name of its own.
    FContainer.RegisterInstance<IAgentTask>(FTaskA, "TTaskA");
    FContainer.RegisterInstance<IAgentTask>(FTaskB, "TTaskB");
    // The container is built first and the pipeline registered into it afterwards, the same order
    // in which the module's entry gets a container further down.
    FContainer.Build();
    RegisterAgentTaskJobPipeline(FContainer);
  }

  // An EXPECT does not end the test, so null is returned when there is no service and the caller
  // can assert on it.
  IJobServicePtr Service() {
    auto LServices = FContainer.ResolveAll<IJobService>();
    EXPECT_EQ(1u, LServices.size());
    return LServices.empty() ? nullptr : LServices[0];
  }

  // A copy, because the notifier's callback may still append from another thread.
  std::vector<std::pair<int, std::string>> Messages() {
    std::lock_guard LGuard(FMessagesLock);
    return FMessages;
  }
  // The job's end is told after its task returns, from the processor's own thread.
  bool WaitForMessage(int AId, const std::string& AData) {
    // Messages are kept, not consumed, so one that arrived before this call is found at once.
    // Gives false after 20 seconds.
    std::unique_lock LGuard(FMessagesLock);
    return FMessagesChanged.wait_for(LGuard, 20s, [&] {
      return std::find(FMessages.begin(), FMessages.end(), std::pair<int, std::string>(AId, AData)) != FMessages.end();
    });
  }

  TempDir FDir;
  TContainer FContainer;
  std::unique_ptr<TJobServer> FServer;
  std::shared_ptr<TCountingRestart> FRestart = std::make_shared<TCountingRestart>();
  std::shared_ptr<TCountingTask> FTaskA = std::make_shared<TCountingTask>(CTaskA);
  std::shared_ptr<TCountingTask> FTaskB = std::make_shared<TCountingTask>(CTaskB);
  std::mutex FMessagesLock;
  std::condition_variable FMessagesChanged;
  std::vector<std::pair<int, std::string>> FMessages;
  // Declared after the lock, the condition variable and the list its callback uses, so these exist
  // before it and outlive the fixture's own reference to it.
  std::shared_ptr<TJobStateNotifier> FNotifier =
      std::make_shared<TJobStateNotifier>([this](std::uint8_t AId, const std::string& AData) {
        std::lock_guard LGuard(FMessagesLock);
        FMessages.emplace_back(AId, AData);
        FMessagesChanged.notify_all();
      });
};

TEST_F(PipelineTest, AFetchedJobRunsItsAgentTaskOnceAndTheNotifierSeesItStartAndFinish) {
  Wire({{"jobs", {ServerJob("{J1}", CTaskA)}}});
  auto LService = Service();
  ASSERT_TRUE(LService);
  EXPECT_EQ(0, LService->GetStartDelayInSeconds());
  EXPECT_EQ(nullptr, LService->GetSystemRunInfo());
  EXPECT_TRUE(FContainer.HasService<IJobService>("AgentTasks"));
  EXPECT_TRUE(std::filesystem::is_directory(platform::DataDir() / "Ulvex" / "Quil" / "ClientTasks"));

  TSystemRunInfo LInfo;
  LService->SetSystemRunInfo(&LInfo);
  LService->SetJobStateNotifier(FNotifier);
  // Normal priority: an idle-priority thread can starve for longer than the waits on a busy machine.
  LService->StartAsync(TThreadPriority::tpNormal);
  ASSERT_TRUE(FTaskA->WaitForRuns(1));
  // The task's run is counted before the job has ended. Stopping after WaitForRuns alone could
  // come before the finish message.
  ASSERT_TRUE(WaitForMessage(JobStateMessage::JobFinished, "{J1}"));
  LService->Stop();
  EXPECT_EQ(1, FTaskA->RunCount());
  EXPECT_EQ(CClientId, FTaskA->ClientId);
  EXPECT_EQ(0, FTaskB->RunCount());
  EXPECT_FALSE(LInfo.GetIsFirstIteration());
  bool LStarted = false, LFinished = false;
  // The finish counts only once the start has been seen, so this checks the order too: a finish
  // followed by a start leaves LFinished false.
  for (const auto& [LId, LData] : Messages()) {
    LStarted = LStarted || (LId == JobStateMessage::JobStarted && LData == "{J1}");
    LFinished = LFinished || (LId == JobStateMessage::JobFinished && LData == "{J1}" && LStarted);
  }
  EXPECT_TRUE(LStarted && LFinished);
  EXPECT_EQ(1u, FServer->Documents("calcjobs").size());
  EXPECT_TRUE(FServer->Documents("jobexecstate").empty()) << "automatic agent tasks report no state";
  // The notifier and the run info are taken back before the test body ends. LInfo is a local and
  // would be gone while the container still holds the service.
  LService->SetJobStateNotifier(nullptr);
  LService->SetSystemRunInfo(nullptr);
}

TEST_F(PipelineTest, TheShutdownRunRunsOnlyTheShutdownJobs) {
  // {J1} has the default condition coNow and {J2} only coShutDown, so the normal run must leave
  // {J2} alone.
  Wire({{"jobs", {ServerJob("{J1}", CTaskA), ServerJob("{J2}", CTaskB, false, {"coShutDown"})}}});
  auto LService = Service();
  TSystemRunInfo LInfo;
  LService->SetSystemRunInfo(&LInfo);
  LService->StartAsync(TThreadPriority::tpNormal);
  // Waiting for the first task makes sure a normal pass has handed out jobs before the check that
  // {J2}'s task has not run.
  ASSERT_TRUE(FTaskA->WaitForRuns(1));
  EXPECT_EQ(0, FTaskB->RunCount());
  // The flag is set before the event fires, so the run started by the event already finds the
  // system shutting down.
  LInfo.SetIsShuttingDown(true);
  LInfo.GetSystemShutdown().Invoke(nullptr); // returns once the shutdown jobs are done
  // Needs no wait, because the call above is synchronous. The unchanged count of the first task
  // shows that {J1} was not run again.
  EXPECT_EQ(1, FTaskB->RunCount());
  EXPECT_EQ(1, FTaskA->RunCount());
  EXPECT_FALSE(LInfo.GetIsShuttingDown());
  LService->SetSystemRunInfo(nullptr);
}

TEST_F(PipelineTest, TheLibrarysAgentTasksAndAnUnknownOne) {
  Wire({{"jobs", json::array()}});
  auto LDispatcher = FContainer.Resolve<IAgentTaskDispatcher>();
  auto LProvider = FContainer.Resolve<IJobListProviderOf<TScannerJobAction>>();
  // A second provider behind the global, so the loop can see that the settings watch marks both
  // providers for a fresh fetch.
  auto LUpdates = MakeProvider(nullptr);
  GWumJobListProvider.Set(LUpdates);
  struct TCase {
    const char* Id;
    bool Result;
  };
  for (const TCase& LCase :
       {TCase{agenttask::RestartAgentId.data(), true}, TCase{agenttask::SettingsWatchId.data(), true},
        TCase{agenttask::ClientCommandScannerId.data(), true},
        TCase{"{C0FFEE00-0000-4000-8000-0000000000FF}", false}}) {
    SCOPED_TRACE(LCase.Id);
    // Both flags are cleared in every round. Otherwise the mark left by the settings watch, second
    // in the list, would still be set for the command scanner after it.
    LProvider->SetLoadListFromServerOnNextFetch(false);
    LUpdates->SetLoadListFromServerOnNextFetch(false);
    auto LAction = CreateAgentTaskAction(LCase.Id);
    EXPECT_EQ(LCase.Result, LDispatcher->StartScanner(*LAction, [] { return true; }));
    // Only the settings watch may set the flags; for the other three ids, the unknown one
    // included, both must stay false.
    const bool LWatch = agenttask::SettingsWatchId == LCase.Id;
    EXPECT_EQ(LWatch, LProvider->GetLoadListFromServerOnNextFetch());
    EXPECT_EQ(LWatch, LUpdates->GetLoadListFromServerOnNextFetch());
  }
  EXPECT_EQ(1, FRestart->Restarts.load()) << "once per run";
  // The global would otherwise keep this test's provider for the tests that follow.
  GWumJobListProvider.Clear();

  // through the queue: the unknown task's job fails, and the next job runs all the same
  auto LQueue = FContainer.Resolve<IAgentTaskQueue>();
  // Returns when the task is done, so the count can be read straight away.
  LQueue->RunAndWaitForAgentTask(CTaskA);
  EXPECT_EQ(1, FTaskA->RunCount());
}

// A dispatcher of a class of its own, counting its passes.
class TCountingDispatcher final : public TJobDispatcher {
public:
  using TJobDispatcher::TJobDispatcher;
  // Counts first and then does the real work, so the service behaves as with the base class.
  void ProcessQueue() override {
    ++Passes;
    TJobDispatcher::ProcessQueue();
  }
  // Static because the factory creates the dispatcher from its class and the test never holds the
  // instance. It keeps its value between tests, so it is set to zero before use.
  static inline std::atomic<int> Passes{0};
};

TEST_F(PipelineTest, TheFactoryTakesNameRunInfoAndDispatcherClassAndRefusesWhatItCannotBuild) {
  Wire({{"jobs", {ServerJob("{J1}", CTaskA)}}});
  auto LFactory = FContainer.Resolve<IJobServiceFactoryOf<TScannerJobAction>>();
  ASSERT_TRUE(LFactory);
  TSystemRunInfo LInfo;
  TCountingDispatcher::Passes = 0;
  // No delay is passed, so the start delay is 0; the last check of this test passes 7 and reads 7
  // back.
  auto LService = LFactory->CreateJobService("Custom", &LInfo, JobDispatcherClassOf<TCountingDispatcher>());
  EXPECT_EQ(&LInfo, LService->GetSystemRunInfo());
  EXPECT_EQ(0, LService->GetStartDelayInSeconds());
  EXPECT_EQ(&LInfo, LFactory->CreateJobService("Plain", &LInfo)->GetSystemRunInfo());
  LService->StartAsync(TThreadPriority::tpNormal);
  ASSERT_TRUE(FTaskA->WaitForRuns(1));
  LService->Stop();
  EXPECT_GT(TCountingDispatcher::Passes.load(), 0) << "the service runs on the dispatcher of the class given";
  LService->SetSystemRunInfo(nullptr);

  // The shorter constructors leave the pool or the path provider out; what cannot run is
  // refused when the service is made, not at its first pass.
  auto LProvider = FContainer.Resolve<IJobListProviderOf<TScannerJobAction>>();
  auto LPool = FContainer.Resolve<IJobProcessorPoolOf<TScannerJobAction>>();
  auto LPaths = std::make_shared<TJobStoragePathProviderOf<TScannerJobAction>>();
  auto LQueue = FContainer.Resolve<IJobQueueOf<TScannerJobAction>>();
  EXPECT_THROW(TJobServiceFactory(LProvider, nullptr, nullptr, nullptr).CreateJobService(), EArgumentNilException);
  // Has a path provider but no pool, and is refused; the next case has a pool but neither path
  // provider nor queue, and is refused as well.
  EXPECT_THROW(TJobServiceFactory(LProvider, LPaths, nullptr, nullptr, nullptr).CreateJobService(),
               EArgumentNilException);
  EXPECT_THROW(TJobServiceFactory(LProvider, LPool, nullptr, nullptr, nullptr).CreateJobService(),
               EArgumentNilException)
      << "without a path provider, only a queue that was given can be used";
  // The same pool, still without a path provider, but with a ready queue: this is enough to make
  // the service.
  EXPECT_EQ(
      7, TJobServiceFactory(LProvider, LPool, nullptr, LQueue, nullptr).CreateJobService(7)->GetStartDelayInSeconds());
}

TEST_F(PipelineTest, RegistrationsMadeBeforeStayAndTheModuleRegistersOnce) {
  auto LSaver = std::make_shared<TFileJobListSaverForJobList<TScannerJobAction>>(
      std::make_shared<TJobStoragePathProviderOf<TScannerJobAction>>());
  // Registered before the pipeline, which must then keep this saver. The loader is not registered
  // here, so finding one later shows that the pipeline adds what is absent.
  FContainer.RegisterInstance<IManualJobSaverJobList<TScannerJobAction>>(LSaver);
  FContainer.Build();
  Wire({{"jobs", json::array()}});
  EXPECT_EQ(LSaver, FContainer.Resolve<IManualJobSaverJobList<TScannerJobAction>>());
  EXPECT_TRUE(FContainer.HasService<IManualJobLoaderJobList<TScannerJobAction>>());
  // Two interfaces of one object can have different addresses, so the provider is cast across to
  // the queue interface before the pointers are compared.
  EXPECT_EQ(FContainer.Resolve<IAgentTaskQueue>().get(),
            dynamic_cast<IAgentTaskQueue*>(FContainer.Resolve<IJobListProviderOf<TScannerJobAction>>().get()))
      << "one provider serves both";

  // RTLD_NOW resolves the module's undefined functions at load, so a missing one fails here and
  // not at a later call. The handle is not closed, which keeps the module's code mapped for
  // objects made from it.
  void* LModule = dlopen(QUIL_AGENTTASK_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, LModule) << dlerror();
  auto LEntry = reinterpret_cast<TQuilRegisterModuleProc>(dlsym(LModule, QuilRegisterModuleExport));
  ASSERT_NE(nullptr, LEntry);
  // A container of its own, without the fixture's tasks, so the counts below show only what the
  // module registers.
  TContainer LOther;
  LOther.RegisterInstance<IServerRequestSender>(FServer->Sender());
  LOther.Build();
  EXPECT_EQ(nullptr, LEntry(&LOther));
  EXPECT_EQ(nullptr, LEntry(&LOther));
  EXPECT_EQ(1u, LOther.ResolveAll<IJobService>().size()) << "the second load registers nothing";
  // Three agent tasks from the module, still three after the second call of its entry.
  EXPECT_EQ(3u, LOther.ResolveAll<IAgentTask>().size());
  // Cleaned up by hand while the server whose sender it was given is still running.
  LOther.Cleanup();
}

} // namespace
