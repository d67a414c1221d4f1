/*
 * Checks the logging back end from its configuration text to what it leaves in files and memory.
 * Connection texts are parsed into protocols with options, SetConnections makes the outputs from
 * them, and a session passes on the entries that its own and the back end's switches and levels
 * let through. Entries reach the outputs through a queue, so a test flushes, directly or through
 * the fixture's Write, before it reads a file or the memory output. The tests share no state: back
 * ends and temporary folders are local to the test that uses them.
 */
#include "platform/logging/LogBackend.h"
#include "LogFixture.h"
#include "platform/PlatformPaths.h"
#include "platform/logging/LogSinks.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quil;
using quil::test::TLoggedBackend;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quote(const fs::path& APath) {
  return "\"" + APath.string() + "\"";
}

} // namespace

TEST(LogConnections, ParsesTheConnectionTexts) {
  auto list = ParseLogConnections("tcp(host=\"viewer\", port=\"9140\", reconnect=\"true\"), "
                                  "file(filename=\"/var/log/a \"\"b\"\".sil\", maxsize=\"5120\", "
                                  "maxparts=\"5\", append=\"true\", "
                                  "reconnect=\"true\"), pipe(reconnect=\"true\"), mem(maxsize=\"16\")");
  ASSERT_EQ(4u, list.size());
  EXPECT_EQ("tcp", list[0].Protocol);
  EXPECT_EQ("viewer", list[0].Option("host"));
  EXPECT_EQ(9140, list[0].IntOption("port", 0));
  // A doubled quote inside a quoted value stands for one quote and does not end the value.
  EXPECT_EQ("/var/log/a \"b\".sil", list[1].Option("filename"));
  EXPECT_TRUE(list[1].BoolOption("append", false));
  EXPECT_EQ("pipe", list[2].Protocol);
  EXPECT_EQ(16, list[3].IntOption("maxsize", 0));
  EXPECT_TRUE(ParseLogConnections("  ").empty());

  // In order: an unclosed parenthesis, an unclosed quote, a connection without parentheses, two
  // connections without a comma between them, and options without a protocol.
  for (const char* bad : {"file(", "file(filename=\"x)", "tcp host", "file(a=1) pipe()", "(x=1)"})
    EXPECT_THROW(ParseLogConnections(bad), ELogBackendError) << bad;
  TLogBackend backend("app");
  backend.SetConnections("mem()");
  // The valid mem() in front does not save the text: one connection that cannot be made refuses
  // the whole list.
  EXPECT_THROW(backend.SetConnections("mem(), nosuch()"), ELogBackendError);
  EXPECT_THROW(backend.SetConnections("tcp(host=\"h\", port=\"0\")"), ELogBackendError);
  EXPECT_EQ("mem()", backend.Connections()) << "a refused text leaves the outputs as they were";
}

TEST(LogEntry, IsOneLineWithItsDetailsIndented) {
  TLogEntry entry;
  entry.Level = TLogLevel::Warning;
  entry.Session = std::make_shared<const std::string>("quilclientservice");
  entry.Title = "Forged\nline";
  entry.Details = "one\r\ntwo";
  entry.ThreadId = 42;
  std::string text = FormatLogEntry(entry);
  // The line break in the title becomes a space, so a title cannot begin a line that looks like
  // another entry. In the details \r\n counts as one break, and each line is indented by two
  // spaces.
  EXPECT_NE(std::string::npos, text.find(" warning quilclientservice [42] Forged line\n  one\n  two\n")) << text;
}

TEST(LogSession, PassesTheSwitchesAndBothThresholds) {
  TLogBackend backend("app");
  backend.SetConnections("mem()");
  TLogSession session(&backend, "s");
  EXPECT_FALSE(session.IsOn()) << "a new instance is off";
  backend.SetEnabled(true);
  backend.SetLevel(TLogLevel::Message);
  EXPECT_FALSE(session.IsOn(TLogLevel::Verbose));
  // Nothing has called SetActive on the session yet, so a session starts active and it was the
  // back end that held it off above.
  EXPECT_TRUE(session.IsOn(TLogLevel::Warning));
  session.SetLevel(TLogLevel::Error);
  // An entry must pass both thresholds: Warning passes the back end's Message but not the
  // session's Error.
  EXPECT_FALSE(session.IsOn(TLogLevel::Warning));
  EXPECT_TRUE(session.IsOn(TLogLevel::Control));
  session.SetActive(false);
  EXPECT_FALSE(session.IsOn(TLogLevel::Control));
  session.SetActive(true);
  // Send applies the same filter itself, so a caller need not ask IsOn first.
  session.Send(TLogLevel::Warning, TLogEntryType::Warning, "below");
  session.Send(TLogLevel::Fatal, TLogEntryType::Fatal, "above");
  backend.Flush();
  std::string memory = backend.MemoryContents();
  EXPECT_EQ(std::string::npos, memory.find("below"));
  EXPECT_NE(std::string::npos, memory.find(" fatal s ["));
}

