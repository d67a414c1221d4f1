// The administrator's guide runs as written: its command blocks, in order, against an install
// of this build in private mount and network namespaces, where its default paths are empty
// folders of the test and its firewall table touches no one.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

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

} // namespace

TEST(AdminGuide, EveryTestedExampleRunsAgainstAPrivateInstall) {
  if (::geteuid() != 0 || std::system("unshare --mount --net true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and private mount and network namespaces";
  const fs::path source = quil::test::SourcePath("");
  const std::vector<std::string> blocks = TestedBlocks(source / "docs" / "administration.md");
  ASSERT_FALSE(blocks.empty());

  quil::test::TempDir dir;
  std::ostringstream script;
  // A machine without systemd as init: the unit goes where systemd would read it.
  script << "set -euo pipefail\nunset QUIL_RUN QUIL_DATA QUIL_REGISTRY QUIL_NFT\n"
         << "export QUIL_SYSTEMD_UNIT_DIR=/etc/systemd/system\n";
  for (std::size_t i = 0; i < blocks.size(); ++i)
    script << "echo '### block " << i + 1 << "'\ncd '" << source.string() << "'\n"
           << Replaced(blocks[i], "build/release", QUIL_BINARY_DIR);
  std::ofstream(dir / "guide.sh") << script.str();
  const std::string command = "unshare --mount --net --fork sh -c '"
                              "for d in /opt /var/lib /var/log /run /etc/systemd/system; do "
                              "mount -t tmpfs -o mode=0755 tmpfs $d || exit 1; done; "
                              "exec bash \"$0\"' '" + (dir / "guide.sh").string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}
