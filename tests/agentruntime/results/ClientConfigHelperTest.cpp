/*
 * Checks how the client settings are loaded from an XML file: which files yield values, which
 * yield the defaults, and how often a failed read is tried again. A typical test writes a file
 * into a temporary folder, hands its path and a pause callback to CreateConfigFromFile and
 * compares the returned settings. The callback replaces real waiting: it notes the requested
 * pause, and its result decides whether another try follows. The last test runs a copy of this
 * program as a child process, because there the path is found from the program's own place.
 */
#include "agentruntime/results/UlvexConfigQuilClientHelper.h"

#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The settings file as the service writes it, with some values of its own.
std::string SettingsFile(const std::string& AReadTimeout = "120", const std::string& APortEnd = "20010") {
  // The timeout and both ports differ from the defaults 3600, 12666 and 12699, so a test can tell
  // a value that was read from one that was filled in.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TClientConfig>\r\n"
         "\t<ConnectionReadTimeout>" +
         AReadTimeout +
         "</ConnectionReadTimeout>\r\n"
         "\t<IsTrayIconVisible>false</IsTrayIconVisible>\r\n"
         "\t<CustomHelpLink>https://help.example/</CustomHelpLink>\r\n"
         "\t<PortRangeStart>20000</PortRangeStart>\r\n"
         "\t<PortRangeEnd>" +
         APortEnd +
         "</PortRangeEnd>\r\n"
         "\t<Action>eaNone</Action>\r\n</TClientConfig>\r\n";
}

void Write(const fs::path& AFile, const std::string& AContent) {
  std::ofstream(AFile, std::ios::binary | std::ios::trunc) << AContent;
}

// Sleeper() captures this, so the object must outlive the callback it hands out.
struct TSleeps {
  std::vector<std::chrono::milliseconds> Pauses;
  TRetrySleeper Sleeper() {
    return [this](std::chrono::milliseconds APause) {
      Pauses.push_back(APause);
      // True asks for another try; false would end them, as the stop test shows.
      return true;
    };
  }
};

TEST(ClientConfigHelperTest, AMissingFileGivesTheDefaultsAtOnce) {
  test::TempDir LDir;
  TSleeps LSleeps;
  auto LConfig =
      TClientConfigHelper::CreateConfigFromFile((LDir / "ClientConfiguration.xml").string(), LSleeps.Sleeper());
  ASSERT_TRUE(LConfig);
  EXPECT_TRUE(LConfig->IsStateEqualTo(TClientConfig()));
  EXPECT_TRUE(LSleeps.Pauses.empty());
}

TEST(ClientConfigHelperTest, AFileThatCannotBeReadGivesExactlyTheDefaultsAfterFiveTries) {
  const std::string LGood = SettingsFile();
  // The garbage entry gives its length, 12, because its first byte is NUL and would otherwise end
  // the literal at once.
  const struct {
    const char* Name;
    std::string Content;
  } cases[] = {
      {"empty", ""},
      {"truncated", LGood.substr(0, LGood.size() / 2)},
      {"garbage", std::string("\x00\xff\xfe<<not xml", 12)},
      {"root only, unclosed", "<TClientConfig>"},
      // the first values are good: none of them may stay behind
      {"bad number after good values", SettingsFile("120", "many")},
  };
  for (const auto& c : cases) {
    test::TempDir LDir;
    const auto LFile = LDir / "ClientConfiguration.xml";
    Write(LFile, c.Content);
    TSleeps LSleeps;
    auto LConfig = TClientConfigHelper::CreateConfigFromFile(LFile.string(), LSleeps.Sleeper());
    ASSERT_TRUE(LConfig) << c.Name;
    EXPECT_TRUE(LConfig->IsStateEqualTo(TClientConfig())) << c.Name;
    // Five tries have four gaps, and no pause follows the last try. The 8 seconds are only
    // recorded, never slept.
    EXPECT_EQ(LSleeps.Pauses, std::vector<std::chrono::milliseconds>(4, 2000ms)) << c.Name;
  }
}

