// Fault drills on the whole agent: killed in the middle of a job, a full disk under its data
// folder, and a file server that dies in the middle of a download. Each drill starts every
// process it needs and ends it; all folders are the test's own.

#include "tests/system/SystemFixture.h"

#include "platform/Posix.h"
#include "platform/windows/NetworkShares.h"
#include "repositories/synccopy/SyncCopy.h"
#include "tests/repositories/sharehop/ShareHopFixture.h"
#include "tests/repositories/sharehop/SmbServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// libsmbclient keeps a little talloc memory per client context that freeing does not give back.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libtalloc.so\n";
}

namespace quil {
namespace {

using test::json;
using test::TAgentSystem;
using test::WaitFor;
namespace fs = std::filesystem;

// Two agent tasks that end at once; neither may run beside another job.
constexpr const char* kFirstJobId = "{6A1F0C52-93D4-4E7B-8C21-5B9E0D4A7F13}";
constexpr const char* kSecondJobId = "{D28E7B40-1C6A-4F95-A3B7-2E8C9D0F4A61}";
constexpr const char* kSettingsWatch = "{EE727092-AD9C-42F3-B73D-053CAD48C72B}";
constexpr const char* kClientCommandScanner = "{F5C78CFA-15A8-434E-812F-6FB8908CB015}";

json ManualJob(const char* AId, const char* AName, const char* AContentId, const char* AExecId, int APriority) {
  return {{"id", AId},          {"name", AName},        {"manual", true}, {"content_id", AContentId},
          {"exec_id", AExecId}, {"priority", APriority}};
}

// The manual-job files and the condition states of the agent-task jobs.
fs::path StorageFile(const std::string& AName) {
  return TAgentSystem::JobStorageDir() / "ClientTasks" / AName;
}

// A storage file that is whole: one well-formed XML document, as an independent parser reads it.
::testing::AssertionResult IsWholeXml(const fs::path& APath) {
  const platform::TToolResult parse = platform::RunTool(
      {"/usr/bin/python3", "-c", "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])", APath.string()});
  if (parse.ExitCode == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << APath << " is not whole: " << parse.Errors;
}

// Files in the storage folder other than the three the pipeline owns: leftovers of a torn save.
std::vector<std::string> Strays() {
  std::vector<std::string> strays;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(TAgentSystem::JobStorageDir() / "ClientTasks", error))
    if (const std::string name = entry.path().filename().string(); name != "ManualJobsInJobListProvider.xml" &&
                                                                   name != "ManualJobsInJobQueue.xml" &&
                                                                   name != "ConditionStorage.xml")
      strays.push_back(name);
  return strays;
}

// A small file system of its own, mounted for the object's life as the data folder of this
// process and of the agents it starts (QUIL_DATA, with the registry store on it).
class TSmallDisk {
public:
  TSmallDisk() : FFolder(test::TestRoot() / "small-data") {
    fs::create_directories(FFolder);
    FMounted = ::mount("quil-drill", FFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0755") == 0;
    FError = errno;
    if (!FMounted)
      return;
    FOldData = std::getenv("QUIL_DATA");
    FOldRegistry = std::getenv("QUIL_REGISTRY");
    setenv("QUIL_DATA", FFolder.c_str(), 1);
    setenv("QUIL_REGISTRY", (FFolder / "registry.db").c_str(), 1);
  }
  ~TSmallDisk() {
    if (FMounted) {
      setenv("QUIL_DATA", FOldData.c_str(), 1);
      setenv("QUIL_REGISTRY", FOldRegistry.c_str(), 1);
      ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    std::error_code error;
    fs::remove_all(FFolder, error);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Mounted() const { return FMounted; }
  int Error() const { return FError; }

  // Writes a filler file until the disk refuses more.
  bool Fill() {
    const int fd = ::open((FFolder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    // The last page too: smaller writes until not one byte fits.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    return full;
  }
  void Free() { fs::remove(FFolder / "filler"); }

private:
  fs::path FFolder;
  bool FMounted = false;
  int FError = 0;
  std::string FOldData, FOldRegistry;
};

class FaultDrill : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the launcher installs the agent as a service run by root";
    ASSERT_NO_FATAL_FAILURE(MakeAgent());
  }
  void TearDown() override { FAgent.reset(); }

  void MakeAgent() {
    FAgent = std::make_unique<TAgentSystem>(QUIL_STAGE_DIR);
    const std::string staged = FAgent->Stage();
    ASSERT_EQ("", staged);
    FAgent->EnableLogging();
  }

  // The job whose start the agent reported first.
  std::string FirstStartedJob() const {
    for (const json& entry : FAgent->Calls("jobexecstate")) {
      const json values = entry["records"][2][1].value("document", json::object()).value("values", json::object());
      if (values.value("NewState", "") == "esStarted")
        return values.value("JobId", "");
    }
    return {};
  }

  // Declared first: a disk under the agent's data folder goes only after the agent.
  std::unique_ptr<TSmallDisk> FDisk;
  std::unique_ptr<TAgentSystem> FAgent;
};

// Killed while one manual job runs and another waits in the queue: after the restart the
// waiting job runs exactly once from the queue's file; the running one, already taken from
// every file, is not run again (a job that kills the agent must not do so at every start): its
// start, which the server never answered, is sent again as it was, and then its end, an abort.
TEST_F(FaultDrill, KilledInTheMiddleOfAJobTheQueuedJobRunsOnceAfterTheRestart) {
  const json jobs = json::array(
      {ManualJob(kFirstJobId, "Settings watch", kSettingsWatch, "{0E1D2C3B-4A59-4687-9A8B-7C6D5E4F3A21}", 0),
       ManualJob(kSecondJobId, "Client Commands Scanner", kClientCommandScanner,
                 "{7F6E5D4C-3B2A-4190-8F7E-6D5C4B3A2918}", 1)});
  // The first job's start stays unanswered until the agent is gone: it is caught running.
  FAgent->StartServer({{"calcjobs", {{"answers", json::array({{{"jobs", jobs}}, {{"jobs", json::array()}}})}}},
                       {"jobexecstate", {{"hold_first_state_ms", 600000}}}});
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());

  ASSERT_TRUE(WaitFor([&] { return !FirstStartedJob().empty(); })) << FAgent->Log();
  const std::string running = FirstStartedJob();
  const std::string waiting = running == kFirstJobId ? kSecondJobId : kFirstJobId;
  ASSERT_TRUE(WaitFor([&] {
    return test::FileText(StorageFile("ManualJobsInJobQueue.xml")).find(waiting) != std::string::npos;
  })) << FAgent->Log();

  const std::size_t registrations = FAgent->RegistrationStates().size();
  ASSERT_TRUE(TAgentSystem::KillAgent());
  ASSERT_TRUE(WaitFor([&] { return FAgent->JobReached(waiting, "esFinished"); })) << FAgent->Log();
  ASSERT_TRUE(WaitFor([&] { return FAgent->JobReached(running, "esAborted"); })) << FAgent->Log();

  EXPECT_GT(FAgent->RegistrationStates().size(), registrations);
  EXPECT_EQ((std::vector<std::string>{"esStarted", "esFinished"}), FAgent->JobStates(waiting));
  EXPECT_EQ((std::vector<std::string>{"esStarted", "esStarted", "esAborted"}), FAgent->JobStates(running));
  // Both files were read and rewritten whole; neither holds the two jobs any more.
  for (const char* name : {"ManualJobsInJobListProvider.xml", "ManualJobsInJobQueue.xml"}) {
    EXPECT_TRUE(IsWholeXml(StorageFile(name)));
    EXPECT_THAT(test::FileText(StorageFile(name)), ::testing::AllOf(::testing::Not(::testing::HasSubstr(kFirstJobId)),
                                                                    ::testing::Not(::testing::HasSubstr(kSecondJobId))))
        << name;
  }
  EXPECT_TRUE(IsWholeXml(StorageFile("ConditionStorage.xml")));
  EXPECT_THAT(Strays(), ::testing::IsEmpty());
  const std::string logs = FAgent->AllLogs();
  EXPECT_THAT(logs, ::testing::Not(::testing::HasSubstr("Failed to load queued manual jobs")));

  EXPECT_EQ(0, FAgent->Launcher({"/TERMINATE"}).ExitCode);
  EXPECT_EQ(platform::SERVICE_STOPPED, test::AgentStatus().CurrentState);
}

fs::file_time_type WriteTime(const fs::path& APath) {
  std::error_code error;
  const auto time = fs::last_write_time(APath, error);
  return error ? fs::file_time_type::min() : time;
}

// Each call of the server brings this one manual job, the later calls none.
json OneJobThenNone(const json& AJob) {
  return {{"calcjobs", {{"answers", json::array({{{"jobs", json::array({AJob})}}, {{"jobs", json::array()}}})}}}};
}

// With the disk of its job files full the agent logs why it cannot save, keeps the last whole
// files and goes on running jobs; once there is room it saves again.
TEST_F(FaultDrill, AFullDiskUnderTheDataFolderIsLoggedAndNoFileIsTorn) {
  // The whole data folder: the registry store with the client ID and the job files.
  FAgent.reset();
  FDisk = std::make_unique<TSmallDisk>();
  if (!FDisk->Mounted())
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << platform::ErrnoText(FDisk->Error())
                 << "): needs root with the right to mount";
  TSmallDisk& disk = *FDisk;
  ASSERT_NO_FATAL_FAILURE(MakeAgent());
  const auto job = [](const char* AId, const char* AExecId = "{7F6E5D4C-3B2A-4190-8F7E-6D5C4B3A2918}") {
    return ManualJob(AId, "Client Commands Scanner", kClientCommandScanner, AExecId, 0);
  };
  // A second job of the same task waits in the provider's list while the first runs: the file
  // must take it (a pass that starts all it took in leaves the file as it was).
  const auto twoJobsThenNone = [&](const char* AFirst, const char* AWaiting, const char* AWaitingExecId) {
    return json{{"calcjobs",
                 {{"answers", json::array({{{"jobs", json::array({job(AFirst), job(AWaiting, AWaitingExecId)})}},
                                           {{"jobs", json::array()}}})}}}};
  };
  FAgent->StartServer(OneJobThenNone(job(kFirstJobId)));
  ASSERT_EQ("", FAgent->InstallAndWaitUntilRunning());
  ASSERT_TRUE(WaitFor([&] { return FAgent->JobReached(kFirstJobId, "esFinished"); })) << FAgent->Log();
  const fs::path provider = StorageFile("ManualJobsInJobListProvider.xml");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(provider); }));
  const std::string before = test::FileText(provider);
  const std::string clientId = FAgent->ClientId();
  ASSERT_FALSE(clientId.empty());

