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

// The supervisor stands for a service manager that already runs: each service start pays for
// its program start, which must not load the agent's libraries nor what only they need.
TEST(StageLayout, TheSupervisorLoadsNoLibraryOfTheAgent) {
  const std::string dynamic =
      RunCommand("readelf -d '" + (fs::path(QUIL_STAGE_DIR) / "QuilServiceSupervisor").string() + "'");
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  for (const char* library : {"libQuil", "libssl", "libcrypto", "libsqlite3", "libpam", "libacl", "libfmt"})
    EXPECT_EQ(dynamic.find(std::string("[") + library), std::string::npos) << library << " is loaded:\n" << dynamic;
}

// The install is the stage folder plus the documents and the unit, at /opt/quil/agent unless a
// prefix is given; its programs run from there and its unit is the one the service writes.
TEST(StageLayout, InstallLaysOutTheStageWithTheGuideAndTheUnitUnderOptQuilAgent) {
  quil::test::TempDir destdir;
  const std::string command = "DESTDIR='" + destdir.Path().string() + "' " + QUIL_CMAKE_COMMAND + " --install '" +
                              QUIL_BINARY_DIR + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path prefix = destdir.Path() / "opt" / "quil" / "agent";
  std::set<std::string> expected = RelativeFiles(QUIL_STAGE_DIR);
  for (const char* file : {"doc/README.md", "doc/administration.md", "doc/Client.ini", "systemd/quil-client.service",
                           "Launcher.ini", "install-manifest.txt"})
    expected.insert(file);
  EXPECT_EQ(RelativeFiles(prefix), expected);
  // The manifest names every file of the install, and the launcher's settings the folder.
  std::set<std::string> manifest;
  std::ifstream list(prefix / "install-manifest.txt");
  for (std::string line; std::getline(list, line);)
    manifest.insert(line);
  EXPECT_EQ(manifest, expected);
  std::ifstream ini(prefix / "Launcher.ini");
  EXPECT_EQ(std::string("[Install]\nAgentDir=/opt/quil/agent\n"),
            std::string((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>()));

  for (const char* program : {"unins000", "quil-regedit"}) {
    const std::string run = "env -u LD_LIBRARY_PATH '" + (prefix / program).string() + "' --help >/dev/null 2>&1";
    EXPECT_EQ(std::system(run.c_str()), 0) << program;
  }
  const std::string deps = RunCommand("env -u LD_LIBRARY_PATH ldd '" + (prefix / "QuilClientService").string() + "' 2>&1");
  EXPECT_EQ(deps.find("not found"), std::string::npos) << deps;

  // The unit names the program where the prefix (not the staging folder) puts it.
  std::ifstream in(prefix / "systemd" / "quil-client.service");
  const std::string unit((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(unit.find("\nExecStart=\"/opt/quil/agent/QuilClientService\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nDocumentation=file:/opt/quil/agent/doc/administration.md\n"), std::string::npos) << unit;
  EXPECT_EQ(unit.find("Environment="), std::string::npos) << unit;
}

// The unit the install writes and the one "QuilClientService /INSTALL" writes agree.
TEST(StageLayout, TheInstalledUnitIsTheOneTheServiceWrites) {
  quil::test::TempDir prefix;
  const std::string install = std::string(QUIL_CMAKE_COMMAND) + " --install '" + QUIL_BINARY_DIR + "' --prefix '" +
                              prefix.Path().string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0);
  quil::test::TempDir units;
  const std::string service = "QUIL_SYSTEMD_UNIT_DIR='" + units.Path().string() + "' '" +
                              (prefix / "QuilClientService").string() + "' /INSTALL /SILENT 2>&1";
  const std::string said = RunCommand(service);
  auto read = [](const fs::path& AFile) {
    std::ifstream in(AFile);
    std::string text, line;
    // The service's own store is the test's: its paths are the only difference.
    while (std::getline(in, line))
      if (line.rfind("Environment=", 0) != 0)
        text += line + "\n";
    return text;
  };
  const std::string written = read(units / "quil-client.service");
  EXPECT_FALSE(written.empty()) << said;
  EXPECT_EQ(read(prefix / "systemd" / "quil-client.service"), written);
  const std::string verify = RunCommand("systemd-analyze verify --man=no '" + (units / "quil-client.service").string() + "' 2>&1; echo rc=$?");
  EXPECT_NE(verify.find("rc=0"), std::string::npos) << verify;
}
