/*
 * Runs the logger session against a back end that writes to memory and checks the text that comes
 * out. The fixture's tests call the logger, then read everything written so far through Logged(),
 * which flushes first. They cover the switches and thresholds, the level and wording of the entry
 * families, and the short call forms compared with their full ones. The last test leaves the
 * fixture and drives TCSFileDirect, whose file back end is reached through a static function, into
 * a real file.
 */
#include "core/logging/UlvexLoggerSession.h"
#include "platform/logging/LogTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace quil;

namespace {

// The virtual destructor makes the type polymorphic, so an object's class can be asked for at run
// time. The method entries are expected to show that name in front of the dot, as in
// "TSampleJob.Execute".
struct TSampleJob {
  virtual ~TSampleJob() = default;
};

// A logger over a back end of its own that writes into memory.
class UlvexLoggerTest : public ::testing::Test {
protected:
  // The back end starts enabled and at its Debug threshold, so entries are held back only where a
  // test raises a threshold or turns a switch off.
  UlvexLoggerTest() : FBackend("app"), FLogger(&FBackend, "core") {
    FBackend.SetConnections("mem(maxsize=\"1024\")");
    FBackend.SetEnabled(true);
    FBackend.SetLevel(TLogLevel::Debug);
    FBackend.SetDefaultLevel(TLogLevel::Message);
  }
  // Returns the whole log since the fixture was built, not just the latest entry. The flush has to
  // come first, so that entries still on their way are in memory when it is read.
  std::string Logged() {
    FBackend.Flush();
    return FBackend.MemoryContents();
  }
  bool Shows(const std::string& AText) { return Logged().find(AText) != std::string::npos; }

  // Declared before FLogger because the logger is given its address: members are built in this
  // order and destroyed in reverse, so the back end outlives the logger.
  TLogBackend FBackend;
  TUlvexLogger FLogger;
};

} // namespace

TEST_F(UlvexLoggerTest, IsOnChecksSwitchesAndBothThresholds) {
  IUlvexLogger& log = FLogger;
  // An entry has to pass two thresholds. With the back end at Message, Verbose is refused while
  // the logger itself is still open; once the logger goes to Error, Warning is refused although
  // the back end would take it.
  FBackend.SetLevel(TLogLevel::Message);
  EXPECT_FALSE(log.IsOn(TUlvexLevel::lvVerbose));
  EXPECT_TRUE(log.IsOn(TUlvexLevel::lvWarning));
  EXPECT_TRUE(log.IsOn(TUlvexLevel::lvControl));
  log.SetLevel(TUlvexLevel::lvError);
  EXPECT_EQ(TUlvexLevel::lvError, log.GetLevel());
  EXPECT_FALSE(log.IsOn(TUlvexLevel::lvWarning));
  log.SetActive(false);
  EXPECT_FALSE(log.IsOn());
  EXPECT_FALSE(log.IsOn(TUlvexLevel::lvControl));
  // An inactive logger hands out a null tracker, so callers must not rely on getting one, even at
  // lvFatal.
  EXPECT_EQ(nullptr, log.TrackMethod(TUlvexLevel::lvFatal, "Run"));
  log.LogFatal("not while inactive");
  EXPECT_FALSE(Shows("not while inactive"));
  log.SetActive(true);
  FBackend.SetEnabled(false);
  EXPECT_FALSE(log.IsOn());
}

