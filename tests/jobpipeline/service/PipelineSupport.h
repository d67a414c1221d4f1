#pragma once
// What the pipeline tests share: the stand-in server with its job-list call, a request sender
// against it, and a storage manager that records what it is told.

#include "jobpipeline/providers/AgentTaskJobListProvider.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace quil::test {

inline constexpr const char* CClientId = "{11111111-2222-3333-4444-555555555555}";

// A server-assigned job for the stand-in server's scenario.
inline json ServerJob(const std::string& AId, const std::string& AContentId, bool AManual = false,
                      std::vector<std::string> AConditions = {"coNow"}) {
  // AConditions replaces the default instead of adding to it: passing {"coShutDown"} gives a job
  // without coNow. The id {J1} gives the name "Job {J1}".
  return {{"id", AId},
          {"name", "Job " + AId},
          {"content_id", AContentId},
          {"manual", AManual},
          {"conditions", AConditions}};
}

// Keeps each call as one text in call order, so a test can check the order as well as the calls.
// Registering a job with the id {J1} leaves the entry "register {J1}".
class TRecordingStorageManager final : public IStartConditionStorageManager {
public:
  void LoadConditionStorages() override { Note("load"); }
  void RegisterJob(TJob& AJob) override { Note("register " + AJob.GetID()); }
  bool SaveConditionStorages() override {
    Note("save");
    return true;
  }
  void UnRegisterJob(TJob& AJob) override { Note("unregister " + AJob.GetID()); }
  // Returns a copy made under the lock, so a test can walk through it while other threads still
  // add entries.
  std::vector<std::string> Calls() {
    std::lock_guard LGuard(FLock);
    return FCalls;
  }
  // Takes no lock itself, because Calls does and std::mutex is not recursive. Entries are compared
  // whole: "register" does not match "register {J1}".
  bool Saw(const std::string& ACall) {
    auto LCalls = Calls();
    return std::find(LCalls.begin(), LCalls.end(), ACall) != LCalls.end();
  }

private:
  void Note(std::string ACall) {
    std::lock_guard LGuard(FLock);
    FCalls.push_back(std::move(ACall));
  }
  std::mutex FLock;
  std::vector<std::string> FCalls;
};

// The stand-in server answering CalcJobsForClient from ASettings, and a sender that reaches it.
class TJobServer {
public:
  TJobServer(const TempDir& ADir, const json& ACalcJobs, const json& AJobExecState = json::object())
      : FServer(ADir, json{{"calls", {{"calcjobs", ACalcJobs}, {"jobexecstate", AJobExecState}}}}) {
    // Built in the body because it needs the port and the CA file of FServer, which must exist
    // first. The sender and its handlers share the same fake waits.
    FSender = std::make_shared<TClientServerRequestSender>(CClientId, "00-11-22-33-44-55",
                                                           std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{
                                                               TSrvConnInfo{"127.0.0.1", FServer.Port(), -1, ""}}),
                                                           0, TSenderType::stClient, nullptr, nullptr, true, FWaits,
                                                           TrustingHandlers(FServer.CAFile(), FWaits));
  }

  const std::shared_ptr<TClientServerRequestSender>& Sender() const { return FSender; }
  // The decoded request documents of one family, in order.
  std::vector<json> Documents(const std::string& AFamily) const {
    // The document is read from a fixed place, the second element of the third record, so each
    // request of the family must have that shape. A request without a family counts as "".
    std::vector<json> LDocuments;
    for (const json& LRequest : FServer.Requests())
      if (LRequest.value("family", "") == AFamily)
        LDocuments.push_back(LRequest["records"][2][1]["document"]);
    return LDocuments;
  }

private:
  // Members are constructed in the order of declaration: FWaits is built from this clock, so the
  // clock has to come first.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TStandinServer FServer;
  std::shared_ptr<TClientServerRequestSender> FSender;
};

// With a null sender the provider has no server to ask; the callers that do this clear its
// load-from-server flag before they use it.
inline std::shared_ptr<TAgentTaskJobListProvider> MakeProvider(IServerRequestSenderPtr ASender,
                                                               IStartConditionStorageManagerPtr AStorage = nullptr,
                                                               TLazy<IAgentTaskDispatcher> ADispatcher = {}) {
  return std::make_shared<TAgentTaskJobListProvider>(
      std::move(ASender), std::move(ADispatcher), [] { return std::string(CClientId); }, nullptr, nullptr,
      std::move(AStorage));
}

// Keeps the order of the list and any duplicates, so a test can compare both.
inline std::vector<std::string> Ids(TJobList& AList) {
  std::vector<std::string> LIds;
  for (auto* LJob : AList)
    LIds.push_back(LJob->GetID());
  return LIds;
}

} // namespace quil::test