TEST(LogBackend, AConfigurationFileSetsSwitchesLevelsOutputsAndSessions) {
  quil::test::TempDir dir;
  TLogBackend backend("app");
  TLogSession session(&backend, "QuilCore");
  // The session registers as QuilCore while the file says quilcore, so names are matched without
  // regard to case.
  backend.AddSession(&session);
  {
    std::ofstream out(dir / "a.sic");
    out << "# logging of the agent\n"
        << "enabled = true\n"
        << "level = warning\n"
        << "defaultlevel = 4\n"
        << "connections = file(filename=" << Quote(dir / "x.sil") << ")\n"
        << "session.quilcore.level = error\n"
        << "session.quilcore.color = 0xFF\n"
        << "level = nonsense\n"
        << "no equals sign\n";
  }
  // The two bad lines at the end of the file must not make this throw; only the missing file below
  // does.
  backend.LoadConfiguration(dir / "a.sic");
  EXPECT_TRUE(backend.Enabled());
  EXPECT_EQ(TLogLevel::Warning, backend.Level()) << "a bad line leaves the earlier value";
  // The file gave the number 4 here and a word for the other level, so both spellings are
  // accepted.
  EXPECT_EQ(TLogLevel::Error, backend.DefaultLevel());
  EXPECT_EQ(TLogLevel::Error, session.Level());
  EXPECT_EQ(0xFF, session.Color());
  session.Send(TLogLevel::Fatal, TLogEntryType::Fatal, "to the file");
  backend.Flush();
  EXPECT_NE(std::string::npos, ReadAll(dir / "x.sil").find("to the file"));
  EXPECT_THROW(backend.LoadConfiguration(dir / "missing.sic"), ELogBackendError);
}

TEST(FileLogSink, RotatesBySizeAndKeepsTheNumberOfParts) {
  quil::test::TempDir dir;
  TLoggedBackend logged("file(filename=" + Quote(dir / "agent.sil") +
                        ", maxsize=\"1\", maxparts=\"3\", append=\"true\")");
  // With maxsize 1 a part holds at most 1024 bytes, which is four of these entries of more than
  // 208 bytes. Three parts keep twelve at most, so the first of the 40 must be gone.
  for (int i = 0; i < 40; ++i)
    logged.Log("entry " + std::to_string(i) + " " + std::string(200, 'x'));
  logged.Backend.Flush();
  // Part 0 is agent.sil itself, the file being written; parts 1 and 2 carry their number before
  // the extension.
  for (int part = 0; part < 3; ++part) {
    fs::path name = TFileLogSink::PartName(dir / "agent.sil", part);
    ASSERT_TRUE(fs::exists(name)) << name;
    EXPECT_LE(fs::file_size(name), 1024u) << name;
    EXPECT_GT(fs::file_size(name), 0u) << name;
  }
  // The current file counts towards maxparts, so three parts end at agent.2.sil.
  EXPECT_FALSE(fs::exists(dir / "agent.3.sil"));
  EXPECT_EQ(dir / "agent.1.sil", TFileLogSink::PartName(dir / "agent.sil", 1));
  std::string newest = ReadAll(dir / "agent.sil");
  EXPECT_NE(std::string::npos, newest.find("entry 39 "));
  std::string all = newest + ReadAll(dir / "agent.1.sil") + ReadAll(dir / "agent.2.sil");
  EXPECT_EQ(std::string::npos, all.find("entry 0 ")) << "the oldest part went";
  struct stat st {};
  ASSERT_EQ(0, ::stat((dir / "agent.sil").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

TEST(FileLogSink, WithoutASizeLimitNeverRotatesAndAppendFalseStartsAnew) {
  quil::test::TempDir dir;
  { std::ofstream(dir / "a.sil") << "old content\n"; }
  TLoggedBackend logged("file(filename=" + Quote(dir / "a.sil") + ", append=\"false\")");
  for (int i = 0; i < 50; ++i)
    logged.Log(std::string(100, 'y'));
  logged.Backend.Flush();
  EXPECT_FALSE(fs::exists(dir / "a.1.sil"));
  std::string text = ReadAll(dir / "a.sil");
  EXPECT_EQ(std::string::npos, text.find("old content"));
  // The 50 titles alone make 5000 bytes; the time stamps and line ends take the file beyond that.
  EXPECT_GT(text.size(), 5000u);
}

TEST(FileLogSink, DoesNotFollowALinkPlacedAtTheLogFile) {
  quil::test::TempDir dir;
  { std::ofstream(dir / "victim") << "keep\n"; }
  // Following the link would truncate the victim or append to it. The output refuses instead, and
  // neither the fixture's constructor nor Write throws because of it.
  fs::create_symlink(dir / "victim", dir / "agent.sil");
  TLoggedBackend logged("file(filename=" + Quote(dir / "agent.sil") + ")");
  logged.Write("should not land");
  EXPECT_EQ("keep\n", ReadAll(dir / "victim"));
}

TEST(LogBackend, AForkedChildDropsItsEntriesInsteadOfWaitingForAWriterItLacks) {
  TLoggedBackend logged("mem()");
  logged.Write("before the fork");
  pid_t child = ::fork();
  if (child == 0) {
    // A fork copies only the calling thread, so the child has the queue but no writer to empty it,
    // and the Flush inside Write would never return if it waited. The entry must be counted as
    // dropped instead, which makes the count exactly 1. The child leaves through _exit, so it runs
    // no destructors on its copy of the back end.
    logged.Write("in the child");
    ::_exit(logged.Backend.DroppedCount() == 1 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent still has its writer, so its own entries must arrive as before the fork.
  logged.Write("parent goes on");
  EXPECT_NE(std::string::npos, logged.Backend.MemoryContents().find("parent goes on"));
}