TEST_F(UlvexLoggerTest, WritesEachFamilyAtItsLevel) {
  IUlvexLogger& log = FLogger;
  TSampleJob job;
  log.EnterMethod(&job, "Execute");
  log.LeaveMethod(TUlvexLevel::lvWarning, &job, "Execute %s", "done");
  log.LogWarning("Port %d in use", 2108);
  log.LogError("%s", 5); // a format that does not fit still shows what it meant
  log.LogValue("Count", 3);
  log.LogValue("Size", sizeof(int64_t));
  log.LogInteger("Mask", 255, true);
  log.LogBoolean(TUlvexLevel::lvError, "Ready", true);
  log.LogEnum("Level", UlvexLevelNames(), 3);
  log.LogCustomText(TUlvexLevel::lvWarning, "the title", "the text", TUlvexLogEntryType::ltText,
                    TUlvexViewerId::viData);
  log.LogAssert(false, "queue empty");
  // An assertion writes when its condition is false, a conditional entry when it is true. Both
  // texts here contain "never", so the single search at the end of the test covers the two silent
  // cases.
  log.LogAssert(true, "never shown");
  log.LogConditional(false, "never either");
  // Counters and checkpoints keep state between calls: two increments must end in "Watch jobs =
  // 2", and the second checkpoint must be numbered #2.
  log.IncCounter("jobs");
  log.IncCounter("jobs");
  log.AddCheckpoint();
  log.AddCheckpoint();
  log.LogDebug("debug text");
  log.LogDateTime("Started", EncodeDateTime(2026, 12, 15, 20, 23, 37, 123));
  // A value far outside the range of dates must still give an entry, with "invalid date" in place
  // of the time, rather than throw into the caller.
  log.LogDateTime("Broken", 1e300);
  std::string text = Logged();
  // Every fragment is searched for from the start of the log, so this proves presence but not
  // order. On a failure the whole log is printed.
  for (const char* expected : {" message core [",
                               "Enter method: TSampleJob.Execute\n",
                               " warning core [",
                               "Leave method: TSampleJob.Execute done\n",
                               "Port 2108 in use\n",
                               " error core [",
                               "] %s\n",
                               "Count = 3\n",
                               "Size = 8\n",
                               "Mask = 255 (0x000000FF)\n",
                               "Ready = True\n",
                               "Level = lvWarning\n",
                               "the title\n  the text\n",
                               "Assertion failed: queue empty\n",
                               "Watch jobs = 2\n",
                               "Checkpoint #2\n",
                               " debug core [",
                               "debug text\n",
                               "Started = 2026-12-15 20:23:37.123\n",
                               "Broken = invalid date ("})
    EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
  EXPECT_EQ(std::string::npos, text.find("never"));
}

TEST_F(UlvexLoggerTest, TrackMethodLogsTheLeaveWhenTheTrackerGoes) {
  IUlvexLogger& log = FLogger;
  {
    // The enter entry is written at the call, with the format already filled in. The leave entry
    // waits for the tracker's destructor, which is why the tracker lives in a block of its own.
    TUlvexMethodTracker tracker = log.TrackMethod(TUlvexLevel::lvWarning, "Sync %d", 7);
    ASSERT_NE(nullptr, tracker);
    EXPECT_TRUE(Shows("Enter method: Sync 7\n"));
    EXPECT_FALSE(Shows("Leave method"));
  }
  EXPECT_TRUE(Shows("] Leave method: Sync 7\n"));
  // The search starts shortly before the leave text, to reach the header of that same entry.
  // Starting at the front of the log would let the enter entry's header satisfy the check. If the
  // leave text were missing, the start would lie far past the end and the search would fail as it
  // should.
  EXPECT_NE(std::string::npos, Logged().find(" warning core [", Logged().find("Leave method") - 40));
}

TEST_F(UlvexLoggerTest, LogsOnlyViewerContextsAsCustomContext) {
  IUlvexLogger& log = FLogger;
  TSampleJob notAContext;
  // An object that is no viewer context drops the entire entry, title included. A null context is
  // allowed and leaves an entry with just the title.
  log.LogCustomContext("wrong", TUlvexLogEntryType::ltText, &notAContext);
  log.LogCustomContext("empty", TUlvexLogEntryType::ltText, nullptr);
  TLogViewerContext context(TLogViewerId::List);
  context.AppendLine("first row");
  log.LogCustomContext(TUlvexLevel::lvError, "rows", TUlvexLogEntryType::ltText, &context);
  std::string text = Logged();
  EXPECT_EQ(std::string::npos, text.find("wrong"));
  EXPECT_NE(std::string::npos, text.find("] empty\n"));
  EXPECT_NE(std::string::npos, text.find("] rows\n  first row\n"));
}

