/*
 * Follows the logging settings from the registry to their effect. One group of tests feeds
 * settings directly into DecideUlvexLogging and compares the outputs it chooses. Another writes
 * registry values and checks how they are read, defaulted and corrected. The last steps apply them
 * to the running process, where loggers must switch between real and disabled. Registry and
 * process state are shared, so those tests hold a TFreshProcessLogging and call
 * ReapplyUlvexLoggerSettings after a change.
 */
#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerConfig.h"
#include "core/logging/UlvexLoggerState.h"
#include "platform/windows/Registry.h"
#include "tests/core/logging/ProcessLogging.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// Creates the key if it is missing. Values written through an earlier call stay in it until the
// key is deleted, so a test sees its own previous writes.
std::unique_ptr<TRegistry> SettingsKey() {
  auto registry = std::make_unique<TRegistry>(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(registry->OpenKey(kUlvexLoggerSettingsKey, true));
  return registry;
}

} // namespace

TEST(UlvexLoggingDecision, GivesTheOutputsOfEachProgramAndDebugEnabledValue) {
  quil::test::TempDir dir;
  const std::string logs = (dir / "logs").string();
  // The address "viewer:9140" is split into host and port. Size and part count are not set by the
  // test, so 5120 and 5 are the defaults.
  const std::string all = "tcp(host=\"viewer\", port=\"9140\", reconnect=\"true\"), file(filename=\"" + logs +
                          "/agent.sil\", maxsize=\"5120\", maxparts=\"5\", append=\"true\", reconnect=\"true\"), "
                          "pipe(reconnect=\"true\")";
  const std::string memory = "mem(maxsize=\"5120\", reconnect=\"true\")";
  struct Case {
    bool Console;
    int32_t DebugEnabled;
    bool Off;
    std::optional<TLogLevel> Threshold;
    std::string Connections;
  };
  // With 1, both kinds of program get the configured outputs at the configured level. With 2, both
  // are off. For other values the console program logs to memory at Debug, ignoring the configured
  // Warning, while other programs stay off.
  const Case cases[] = {
      {true, 2, true, std::nullopt, ""},           {true, 1, false, TLogLevel::Warning, all},
      {true, 0, false, TLogLevel::Debug, memory},  {true, 3, false, TLogLevel::Debug, memory},
      {true, -1, false, TLogLevel::Debug, memory}, {false, 1, false, TLogLevel::Warning, all},
      {false, 0, true, std::nullopt, ""},          {false, 2, true, std::nullopt, ""},
      {false, 3, true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    TUlvexLoggerSettings settings;
    settings.DebugEnabled = c.DebugEnabled;
    settings.ActiveLevel = TLogLevel::Warning;
    settings.DirectDebugTCP = "viewer:9140";
    settings.DirectDebugDirectory = logs;
    TUlvexLoggingDecision decision = DecideUlvexLogging(settings, c.Console, "agent.sil");
    SCOPED_TRACE(std::string(c.Console ? "console " : "other ") + std::to_string(c.DebugEnabled));
    EXPECT_EQ(c.Off, decision.LoggingOff);
    EXPECT_EQ(c.Threshold, decision.Threshold);
    // When logging is off the decision carries no connection string at all, which differs from an
    // empty one.
    EXPECT_EQ(c.Off ? std::optional<std::string>() : c.Connections, decision.Connections);
  }
  // Nothing in this test creates the folder, so its existence shows that the decision did, with
  // access for owner and group but none for others.
  struct stat st {};
  ASSERT_EQ(0, ::stat(logs.c_str(), &st));
  EXPECT_EQ(0750u, st.st_mode & 0777);
}

TEST(UlvexLoggingDecision, LeavesOutTheViewerAndFileThatCannotBeUsed) {
  quil::test::TempDir dir;
  { std::ofstream(dir / "blocker") << "a file where the folder should be"; }
  struct Case {
    std::string Tcp;
    std::string Directory;
    std::string Connections;
  };
  // An address is dropped when the port is missing, zero, not a number or above 65535, or when the
  // host is blank; spaces around a host are trimmed. A folder below a regular file cannot be
  // created, so the file output goes. Missing parent folders are created, and a trailing slash
  // does not double the separator. The pipe stays in every case.
  const Case cases[] = {
      {"viewer", "", "pipe(reconnect=\"true\")"},
      {"viewer:0", "", "pipe(reconnect=\"true\")"},
      {"viewer:http", "", "pipe(reconnect=\"true\")"},
      {" :9140", "", "pipe(reconnect=\"true\")"},
      {"viewer:70000", "", "pipe(reconnect=\"true\")"},
      {" viewer :9140", "", "tcp(host=\"viewer\", port=\"9140\", reconnect=\"true\"), pipe(reconnect=\"true\")"},
      {"", (dir / "blocker" / "logs").string(), "pipe(reconnect=\"true\")"},
      {"", (dir / "deep" / "er").string() + "/",
       "file(filename=\"" + (dir / "deep" / "er").string() +
           "/a.sil\", maxsize=\"5120\", maxparts=\"5\", append=\"true\", reconnect=\"true\"), "
           "pipe(reconnect=\"true\")"},
  };
  for (const Case& c : cases) {
    TUlvexLoggerSettings settings;
    settings.DebugEnabled = 1;
    settings.DirectDebugTCP = c.Tcp;
    settings.DirectDebugDirectory = c.Directory;
    EXPECT_EQ(c.Connections, DecideUlvexLogging(settings, false, "a.sil").Connections) << c.Tcp << " " << c.Directory;
  }
}

TEST(UlvexLoggerSettings, ReadTheRegistryWithTheirDefaultsAndRules) {
  quil::test::TFreshProcessLogging fresh;
  TUlvexLoggerSettings none = ReadUlvexLoggerSettings();
  EXPECT_FALSE(none.KeyFound);
  EXPECT_EQ(0, none.DebugEnabled);
  EXPECT_EQ(9500, none.ConfigPeriod);

  struct Case {
    int32_t ActiveLevel, FileSize, Files;
    TLogLevel Level;
    int32_t ExpectedSize, ExpectedFiles;
  };
  // Levels run from 0, Debug, to 6, Control; 7 and -1 lie outside and become Verbose. A size or
  // file count below 1 falls back to 5120 or 5, while 1 itself is kept.
  const Case cases[] = {
      {7, 0, -3, TLogLevel::Verbose, 5120, 5},
      {-1, 100, 2, TLogLevel::Verbose, 100, 2},
      {6, -5, 0, TLogLevel::Control, 5120, 5},
      {0, 1, 1, TLogLevel::Debug, 1, 1},
  };
  for (const Case& c : cases) {
    auto key = SettingsKey();
    key->WriteInteger("ActiveLevel", c.ActiveLevel);
    key->WriteInteger("DirectDebugFileSize", c.FileSize);
    key->WriteInteger("DirectDebugFiles", c.Files);
    TUlvexLoggerSettings settings = ReadUlvexLoggerSettings();
    EXPECT_EQ(c.Level, settings.ActiveLevel) << c.ActiveLevel;
    EXPECT_EQ(c.ExpectedSize, settings.DirectDebugFileSize) << c.FileSize;
    EXPECT_EQ(c.ExpectedFiles, settings.DirectDebugFiles) << c.Files;
  }

  auto key = SettingsKey();
  // A string where a number is expected is not converted: DebugEnabled reads as 0, not 1.
  key->WriteString("DebugEnabled", "1"); // of another type
  key->WriteString("DirectDebugTCP", "  viewer:9140 \t");
  // Text values are trimmed, so one made of blanks ends up empty.
  key->WriteString("ConfigFileName", "   ");
  key->WriteInteger("ConfigPeriod", 250);
  TUlvexLoggerSettings settings = ReadUlvexLoggerSettings();
  EXPECT_TRUE(settings.KeyFound);
  EXPECT_EQ(0, settings.DebugEnabled);
  EXPECT_EQ("viewer:9140", settings.DirectDebugTCP);
  EXPECT_EQ("", settings.ConfigFileName);
  EXPECT_EQ(250, settings.ConfigPeriod);
}

TEST(UlvexLoggerSettings, SwitchTheProcessBetweenRealSessionsAndTheDisabledLogger) {
  quil::test::TFreshProcessLogging fresh;
  quil::test::TempDir dir;
  EXPECT_TRUE(UlvexLoggingIsOff()) << "no settings key: logging is off";
  EXPECT_EQ("Disabled", UlvexLogger()->GetName());
  // Asking by name while logging is off still gives a logger with that name, but one that is never
  // on here. Without a name the shared answer is "Disabled".
  IUlvexLoggerPtr named = UlvexLogger("named");
  EXPECT_EQ("named", named->GetName());
  EXPECT_FALSE(named->IsOn());

  auto key = SettingsKey();
  key->WriteInteger("DebugEnabled", 1);
  key->WriteInteger("ActiveLevel", 2);
  key->WriteString("DirectDebugDirectory", (dir / "logs").string());
  // Writing the registry does not change the running process by itself; the new values take effect
  // with this call.
  ReapplyUlvexLoggerSettings();
  EXPECT_FALSE(UlvexLoggingIsOff());
  // Kept beyond the switch to off below, to show that a logger obtained earlier falls silent as
  // well.
  IUlvexLoggerPtr log = UlvexLogger();
  EXPECT_EQ("test_core_logging", log->GetName());
  // ActiveLevel 2 is the Message threshold, so messages pass and verbose entries are held back.
  EXPECT_TRUE(log->IsOn(TUlvexLevel::lvMessage));
  EXPECT_FALSE(log->IsOn(TUlvexLevel::lvVerbose));
  log->LogMessage("Agent started on port %d", 2108);
  log->LogVerbose("below the threshold");
  UlvexLogBackend().Flush();
  std::ifstream in(dir / "logs" / "test_core_logging.sil");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find(" message test_core_logging ["));
  EXPECT_NE(std::string::npos, text.str().find("Agent started on port 2108\n"));
  EXPECT_EQ(std::string::npos, text.str().find("below the threshold"));

  key->WriteInteger("DebugEnabled", 0);
  ReapplyUlvexLoggerSettings();
  EXPECT_EQ("Disabled", UlvexLogger()->GetName());
  EXPECT_FALSE(log->IsOn()) << "a reference held from before produces nothing";

  // Overrides the registry, where DebugEnabled is still 0, and opens logging down to Debug. The
  // state is process-wide, so the guard at the top of the test has to undo it.
  ForceLoggingEnabled();
  EXPECT_EQ("test_core_logging", UlvexLogger()->GetName());
  EXPECT_TRUE(UlvexLogger()->IsOn(TUlvexLevel::lvDebug));
}

TEST(UlvexLogFileName, IsTheProgramsNameOrProgramAndLibrary) {
  EXPECT_EQ("quilclientservice.sil", UlvexLogFileName("quilclientservice", ""));
  // The name is lowercased and its .exe ending cut. A library adds its own name after an
  // underscore, treated likewise: libSquash.so becomes _libsquash.
  EXPECT_EQ("quilclientservice.sil", UlvexLogFileName("QuilClientService.exe", ""));
  EXPECT_EQ("quilclientservice_libsquash.sil", UlvexLogFileName("quilclientservice", "libSquash.so"));
  EXPECT_TRUE(IsUlvexConsoleProgram("quilconsole"));
  EXPECT_TRUE(IsUlvexConsoleProgram("QUILCONSOLE.EXE"));
  // The whole name must match; beginning with the console program's name is not enough.
  EXPECT_FALSE(IsUlvexConsoleProgram("quilconsole2"));
}