  ASSERT_TRUE(disk.Fill());
  const auto filled = fs::file_time_type::clock::now();
  const std::size_t logged = FAgent->AllLogs().size();
  // Pushed jobs must be saved; they cannot be, and they run all the same.
  constexpr const char* kSecondWaitingJobId = "{3B9D1F6E-7A2C-4E58-9C0B-5D7F1A3E8C42}";
  FAgent->ServeAgain(twoJobsThenNone(kSecondJobId, kSecondWaitingJobId, "{5C2E8A1D-4F7B-4093-B6E1-9A3D5F7C0B18}"));
  ASSERT_EQ(0, FAgent->Push().ExitCode);
  ASSERT_TRUE(WaitFor([&] {
    return FAgent->JobReached(kSecondJobId, "esFinished") && FAgent->JobReached(kSecondWaitingJobId, "esFinished");
  })) << FAgent->Log();
  EXPECT_TRUE(WaitFor([&] {
    return FAgent->AllLogs().find("ManualJobsInJobListProvider.xml\". No space left on device", logged) !=
           std::string::npos;
  })) << FAgent->Log();
  EXPECT_TRUE(TAgentSystem::IsRunning());
  EXPECT_EQ(clientId, FAgent->ClientId());
  EXPECT_EQ(before, test::FileText(provider));
  for (const char* name : {"ManualJobsInJobListProvider.xml", "ManualJobsInJobQueue.xml"})
    EXPECT_TRUE(IsWholeXml(StorageFile(name)));
  EXPECT_THAT(Strays(), ::testing::IsEmpty());
  // It also starts again on the full disk, where not even the registry store takes a write.
  EXPECT_EQ(0, FAgent->Launcher({"/TERMINATE"}).ExitCode);
  ASSERT_TRUE(TAgentSystem::StartAgent());
  ASSERT_TRUE(WaitFor([&] { return TAgentSystem::IsRunning() && fs::exists(FAgent->FAgentDir / "Ready.dat"); }))
      << FAgent->Log();
  EXPECT_EQ(clientId, FAgent->ClientId());