TEST_F(UlvexLoggerTest, MessageStyleOperationsIgnoreTheirMessageType) {
  FLogger.SendMsg(7, "with a type");
  FLogger.SendMsg("without a type");
  // The rectangle and bitmap calls must leave no entry at all, not even their title, as the
  // searches below confirm.
  FLogger.SendRect("a rectangle", nullptr);
  FLogger.SendBitmap("a bitmap", nullptr);
  // The code is turned into the system's message text, followed by the number: 2 gives "The system
  // cannot find the file specified (2)".
  FLogger.SendWinError("open", 2);
  std::string text = Logged();
  EXPECT_NE(std::string::npos, text.find(" message core [")) << text;
  EXPECT_NE(std::string::npos, text.find("] with a type\n"));
  EXPECT_NE(std::string::npos, text.find("] without a type\n"));
  EXPECT_EQ(std::string::npos, text.find("rectangle"));
  EXPECT_EQ(std::string::npos, text.find("bitmap"));
  EXPECT_NE(std::string::npos, text.find("open: The system cannot find the file specified (2)"));
}

TEST_F(UlvexLoggerTest, LogsExceptionsStreamsFilesAndLists) {
  IUlvexLogger& log = FLogger;
  try {
    throw EConvertError("'x' is not a valid integer value");
  } catch (...) {
    // No exception is passed in, so the call has to stand inside the handler, where the current
    // exception can still be reached.
    log.LogException("Reading the port");
  }
  TMemoryStream stream;
  // The length is given explicitly because the first byte is zero; without it the view would end
  // there and be empty.
  stream.WriteBuffer(std::string_view("\x00\xAB\xFF", 3));
  log.LogStream("bytes", &stream);
  // Writing left the position at 3, the end of the stream. The dump must still show all three
  // bytes from offset 0 and then leave the position where it was.
  EXPECT_EQ(3, stream.GetPosition()) << "the stream's position stays";
  quil::test::TempDir dir;
  { std::ofstream(dir / "notes.txt") << "line one\nline two\n"; }
  log.LogTextFile((dir / "notes.txt").string());
  TStringList list;
  list.Add("alpha");
  list.Add("beta");
  log.LogStringList("names", &list);
  std::string text = Logged();
  EXPECT_NE(std::string::npos, text.find("Reading the port: EConvertError: 'x' is not a valid integer value"));
  EXPECT_NE(std::string::npos, text.find("] bytes\n  00000000  00 AB FF\n"));
  EXPECT_NE(std::string::npos, text.find("notes.txt\n  line one\n  line two\n"));
  EXPECT_NE(std::string::npos, text.find("] names\n  alpha\n  beta\n"));
}

