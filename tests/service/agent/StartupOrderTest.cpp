// The service's start-up and shutdown in their order, recorded by a manager plug-in, a job
// service and an update manager of the test; the rollout start, a second instance and the
// service's status as the real program reports them.

#include "agentruntime/interfaces/GlobalTypes.h"
#include "core/osutils/ComputerInfo.h"
#include "model/jobs/Job.h"
#include "platform/MainLoop.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/container/Container.h"
#include "platform/rtl/IniFiles.h"
#include "platform/windows/NamedPipes.h"
#include "platform/windows/Registry.h"
#include "service/communication/ClientIdManagement.h"
#include "service/core/ClientMainModule.h"
#include "service/hostsetup/ShutdownScript.h"
#include "service/update/ClientUpdateManager.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/service/agent/AgentMutexProbe.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace quil {
namespace {

using test::json;

using quil::test::kClientId;

using quil::test::FileText;

// The lines that the plug-ins and the test's services wrote, in order.
class TRecord {
public:
  // The variable tells the recording plug-in where to write, both when it is loaded into this
  // process and when a started program inherits the environment. All writers thus share one file
  // and one order.
  explicit TRecord(std::filesystem::path AFile) : FFile(std::move(AFile)) {
    setenv("QUIL_TEST_RECORD", FFile.c_str(), 1);
  }
  // Opened for appending and closed again on each call, so a line is in the file before the next
  // step runs and nobody overwrites what another writer added.
  void operator()(const std::string& ALine) const { std::ofstream(FFile, std::ios::app) << ALine << "\n"; }
  // Reads the file afresh each time; a file that does not exist yet gives an empty list.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(FFile);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  bool Has(const std::string& ALine) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), ALine) != lines.end();
  }

private:
  std::filesystem::path FFile;
};

// Runs no jobs: it notes the calls that matter for the order and hands back what was set.
class TRecordingJobService final : public IJobService {
public:
  explicit TRecordingJobService(const TRecord& ARecord) : FRecord(ARecord) {}
  // Written when the last reference goes. A test that expects this line at its place in the
  // shutdown must give up its own reference first.
  ~TRecordingJobService() override { FRecord("job service released"); }
  TSystemRunInfo* GetSystemRunInfo() override { return FInfo; }
  // The null pointer is the shutdown's way to take the run info back, so it gets a line of its
  // own. The pointer is kept but not owned.
  void SetSystemRunInfo(TSystemRunInfo* AValue) override {
    FRecord(AValue ? "job service run info" : "job service run info cleared");
    FInfo = AValue;
  }
  std::int32_t GetStartDelayInSeconds() override { return 0; }
  void SetStartDelayInSeconds(std::int32_t) override {}
  TNotifyEvent& GetOnBeforeJobStart() override { return FBeforeJobStart; }
  IJobStateNotifierPtr GetJobStateNotifier() override { return FNotifier; }
  void SetJobStateNotifier(const IJobStateNotifierPtr& AValue) override {
    FRecord(AValue ? "job service notifier" : "job service notifier cleared");
    FNotifier = AValue;
  }
  TJobList& FetchJobList() override { return FJobs; }
  void RunAndWaitForJobs(const TJobCountNotification&, const TIdleProc&, bool, TConditions) override {}
  void Start() override {}
  void StartAsync(TThreadPriority) override {
    // Looked up at the moment of the call: the line shows whether the job-state pipe was already
    // there when the jobs were started.
    const bool pipeOpen = std::filesystem::exists(platform::PipeSocketPath("QuilClientJobStateNotifierConnector"));
    FRecord(std::string("job service start, pipe ") + (pipeOpen ? "open" : "closed"));
  }
  void PrepareStop() override { FRecord("job service prepare stop"); }
  void Stop() override { FRecord("job service stop"); }

private:
  // A copy holds only the path, so it writes to the same file and does not depend on the fixture's
  // object.
  TRecord FRecord;
  TSystemRunInfo* FInfo = nullptr;
  IJobStateNotifierPtr FNotifier;
  TNotifyEvent FBeforeJobStart;
  TJobList FJobs;
};

class TRecordingUpdateManager final : public IClientUpdateManager {
public:
  explicit TRecordingUpdateManager(const TRecord& ARecord) : FRecord(ARecord) {}
  void ParkUpdates(bool, const TFullUpdateInfo*, std::vector<std::unique_ptr<TPatch>>) override {}
  bool StartUpdate(bool) override { return false; }
  // The two lines mark the end of a start-up and the beginning of a shutdown in the record.
  void SetForExternalsFullInstalled(bool AValue) override { FRecord(AValue ? "ready" : "not ready"); }
  TNotifyEvent& GetOnFinishedParking() override { return FParking; }

private:
  TRecord FRecord;
  TNotifyEvent FParking;
};

