// The stage folder is the agent folder as installed: every binary finds its libraries through
// a relative rpath, and an install lays out the same files.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string RunCommand(const std::string& ACommand) {
  std::string output;
  FILE* pipe = popen(ACommand.c_str(), "r");
  if (pipe == nullptr)
    return output;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

bool IsElf(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
         magic[3] == 'F';
}

std::set<std::string> RelativeFiles(const fs::path& ARoot) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(ARoot))
    if (entry.is_regular_file())
      files.insert(fs::relative(entry.path(), ARoot).string());
  return files;
}

} // namespace

TEST(StageLayout, EveryBinaryHasARelativeRpathAndResolvesItsLibraries) {
  int binaries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(QUIL_STAGE_DIR)) {
    if (!entry.is_regular_file() || !IsElf(entry.path()))
      continue;
    ++binaries;
    const std::string file = entry.path().string();
    const std::string dynamic = RunCommand("readelf -d '" + file + "'");
    EXPECT_NE(dynamic.find("[$ORIGIN"), std::string::npos) << file << " has no $ORIGIN rpath";
    EXPECT_EQ(dynamic.find(QUIL_BINARY_DIR), std::string::npos) << file << " names the build tree";
    const std::string deps = RunCommand("env -u LD_LIBRARY_PATH ldd '" + file + "' 2>&1");
    EXPECT_EQ(deps.find("not found"), std::string::npos) << file << ":\n" << deps;
  }
  EXPECT_GT(binaries, 0);
}

TEST(StageLayout, InstallLaysOutTheSameFilesAsTheStage) {
  quil::test::TempDir prefix;
  const std::string command = std::string(QUIL_CMAKE_COMMAND) + " --install '" + QUIL_BINARY_DIR +
                              "' --prefix '" + prefix.Path().string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(RelativeFiles(prefix.Path()), RelativeFiles(QUIL_STAGE_DIR));
}