// Each pair writes the same entry: a form without a level logs at the default level, a value
// form as its typed operation, a file form without a title under the file's name. Logging
// leaves errno as the caller set it.
TEST_F(UlvexLoggerTest, ShortFormsWriteWhatTheirFullFormsWrite) {
  IUlvexLogger& log = FLogger;
  quil::test::TempDir dir;
  const std::string file = (dir / "notes.txt").string();
  { std::ofstream(file) << "some text\n"; }
  const TUlvexLevel def = TUlvexLevel::lvMessage;
  using TCall = std::function<void()>;
  // First the short call, then the full call it must equal. The order matters, because the loop
  // below picks out the memory statistic by its index.
  const std::vector<std::pair<TCall, TCall>> cases = {
      {[&] { log.LogSeparator(); }, [&] { log.LogSeparator(def); }},
      {[&] { log.EnterProcess(); }, [&] { log.EnterProcess(def, "app"); }},
      {[&] { log.ResetCheckpoint(), log.AddCheckpoint(); },
       [&] { log.ResetCheckpoint(), log.AddCheckpoint(def, "Checkpoint", {}); }},
      {[&] { log.LogValue("n", int32_t{-5}); }, [&] { log.LogInteger(def, "n", -5, false); }},
      {[&] { log.LogValue("n", uint16_t{7}); }, [&] { log.LogWord(def, "n", 7, false); }},
      {[&] { log.LogValue("n", int8_t{-1}); }, [&] { log.LogShortint(def, "n", -1); }},
      {[&] { log.LogValue("s", "text"); }, [&] { log.LogPChar(def, "s", "text"); }},
      {[&] { log.LogValue("b", true); }, [&] { log.LogBoolean(def, "b", true); }},
      {[&] { log.LogValue("x", 1.5L); }, [&] { log.LogExtended(def, "x", 1.5L); }},
      {[&] { log.LogCardinal("c", 10, true); }, [&] { log.LogCardinal(def, "c", 10, true); }},
      {[&] { log.Watch("w", int64_t{9}); }, [&] { log.WatchInt64(def, "w", 9, false); }},
      {[&] { log.Watch("w", std::string_view("v")); }, [&] { log.WatchString(def, "w", "v"); }},
      {[&] { log.WatchByte("w", 255, true); }, [&] { log.WatchByte(def, "w", 255, true); }},
      {[&] { log.LogTextFile(file); }, [&] { log.LogTextFile(def, file, file); }},
      {[&] { log.LogBinaryFile(file); }, [&] { log.LogBinaryFile(def, file, file); }},
      {[&] { log.LogSourceFile(file, TUlvexSourceId::siSql); },
       [&] { log.LogSourceFile(def, file, file, TUlvexSourceId::siSql); }},
      {[&] { log.LogCustomFile(file, TUlvexLogEntryType::ltText, TUlvexViewerId::viBinary); },
       [&] { log.LogCustomFile(def, file, file, TUlvexLogEntryType::ltText, TUlvexViewerId::viBinary); }},
      {[&] { log.LogMemoryStatistic(); }, [&] { log.LogMemoryStatistic(def, "Memory statistic"); }},
  };
  // The entry's text after its time stamp.
  auto entry = [&](const TCall& ACall) {
    // Remembers the length so that only the text of this call is cut out. This works as long as
    // the memory output just grows: if it dropped old entries, the cut would land in the wrong
    // place or throw.
    const size_t before = Logged().size();
    // Sets a known value that the call must leave alone; file and memory operations inside the
    // logger could otherwise change it.
    errno = EACCES;
    ACall();
    EXPECT_EQ(EACCES, errno);
    std::string text = Logged().substr(before);
    // If nothing was logged, find returns npos and min turns it into the text's length. The result
    // is then an empty string, reported by the expectation below, instead of an exception from
    // substr.
    return text.substr(std::min(text.size(), text.find("] ")));
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string shortForm = entry(cases[i].first);
    // Without this check two forms that both write nothing would pass as equal.
    EXPECT_NE("", shortForm) << i;
    // Index 17 is the last pair, so adding a pair before it means changing this number. The 19
    // characters compared are the title line: two for "] ", sixteen for the title and one for the
    // line break.
    if (i == 17) // the process's figures change between two calls
      EXPECT_EQ("] Memory statistic\n", shortForm.substr(0, 19)) << i;
    else
      EXPECT_EQ(shortForm, entry(cases[i].second)) << i;
  }
}

TEST(TCSFileDirect, WritesToThePathWithTheLogExtension) {
  quil::test::TempDir dir;
  TCSFileDirect logger;
  // The default name equals that of the test program, so renaming the binary breaks this
  // expectation.
  EXPECT_EQ("test_core_logging", logger.GetName());
  EXPECT_TRUE(logger.GetKeepOpen());
  // The extension given is replaced rather than added to: direct.txt becomes direct.sil.
  logger.SetPath((dir / "direct.txt").string());
  EXPECT_EQ((dir / "direct.sil").string(), logger.GetPath());
  EXPECT_EQ("file(filename=\"" + (dir / "direct.sil").string() +
                "\", append=\"true\", reconnect=\"true\"), pipe(reconnect=\"true\")",
            TCSFileDirect::FileBackend().Connections());
  // Setting a size adds both maxsize and maxparts to the connection string. Before this call
  // neither of them appears in it.
  logger.SetMaxSize(64);
  EXPECT_EQ("file(filename=\"" + (dir / "direct.sil").string() +
                "\", maxsize=\"64\", maxparts=\"5\", append=\"true\", reconnect=\"true\"), "
                "pipe(reconnect=\"true\")",
            TCSFileDirect::FileBackend().Connections());
  logger.LogMessage("direct entry");
  // The entry has to be flushed before the file is opened for reading, or the text may not be
  // there yet.
  TCSFileDirect::FileBackend().Flush();
  std::ifstream in(dir / "direct.sil");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("direct entry\n"));
}
