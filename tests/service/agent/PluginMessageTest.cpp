// Messages that manager plug-ins send to the service from their own threads: they are handled
// on the main loop, so that only the first restart request starts the launcher and a request
// that meets a stop starts none.

#include "agentruntime/plugins/UlvexPluginMessages.h"
#include "platform/MainLoop.h"
#include "platform/rtl/StopSignal.h"
#include "service/core/ClientMainModule.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <thread>

namespace quil {
namespace {

class PluginMessageTest : public ::testing::Test {
protected:
  PluginMessageTest() {
    test::ClearAgentRegistry();
    ServiceStopSignal()->Reset();
    // The launcher the restart starts: it only says that it ran.
    test::WriteFileWithMode(FAgent / "Launcher", "#!/bin/sh\necho \"$@\" >> '" + FStarts.string() + "'\n", 0755);
    TClientMainModuleOptions options;
    options.AppPath = FAgent.Path();
    options.Loop = &FLoop;
    FModule = std::make_shared<TClientMainModule>(options);
    FLoopThread = std::thread([this] { FLoop.Run(); });
    EXPECT_TRUE(FLoop.Send([this] {
      TUlvexPlugin* plugin = nullptr;
      ASSERT_TRUE(FModule->Man().LoadPlugin(QUIL_RECORDING_MANAGER, plugin));
      FPlugin = plugin->HostHandle();
    }));
  }

  ~PluginMessageTest() override {
    FLoop.Quit();
    FLoopThread.join();
    FModule.reset();
    ServiceStopSignal()->Reset();
  }

  // What a plug-in's own thread does to ask for a restart.
  void SendRestart() const { FPlugin->Api->SendMessageToHost(FPlugin, PluginMessage::RestartAgent, nullptr, -1); }

  // The launcher starts that the loop has made by now, once they have run.
  std::vector<std::string> Starts() {
    // Timers run in the order they are due: this one after a restart's.
    std::promise<void> passed;
    FLoop.AddTimer(
        std::chrono::milliseconds(20), [&] { passed.set_value(); }, false);
    passed.get_future().wait();
    while (LauncherRuns())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::ifstream in(FStarts);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // A started launcher shows its script in its command line until it ends.
  bool LauncherRuns() const {
    const std::string script = (FAgent / "Launcher").string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
      if (test::FileText(entry.path() / "cmdline").find(script) != std::string::npos)
        return true;
    return false;
  }

  test::TempDir FAgent;
  test::TempDir FRoot;
  std::filesystem::path FStarts = FRoot / "launcher-starts.txt";
  platform::TMainLoop FLoop;
  std::thread FLoopThread;
  std::shared_ptr<TClientMainModule> FModule;
  UlvexPluginHost* FPlugin = nullptr;
};

TEST_F(PluginMessageTest, TwoRestartRequestsAtOnceFromTwoPluginThreadsStartTheLauncherOnce) {
  std::latch ready(2);
  auto request = [&] {
    ready.arrive_and_wait();
    SendRestart();
  };
  std::thread first(request), second(request);
  first.join();
  second.join();
  EXPECT_EQ(Starts(), std::vector<std::string>{"/Restart"});
  // the one restart of a process is spent: a later request starts nothing more
  SendRestart();
  EXPECT_EQ(Starts(), std::vector<std::string>{"/Restart"});
}

TEST_F(PluginMessageTest, ARestartThatMeetsAStopStartsNoLauncher) {
  EXPECT_TRUE(FLoop.Send([&] {
    // taken before the stop, its launcher not yet started
    SendRestart();
    // from a plug-in thread, reaching the loop while it stops
    std::thread([this] { SendRestart(); }).join();
    FModule->StopAll();
  }));
  EXPECT_TRUE(Starts().empty());
  EXPECT_TRUE(FLoop.Send([&] {
    EXPECT_EQ(FModule->ScheduledRestart(), (std::vector<std::string>{(FAgent / "Launcher").string(), "/Restart"}));
  }));
}

} // namespace
} // namespace quil