  // Room again: the next pushed job is saved and run.
  disk.Free();
  constexpr const char* kThirdJobId = "{91C3E5A7-0B2D-4F68-8A1C-3E5B7D9F0A24}";
  constexpr const char* kThirdWaitingJobId = "{E4A6C8F0-2B1D-4D37-8F59-0C2E4A6B8D13}";
  FAgent->ServeAgain(twoJobsThenNone(kThirdJobId, kThirdWaitingJobId, "{8D0F2B4C-6E1A-4C53-A7B9-1E3F5A7C9D26}"));
  ASSERT_EQ(0, FAgent->Push().ExitCode);
  ASSERT_TRUE(WaitFor([&] {
    return FAgent->JobReached(kThirdJobId, "esFinished") && FAgent->JobReached(kThirdWaitingJobId, "esFinished");
  })) << FAgent->Log();
  EXPECT_GT(WriteTime(provider), filled);
  for (const char* name : {"ManualJobsInJobListProvider.xml", "ManualJobsInJobQueue.xml", "ConditionStorage.xml"})
    EXPECT_TRUE(IsWholeXml(StorageFile(name)));
  EXPECT_THAT(Strays(), ::testing::IsEmpty());

  EXPECT_EQ(0, FAgent->Launcher({"/TERMINATE"}).ExitCode);
  EXPECT_EQ(platform::SERVICE_STOPPED, test::AgentStatus().CurrentState);
}

// The file server dies (SIGKILL, every process of it) in the middle of a throttled download
// and comes back on the same port: the copy resumes from its partial file and the file is
// whole. smbd stands in for the server: the resumable copy is the network share's download.
TEST(ServerDrill, AServerKilledInTheMiddleOfADownloadIsResumedAndTheFileIsWhole) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "smbd needs root";
  if (::access("/usr/sbin/smbd", X_OK) != 0)
    GTEST_SKIP() << "smbd is not installed";
  test::TempDir dir;
  test::TSmbServer server(dir.Path() / "smbd");
  ASSERT_EQ("", server.Start());
  test::SetSmbPort(server.Port());
  std::string content(4 * 1024 * 1024 + 777, '\0');
  std::mt19937 generator(49);
  for (char& byte : content)
    byte = static_cast<char>(generator());
  test::WriteFile(dir / "big.bin", content);
  ASSERT_EQ(0, server.Client("put " + (dir / "big.bin").string() + " big.bin"));
  test::WriteFile(dir / "QuilConnectionTest.dat", "connection test");
  ASSERT_EQ(0, server.Client("put " + (dir / "QuilConnectionTest.dat").string() + " QuilConnectionTest.dat"));

