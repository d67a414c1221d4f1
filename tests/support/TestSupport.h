#pragma once
// Shared helpers of the test suites: private folders, child processes of the test binary.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quil::test {

// The client ID that the agent and launcher suites give their agents.
inline constexpr const char* kClientId = "{6F1C2A7E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";

// A path inside the source tree, for fixtures kept beside the tests ("tests/core/security").
std::filesystem::path SourcePath(const std::string& ARelative);

// The private folder of this test process (QUIL_TEST_ROOT); QUIL_RUN, QUIL_DATA and
// QUIL_REGISTRY point inside it.
std::filesystem::path TestRoot();

// A fresh, empty folder below TestRoot(), removed when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& AName) const { return FPath / AName; }

private:
  std::filesystem::path FPath;
};

// Sets an environment variable (unsets it for a null value) for the object's life and puts
// the old value back after, so that the tests after it in the same process find it as it was.
class EnvironmentOverride {
public:
  EnvironmentOverride(const char* AName, const char* AValue);
  ~EnvironmentOverride();
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
  std::string FName;
  bool FHadOld = false;
  std::string FOld;
};

// Sets TZ for the object's life and restores the old value after; local-time tests use it to
// be exact on any machine. Central Europe with its summer-time rule, without tzdata:
inline constexpr const char* CentralEuropeTZ = "CET-1CEST,M3.5.0,M10.5.0/3";
class TimeZoneOverride {
public:
  explicit TimeZoneOverride(const char* ATimeZone);
  ~TimeZoneOverride();
  TimeZoneOverride(const TimeZoneOverride&) = delete;
  TimeZoneOverride& operator=(const TimeZoneOverride&) = delete;

private:
  std::optional<EnvironmentOverride> FTimeZone;
};

// The whole content of a file; empty when it cannot be read.
std::string FileText(const std::filesystem::path& APath);

// Writes a new file (replacing an old one) and gives it exactly AMode; fails the test on error.
void WriteFileWithMode(const std::filesystem::path& APath, const std::string& AContent, unsigned AMode);

// Child processes: a test registers a named entry point at static-initialisation time with
// QUIL_CHILD_MAIN(name) { ... return code; } and starts it with SpawnChild. The child is
// this same test binary, so it shares the test's folders and build.
using ChildMain = std::function<int(const std::vector<std::string>& AArgs)>;
bool RegisterChildMain(const std::string& AName, ChildMain AMain);

struct ChildProcess {
  int Pid = -1;
  // Waits for the child; answers its exit code, or 128 + signal number when it was killed.
  int Wait();
  void Kill(int ASignal);
};

ChildProcess SpawnChild(const std::string& AName, const std::vector<std::string>& AArgs = {});

// Runs a child to its end and answers its exit code.
int RunChild(const std::string& AName, const std::vector<std::string>& AArgs = {});

// Dispatches when argv names a child entry point; used by the test main.
int MaybeRunChild(int argc, char** argv, bool& AIsChild);

} // namespace quil::test

#define QUIL_CHILD_CONCAT2(a, b) a##b
#define QUIL_CHILD_CONCAT(a, b) QUIL_CHILD_CONCAT2(a, b)
#define QUIL_CHILD_MAIN(NAME)                                                                                          \
  static int QUIL_CHILD_CONCAT(QuilChild_, NAME)(const std::vector<std::string>& AArgs);                               \
  static const bool QUIL_CHILD_CONCAT(QuilChildReg_, NAME) =                                                           \
      ::quil::test::RegisterChildMain(#NAME, &QUIL_CHILD_CONCAT(QuilChild_, NAME));                                    \
  static int QUIL_CHILD_CONCAT(QuilChild_, NAME)([[maybe_unused]] const std::vector<std::string>& AArgs)