#include "jobpipeline/dispatcher/JobDispatcher.h"
#include "jobpipeline/dispatcher/JobProcessorPool.h"
#include "jobpipeline/queue/AgentTaskJobQueue.h"
#include "jobpipeline/scheduler/JobScheduler.h"
#include "jobpipeline/service/JobService.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "jobpipeline/storage/StartConditionStorageManager.h"

namespace quil::test {

// A processor that runs nothing: the test ends its job with Finish.
class TManualProcessor final : public IAgentTaskJobProcessor, public std::enable_shared_from_this<TManualProcessor> {
public:
  // The processor enters a raw pointer to itself and its destructor takes it out again, so ALive
  // never keeps a destroyed processor but must itself outlive them all.
  explicit TManualProcessor(std::vector<TManualProcessor*>* ALive) : FLive(ALive) { FLive->push_back(this); }
  ~TManualProcessor() override { std::erase(*FLive, this); }
  TJob* GetJob() override { return FJob; }
  void SetJob(TJob* AValue) override { FJob = AValue; }
  bool CanProcessJobAction(TJobActionClass) override { return true; }
  TJobResult ProcessAndWaitForJob() override { return TJobResult::jrSuccessful; }
  // Returns at once with the job still held, so the job stays in progress until the test calls
  // Finish.
  void ProcessJob(TJob& AJob) override {
    FJob = &AJob;
    Started = true;
  }
  void SetProcessorPool(const IJobProcessorPoolPtr& APool) override { FPool = APool; }
  void SetJobExecStateReporter(const IJobExecStateReporterPtr&) override {}
  // As the processor thread does at the end of its job.
  void Finish() {
    FJob->SetState(TJobState::jsFinished);
    // Moving the pool into a local ends the processor's hold on it, while the local keeps the pool
    // alive until the release call has returned.
    auto LPool = std::move(FPool);
    TJob* LJob = FJob;
    LPool->ReleaseProcessor(shared_from_this(), true);
    // Only a manual job is owned by its processor and deleted here, after the release; any other
    // job is left alone.
    if (LJob->GetIsManualJob()) {
      FJob = nullptr;
      delete LJob;
    }
  }
  bool Started = false;

private:
  std::vector<TManualProcessor*>* FLive;
  TJob* FJob = nullptr;
  IJobProcessorPoolPtr FPool;
};

// A servant whose answers the test sets through the public flags. They are atomic, so the test can
// change them while pipeline threads read them.
class TTestServant final : public IJobServant {
public:
  TNotifyEvent& GetOnJobStartAllowed() override { return FAllowed; }
  TNotifyEvent& GetOnJobStartDenied() override { return FDenied; }
  bool GetIsSystemShutdownInProgress() override { return ShutdownInProgress; }
  void SetIsSystemShutdownInProgress(bool AValue) override { ShutdownInProgress = AValue; }
  // A refusal fires the denied event before it returns. Setting StartAllowed back to true fires
  // nothing; a test that wants the allowed event invokes it through GetOnJobStartAllowed.
  bool IsJobStartAllowed(const TJob&) override {
    if (!StartAllowed)
      FDenied.Invoke(nullptr);
    return StartAllowed;
  }
  bool IsRestartRequested() override { return false; }
  bool IsRebootRequested() override { return RebootRequested; }
  // HoldJobs is the answer turned round and the id is ignored, so all jobs are held or let through
  // together.
  bool IsJobStartDuringRebootAllowed(const std::string&) override { return !HoldJobs; }
  void SetRebootRequested(bool AValue) override { RebootRequested = AValue; }

