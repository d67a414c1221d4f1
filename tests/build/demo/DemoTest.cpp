// scripts/demo runs on this tree's build. Ctrl-C at any point must end every process it started,
// also those that left their parents (the supervisor, the agents it starts, the patch program
// and the launcher it runs), and remove its temporary root.

#include "tests/build/ScriptRun.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {


// The temporary root the demo named when it staged the agent folder.
std::string DemoRoot(const std::string& AOutput) {
  const std::string intro = "Agent folder staged in ";
  const std::size_t at = AOutput.find(intro);
  if (at == std::string::npos)
    return {};
  const std::size_t end = AOutput.find('\n', at);
  std::string folder = AOutput.substr(at + intro.size(), end - at - intro.size());
  const std::string agent = "/agent";
  if (folder.size() <= agent.size() || folder.compare(folder.size() - agent.size(), agent.size(), agent) != 0)
    return {};
  return folder.substr(0, folder.size() - agent.size());
}

// Processes whose program, folder, arguments or environment name the root.
std::vector<std::string> ProcessesOf(const std::string& ARoot) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::error_code error;
    const std::string exe = fs::read_symlink(entry.path() / "exe", error).string();
    const std::string cwd = fs::read_symlink(entry.path() / "cwd", error).string();
    std::string cmdline = quil::test::FileText(entry.path() / "cmdline");
    const std::string environ = quil::test::FileText(entry.path() / "environ");
    if ((exe + cwd + cmdline + environ).find(ARoot) == std::string::npos)
      continue;
    for (char& c : cmdline)
      if (c == '\0')
        c = ' ';
    found.push_back(pid + ": " + cmdline + " (" + exe + ")");
  }
  return found;
}

struct TInterruption {
  const char* Name;
  const char* Marker;  // SIGINT once the demo prints this; empty: runs to its end
};

void PrintTo(const TInterruption& AInterruption, std::ostream* AOut) { *AOut << AInterruption.Name; }

class DemoRun : public ::testing::TestWithParam<TInterruption> {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: the launcher installs the agent as a service run by root";
    // The demo's sockets live below its root: a short one keeps their paths in bounds.
    FRun = quil::test::RunScriptInterrupted(
        "scripts/demo", {"QUIL_DEMO_BUILD=" QUIL_BINARY_DIR, "TMPDIR=/tmp", "QUIL_KEEP_DEMO="}, GetParam().Marker);
    FRoot = DemoRoot(FRun.Output);
    ASSERT_FALSE(FRoot.empty()) << FRun.Output;
  }

  quil::test::TScriptRun FRun;
  std::string FRoot;
};

TEST_P(DemoRun, LeavesNoProcessAndNoTemporaryRoot) {
  const bool interrupted = *GetParam().Marker != '\0';
  if (interrupted) {
    EXPECT_NE(FRun.Output.find(GetParam().Marker), std::string::npos) << FRun.Output;
    EXPECT_EQ(FRun.ExitCode, 130) << FRun.Output;
  } else {
    EXPECT_EQ(FRun.ExitCode, 0) << FRun.Output;
    // The FTP repository at work: in the list, tested and reported, serving the update.
    for (const char* line : {"agent: repository \"update location\" (ctFTP ftp://127.0.0.1/repo, port ",
                             "server: the agent reports that repository {AC918592-EE28-4B3A-2EE8-485467EE7C02} "
                             "passed its connection test",
                             "FTP repository (vsftpd): sent /repo/Updates/Patches/1/Client.zip",
                             "agent folder: PatchNote.txt says \"patch 7.2.1\""})
      EXPECT_NE(FRun.Output.find(line), std::string::npos) << line << "\n" << FRun.Output;
  }
  std::string left;
  for (const std::string& process : ProcessesOf(FRoot))
    left += process + "\n";
  EXPECT_EQ(left, "") << FRun.Output;
  EXPECT_FALSE(fs::exists(FRoot));
}

INSTANTIATE_TEST_SUITE_P(
    Points, DemoRun,
    ::testing::Values(TInterruption{"ToItsEnd", ""},
                      TInterruption{"WhileTheAgentRunsInTheForeground", "Agent started in the foreground"},
                      TInterruption{"WhileTheLauncherStartsTheService", "launcher: agent installed into"},
                      TInterruption{"WhileThePatchProgramRestartsTheAgent",
                                    "Install.sh: the patch program starts the agent through the launcher (/RESTART)"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
