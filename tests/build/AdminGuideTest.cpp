// The administrator's guide runs as written: its command blocks, in order, against an install
// of this build in private mount and network namespaces, where its default paths (and /tmp)
// are empty folders of the test and its firewall table touches no one; without TMPDIR, as an
// administrator's shell may well be. Once at the guide's prefix, once at another one that holds
// someone else's file, and once installed from the installation media by the launcher.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The blocks fenced as "```sh test".
std::vector<std::string> TestedBlocks(const fs::path& AGuide) {
  std::ifstream in(AGuide);
  std::vector<std::string> blocks;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```sh test") {
      inside = true;
      blocks.emplace_back();
    } else if (inside && line == "```") {
      inside = false;
    } else if (inside) {
      blocks.back() += line + "\n";
    }
  }
  return blocks;
}

std::string Replaced(std::string AText, const std::string& AFrom, const std::string& ATo) {
  for (std::size_t at = AText.find(AFrom); at != std::string::npos; at = AText.find(AFrom, at + ATo.size()))
    AText.replace(at, AFrom.size(), ATo);
  return AText;
}

struct TRun {
  int ExitCode = -1;
  std::string Output;
};

// Runs the script with bash in private mount and network namespaces, with tmpfs over the
// folders an install writes to and over /tmp, as root of a machine without systemd as init.
TRun RunPrivately(const std::string& AScript) {
  quil::test::TempDir dir;
  std::ofstream(dir / "script.sh") << "set -euo pipefail\nunset QUIL_RUN QUIL_DATA QUIL_REGISTRY QUIL_NFT TMPDIR\n"
                                   << "export QUIL_SYSTEMD_UNIT_DIR=/etc/systemd/system\n"
                                   << AScript;
  // The script is opened before /tmp, where it may lie, is covered.
  const std::string command = "unshare --mount --net --fork sh -c '"
                              "exec 3<\"$0\"; "
                              "for d in /opt /var/lib /var/log /run /etc/systemd/system /tmp; do "
                              "mount -t tmpfs -o mode=0755 tmpfs $d || exit 1; done; chmod 1777 /tmp; "
                              "exec bash /dev/fd/3' '" + (dir / "script.sh").string() + "' 2>&1";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return run;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The guide's tested blocks as one script, each run from the source tree, with the texts of
// AReplace replaced; the last block (the removal) left out when AWithoutRemoval.
std::string GuideScript(const std::vector<std::pair<std::string, std::string>>& AReplace, bool AWithoutRemoval) {
  const fs::path source = quil::test::SourcePath("");
  std::vector<std::string> blocks = TestedBlocks(source / "docs" / "administration.md");
  if (AWithoutRemoval && !blocks.empty())
    blocks.pop_back();
  std::ostringstream script;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::string block = Replaced(blocks[i], "build/release", QUIL_BINARY_DIR);
    for (const auto& [from, to] : AReplace)
      block = Replaced(block, from, to);
    script << "echo '### block " << i + 1 << "'\ncd '" << source.string() << "'\n" << block;
  }
  return script.str();
}

bool MayUseNamespaces() {
  return ::geteuid() == 0 && std::system("unshare --mount --net true 2>/dev/null") == 0;
}

} // namespace

TEST(AdminGuide, EveryTestedExampleRunsAgainstAPrivateInstall) {
  if (!MayUseNamespaces())
    GTEST_SKIP() << "needs root and private mount and network namespaces";
  ASSERT_FALSE(TestedBlocks(quil::test::SourcePath("") / "docs" / "administration.md").empty());
  const TRun run = RunPrivately(GuideScript({}, false) +
                                "echo '### after'\n"
                                "test -z \"$(ls -A /tmp)\"\n");
  EXPECT_EQ(0, run.ExitCode) << run.Output;
  // The start that no server answers says why it failed.
  EXPECT_THAT(run.Output, HasSubstr("Launcher: failed: The service \"QUILCLIENT\" does not run: it is still starting"));
}

// The folder "can live anywhere": also where someone else's files are, which stay.
TEST(AdminGuide, AtAnotherPrefixTheRemovalKeepsAndNamesWhatTheInstallDidNotPutThere) {
  if (!MayUseNamespaces())
    GTEST_SKIP() << "needs root and private mount and network namespaces";
  const std::string script =
      "mkdir -p /opt/tools/important && echo theirs > /opt/tools/important/data.txt\n" +
      GuideScript({{"cmake --install " + std::string(QUIL_BINARY_DIR), "cmake --install " + std::string(QUIL_BINARY_DIR) +
                                                                           " --prefix /opt/tools"},
                   {"/opt/quil/agent", "/opt/tools"}},
                  true) +
      "echo '### removal'\n"
      "status=0\n"
      "/opt/tools/unins000 /KEEP= 2>/tmp/errors || status=$?\n"
      "cat /tmp/errors\n"
      "test \"$status\" -eq 1\n"
      "grep -F 'kept \"/opt/tools/important/data.txt\": the install did not put it there' /tmp/errors\n"
      "test \"$(find /opt/tools | sort | tr '\\n' ' ')\" = "
      "'/opt/tools /opt/tools/important /opt/tools/important/data.txt '\n"
      "test \"$(cat /opt/tools/important/data.txt)\" = theirs\n"
      "test ! -e /var/lib/quil && test ! -e /run/quil && test ! -e /var/log/quil\n";
  const TRun run = RunPrivately(script);
  EXPECT_EQ(0, run.ExitCode) << run.Output;
}

// Installed from the media as the guide says, without TMPDIR, the agent is removed whole: no
// setup folder stays anywhere, and its supervisor ran from the agent folder.
TEST(AdminGuide, AMediaInstallIsRemovedWholeWithoutTmpdir) {
  if (!MayUseNamespaces())
    GTEST_SKIP() << "needs root and private mount and network namespaces";
  const std::string stage = QUIL_STAGE_DIR;
  const std::string script =
      "mkdir -p /opt/media/Installer\n"
      "cp -a '" + stage + "/.' /opt/media/Installer/\n"
      "(cd '" + stage + "' && zip -q -r /opt/media/Installer/Data.cab .)\n"
      "printf '[CLTDEFLOC]\\nVALUE=1\\n[Servers]\\nMax=0\\n[SERVER|0]\\nServername=127.0.0.1\\nServerPort=9\\n"
      "[CLIENTPORT]\\nValue=2108\\n' > /opt/media/Settings.ini\n"
      "mkdir -p -m 0700 /var/lib/quil && (umask 077 && openssl rand -hex 32 > /var/lib/quil/keyhold.key)\n"
      "cd /opt/media/Installer\n"
      "./Launcher /MAKENEWCLIENTID\n"
      "grep '^State=running' /run/quil/QuilClient.status\n"
      "supervisor=$(sed -n 's/^SupervisorPid=//p' /run/quil/QuilClient.supervisor)\n"
      "test \"$(readlink /proc/$supervisor/exe)\" = /opt/quil/agent/QuilServiceSupervisor\n"
      "grep -qx QuilClientService /opt/quil/agent/install-manifest.txt\n"
      "test -z \"$(ls /var/lib/quil | grep DOQUILCLTINST || true)\"\n"
      "cd /\n"
      "/opt/quil/agent/unins000 /KEEP=\n"
      "test ! -e /opt/quil && test ! -e /var/lib/quil && test ! -e /run/quil\n"
      "test -z \"$(ls -A /tmp)\"\n"
      "test \"$(ls /opt)\" = media\n";
  const TRun run = RunPrivately(script);
  EXPECT_EQ(0, run.ExitCode) << run.Output;
}