  std::atomic<bool> ShutdownInProgress{false}, StartAllowed{true}, RebootRequested{false}, HoldJobs{false};

private:
  TNotifyEvent FAllowed, FDenied;
};

// A manual agent-task job due now.
inline std::unique_ptr<TJob> ManualJob(const std::string& AId, bool AParallel = false) {
  auto LJob = std::make_unique<TJob>();
  LJob->SetID(AId);
  LJob->SetName("Job " + AId);
  LJob->SetIsManualJob(true);
  // One id serves as job id and as agent task id.
  LJob->SetJobAction(CreateAgentTaskAction(AId));
  LJob->SetCanRunParallel(AParallel);
  LJob->SetNextExecution(Now());
  return LJob;
}

// One pipeline over a provider without server, processors the test ends by hand; with
// AStorageFolder its manual jobs and condition states are kept in the three job files there.
struct TTestPipeline {
  explicit TTestPipeline(IJobServantPtr AServant = nullptr, std::int32_t ATimeOut = 60,
                         const std::filesystem::path& AStorageFolder = {})
      : Servant(std::move(AServant)) {
    // Stays null without a storage folder, and the queue then gets no saver.
    std::shared_ptr<TFileJobListSaver> LQueueSaver;
    if (!AStorageFolder.empty()) {
      ProviderSaver =
          std::make_shared<TFileJobListSaver>((AStorageFolder / "ManualJobsInJobListProvider.xml").string());
      LQueueSaver = std::make_shared<TFileJobListSaver>((AStorageFolder / "ManualJobsInJobQueue.xml").string());
      Storage = std::make_shared<TFileStartConditionStorageManager>((AStorageFolder / "ConditionStorage.xml").string());
      // Replaces the provider from the member initialiser. This must happen before the scheduler,
      // dispatcher and service below take their pointers to it.
      Provider = std::make_shared<TAgentTaskJobListProvider>(
          nullptr, TLazy<IAgentTaskDispatcher>{}, [] { return std::string(CClientId); }, nullptr, ProviderSaver,
          Storage);
    }
    Provider->SetLoadListFromServerOnNextFetch(false);
    // The factory captures this, so the pipeline must stay at one address as long as the pool can
    // make processors.
    Pool = std::make_shared<TAgentTaskJobProcessorPool>([this]() -> IAgentTaskJobProcessorPtr {
      auto LProcessor = std::make_shared<TManualProcessor>(&Live);
      Made.push_back(LProcessor);
      return LProcessor;
    });
    Queue = std::make_shared<TAgentTaskJobQueue>(LQueueSaver, nullptr, Servant);
    Scheduler = std::make_shared<TJobScheduler>(Provider, Queue);
    Dispatcher = std::make_shared<TJobDispatcher>(Queue, Pool, Servant, Provider);
    Service =
        std::make_shared<TJobService>(Dispatcher, Scheduler, Provider, Pool, Servant, Queue, nullptr, ATimeOut, "Test");
  }
  // The jobs a test leaves running end with it, as a processor's thread ends its job: till
  // then the processor holds the pool that holds it, and a manual job of its own.
  ~TTestPipeline() {
    // Walks over a copy, since Finish can let go of the last reference to a processor, whose
    // destructor erases it from Live.
    for (auto* LProcessor : std::vector<TManualProcessor*>(Live))
      if (LProcessor->Started && LProcessor->GetJob() && LProcessor->GetJob()->GetState() == TJobState::jsRunning)
        LProcessor->Finish();
  }
  // Ownership passes on here, so the caller must not delete the job. AJob must not be empty, as it
  // is dereferenced.
  void Add(std::unique_ptr<TJob> AJob) { Provider->AddManualJob(*AJob.release()); }
  // A processor may stay in Live after its job has ended, so the job's state is checked too.
  std::vector<std::string> Running() {
    std::vector<std::string> LIds;
    for (auto* LProcessor : Live)
      if (LProcessor->Started && LProcessor->GetJob() && LProcessor->GetJob()->GetState() == TJobState::jsRunning)
        LIds.push_back(LProcessor->GetJob()->GetID());
    return LIds;
  }
  // Does not look at the state: a finished automatic job is still found, while a finished manual
  // one is not, because Finish clears the pointer. Gives null when nothing matches.
  TManualProcessor* ProcessorOf(const std::string& AId) {
    for (auto* LProcessor : Live)
      if (LProcessor->Started && LProcessor->GetJob() && LProcessor->GetJob()->GetID() == AId)
        return LProcessor;
    return nullptr;
  }
  std::vector<std::string> Queued() {
    std::vector<std::string> LIds;
    auto LSnapshot = Queue->CreateSnapshot();
    for (auto* LJob : *LSnapshot)
      LIds.push_back(LJob->GetID());
    return LIds;
  }

  IJobServantPtr Servant;
  std::shared_ptr<TFileJobListSaver> ProviderSaver;
  std::shared_ptr<TFileStartConditionStorageManager> Storage;
  // Declared before the pool and the other holders of processors, so it is destroyed after them
  // and their destructors can still erase from it.
  std::vector<TManualProcessor*> Live;
  // Weak, so that this list does not itself keep a processor alive and a test can see whether one
  // has gone.
  std::vector<std::weak_ptr<TManualProcessor>> Made;
  std::shared_ptr<TAgentTaskJobListProvider> Provider = MakeProvider(nullptr);
  std::shared_ptr<TAgentTaskJobProcessorPool> Pool;
  std::shared_ptr<TAgentTaskJobQueue> Queue;
  std::shared_ptr<TJobScheduler> Scheduler;
  std::shared_ptr<TJobDispatcher> Dispatcher;
  std::shared_ptr<TJobService> Service;
};

} // namespace quil::test
