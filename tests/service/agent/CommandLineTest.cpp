// The agent program asked about itself: help, version and a switch it does not take are
// answered without starting the service or touching any of its stores.

#include "platform/PlatformPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <sys/wait.h>

namespace quil::commandline {

namespace fs = std::filesystem;
using test::FileText;

struct TCase {
  std::string Switch;
  int ExitCode;
  const char* Stdout; // a text the standard output holds
  const char* Stderr;
};

class ServiceCommandLine : public ::testing::TestWithParam<TCase> {};

// The registry store's journal files come and go with the connections of every process that
// reads the store, and the program reads its logging settings from it while it loads.
bool IsStoreJournal(const fs::path& APath) {
  const std::string name = APath.filename().string();
  return name == "registry.db-wal" || name == "registry.db-shm";
}

// Every path below the folders the program could write to.
std::set<std::string> Tree(const std::vector<fs::path>& ARoots, const fs::path& AExcept) {
  std::set<std::string> names;
  for (const auto& root : ARoots)
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.path().string().rfind(AExcept.string(), 0) != 0 && !IsStoreJournal(entry.path()))
        names.insert(entry.path().string());
  return names;
}

TEST_P(ServiceCommandLine, AnswersAndChangesNothingOnDisk) {
  const test::TempDir out;
  const fs::path stage = QUIL_STAGE_DIR_FOR_TESTS;
  const std::vector<fs::path> roots{test::TestRoot(), stage};
  const auto before = Tree(roots, out.Path());
  const fs::path wal = quil::platform::RegistryPath().string() + "-wal";
  const std::optional<std::string> walBefore =
      fs::exists(wal) ? std::optional<std::string>(FileText(wal)) : std::nullopt;

  const std::string command = "'" + (stage / "QuilClientService").string() + "' '" + GetParam().Switch + "' >'" +
                              (out / "out").string() + "' 2>'" + (out / "err").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(GetParam().ExitCode, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, FileText(out / "out").find(GetParam().Stdout)) << FileText(out / "out");
  EXPECT_NE(std::string::npos, FileText(out / "err").find(GetParam().Stderr)) << FileText(out / "err");
  EXPECT_EQ(before, Tree(roots, out.Path()));
  // A write would have left its frames in the journal: one made by this run holds none, one
  // that was there holds what it held.
  if (walBefore)
    EXPECT_EQ(*walBefore, FileText(wal));
  else if (fs::exists(wal))
    EXPECT_EQ(0u, fs::file_size(wal));
}

INSTANTIATE_TEST_SUITE_P(Switches, ServiceCommandLine,
                         ::testing::Values(TCase{"--help", 0, "Usage: QuilClientService", ""},
                                           TCase{"-h", 0, "/UNINSTALL", ""}, TCase{"/?", 0, "Exit status", ""},
                                           TCase{"--version", 0, "QuilClientService 1.", ""},
                                           TCase{"--frobnicate", 2, "", "unknown switch \"--frobnicate\""},
                                           TCase{"/Start", 2, "", "Usage: QuilClientService"},
                                           TCase{"help", 2, "", "\"help\" is no switch"}));

} // namespace quil::commandline
