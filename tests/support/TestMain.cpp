// Test main: gives each test process private QUIL_RUN, QUIL_DATA, QUIL_REGISTRY and TMPDIR folders
// (inherited by its child processes) and runs child entry points of the same binary.

#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Local sockets live below the root, and a socket's path has room for 107 bytes: a temporary
// folder with a long name gives way to /tmp.
constexpr std::size_t kLongestTempBase = 20;

std::filesystem::path MakeTestRoot() {
  std::vector<std::filesystem::path> bases;
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (!error && temp.string().size() <= kLongestTempBase)
    bases.push_back(temp);
  bases.push_back("/tmp");
  for (const auto& base : bases) {
    std::string tmpl = (base / "quil-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr)
      return tmpl;
    perror(("mkdtemp in " + base.string()).c_str());
  }
  std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
  bool ownsRoot = false;
  std::filesystem::path root;
  if (const char* inherited = std::getenv("QUIL_TEST_ROOT")) {
    root = inherited;
  } else {
    root = MakeTestRoot();
    ownsRoot = true;
    setenv("QUIL_TEST_ROOT", root.c_str(), 1);
  }
  std::filesystem::create_directories(root / "run");
  std::filesystem::create_directories(root / "data");
  // A private temporary folder too: test processes cannot see each other's folder locks (their
  // QUIL_RUN differs), so in one shared folder each would clean the others' folders up.
  std::filesystem::create_directories(root / "tmp");
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  setenv("QUIL_RUN", (root / "run").c_str(), 1);
  setenv("QUIL_DATA", (root / "data").c_str(), 1);
  setenv("QUIL_REGISTRY", (root / "data" / "registry.db").c_str(), 1);
  // Agents started by tests keep their firewall rules in the test's registry: the machine's
  // packet filter stays as it is (the firewall suite renders into a namespace of its own).
  setenv("QUIL_NFT", "/nonexistent/nft", 1);
  // Event-log records reach no daemon but the one a test listens with: never the machine's.
  setenv("QUIL_SYSLOG_SOCKET", (root / "syslog").c_str(), 0);
  // Service entries write their units here, never into the machine's unit folder.
  std::filesystem::create_directories(root / "systemd");
  setenv("QUIL_SYSTEMD_UNIT_DIR", (root / "systemd").c_str(), 1);

  bool isChild = false;
  int childResult = quil::test::MaybeRunChild(argc, argv, isChild);
  if (isChild)
    return childResult;

  testing::InitGoogleMock(&argc, argv);
  int result = RUN_ALL_TESTS();
  if (ownsRoot && std::getenv("QUIL_KEEP_TEST_ROOT") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return result;
}
