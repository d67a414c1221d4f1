// The toolbox that the listener offers its own code: archives through the archive library and
// zip/unzip as peers, the status report to the stand-in server, the stoppable wait, and the
// listener's own log session.

#include "platform/rtl/Clock.h"
#include "receivers/listenerhub/ListenerHub.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/platform/net/Peers.h"
#include "tests/service/container/StandinSender.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace quil {
namespace {

using json = nlohmann::json;

using quil::test::FileText;

// The output of a shell command line whose arguments the test made.
std::string Shell(const std::string& ACommand) {
  // Stays empty when the shell cannot be started, so the caller's comparison fails instead of this
  // helper.
  std::string output;
  FILE* pipe = ::popen(ACommand.c_str(), "r");
  if (!pipe)
    return output;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// Archives are checked against the zip and unzip programs in both directions, so that a mistake
// made alike in packing and unpacking cannot cancel itself out.
TEST(ManagerFunctions, FoldersGoIntoArchivesThatZipToolsReadAndBack) {
  test::TempDir dir;
  TReceiverFunctions functions(dir.Path());
  std::filesystem::create_directories(dir / "source/sub");
  std::ofstream(dir / "source/a.txt") << "alpha";
  std::ofstream(dir / "source/sub/b.txt") << "beta";

  // The folder does not exist yet and has a space in its name; CompressDirectory has to create it.
  const auto archive = dir / "new folder/out.zip";
  ASSERT_EQ(0, functions.CompressDirectory(archive.string(), (dir / "source").string()));
  const std::string listing = Shell("unzip -Z1 '" + archive.string() + "'");
  EXPECT_NE(std::string::npos, listing.find("a.txt"));
  EXPECT_NE(std::string::npos, listing.find("sub/b.txt"));

  // An archive of the zip program unpacks into a folder that does not exist yet.
  ASSERT_EQ(0, std::system(("cd '" + (dir / "source").string() + "' && zip -q -r ../peer.zip .").c_str()));
  ASSERT_EQ(0, functions.UncompressFile((dir / "peer.zip").string(), (dir / "target/deep").string()));
  EXPECT_EQ("alpha", FileText(dir / "target/deep/a.txt"));
  EXPECT_EQ("beta", FileText(dir / "target/deep/sub/b.txt"));

  // Set up before the failing calls, as the log must name UncompressFile. Failures are reported by
  // a negative result, not by an exception.
  test::TLogCapture log;
  EXPECT_LT(functions.UncompressFile((dir / "missing.zip").string(), (dir / "target2").string()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "target2")) << "a missing archive leaves no folder behind";
  EXPECT_LT(functions.CompressDirectory(archive.string(), (dir / "source").string()), 0)
      << "an archive that exists is not overwritten";
  EXPECT_NE(std::string::npos, log.Text().find("UncompressFile"));
}

TEST(ManagerFunctions, StreamsArePackedInPlaceAsRawDeflateFromTheStart) {
  test::TempDir dir;
  TReceiverFunctions functions(dir.Path());
  const std::string text(10000, 'q');
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), text.size());
  // A position in the middle shows that packing covers the whole stream and not just the part from
  // here on. The unpacking below does the same with 7.
  stream.SetPosition(123);
  functions.StreamZip(stream);
  EXPECT_EQ(0, stream.GetPosition());
  EXPECT_LT(stream.GetSize(), 1000);
  // Python's zlib reads it as raw deflate.
  std::ofstream(dir / "packed", std::ios::binary) << stream.Bytes();
  // A window argument of -15 makes zlib expect raw deflate data without header or checksum, so a
  // wrapped stream would fail here.
  EXPECT_EQ("10000",
            Shell("python3 -c 'import sys,zlib; print(len(zlib.decompress(open(sys.argv[1],\"rb\").read(), -15)))' '" +
                  (dir / "packed").string() + "' | tr -d '\\n'"));
  stream.SetPosition(7);
  functions.StreamUnzip(stream);
  EXPECT_EQ(0, stream.GetPosition());
  EXPECT_EQ(text, stream.Bytes());

  // The first byte, 'n', is 0x6E: its lowest bit is 0 and the next two are 11, a block type that
  // deflate reserves. Decoding fails at once, and the stream must keep its content.
  TMemoryStream garbage;
  garbage.WriteBuffer("not deflate at all", 18);
  EXPECT_THROW(functions.StreamUnzip(garbage), EStreamError);
  EXPECT_EQ("not deflate at all", garbage.Bytes());
}

