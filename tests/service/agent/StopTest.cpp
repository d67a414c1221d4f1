// The staged agent program told to stop at the moments a stop used to be lost: while it looks
// for its client ID, while it backs off from a closed port, while a second instance waits for
// the first, and against servers that accept and then never speak or trickle. The bounds are
// generous limits on a stop, not measures of speed.

#include "core/common/HashGuid.h"
#include "core/osutils/TempFile.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/windows/NamedMutex.h"
#include "platform/windows/Registry.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "tests/repositories/ftpbridge/FtpServers.h"
#include "tests/service/agent/AgentMutexProbe.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/service/communication/HostileServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quil::stoptest {

using test::FileText;
using test::json;
using test::kClientId;

const bool kNoPacketFilter = setenv("QUIL_NFT", "/nonexistent/nft", 1) == 0;

class StopTest : public ::testing::Test {
protected:
  StopTest() { test::ClearAgentRegistry(); }

  // The built agent in a folder of its own; without a server port, a fresh folder.
  std::filesystem::path StageProgram(int APort, const std::string& ACAFile) {
    const auto agent = FRoot / ("staged" + std::to_string(++FStaged));
    std::filesystem::copy(QUIL_STAGE_DIR_FOR_TESTS, agent, std::filesystem::copy_options::recursive);
    std::filesystem::remove(agent / "ClientID.ini");
    std::filesystem::remove(agent / "Client.ini");
    if (APort == 0)
      return agent;
    std::ofstream(agent / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
    std::ofstream(agent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort=" << APort
                                        << "\n";
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", ACAFile);
    return agent;
  }

  // Polls what a process shows on the outside; the bound only ends a broken run.
  template <typename F>
  static bool Eventually(F ACondition, int ASteps = 1200) {
    for (int i = 0; i < ASteps; ++i) {
      if (ACondition())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ACondition();
  }

  std::string Status() const { return FileText(platform::RunDir() / "QuilClient.status"); }

  // SIGTERM, then the exit status within the bound; a process still there is killed.
  static std::optional<int> StopWithin(platform::TChildProcess& AChild, std::chrono::seconds ABound) {
    if (!AChild.Terminate())
      return std::nullopt;
    auto code = AChild.WaitFor(ABound);
    if (!code) {
      (void)AChild.Terminate(true);
      AChild.Wait();
    }
    return code;
  }

  test::TempDir FServerDir;
  test::TempDir FRoot;
  int FStaged = 0;
};

TEST_F(StopTest, ASigtermDuringTheClientIdSearchInAFreshFolderEndsTheAgentWithin5s) {
  const auto agent = StageProgram(0, "");
  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(Eventually([&] { return Status().find("State=starting") != std::string::npos; }));
  // Into the search, which retries every 15 s without end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(std::optional<int>(0), StopWithin(child, std::chrono::seconds(5)));
  EXPECT_NE(std::string::npos, Status().find("State=stopped"));
}

TEST_F(StopTest, ASigtermDuringTheConnectionBackOffEndsTheAgentWithin5s) {
  const auto agent = StageProgram(test::DeadPort(), "");
  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(Eventually([&] { return Status().find("State=running") != std::string::npos; }));
  // The start-up registration is in its waits of 1, 2, 4, 8 and 16 s by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_EQ(std::optional<int>(0), StopWithin(child, std::chrono::seconds(5)));
  EXPECT_NE(std::string::npos, Status().find("State=stopped"));
}

TEST_F(StopTest, ASigtermToASecondInstanceEndsItWithin5sAndLeavesTheFirstAlone) {
  test::TStandinServer server(FServerDir, json{{"calls", {{"registration", {{"answer", json::object()}}}}}});
  const auto agent = StageProgram(server.Port(), server.CAFile());
  auto first = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(agent / "Ready.dat"); }));
  auto second = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(Eventually([&] { return test::HasOpenedTheAgentMutex(second.Pid()); }));

  EXPECT_EQ(std::optional<int>(0), StopWithin(second, std::chrono::seconds(5)));
  EXPECT_NE(std::string::npos, Status().find("State=running\n"));
  EXPECT_NE(std::string::npos, Status().find("Pid=" + std::to_string(first.Pid()) + "\n"));
  EXPECT_TRUE(std::filesystem::exists(agent / "Ready.dat")) << "the first instance's flag stays";
  EXPECT_EQ(std::optional<int>(0), StopWithin(first, std::chrono::seconds(45)));
}