TEST(ClientConfigHelperTest, AFileFinishedDuringThePausesIsRead) {
  test::TempDir LDir;
  const auto LFile = LDir / "ClientConfiguration.xml";
  Write(LFile, "<TClientConfig><ConnectionReadTimeout>1");
  TSleeps LSleeps;
  auto LConfig = TClientConfigHelper::CreateConfigFromFile(LFile.string(), [&](std::chrono::milliseconds APause) {
    LSleeps.Pauses.push_back(APause);
    // The first two tries see the cut file. It becomes whole during the second pause, so the third
    // try succeeds and no third pause is asked for.
    if (LSleeps.Pauses.size() == 2)
      Write(LFile, SettingsFile());
    return true;
  });
  EXPECT_EQ(LSleeps.Pauses.size(), 2u);
  EXPECT_EQ(LConfig->GetConnectionReadTimeout(), 120);
  EXPECT_FALSE(LConfig->GetIsTrayIconVisible());
  EXPECT_EQ(LConfig->GetPortRangeStart(), 20000);
  EXPECT_EQ(LConfig->GetPortRangeEnd(), 20010);
  EXPECT_EQ(LConfig->GetCustomHelpLink(), "https://help.example/");
  EXPECT_TRUE(LConfig->GetShowHelpLink()); // absent from the file: the default
}

TEST(ClientConfigHelperTest, AStopDuringAPauseEndsTheTriesWithTheDefaults) {
  test::TempDir LDir;
  const auto LFile = LDir / "ClientConfiguration.xml";
  Write(LFile, "<TClientConfig><ConnectionReadTimeout>1");
  TSleeps LSleeps;
  auto LConfig = TClientConfigHelper::CreateConfigFromFile(LFile.string(), [&](std::chrono::milliseconds APause) {
    LSleeps.Pauses.push_back(APause);
    // the file is good from now on: a try after the stop would read it
    Write(LFile, SettingsFile());
    return false;
  });
  EXPECT_EQ(LSleeps.Pauses.size(), 1u);
  EXPECT_TRUE(LConfig->IsStateEqualTo(TClientConfig()));
}

TEST(ClientConfigHelperTest, UnsafeSettingsFromTheFileGiveWayToTheDefaults) {
  test::TempDir LDir;
  const auto LFile = LDir / "ClientConfiguration.xml";
  // Both values are well-formed numbers but out of range, so the read itself succeeds and nothing
  // is retried. The start port 20000 is valid alone, yet it falls back together with the end port
  // 70000, which keeps the range a matching pair.
  Write(LFile, SettingsFile("-1", "70000"));
  TSleeps LSleeps;
  auto LConfig = TClientConfigHelper::CreateConfigFromFile(LFile.string(), LSleeps.Sleeper());
  EXPECT_TRUE(LSleeps.Pauses.empty());
  EXPECT_EQ(LConfig->GetConnectionReadTimeout(), 3600);
  EXPECT_EQ(LConfig->GetPortRangeStart(), 12666);
  EXPECT_EQ(LConfig->GetPortRangeEnd(), 12699);
  EXPECT_FALSE(LConfig->GetIsTrayIconVisible()); // the usable settings stay
}

// Runs in the child process, chosen by name on the command line. It takes no path for the settings
// file and reports through the file named by its first argument.
QUIL_CHILD_MAIN(ReadSettingsBesideProgram) {
  auto LConfig = TClientConfigHelper::CreateConfigFromFile([](std::chrono::milliseconds) { return true; });
  std::ofstream(AArgs.at(0)) << LConfig->GetConnectionReadTimeout() << ' ' << LConfig->GetPortRangeStart();
  return 0;
}

// The program, copied into a folder with spaces in its name, finds the file beside itself.
TEST(ClientConfigHelperTest, TheProgramReadsTheFileBesideItself) {
  test::TempDir LDir;
  const fs::path LFolder = LDir / "Quil Agent";
  fs::create_directories(LFolder);
  const fs::path LProgram = LFolder / "agent";
  // /proc/self/exe links to the running test program, so the copy contains the child entry above.
  fs::copy_file(fs::read_symlink("/proc/self/exe"), LProgram);
  Write(LFolder / "ClientConfiguration.xml", SettingsFile("45"));
  const std::string LOut = (LDir / "out.txt").string();
  const pid_t LPid = fork();
  ASSERT_GE(LPid, 0);
  if (LPid == 0) {
    execl(LProgram.c_str(), LProgram.c_str(), "--quil-child", "ReadSettingsBesideProgram", LOut.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output inherited
    // from the parent, and 127 makes the status check below fail.
    _exit(127);
  }
  int LStatus = 0;
  ASSERT_EQ(waitpid(LPid, &LStatus, 0), LPid);
  ASSERT_TRUE(WIFEXITED(LStatus) && WEXITSTATUS(LStatus) == 0);
  std::ifstream in(LOut);
  std::ostringstream s;
  s << in.rdbuf();
  // With the defaults the child would have written "3600 12666".
  EXPECT_EQ(s.str(), "45 20000");
}

} // namespace
} // namespace quil