// Five reports are attempted and one may reach the server: those without a sender, with blank text
// or with the uninstall marker present must be dropped without a request.
TEST(ManagerFunctions, StatusReportsCarryClassClientAndTextAndSkipBlankOrUninstalling) {
  test::TempDir dir;
  const json scenario{{"banner", "Quil stand-in server"}, {"calls", json::object()}};
  std::ofstream(dir / "scenario.json") << scenario.dump();
  std::filesystem::create_directories(dir / "blobs");
  test::TPeerProcess server({"/usr/bin/python3", test::SourcePath("tools/standin-server/standin_server.py").string(),
                             "--scenario", (dir / "scenario.json").string(), "--log", (dir / "requests.log").string(),
                             "--blob-dir", (dir / "blobs").string()});
  // "LISTENING " is ten characters long, so what follows it is the port the server chose.
  test::TStandinSender sender(std::stoi(server.WaitForLine("LISTENING ").substr(10)));

  const auto agent = dir / "agent";
  std::filesystem::create_directories(agent);
  std::ofstream(agent / "ClientID.ini") << "[ClientID]\nValue={6F9619FF-8B86-D011-B42D-00C04FC964FF}\n";
  TReceiverFunctions functions(agent);
  functions.ReportStatusToServer("no sender yet");
  functions.SetRequestSender(&sender);
  functions.ReportStatusToServer("Receiving jobs");
  functions.ReportStatusToServer(" \t ");
  // An empty file is enough, as its presence alone suppresses the report.
  std::ofstream(agent / "Markunins.dat") << "";
  functions.ReportStatusToServer("Uninstalling");

  std::vector<json> logged;
  std::ifstream in(dir / "requests.log");
  for (std::string line; std::getline(in, line);)
    logged.push_back(json::parse(line));
  // An assertion rather than an expectation, because the lines below index into the first entry.
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ("status", logged[0]["family"]);
  const json& fields = logged[0]["records"][2];
  ASSERT_EQ(3u, fields.size());
  EXPECT_EQ("TReceiverFunctions", fields[0]["text"]);
  EXPECT_EQ("{6F9619FF-8B86-D011-B42D-00C04FC964FF}", fields[1]["text"]);
  EXPECT_EQ("Receiving jobs", fields[2]["text"]);
}

// Runs long waits on a fake clock, so minutes and hours pass without real delay. The override is
// in place before the toolbox is created.
TEST(ManagerFunctions, WaitRunsOnTheProcessClockAndEndsAtOnceWhenTerminated) {
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride use(clock);
  test::TempDir dir;
  TReceiverFunctions functions(dir.Path());
  EXPECT_TRUE(functions.Wait(std::chrono::milliseconds(0)));

  // Moving the clock past the deadline ends the wait at its next check.
  std::atomic<bool> waited{false};
  // Keeps advancing until the wait returns, since one jump made before Wait had fixed its deadline
  // would be lost. Five steps of 60 seconds cover the five minutes.
  std::thread mover([&] {
    while (!waited) {
      clock->Advance(std::chrono::seconds(60));
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(functions.Wait(std::chrono::minutes(5)));
  waited = true;
  mover.join();

  // The clock stands still from here on, so the one-hour wait can end only through SetTerminated.
  std::thread stopper([&] { functions.SetTerminated(true); });
  EXPECT_FALSE(functions.Wait(std::chrono::hours(1)));
  stopper.join();
  EXPECT_FALSE(functions.Wait(std::chrono::milliseconds(0))) << "terminated before the wait";
}

TEST(ManagerFunctions, TheListenerLogsUnderItsOwnSessionAndAFreePortIsNoError) {
  // Lines the tests before logged and the writer has not yet written are not this test's.
  UlvexLogBackend().Flush();
  test::TLogCapture log;
  test::TempDir dir;
  TListenerHub hub(dir.Path());
  hub.Settings().BindAddress = "127.0.0.1";
  {
    // Borrows a free port from the system and releases it at the end of the block, which gives the
    // hub a definite port that nobody is holding.
    TTcpServer probe("127.0.0.1", 0);
    hub.Settings().Port = probe.GetPort();
  }
  hub.Start();
  ASSERT_TRUE(hub.GetStarted());
  hub.Stop();
  // Lines read "<date> <time> <level> <session> [<pid>] <text>".
  std::istringstream lines(log.Text());
  int count = 0;
  // Each captured line is split at blanks, and its fourth word must be the listener's session
  // name. The count is checked afterwards, as an empty log would pass this loop unnoticed.
  for (std::string line; std::getline(lines, line); ++count) {
    std::istringstream fields(line);
    std::string date, time, level, session;
    fields >> date >> time >> level >> session;
    EXPECT_EQ(ListenerHubLogSession, session) << line;
    EXPECT_NE("error", level) << line;
  }
  EXPECT_GE(count, 3);
  EXPECT_NE(std::string::npos, log.Text().find("is free"));
}

} // namespace
} // namespace quil