// A server that accepts and never completes TLS: the stop takes the start-up's connection down
// at once, and the shutdown registration is tried once, within its bound.
TEST_F(StopTest, AgainstAServerThatNeverSpeaksTheStopEndsWithin45sAfterOneShutdownAttempt) {
  test::THostileServer server(FServerDir, "silent");
  const auto agent = StageProgram(server.Port(), server.CAFile());
  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(Eventually([&] { return server.Count("accept") >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int before = server.Count("accept");
  EXPECT_EQ(std::optional<int>(0), StopWithin(child, std::chrono::seconds(45)));
  EXPECT_EQ(1, server.Count("accept") - before) << "the shutdown registration, once";
  EXPECT_NE(std::string::npos, Status().find("State=stopped"));
}

// The shutdown registration has a budget of its own against a slow server; a second SIGTERM
// ends it at once.
TEST_F(StopTest, WithABannerOfOneBytePer5sASecondSigtermEndsTheShutdownRegistrationWithin5s) {
  test::THostileServer server(FServerDir, "trickle", 5.0);
  const auto agent = StageProgram(server.Port(), server.CAFile());
  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(Eventually([&] { return server.Count("handshake") >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int before = server.Count("handshake");
  ASSERT_TRUE(child.Terminate());
  ASSERT_TRUE(Eventually([&] { return server.Count("handshake") > before; })) << "the shutdown registration";
  EXPECT_EQ(std::optional<int>(0), StopWithin(child, std::chrono::seconds(5)));
}

// The agent's store as 7.2 with the given patches installed.
void SaveStore(const std::filesystem::path& AFile, std::initializer_list<int> APatches) {
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  store->GetInstalledFullUpdateInfo().SetMajorVersion(7);
  store->GetInstalledFullUpdateInfo().SetMinorVersion(2);
  for (int level : APatches) {
    auto patch = std::make_unique<TPatch>();
    patch->SetMajorVersion(7);
    patch->SetMinorVersion(2);
    patch->SetPatchLevel(level);
    patch->SetStatus(TUpdateStatus::usInstalled);
    patch->SetClientMD5("00000000000000000000000000000000");
    EXPECT_TRUE(store->AddPatch(patch));
  }
  std::filesystem::create_directories(AFile.parent_path());
  ASSERT_TRUE(store->SaveToFile(AFile.string()));
}

// An update the server asks for, from a location that sends 2 bytes a second: the start-up goes
// on while the update is prepared, and a stop cuts its download.
TEST_F(StopTest, WithAnUpdateLocationOf2BytesPerSecondTheAgentStartsAndASigtermEndsItWithin5s) {
  const std::filesystem::path served = FRoot / "ftp";
  std::filesystem::create_directories(served / "Updates" / "Patches" / "1");
  std::ofstream(served / "QuilConnectionTest.dat") << "x";
  std::ofstream(served / "Updates" / "Patches" / "1" / "Client.zip") << std::string(4096, 'z');
  SaveStore(served / "Updates" / "Updates.xml", {1});
  test::OpenForServer(served);
  test::TPyFtpdOptions options;
  options.Root = served;
  options.Anonymous = true;
  options.Rate = 2;
  test::TPyFtpd ftp(options);

  test::TStandinServer server(
      FServerDir, json{{"calls", {{"registration", {{"update_to", {{"major", 7}, {"minor", 2}, {"patch", 1}}}}}}}});
  const auto agent = StageProgram(server.Port(), server.CAFile());
  const int agentPort = test::DeadPort();
  std::ofstream(agent / "Client.ini", std::ios::app) << "[ClientPort]\nValue=" << agentPort << "\n";
  SaveStore(agent / "Updates" / "Updates.xml", {});
  SaveStore(agent / "Updates" / "UpdatesOfServer.xml", {1});
  {
    TDistribFileRepoList repos(true);
    auto& repo = repos.Emplace();
    repo.SetID(GetHashGUID("update location"));
    repo.SetName("update location");
    repo.SetSynchronizedContent({TDfrContentType::ctUpdates});
    auto* config = repo.GetClientConfiguration();
    config->SetConnectionType(TConnectionType::ctFTP);
    config->SetFtpServer("ftp://127.0.0.1/");
    config->SetFtpPort(ftp.Port());
    config->SetFtpIsPassive(true);
    config->SetFtpIsAnonymous(true);
    config->SetUserName("anonymous");
    SaveDistribFileRepoList(repos, (agent / "RepoMesh.xml").string());
  }
  const auto sawCall = [&](const std::string& AFamily, const std::string& AText) {
    for (const json& entry : server.Requests())
      if (entry.value("family", "") == AFamily && entry.dump().find(AText) != std::string::npos)
        return true;
    return false;
  };
  const auto portOpen = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(agentPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
  };

  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  // The update is on its way: the time frame was asked and the agent reported it updates.
  ASSERT_TRUE(Eventually([&] { return sawCall("updates", "GetUpdateTimeFrame") && sawCall("status", "Updating"); }));
  EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(agent / "Ready.dat"); }));
  EXPECT_TRUE(Eventually(portOpen));
  EXPECT_NE(std::string::npos, Status().find("State=running"));
  // A download in work: its partial file in the agent's private temporary folder grows.
  const auto partial = [&] {
    std::error_code error;
    const auto folder = TPrivateTempDirectory::DefaultBase() / std::to_string(child.Pid());
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (entry.path().string().back() == '~' && entry.file_size(error) >= 2)
        return true;
    return false;
  };
  EXPECT_TRUE(Eventually(partial));
  EXPECT_FALSE(std::filesystem::exists(agent / "Updates" / "Patches" / "1" / "Client.zip"));

  EXPECT_EQ(std::optional<int>(0), StopWithin(child, std::chrono::seconds(5)));
  EXPECT_NE(std::string::npos, Status().find("State=stopped"));
  EXPECT_TRUE(sawCall("registration", "asShutdown")) << "the shutdown was registered";
  EXPECT_FALSE(std::filesystem::exists(agent / "Ready.dat"));
  EXPECT_FALSE(std::filesystem::exists(agent / "PatchUpdate" / "Install.sh")) << "no update was started";
}

} // namespace quil::stoptest