// Copies of the recording plug-in under the agent folder's plug-ins, by name.
void StageManagers(const std::filesystem::path& AAgent, std::initializer_list<const char*> ANames) {
  // The same library stands under several names. Each line it writes begins with its file name,
  // which is how the tests tell the copies apart.
  const auto folder = AAgent / "Plugins" / "Managers";
  std::filesystem::create_directories(folder);
  for (const char* name : ANames) {
    // In a staged agent a manager of that name may be there already; it is replaced by the
    // recording one.
    std::filesystem::copy_file(QUIL_RECORDING_MANAGER, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
    // Writable by the owner only: a library that its group may change is refused by the agent.
    std::filesystem::permissions(folder / name, std::filesystem::perms(0755));
  }
}

class StartupOrderTest : public ::testing::Test {
protected:
  StartupOrderTest() {
    // The registry store, the stop signal and the data folder outlive a single test of this
    // process, so what an earlier test left is cleared before anything starts.
    test::ClearAgentRegistry();
    ServiceStopSignal()->Reset();
    std::filesystem::create_directories(FAgent);
    std::filesystem::permissions(FRoot.Path(), std::filesystem::perms(0755));
    // A leftover temporary ID would add a request to the record of tests that expect none.
    std::filesystem::remove_all(platform::DataDir() / "QuilClientSetupInfo");
  }

  void StartServer(const json& AScenario) {
    // Must run before StageProgram or StartModule, since both write the server's port and CA file
    // into the agent's settings.
    FServer = std::make_unique<test::TStandinServer>(FServerDir, json{{"calls", AScenario}});
  }

  // The registrations the server saw: status and sender type.
  std::vector<std::string> Registrations() const {
    // An entry reads like "asStartup 2". A missing field shows as "?", so a malformed request
    // fails the comparison visibly.
    std::vector<std::string> found;
    for (const json& entry : FServer->Requests())
      if (entry.value("family", "") == "registration")
        found.push_back(entry["xml_call"]["registration"].value("AgentStatus", "?") + " " +
                        entry["records"][0][2].value("text", "?"));
    return found;
  }

  // Stages the built agent with its settings pointing at the server.
  std::filesystem::path StageProgram() {
    // Once per test: the copy does not overwrite, so a second call would throw on the files
    // already there.
    const auto agent = FRoot / "staged";
    std::filesystem::copy(QUIL_STAGE_DIR_FOR_TESTS, agent, std::filesystem::copy_options::recursive);
    std::ofstream(agent / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
    std::ofstream(agent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort="
                                        << FServer->Port() << "\n";
    // Goes into the store of the test process, which a program started from here shares through
    // the environment.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", FServer->CAFile());
    return agent;
  }

  // Polls what a process shows on the outside; the bound only ends a broken run.
  template <typename F>
  static bool Eventually(F ACondition) {
    // 1200 rounds of 25 ms make at least 30 s before the last check below decides.
    for (int i = 0; i < 1200; ++i) {
      if (ACondition())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ACondition();
  }

  // Runs the main module in this process over the stand-in server, with the test's job service
  // and update manager as the modules that registered them.
  void StartModule(IClientUpdateManagerPtr AUpdateManager = nullptr, bool AWaitForStart = true) {
    // An empty utmp file has no login entries, so the users really logged on to the machine do not
    // influence the run.
    std::ofstream(FRoot / "utmp").close();
    std::ofstream(FAgent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort="
                                         << FServer->Port() << "\n";
    auto& container = GlobalContainer();
    FJobService = std::make_shared<TRecordingJobService>(FRecord);
    // The container is global and the module looks its services up there, so both have to be
    // registered before Initialize.
    container.RegisterInstance<IJobService>(FJobService);
    container.RegisterInstance<IClientUpdateManager>(
        AUpdateManager ? AUpdateManager : std::make_shared<TRecordingUpdateManager>(FRecord));
    // Puts the waits into the same record as the calls, as in "wait 500", so their place between
    // two steps can be checked.
    FWaits->OnWait([this](test::TFakeWaits&, std::size_t) {
      if (!FWaits->Waits().empty())
        FRecord("wait " + std::to_string(FWaits->Waits().back().count()));
    });
    // The loop has to run before the Send further down, which hands its call to this thread.
    FLoopThread = std::thread([this] { FLoop.Run(); });
    auto list = std::make_shared<test::TFixedServerList>(
        std::vector<TSrvConnInfo>{TSrvConnInfo{"127.0.0.1", FServer->Port(), -1, ""}});
    // Made here rather than by the module, so that the hook below is in place before the first
    // request goes out.
    FSender = std::make_shared<TClientServerRequestSender>(kClientId, "00-11-22-33-44-55", list, 0,
                                                           TSenderType::stClient, nullptr, nullptr, true, FWaits,
                                                           test::TrustingHandlers(FServer->CAFile(), FWaits));
    // A request object is noted by its class name; a send without one, like that of a
    // registration, becomes "send buffer".
    FSendSubscription = FSender->GetBeforeSend().Subscribe([this](TObject*, TObject* ARequest, bool&) {
      FRecord(std::string("send ") + (ARequest ? ARequest->ClassName() : "buffer"));
    });
    TClientMainModuleOptions options;
    options.AppPath = FAgent;
    options.Loop = &FLoop;
    options.Waits = FWaits;
    // Kept apart from the other waits: pauses between unload attempts get no line in the record
    // and can be compared on their own.
    options.UnloadWaits = FUnloadWaits;
    options.UtmpFile = FRoot / "utmp";
    // Copied now, so a test that wants a shorter timeout has to set the member before it calls
    // StartModule.
    options.StartupFinishTimeout = FStartupFinishTimeout;
    // One entry per call, true when it came on the loop's thread: the vector shows both how often
    // and where the callback ran.
    options.OnStarted = [this] { FStartedOnLoop.push_back(FLoop.IsLoopThread()); };
    // Hands out the sender prepared above whatever ID, MAC and server list the module passes.
    options.MakeRequestSender = [this](const std::string&, const std::string&, const IServerListProviderPtr&) {
      return FSender;
    };
    // Answers with the fixed ID straight away, so no request for a client ID appears in the
    // record.
    options.ResolveClientId = [](const IServerListProviderPtr&, std::string& AId) {
      AId = kClientId;
      return true;
    };
    FModule = std::make_shared<TClientMainModule>(options);
    // Both calls run on the loop's thread. A failed ASSERT leaves only this lambda: StartAll is
    // then skipped, and the wait below fails the test.
    EXPECT_TRUE(FLoop.Send([this] {
      ASSERT_TRUE(FModule->Initialize());
      FModule->StartAll();
    }));
    // The status turns to started before the start-up's last steps (ready flag, temporary ID)
    // have run on the loop: wait for the whole start-up.
    if (AWaitForStart)
      ASSERT_TRUE(Eventually(
          [&] { return FModule->CurrentStatus() == TClientStatus::scStarted && FModule->StartupFinished(); }));
  }

  void StopModule() {
    // The order counts: StopAll needs a running loop, and the module may go only after the thread
    // is joined, when no call on the loop can reach it any more.
    EXPECT_TRUE(FLoop.Send([this] { FModule->StopAll(); }));
    FLoop.Quit();
    FLoopThread.join();
    FModule.reset();
  }

  ~StartupOrderTest() override {
    // Reached with a running thread when a failed ASSERT left the test before StopModule.
    // Destroying a std::thread that is still joinable would end the whole test program.
    if (FLoopThread.joinable()) {
      FLoop.Quit();
      FLoopThread.join();
    }
  }

  // One clock for the override and for both fake waits, so they agree on the time.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<test::TFakeWaits> FWaits = std::make_shared<test::TFakeWaits>(FClock);
  std::shared_ptr<test::TFakeWaits> FUnloadWaits = std::make_shared<test::TFakeWaits>(FClock);
  test::TempDir FServerDir;
  test::TempDir FRoot;
  std::filesystem::path FAgent = FRoot / "agent";
  TRecord FRecord{FRoot / "record.txt"};
  std::unique_ptr<test::TStandinServer> FServer;
  std::shared_ptr<TRecordingJobService> FJobService;
  // Declared ahead of the module, which keeps a pointer to it: members go in reverse order, so the
  // loop outlives the module.
  platform::TMainLoop FLoop;
  std::thread FLoopThread;
  std::shared_ptr<TClientServerRequestSender> FSender;
  TSubscription FSendSubscription;
  std::shared_ptr<TClientMainModule> FModule;
  std::chrono::milliseconds FStartupFinishTimeout{30000};
  // Written on the loop only.
  std::vector<bool> FStartedOnLoop;
};

TEST_F(StartupOrderTest, StartAndStopTakeTheirOrderAndManagersGetTheirParameters) {
  StartServer({{"registration", {{"answer", json::object()}}}});
  // Staged out of order on purpose of the check: the record shows Alpha before Beta. Ferrymark has
  // no line at all, because a normal start leaves it out.
  StageManagers(FAgent, {"Beta.mgp", "Alpha.mgp", "Ferrymark.mgp"});
  const auto setup = platform::DataDir() / "QuilClientSetupInfo";
  std::filesystem::create_directories(setup);
  // This file is what makes the start-up send TUpdateTempIdRequest. The line break at its end must
  // not reach the server, as the comparison further down shows.
  std::ofstream(setup / "TempId.dat") << "SETUP-4711\n";
  StartModule();
  // Separates the lines of the start-up from those of the shutdown.
  FRecord("-- stop");
  // Without this the fixture would still hold the job service, and its release would not appear
  // between the managers' last message and their finalizing.
  FJobService.reset();
  StopModule();

  const std::string id = kClientId;
  // The number after message 1 equals the count of letters behind it, 7 for "ioiiipi". The 500 ms
  // wait lies between the two managers, not before the first. At the stop both managers get
  // message 2 in the order of their start before either is finalized, and finalizing then runs in
  // reverse.
  const std::vector<std::string> expected{
      "send buffer",
      "job service run info",
      "job service notifier",
      "job service start, pipe open",
      "Alpha.mgp message 1 7 ioiiipi " + id,
      "wait 500",
      "Beta.mgp message 1 7 ioiiipi " + id,
      "ready",
      "send TUpdateTempIdRequest",
      "-- stop",
      "send buffer",
      "not ready",
      "job service prepare stop",
      "job service stop",
      "job service run info cleared",
      "Alpha.mgp message 2",
      "Beta.mgp message 2",
      "job service released",
      "Beta.mgp finalize",
      "Alpha.mgp finalize",
  };
  EXPECT_EQ(expected, FRecord.Lines());
  // Exactly one registration for each direction, both with the same sender type.
  EXPECT_EQ((std::vector<std::string>{"asStartup 2", "asShutdown 2"}), Registrations());
  EXPECT_EQ(std::vector<bool>{true}, FStartedOnLoop) << "the service is told once, on the loop, that the agent started";

  json tempId;
  for (const json& entry : FServer->Requests())
    if (entry.value("family", "") == "tempid")
      tempId = entry["records"][2][1]["document"]["values"];
  EXPECT_EQ("SETUP-4711", tempId.value("TempId", ""));
  EXPECT_EQ(kClientId, tempId.value("ClientId", ""));
  // The name depends on the machine that runs the test, so only its presence is checked.
  EXPECT_FALSE(tempId.value("ComputerName", "").empty());
  EXPECT_FALSE(std::filesystem::exists(setup)) << "the setup's folder goes once the server has the ID";
}

// A new client ID that is no ID could never be stored: a restart for it came at every start-up.
TEST_F(StartupOrderTest, AnInvalidNewClientIdFromTheServerIsLoggedAndTheAgentStartsWithoutARestart) {
  // Set up before the module starts, so that the message of the start-up is caught.
  test::TLogCapture log;
  StartServer({{"registration", {{"answer", {{"NewClientId", "{not-a-client-id}"}}}}}});
  StartModule();
  // A restart would show here as the launcher's command line.
  EXPECT_TRUE(FModule->ScheduledRestart().empty());
  // The start-up went through to its last steps in spite of the bad ID.
  EXPECT_TRUE(FRecord.Has("ready"));
  EXPECT_NE(std::string::npos, log.Text().find("Invalid ClientId: \"{not-a-client-id}\" from the server is ignored"));
  StopModule();
}

// The start-up's own request sender and client-ID lookup against the server, with the bandwidth
// limit of the registry: what leaves the agent is checked on the wire.
TEST_F(StartupOrderTest, TheRealStartUpSendsThePrimaryMacAndTheSidAndKeepsToTheBandwidth) {
  test::TLogCapture log;
  constexpr std::uint32_t kBitsPerSecond = 80000;
  // 51200 bytes, enough to make the limit felt: at 80000 bits per second they need more than five
  // seconds.
  const std::string file(50 * 1024, 'x');
  const std::string newId = "{2B0C9D8E-7F6A-4B5C-9D3E-1F2A3B4C5D6E}";
  // The file travels inside the answer to the registration, and the ID comes from a call of its
  // own that precedes it.
  StartServer({{"registration", {{"answer", {{"files", json::array({{{"name", "RepoMesh.xml"}, {"text", file}}})}}}}},
               {"clientid", {{"id", newId}}}});
  // StartModule is not used because it would put in the test's sender and fixed ID. The same
  // settings are written here, and the options leave both hooks unset.
  std::ofstream(FRoot / "utmp").close();
  std::ofstream(FAgent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort="
                                       << FServer->Port() << "\n";
  {
    // Both values must be in the store before Initialize, and the block closes it again first.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", FServer->CAFile());
    registry.WriteInteger("MaxBitsPerSeconds_Client", static_cast<std::int32_t>(kBitsPerSecond));
  }
  // The agent folder has no ClientID.ini yet and the ID in memory is emptied below, so the
  // start-up has to ask the server.
  SetClientIdFolder(FAgent);
  GClientId.Set("");
  GlobalContainer().RegisterInstance<IClientUpdateManager>(std::make_shared<TRecordingUpdateManager>(FRecord));
  FLoopThread = std::thread([this] { FLoop.Run(); });
  TClientMainModuleOptions options;
  options.AppPath = FAgent;
  options.Loop = &FLoop;
  options.Waits = FWaits;
  options.UtmpFile = FRoot / "utmp";
  FModule = std::make_shared<TClientMainModule>(options);
  EXPECT_TRUE(FLoop.Send([this] {
    ASSERT_TRUE(FModule->Initialize());
    FModule->StartAll();
  }));
  ASSERT_TRUE(
      Eventually([&] { return FModule->CurrentStatus() == TClientStatus::scStarted && FModule->StartupFinished(); }));
  // What the communicators in the users' sessions announce.
  ASSERT_TRUE(GServerListProvider.Get());
  // "Max=0" with one section [SERVER|0] gives a list of one server: Max is the highest index, not
  // the count.
  EXPECT_EQ(1, GServerListProvider.Get()->GetItemList().Count());
  // Stopped before the requests are read, so that the list is complete and no longer changes.
  StopModule();
  // The folder is a setting of the whole process and would otherwise lead later tests to this
  // test's folder.
  SetClientIdFolder({});
  EXPECT_FALSE(GServerListProvider.Get()) << "released with the module";

  const std::string mac = GPrimaryMac.Get();
  // Six pairs of upper-case hex digits joined by hyphens, as in 00-1A-2B-3C-4D-5E.
  EXPECT_TRUE(std::regex_match(mac, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << mac;
  json clientId, registration;
  // Keeps the first request of each kind. The shutdown has added a second registration by now, and
  // the checks are about the one of the start-up.
  for (const json& entry : FServer->Requests()) {
    if (entry.value("family", "") == "clientid" && clientId.is_null())
      clientId = entry;
    if (entry.value("family", "") == "registration" && registration.is_null())
      registration = entry;
  }
  ASSERT_FALSE(clientId.is_null());
  EXPECT_EQ(mac, clientId["records"][1][1]["text"]) << "header record 1";
  EXPECT_EQ(GetComputerSID(), clientId["records"][2][0]["text"]);
  EXPECT_EQ(mac, clientId["records"][2][2]["text"]) << "the MAC of \"ClientID.ini\"";
  // The ID from the server and the MAC have to be on disk as well, where the next start finds
  // them.
  const TMemIniFile ini((FAgent / "ClientID.ini").string());
  EXPECT_EQ(mac, ini.ReadString("ClientID", "MAC", ""));
  EXPECT_EQ(newId, ini.ReadString("ClientID", "Value", ""));
  ASSERT_FALSE(registration.is_null());
  EXPECT_EQ(mac, registration["records"][1][1]["text"]);
  // The registration already carries the new ID, which proves that the ID was fetched before it.
  EXPECT_EQ(newId, registration["xml_call"]["registration"]["Id"]);
  EXPECT_EQ(GetComputerSID(), registration["xml_call"]["registration"]["ComputerSid"]);
  // Arrived whole and unchanged in the agent's folder.
  EXPECT_EQ(file, FileText(FAgent / "RepoMesh.xml"));

  // The limit holds the transfers back: the file alone takes its size over the limit.
  std::chrono::milliseconds waited{0};
  // The waits are fake, so the limit shows as the sum of the requested pauses, not as time the
  // test takes.
  for (auto wait : FWaits->Waits())
    waited += wait;
  // 51200 bytes times 8 are 409600 bits; at 80000 bits per second that is 5.12 s, so at least 5120
  // ms. It is a lower bound, since the other transfers count against the limit too.
  EXPECT_GE(waited.count(), static_cast<long long>(file.size() * 8 * 1000 / kBitsPerSecond));
  EXPECT_NE(std::string::npos, log.Text().find("MaxBandWidth from registry:"));
}

// Downloads that each wait until the test releases them.
class TBlockingServant final : public IUpdateFileServant {
public:
  bool DownloadFull(const TFullUpdateInfo&, bool) override { return false; }
  // Runs on the parking thread: it notes the level, wakes AwaitDownload and then sleeps. The wait
  // gives up the lock, which lets Release in.
  bool DownloadPatch(const TPatch& APatch) override {
    std::unique_lock lock(FLock);
    Levels.push_back(APatch.GetPatchLevel());
    FChanged.notify_all();
    // The flag stays set once released. Downloads begun later would pass straight through and show
    // up in Levels, so a pass that failed to stop would be noticed.
    FChanged.wait(lock, [this] { return FReleased; });
    return true;
  }
  // The condition looks at the list, so a download that began before this call is not missed.
  void AwaitDownload() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return !Levels.empty(); });
  }
  void Release() {
    std::lock_guard lock(FLock);
    FReleased = true;
    FChanged.notify_all();
  }
  // Written under the lock; the test reads it without one only after the parking thread has
  // finished.
  std::vector<int> Levels;

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FReleased = false;
};

TEST_F(StartupOrderTest, TheShutdownEndsAParkingPassAfterItsCurrentFile) {
  StartServer({{"registration", {{"answer", json::object()}}}});
  auto servant = std::make_shared<TBlockingServant>();
  // The real update manager, with its calls posted to the fixture's loop. Because it takes the
  // recording one's place, no "ready" lines are written in this test.
  auto manager = std::make_shared<TClientUpdateManager>(nullptr, servant, nullptr, nullptr, FAgent,
                                                        [this](std::function<void()> ACall) { FLoop.Post(ACall); });
  StartModule(manager);
  std::vector<std::unique_ptr<TPatch>> patches;
  // Three patches of one major version, so that two are left over when the first download is
  // interrupted.
  for (int level : {1, 2, 3}) {
    patches.push_back(std::make_unique<TPatch>());
    patches.back()->SetMajorVersion(6);
    patches.back()->SetPatchLevel(level);
  }
  manager->ParkUpdates(false, nullptr, std::move(patches));
  // The stop must meet a download under way; without this it could come before the pass has begun.
  servant->AwaitDownload();
  // Needs a thread of its own: StopModule waits for the parking thread, which in turn sits in the
  // download. Releasing it before the thread was told to terminate would let the pass go on to the
  // next patch.
  std::thread release([&] {
    while (!manager->GetLastParkingThread()->GetTerminated())
      std::this_thread::yield();
    servant->Release();
  });
  StopModule();
  release.join();
  EXPECT_TRUE(manager->GetLastParkingThread()->GetFinished()) << "ended before the shutdown went on";
  // The highest level is fetched first, and levels 2 and 1 were never begun.
  EXPECT_EQ(std::vector<int>{3}, servant->Levels);
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  // Read back from disk: the interrupted pass still saved its result.
  ASSERT_TRUE(store->LoadFromFile((FAgent / "Updates" / "Updates.xml").string()));
  EXPECT_EQ(1, store->GetPatchCount()) << "the file in work was parked";
}

// A program of this PC on the job-state pipe: the handshake, then messages on its own pipe.
class TPipeClient {
public:
  // The client sends its name to the common connector and gets back the name of a pipe made for
  // it. The connector closes at the end of the constructor, and all later messages use the own
  // pipe.
  explicit TPipeClient(const std::string& AName) {
    platform::TFileDescriptor connector(Connect("QuilClientJobStateNotifierConnector"));
    SendAll(connector.Get(), Text(AName));
    const std::string pipe = ReadText(connector.Get());
    FOwn = platform::TFileDescriptor(Connect(pipe));
  }
  // On the wire a message is a 4-byte number, a 4-byte length in bytes and the text in UTF-16LE.
  void Send(std::int32_t AMsgId, const std::string& AText) { SendAll(FOwn.Get(), Int(AMsgId) + Text(AText)); }
  // The next message as "<id> <text>", empty when none comes.
  std::string Next() {
    // An incomplete number means that the peer closed or the time ran out. The result is then
    // fully empty, while a message without text still has its number and a space, as in "3 ".
    const std::string id = Read(FOwn.Get(), 4);
    if (id.size() < 4)
      return {};
    std::int32_t value;
    std::memcpy(&value, id.data(), 4);
    return std::to_string(value) + " " + ReadText(FOwn.Get());
  }

private:
  // The caller owns the returned descriptor; both uses wrap it at once.
  static int Connect(const std::string& APipe) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied into a zeroed structure, so the path stays
    // terminated.
    platform::PipeSocketPath(APipe).string().copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) << APipe;
    // A read gives up after 10 s, so a message that never comes fails the test instead of hanging
    // it.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
  }
  // In the byte order of the machine, which is enough because both ends run on the same one.
  static std::string Int(std::int32_t AValue) { return std::string(reinterpret_cast<const char*>(&AValue), 4); }
  // ASCII texts as UTF-16LE.
  static std::string Text(const std::string& AText) {
    std::string bytes;
    // A zero byte follows each character: "Tray" becomes 8 bytes, and 8 is the length put in
    // front.
    for (char c : AText)
      bytes += std::string{c, '\0'};
    return Int(static_cast<std::int32_t>(bytes.size())) + bytes;
  }
  static void SendAll(int AFd, const std::string& ABytes) {
    // With MSG_NOSIGNAL a closed peer gives an error to check instead of a SIGPIPE that would end
    // the test program.
    EXPECT_EQ(static_cast<ssize_t>(ABytes.size()), ::send(AFd, ABytes.data(), ABytes.size(), MSG_NOSIGNAL));
  }
  static std::string Read(int AFd, std::size_t ASize) {
    std::string bytes(ASize, '\0');
    std::size_t done = 0;
    // A stream socket may deliver a message in pieces, so this reads on until the size is reached.
    // An end, error or timeout stops it, and the caller sees that from the shorter result.
    while (done < ASize) {
      const ssize_t got = ::recv(AFd, bytes.data() + done, ASize - done, 0);
      if (got <= 0)
        break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
  }
  static std::string ReadText(int AFd) {
    const std::string length = Read(AFd, 4);
    if (length.size() < 4)
      return {};
    std::int32_t size;
    std::memcpy(&size, length.data(), 4);
    std::string text;
    // The length comes from the peer: a negative one counts as 0, and none asks for more than
    // 65536 bytes.
    const std::string bytes = Read(AFd, static_cast<std::size_t>(std::clamp(size, 0, 65536)));
    // Takes the low byte of each pair, which is right only for ASCII texts.
    for (std::size_t i = 0; i < bytes.size(); i += 2)
      text += bytes[i];
    return text;
  }
  platform::TFileDescriptor FOwn;
};

TEST_F(StartupOrderTest, AJobStateClientIsGreetedAndItsShutdownNoticeReachesTheRunInfos) {
  StartServer({{"registration", {{"answer", json::object()}}}});
  StageManagers(FAgent, {"Alpha.mgp"});
  StartModule();
  TPipeClient client("Tray");
  EXPECT_EQ("0 You connected to the QuilClientService", client.Next());
  EXPECT_EQ("3 ", client.Next()) << "the empty queue follows the greeting";
  auto servant = GlobalContainer().Resolve<IJobServant>();
  // Checked before the notice goes out, so that the later true can only come from it.
  EXPECT_FALSE(servant->GetIsSystemShutdownInProgress());

  client.Send(JobStateMessage::SystemShutdown, "");
  // The shutdown worker has passed the notice on to every run info once all jobs are done.
  std::string message;
  // Other messages may come in between and are skipped. An empty result means closed or timed out
  // and ends the loop, so the check below fails rather than waiting for ever.
  while ((message = client.Next()) != "4 " && !message.empty()) {
  }
  EXPECT_EQ("4 ", message);
  EXPECT_TRUE(servant->GetIsSystemShutdownInProgress());
  // Has to come before StopModule, which takes the run info back from the job service.
  EXPECT_TRUE(FJobService->GetSystemRunInfo()->GetIsShuttingDown());
  StopModule();
}

TEST_F(StartupOrderTest, ARegistrationAfterResumeThatCannotReachTheServerHoldsOffNeitherTheLoopNorTheStop) {
  // The first registration succeeds, so the agent starts; from the second on they fail.
  StartServer({{"registration", {{"fail_from", 2}}}});
  StartModule();
  {
    // The sleep hook's notice, as root sends it.
    platform::TFileDescriptor hook(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    platform::PipeSocketPath("QuilClientPowerEvents").string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(0, ::connect(hook.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
    // Seven bytes, six letters and the line break that ends the notice.
    ASSERT_EQ(7, ::send(hook.Get(), "resume\n", 7, MSG_NOSIGNAL));
  }
  // The start-up registration, then the resume's that keep failing and are retried.
  ASSERT_TRUE(Eventually([&] { return Registrations().size() >= 3; }));
  std::atomic<bool> served{false};
  // A probe: it can run only when nothing blocks the loop.
  FLoop.Post([&] { served = true; });
  EXPECT_TRUE(Eventually([&] { return served.load(); })) << "the loop is held by the registration";
  // Only when the check has failed: ending the waits frees the loop, so that StopModule does not
  // hang on it.
  if (!served)
    FWaits->RequestStop();
  StopModule();
  // The registration after a resume carries the start-up status too. The first 9 characters are
  // that word, which leaves the sender type out of the comparison.
  EXPECT_EQ("asStartup", Registrations()[1].substr(0, 9));
}

TEST_F(StartupOrderTest, AStopGoesOnWithoutAStartUpThatOutlivesItsWaitAndTheModulesEndJoinsIt) {
  StartServer({{"registration", {{"delay_ms", 1500}}}});
  // Far shorter than the server's delay of 1500 ms, so the stop is sure to run out of patience
  // while the answer is still pending. StartModule copies the value, so it is set first.
  FStartupFinishTimeout = std::chrono::milliseconds(50);
  StartModule(nullptr, false);
  // The server has the request but holds back its answer: from here on the start-up is caught in
  // the exchange.
  ASSERT_TRUE(Eventually([&] { return Registrations().size() == 1; }));
  // The start-up's exchange is under way and no stop ends it: the stop goes on after its wait,
  // and the module's end waits for the thread, which touches the module to its end.
  StopModule();
  ASSERT_EQ(1u, Registrations().size()) << "no shutdown registration behind it";
  EXPECT_EQ("asStartup", Registrations()[0].substr(0, 9));
  // The one send is the start-up's registration, and "not ready" comes from the stop. No job
  // service call stands between them.
  EXPECT_EQ((std::vector<std::string>{"send buffer", "not ready"}), FRecord.Lines()) << "nothing of the start-up ran";
}

// The NOTIFY_SOCKET peer of the init system: every message the service sends.
class TNotifyPeer {
public:
  // Bound before the program starts, and the variable is inherited by it; a message sent before
  // the socket exists would be lost.
  explicit TNotifyPeer(const std::filesystem::path& APath) : FFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, APath.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(0, ::bind(FFd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address));
    setenv("NOTIFY_SOCKET", APath.c_str(), 1);
  }
  // Programs started by later tests must not inherit the name of a socket that is gone.
  ~TNotifyPeer() { unsetenv("NOTIFY_SOCKET"); }
  // The STATUS values received so far, repeats of one state folded.
  std::vector<std::string> States() {
    char buffer[512];
    // Takes what has queued up and returns without waiting. Each datagram is one whole message.
    for (ssize_t n; (n = ::recv(FFd.Get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      const std::string message(buffer, static_cast<std::size_t>(n));
      const auto at = message.find("STATUS=");
      // The value starts 7 characters on, behind "STATUS=", and runs to the line break or to the
      // end of the message.
      std::string state = message.substr(at + 7, message.find('\n', at) - at - 7);
      // "starting", "starting", "running" is kept as "starting", "running". The list grows over
      // several calls, so polling loses nothing.
      if (FStates.empty() || FStates.back() != state)
        FStates.push_back(state);
    }
    return FStates;
  }

private:
  platform::TFileDescriptor FFd;
  std::vector<std::string> FStates;
};

TEST_F(StartupOrderTest, RolloutStartsOnlyTheTwoRolloutManagersAndTheStatusGoesThroughItsStates) {
  StartServer({{"registration", {{"answer", {{"IsInRollout", true}}}}}});
  const auto agent = StageProgram();
  // Alpha is there to be left out: in a rollout it gets no line, although a normal start would run
  // it.
  StageManagers(agent, {"Steward.mgp", "Ferrymark.mgp", "Alpha.mgp"});
  TNotifyPeer notify(FRoot / "notify.sock");
  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  // One start line from each of the two rollout managers.
  ASSERT_TRUE(Eventually([&] { return FRecord.Lines().size() >= 2; }));
  const std::string id = kClientId;
  ASSERT_TRUE(Eventually([&] { return notify.States().size() >= 2; }));
  EXPECT_FALSE(std::filesystem::exists(agent / "Ready.dat")) << "a rollout agent is never ready";
  ASSERT_TRUE(child.Terminate());
  // An exit code of 0 shows an orderly stop rather than an end by the signal.
  EXPECT_EQ(0, child.Wait());

  // Message 1 has six parameters here, one fewer than in a normal start, and finalizing again runs
  // in reverse order.
  EXPECT_EQ((std::vector<std::string>{"Ferrymark.mgp message 1 6 ioiiip " + id, "Steward.mgp message 1 6 ioiiip " + id,
                                      "Ferrymark.mgp message 2", "Steward.mgp message 2", "Steward.mgp finalize",
                                      "Ferrymark.mgp finalize"}),
            FRecord.Lines());
  // The shutdown registration goes out as the rollout agent.
  EXPECT_EQ((std::vector<std::string>{"asStartup 2", "asShutdown 7"}), Registrations());
  EXPECT_EQ((std::vector<std::string>{"starting", "running", "stopping", "stopped"}), notify.States());
  EXPECT_NE(std::string::npos, FileText(platform::RunDir() / "QuilClient.status").find("State=stopped"));
}

// The "Script" values of the shutdown scripts of one root.
std::vector<std::string> ShutdownScripts(int ARoot) {
  std::vector<std::string> scripts;
  // The backslash and the digit 0 name the first entry below "Shutdown"; its numbered subkeys are
  // the scripts.
  const std::string key = std::string(ScriptRoots[ARoot]) + "Shutdown\\0";
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  // No key means no scripts, which is what the test expects after the agent has ended.
  if (!registry.OpenKeyReadOnly(key))
    return scripts;
  for (const std::string& number : registry.GetKeyNames()) {
    TRegistry script(HKEY_LOCAL_MACHINE, KEY_READ);
    if (script.OpenKeyReadOnly(key + "\\" + number))
      scripts.push_back(number + " " + script.ReadStringValue("Script").value_or("?"));
  }
  return scripts;
}

TEST_F(StartupOrderTest, TheRunningServiceHoldsItsShutdownScriptAndHasWrittenItsFirewallRules) {
  {
    // What agents of earlier tests of this process left.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    // The tests of this process share one store, so rules and scripts left behind would upset the
    // exact counts below.
    for (const std::string& key : {std::string(FirewallPolicyKey), std::string(ScriptRoots[0]) + "Shutdown",
                                   std::string(ScriptRoots[1]) + "Shutdown", std::string(ScriptRoots[2]) + "Shutdown"})
      if (registry.KeyExists(key))
        (void)registry.DeleteKey(key);
  }
  StartServer({{"registration", {{"answer", json::object()}}}});
  const auto agent = StageProgram();
  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  // The ready file appears late in the start-up, when scripts and rules are already written.
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(agent / "Ready.dat"); }));
  const std::string vesper = (agent / "Vesper").string();
  for (int root : {0, 1, 2})
    EXPECT_EQ(std::vector<std::string>{"0 " + vesper}, ShutdownScripts(root)) << root;
  const auto rules = TFwPolicy().Rules();
  ASSERT_EQ(3u, rules.size());
  EXPECT_EQ("2108", rules[0].LocalPorts);
  // This rule follows the configured server: its remote port is the one in Client.ini, which
  // differs in each run.
  EXPECT_EQ(std::to_string(FServer->Port()), rules[1].RemotePorts);
  EXPECT_EQ((agent / "QuilClientService").string(), rules[1].ApplicationName);

  // A policy refresh that drops the script: the service registers it again.
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.DeleteKey(std::string(ScriptRoots[0]) + "Shutdown"));
  // Comes after the deletion, so that the service finds the script gone when it hears of the
  // refresh.
  TGroupPolicyObject().Save(true);
  EXPECT_TRUE(Eventually([&] { return ShutdownScripts(0).size() == 1; }));

  ASSERT_TRUE(child.Terminate());
  // The scripts are taken out during the shutdown, so they are looked at only after the process
  // has ended.
  EXPECT_EQ(0, child.Wait());
  for (int root : {0, 1, 2})
    EXPECT_TRUE(ShutdownScripts(root).empty()) << root;
  EXPECT_EQ(3u, TFwPolicy().Rules().size()) << "the agent never removes its rules";
}

TEST_F(StartupOrderTest, ASecondInstanceWaitsOnTheAgentMutexUntilTheFirstEnds) {
  StartServer({{"registration", {{"answer", json::object()}}}});
  const auto agent = StageProgram();
  const auto status = platform::RunDir() / "QuilClient.status";
  auto first = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(first.Started());
  // The first instance has finished its start-up and holds the mutex before the second one is
  // started.
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(agent / "Ready.dat"); }));
  auto second = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(second.Started());
  // Without this the checks below could pass merely because the second process had not got that
  // far yet.
  ASSERT_TRUE(Eventually([&] { return test::HasOpenedTheAgentMutex(second.Pid()); }));
  EXPECT_EQ((std::vector<std::string>{"asStartup 2"}), Registrations());
  // The line break behind the number keeps a process ID such as 123 from matching 1234.
  EXPECT_NE(std::string::npos, FileText(status).find("Pid=" + std::to_string(first.Pid()) + "\n"))
      << "the waiting instance leaves the running one's status alone";

  ASSERT_TRUE(first.Terminate());
  EXPECT_EQ(0, first.Wait());
  ASSERT_TRUE(Eventually([&] { return Registrations().size() >= 3; }));
  // The first instance signs off before the second registers: the two never overlap at the server.
  EXPECT_EQ((std::vector<std::string>{"asStartup 2", "asShutdown 2", "asStartup 2"}), Registrations());
  ASSERT_TRUE(second.Terminate());
  EXPECT_EQ(0, second.Wait());
}

// A manager whose "Finalize" fails is tried again every 100 ms, although the stop has been
// raised by then: one that gives in after a second is unloaded, one that never does is given up
// 5000 ms after the first attempt.
class UnloadRetryTest : public StartupOrderTest {
protected:
  // AFailures is how often the plug-in's finalizing fails, AAttempts how many calls are expected,
  // and AUnloaded whether the last of them succeeds.
  void StopWithFailingFinalize(const char* AFailures, std::size_t AAttempts, bool AUnloaded) {
    // Stays set until StopAll is through, so it covers both the loading and the finalizing of the
    // plug-in.
    setenv("QUIL_TEST_FINALIZE_FAILURES", AFailures, 1);
    StartServer({{"registration", {{"answer", json::object()}}}});
    StageManagers(FAgent, {"Refusing.mgp"});
    StartModule();
    FJobService.reset();
    // StopModule is not used because the module is still needed for the checks; its other steps
    // follow at the end in the same order.
    EXPECT_TRUE(FLoop.Send([this] { FModule->StopAll(); }));
    unsetenv("QUIL_TEST_FINALIZE_FAILURES");
    std::size_t attempts = 0;
    // Counts only lines that begin with the name, one for each attempt.
    for (const std::string& line : FRecord.Lines())
      if (line.find("Refusing.mgp finalize") == 0)
        ++attempts;
    EXPECT_EQ(AAttempts, attempts);
    // A success needs no pause after it: 11 attempts have 10 waits, together 1 s. When given up, a
    // wait follows every attempt: 50 times 100 ms are the 5000 ms.
    EXPECT_EQ(
        std::vector<std::chrono::milliseconds>(AUnloaded ? AAttempts - 1 : AAttempts, std::chrono::milliseconds(100)),
        FUnloadWaits->Waits());
    // A manager that was given up stays loaded and in the list, yet the agent still counts as
    // stopped.
    EXPECT_EQ(AUnloaded ? 0 : 1, FModule->Man().GetPluginCount());
    EXPECT_EQ(TClientStatus::csStopped, FModule->CurrentStatus());
    FLoop.Quit();
    FLoopThread.join();
    FModule.reset();
  }
};

TEST_F(UnloadRetryTest, AFinalizeThatFailsForASecondIsUnloadedByTheRetry) {
  // Ten failures, then the eleventh attempt succeeds.
  StopWithFailingFinalize("10", 11, true);
}

TEST_F(UnloadRetryTest, AFinalizeThatNeverSucceedsIsGivenUpAfter5000Ms) {
  // 1000 failures are far more than the 50 attempts that fit into the time, so none succeeds.
  StopWithFailingFinalize("1000", 50, false);
}

} // namespace
} // namespace quil
