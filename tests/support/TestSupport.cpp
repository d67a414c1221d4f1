/*
 * Gives tests private folders, settings that are put back, and child processes. Child entry points
 * register themselves by name before main runs. SpawnChild starts this same binary again with a
 * switch and the name, and in the new process MaybeRunChild finds the name in its own copy of the
 * map and runs it. The folders need QUIL_TEST_ROOT, which children inherit.
 */
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <signal.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quil::test {

namespace {

// A local static is built on first use, so registrations from other source files may run in any
// order during static initialisation.
std::map<std::string, ChildMain>& ChildMains() {
  static std::map<std::string, ChildMain> mains;
  return mains;
}

constexpr const char* ChildSwitch = "--quil-child";

} // namespace

std::filesystem::path SourcePath(const std::string& ARelative) {
  return std::filesystem::path(QUIL_SOURCE_DIR) / ARelative;
}

std::filesystem::path TestRoot() {
  const char* root = std::getenv("QUIL_TEST_ROOT");
  if (root == nullptr)
    throw std::runtime_error("QUIL_TEST_ROOT is not set; the test main sets it");
  return root;
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  // Children share the root, so the process ID keeps their folders apart; the counter does so
  // within one process.
  FPath = TestRoot() / ("tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(FPath);
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

EnvironmentOverride::EnvironmentOverride(const char* AName, const char* AValue) : FName(AName) {
  if (const char* old = std::getenv(AName)) {
    FHadOld = true;
    FOld = old;
  }
  if (AValue)
    setenv(AName, AValue, 1);
  else
    unsetenv(AName);
}

EnvironmentOverride::~EnvironmentOverride() {
  if (FHadOld)
    setenv(FName.c_str(), FOld.c_str(), 1);
  else
    unsetenv(FName.c_str());
}

TimeZoneOverride::TimeZoneOverride(const char* ATimeZone) {
  FTimeZone.emplace("TZ", ATimeZone);
  tzset();
}

TimeZoneOverride::~TimeZoneOverride() {
  // The old TZ must be back before tzset reads it.
  FTimeZone.reset();
  tzset();
}

std::string FileText(const std::filesystem::path& APath) {
  // The stream's buffer throws on a failed read, such as a /proc file of a process that has
  // just ended.
  try {
    std::ifstream in(APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

void WriteFileWithMode(const std::filesystem::path& APath, const std::string& AContent, unsigned AMode) {
  // O_EXCL below refuses an existing file.
  std::filesystem::remove(APath);
  int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << APath;
  ASSERT_EQ(::write(fd, AContent.data(), AContent.size()), static_cast<ssize_t>(AContent.size()));
  // The umask can take bits from the mode given to open, but not from fchmod's.
  ASSERT_EQ(::fchmod(fd, static_cast<mode_t>(AMode)), 0);
  ::close(fd);
}

bool RegisterChildMain(const std::string& AName, ChildMain AMain) {
  ChildMains()[AName] = std::move(AMain);
  return true;
}

int ChildProcess::Wait() {
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw std::runtime_error("waitpid failed");
  }
  // A later Kill then does nothing, instead of signalling a process that was given the same ID.
  Pid = -1;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return -1;
}

void ChildProcess::Kill(int ASignal) {
  if (Pid > 0)
    ::kill(Pid, ASignal);
}

ChildProcess SpawnChild(const std::string& AName, const std::vector<std::string>& AArgs) {
  if (!ChildMains().contains(AName))
    throw std::runtime_error("no child entry point named " + AName);
  std::vector<std::string> args{"/proc/self/exe", ChildSwitch, AName};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  // These pointers lead into args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    execv(self.c_str(), argv.data());
    // _exit skips the exit handlers copied from the parent.
    _exit(127);
  }
  return ChildProcess{pid};
}

int RunChild(const std::string& AName, const std::vector<std::string>& AArgs) {
  return SpawnChild(AName, AArgs).Wait();
}

int MaybeRunChild(int argc, char** argv, bool& AIsChild) {
  AIsChild = argc >= 3 && std::string(argv[1]) == ChildSwitch;
  if (!AIsChild)
    return 0;
  auto it = ChildMains().find(argv[2]);
  if (it == ChildMains().end())
    return 126;
  std::vector<std::string> args(argv + 3, argv + argc);
  try {
    return it->second(args);
  } catch (const std::exception&) {
    // 125 stands for an exception, 126 for an unknown name and 127 for a failed execv.
    return 125;
  }
}

} // namespace quil::test
