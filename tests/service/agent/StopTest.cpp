// The staged agent program told to stop at the moments a stop used to be lost: while it looks
// for its client ID, while it backs off from a closed port, while a second instance waits for
// the first, and against servers that accept and then never speak or trickle. The bounds are
// generous limits on a stop, not measures of speed.

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/windows/NamedMutex.h"
#include "platform/windows/Registry.h"
#include "tests/service/agent/AgentMutexProbe.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/service/communication/HostileServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace quil::stoptest {

using test::json;
using test::FileText;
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
    std::ofstream(agent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort="
                                        << APort << "\n";
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", ACAFile);
    return agent;
  }

  // Polls what a process shows on the outside; the bound only ends a broken run.
  template <typename F> static bool Eventually(F ACondition, int ASteps = 1200) {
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
      AChild.Terminate(true);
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

TEST_F(StopTest, WithABannerOfOneBytePer5sASigtermEndsTheAgentWithin5s) {
  test::THostileServer server(FServerDir, "trickle", 5.0);
  const auto agent = StageProgram(server.Port(), server.CAFile());
  auto child = platform::StartProcess({(agent / "QuilClientService").string()});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(Eventually([&] { return server.Count("handshake") >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(std::optional<int>(0), StopWithin(child, std::chrono::seconds(5)));
}

} // namespace quil::stoptest