  test::TShareHop hop;
  const std::string unc = "\\\\127.0.0.1\\repo";
  auto plugin = hop.Create(unc + "\\", test::TSmbServer::User(), test::CPassword);
  ASSERT_EQ(TConnectionTestResult::trSuccessful, plugin->TestConnection());

  const fs::path target = dir / "local" / "big.bin";
  const fs::path partial = target.string() + "~";
  std::vector<TFileOperation> operations;
  TSyncCopy copy;
  copy.SetOnFileOperation(
      [&](const std::string&, TFileOperation AOperation, const std::string&) { operations.push_back(AOperation); });
  // 256 KiB a second: the server is killed once a quarter has arrived.
  copy.SetSpeedLimit(256 * 1024);
  std::atomic<bool> ended{false}, killed{false};
  std::thread killer([&] {
    WaitFor([&] {
      std::error_code error;
      return ended || (fs::file_size(partial, error) >= content.size() / 4 && !error);
    });
    if (!ended) {
      server.Kill();
      killed = true;
    }
  });
  try {
    (void)copy.CopyFile(unc + "\\big.bin", target.string(), false);
  } catch (const std::exception& error) {
    std::cerr << "interrupted copy: " << error.what() << "\n";
  }
  ended = true;
  killer.join();
  ASSERT_TRUE(killed) << "the copy ended before the server could be killed";
  EXPECT_FALSE(fs::exists(target)) << "a copy whose server died passed for whole";
  ASSERT_TRUE(fs::exists(partial));
  EXPECT_LT(fs::file_size(partial), content.size());

  ASSERT_EQ("", server.Start());
  operations.clear();
  copy.SetSpeedLimit(0);
  EXPECT_TRUE(copy.CopyFile(unc + "\\big.bin", target.string(), false));
  EXPECT_EQ(std::vector<TFileOperation>{TFileOperation::foResume}, operations);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(test::ReadFile(target) == content) << "the resumed file differs from the server's";
  plugin->CloseConnection();
}

} // namespace
} // namespace quil
