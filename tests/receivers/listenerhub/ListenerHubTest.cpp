/*
 * Runs a listener hub on loopback and checks what it answers, logs and hands on when peers send it
 * commands. The fixture lays out an agent folder with a real receiver library, registers a fake
 * job list in the global container and creates the hub on first use. Tests change its settings,
 * start it, send raw command bytes over TCP, then compare the four-byte answer with the result
 * status, the pull count and the captured log. The remaining tests drive the line and payload
 * parser from memory, the settings reader, the payload cost estimate and the plugin's message
 * filter without a running hub.
 */
#include "receivers/listenerhub/ListenerHub.h"
#include "core/serialization/Serializers.h"
#include "platform/net/Tcp.h"
#include "platform/windows/EventLog.h"
#include "receivers/listenerhub/AgentPortProtocol.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/receivers/FakeJobListProvider.h"
#include "tests/support/FakeSyslog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <latch>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil {
namespace {

constexpr const char* kClientId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
constexpr const char* kServerId = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kInboxId = "{B700D6AD-059A-4047-B040-6472FD9158D0}";
const std::string kPayload =
    "<?xml version=\"1.0\" "
    "encoding=\"utf-8\"?>\n<TPullRequest><Targets><option>aiAgentTask</option></Targets></TPullRequest>";

// A server list held in memory only: InternalLoadData loads nothing, so the entries are exactly
// the ones a test has passed to Add.
class TServerList : public TCustomListProvider<TSrvConnInfo> {
public:
  TServerList() : TCustomListProvider(true) {}
  void Add(const std::string& AServer, const std::string& AServerId) {
    auto& info = FItemList.Add(std::make_unique<TSrvConnInfo>());
    info.SetServer(AServer);
    info.SetServerId(AServerId);
  }

protected:
  std::int32_t InternalLoadData() override { return 0; }
};

// Encodes the payload length as eight bytes, highest first. The loop fills from the last byte back
// while shifting, so Length(258) yields six zero bytes, then 1, then 2.
std::string Length(std::uint64_t ASize) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, ASize >>= 8)
    bytes[i] = static_cast<char>(ASize & 0xff);
  return bytes;
}

// Builds the bytes of one command: three lines, the binary length, then the payload. The client ID
// ends in CR LF and the other two lines in LF, so both line endings are exercised whenever a
// command is sent.
std::string Command(const std::string& AFunctionId, const std::string& AClientId, const std::string& AServerId,
                    const std::string& APayload = kPayload) {
  return AFunctionId + "\n" + AClientId + "\r\n" + AServerId + "\n" + Length(APayload.size()) + APayload;
}

// Shared setup for the hub tests. Settings have to be changed through Hub() before Start(), and
// files that the hub should discover have to be in place before the first call of Hub().
class ListenerHubTest : public ::testing::Test {
protected:
  // The fake job list is registered before Build, and the hub is left to Hub(), so a receiver
  // loaded later finds a finished container.
  void SetUp() override {
    std::filesystem::create_directories(FDir / "Plugins/Receivers/Inbox");
    std::filesystem::copy_file(QUIL_JOBINBOX_FILE, FDir / "Plugins/Receivers/Inbox/JobInbox.rcp");
    std::ofstream(FDir / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
    GlobalContainer().RegisterInstance<IJobListProviderOf<TScannerJobAction>>(FAgentTasks);
    GlobalContainer().Build();
    FServers.Add("127.0.0.1", kServerId);
    // A blank entry sits in the list on purpose: a command with an empty server ID would match it
    // by plain comparison, and the refusal test expects such a command to wake nobody.
    FServers.Add("", "");
  }
  // The hub goes first, so that it and its receivers are gone before the container drops the
  // registered objects.
  void TearDown() override {
    FHub.reset();
    GlobalContainer().Cleanup();
  }

  // Creates the hub on the first call and again after a test has reset FHub, which is how a test
  // gets a fresh discovery of the receivers folder.
  TListenerHub& Hub() {
    if (!FHub) {
      FHub = std::make_unique<TListenerHub>(FDir.Path());
      // Port 0 lets the system pick a free port. Clients must therefore ask GetPort() after the
      // start instead of assuming a number.
      FHub->Settings().Port = 0;
      FHub->Settings().BindAddress = "127.0.0.1";
      FHub->Settings().ReadTimeout = TTimeout(300);
      FHub->Settings().CommandTimeout = TTimeout(300);
      FHub->Settings().MaxPayloadSize = 4096;
      FHub->LoadPlugins(FDir / "Plugins/Receivers");
      FHub->GetReceiverFunctions().SetServerListProvider(&FServers);
    }
    return *FHub;
  }
  // The assertion returns from this helper only. A test whose hub did not start is marked as
  // failed but runs on.
  void Start() {
    Hub().Start();
    ASSERT_TRUE(Hub().GetStarted());
  }

  // What the agent answers before it closes; ASendAll false leaves the connection open.
  std::string Send(const std::string& ABytes) {
    TTcpClient client("127.0.0.1", Hub().GetPort());
    client.SetReadTimeout(TTimeout(20000));
    client.Connect();
    client.Connection().WriteAll(ABytes.data(), ABytes.size());
    std::string answer;
    // Only the reading is covered here: the loop has no other end than the peer's close. A close
    // that is noticed while still writing leaves Send as an exception, which the test with nested
    // payloads catches itself.
    try {
      for (;;)
        answer.push_back(static_cast<char>(client.Connection().ReadByte()));
    } catch (const EConnectionClosed&) {
    }
    return answer;
  }

  test::TempDir FDir;
  TServerList FServers;
  std::shared_ptr<test::TFakeJobListProvider> FAgentTasks = std::make_shared<test::TFakeJobListProvider>();
  // Declared last and so destroyed first, because the hub holds a plain pointer to FServers.
  std::unique_ptr<TListenerHub> FHub;
};

// The explicit length is needed: built from the literal alone, the string would stop at the first
// zero byte and be empty.
const std::string kZero("\0\0\0\0", 4);

// Covers the whole way from a separate process to the job list: the script pushes a command,
// prints the answer in hex, and the receiver found in the Inbox folder pulls once.
TEST_F(ListenerHubTest, DiscoversTheInboxAndAPushOfTheStandinServerWakesTheJobPipeline) {
  ASSERT_EQ(1u, Hub().GetPluginList().size());
  EXPECT_EQ((FDir / "Plugins/Receivers/Inbox/JobInbox.rcp").string(),
            Hub().GetPluginList().at(kInboxId)->GetFilename());
  Start();
  const std::string command = "python3 " + test::SourcePath("tools/standin-server/push.py").string() + " --port " +
                              std::to_string(Hub().GetPort()) + " --client-id " + kClientId + " --server-id " +
                              kServerId + " --targets aiAgentTask";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  char line[64] = {};
  ASSERT_NE(nullptr, std::fgets(line, sizeof line, pipe));
  ::pclose(pipe);
  // Eight hex digits are the four zero bytes of the answer.
  EXPECT_EQ("00000000\n", std::string(line));
  EXPECT_TRUE(FAgentTasks->WaitForPulls(1));
  EXPECT_EQ(0, Hub().GetReceiverFunctions().GetResultStatus());
}

// Sends one acceptable command and then several that must be refused. The wire answer is the same
// for all of them, so the pull count and the result status are what tells them apart.
TEST_F(ListenerHubTest, RefusedCommandsAreAnsweredWithZeroAndWakeNobody) {
  std::string lower = kClientId;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(c));
  std::string lowerInbox = kInboxId;
  for (char& c : lowerInbox)
    c = static_cast<char>(std::tolower(c));
  struct TCase {
    const char* Name;
    std::string Bytes;
    // Pulls this case adds, not the total so far.
    int Pulls;
    int Status;
    bool Answered;
  };
  // The first two rows show that a client ID matches in any letter case while a function ID does
  // not. Status 1 goes with an unknown function and 4 with a foreign client ID; the other refusals
  // leave the status at 0. Length(~0ull) is eight 0xFF bytes, far above the fixture's limit of
  // 4096.
  const TCase cases[] = {
      {"client ID in other case", Command(kInboxId, lower, kServerId), 1, 0, true},
      {"function ID in other case", Command(lowerInbox, kClientId, kServerId), 0, 1, true},
      {"wrong client ID", Command(kInboxId, "{00000000-0000-0000-0000-000000000001}", kServerId), 0, 4, true},
      {"unknown server ID", Command(kInboxId, kClientId, "{99999999-2222-3333-4444-555555555555}"), 0, 0, true},
      {"blank server ID matching a blank list entry", Command(kInboxId, kClientId, ""), 0, 0, true},
      {"oversize length", kInboxId + std::string("\n") + kClientId + "\n" + kServerId + "\n" + Length(~0ull), 0, 0,
       true},
      {"line without end", std::string(2000, 'A'), 0, 0, true},
  };
  Start();
  int pulls = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared before each send, so a 0 read afterwards cannot be confused with, and a 4 cannot be
    // inherited from, an earlier row.
    Hub().GetReceiverFunctions().SetResultStatus(0);
    EXPECT_EQ(c.Answered ? kZero : "", Send(c.Bytes));
    // A running total, since the fake counts over the whole test: it becomes 1 with the first row
    // and has to stay 1 through the rest.
    pulls += c.Pulls;
    if (c.Pulls) {
      EXPECT_TRUE(FAgentTasks->WaitForPulls(pulls));
    }
    EXPECT_EQ(pulls, FAgentTasks->Pulls());
    EXPECT_EQ(c.Status, Hub().GetReceiverFunctions().GetResultStatus());
  }
}

TEST_F(ListenerHubTest, APeerWhoseAddressBelongsToNoListedServerIsRefused) {
  FServers.GetItemList().Clear();
  FServers.Add("192.0.2.1", kServerId);
  Start();
  EXPECT_EQ(kZero, Send(Command(kInboxId, kClientId, kServerId)));
  EXPECT_EQ(0, FAgentTasks->Pulls());
}

// The peer sends the first of three lines and then falls silent. The client is ready to wait 20000
// against the hub's 300, so the answer must come from the hub giving up.
TEST_F(ListenerHubTest, AStalledPeerIsCutOff) {
  Start();
  TTcpClient client("127.0.0.1", Hub().GetPort());
  client.SetReadTimeout(TTimeout(20000));
  client.Connect();
  const std::string partial = std::string(kInboxId) + "\n";
  client.Connection().WriteAll(partial.data(), partial.size());
  std::string answer;
  try {
    for (;;)
      answer.push_back(static_cast<char>(client.Connection().ReadByte()));
  } catch (const EConnectionClosed&) {
  }
  EXPECT_EQ(kZero, answer);
}

// Start has already created the hub, so the threads calling Hub() inside Send only read the
// pointer. The pull count must reach 100 as well, which shows that simultaneous commands are not
// merged into one pull.
TEST_F(ListenerHubTest, HundredParallelConnectionsAreAllServed) {
  Start();
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int i = 0; i < 100; ++i)
    threads.emplace_back([&] {
      if (Send(Command(kInboxId, kClientId, kServerId)) == kZero)
        ++answered;
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(100, answered.load());
  EXPECT_TRUE(FAgentTasks->WaitForPulls(100));
}

// Peers from the server's own address that connect and then dribble or say nothing must not
// keep a real push from its answer: lines are collected without a worker, a full set of idle
// connections gives way to new ones, and a payload that crawls is cut at its deadline.
TEST_F(ListenerHubTest, SlowAndIdlePeersDoNotHoldBackARealPush) {
  // Raised far above the fixture's 300 so that idle peers do not simply time out. Room for the
  // real push then has to come from the connection limit and the payload deadline.
  Hub().Settings().CommandTimeout = TTimeout(60000);
  Hub().Settings().MaxConnections = 32;
  Hub().Settings().MinPayloadRate = 2000;
  Start();
  std::vector<std::unique_ptr<TTcpClient>> idle;
  // Twice the connection limit of 32, so idle connections have to be given up before the other
  // peers even arrive.
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<TTcpClient>("127.0.0.1", Hub().GetPort()));
    idle.back()->Connect();
  }
  std::vector<std::unique_ptr<TTcpClient>> lineDribblers;
  for (int i = 0; i < 8; ++i) {
    lineDribblers.push_back(std::make_unique<TTcpClient>("127.0.0.1", Hub().GetPort()));
    lineDribblers.back()->Connect();
    // One byte of a first line that never ends, which keeps the command incomplete.
    lineDribblers.back()->Connection().WriteAll("{", 1);
  }
  // Complete lines, then a payload of 2000 bytes at 5 bytes a second: 400 s without a deadline.
  std::atomic<bool> stop{false};
  // Counted down once a sender has written its lines and length, so the real push is sent only
  // when eight payloads are under way.
  std::latch started(8);
  std::vector<std::thread> payloadDribblers;
  for (int i = 0; i < 8; ++i)
    payloadDribblers.emplace_back([&] {
      TTcpClient client("127.0.0.1", Hub().GetPort());
      client.Connect();
      const std::string head = std::string(kInboxId) + "\n" + kClientId + "\n" + kServerId + "\n" + Length(2000);
      client.Connection().WriteAll(head.data(), head.size());
      started.count_down();
      try {
        // Writing goes on until the test ends or something arrives. When the hub cuts the
        // connection, a later write throws and ends the thread just as well.
        while (!stop && !client.Connection().HasBufferedData()) {
          client.Connection().WriteAll(" ", 1);
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
      } catch (const ESocketError&) {
      }
    });
  started.wait();
  // Gives the hub a moment to take up the payloads just announced before the real push competes
  // with them.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(kZero, Send(Command(kInboxId, kClientId, kServerId)));
  EXPECT_TRUE(FAgentTasks->WaitForPulls(1));
  stop = true;
  for (auto& t : payloadDribblers)
    t.join();
  for (auto& client : lineDribblers) {
    // A poll with timeout 0 asks for the present state. Both an answer and a close would make the
    // socket readable, so 0 means that the connection is still open and unanswered.
    pollfd fd{client->Connection().Handle(), POLLIN, 0};
    EXPECT_EQ(0, ::poll(&fd, 1, 0)) << "the newest incomplete commands are still waiting for their lines";
  }
  // Nothing was ever sent on this connection, so its becoming readable means that the hub has
  // ended it.
  pollfd oldest{idle.front()->Connection().Handle(), POLLIN, 0};
  EXPECT_EQ(1, ::poll(&oldest, 1, 20000)) << "the oldest idle connection gave way";
}

// Eight payloads of 16 MiB overlap while the budget is 32 MiB. At most two can be held at a time,
// so at least six must be refused, and the log is searched for those refusals.
TEST_F(ListenerHubTest, ParallelLargePayloadsStayWithinTheBudget) {
  constexpr std::size_t kSize = 16u << 20;
  Hub().Settings().MaxPayloadSize = kSize;
  Hub().Settings().PayloadBudget = 2 * kSize;
  Hub().Settings().ReadTimeout = TTimeout(20000);
  test::TLogCapture log;
  Start();
  std::string payload = kPayload;
  // Padded with spaces behind the root element, which XML permits, so the payload grows without
  // changing what it says.
  payload.resize(kSize, ' ');
  const std::string command = Command(kInboxId, kClientId, kServerId, payload);
  const std::size_t half = command.size() / 2;
  // Every sender stops half-way until all are there, so the eight payloads overlap.
  std::latch halfway(8);
  std::vector<std::thread> senders;
  for (int i = 0; i < 8; ++i)
    senders.emplace_back([&] {
      // Tells whether this sender has reached the latch itself. It is set just before
      // arrive_and_wait, so the latch is counted down once per sender whichever way the try block
      // ends.
      bool arrived = false;
      try {
        TTcpClient client("127.0.0.1", Hub().GetPort());
        client.Connect();
        client.Connection().SetWriteTimeout(TTimeout(20000));
        client.Connection().WriteAll(command.data(), half);
        arrived = true;
        halfway.arrive_and_wait();
        client.Connection().WriteAll(command.data() + half, command.size() - half);
        client.Connection().SetReadTimeout(TTimeout(20000));
        client.Connection().ReadByte();
      } catch (const ESocketError&) {
        // refused: the agent closed without reading the rest
      }
      // A sender refused during its first half never reached the latch. Without this count the
      // others would wait for it forever.
      if (!arrived)
        halfway.count_down();
    });
  for (auto& t : senders)
    t.join();
  // Stopped before the budget is read, so no connection still holds or returns bytes while the
  // figures are compared.
  Hub().Stop();
  const TAgentPortPayloadBudget& budget = *Hub().GetPayloadBudget();
  // The peak must lie between one and two payloads: the upper bound proves that the limit held,
  // the lower one that payloads were admitted at all. Nothing in use at the end shows that each
  // reservation was returned, refused ones included.
  EXPECT_LE(budget.GetPeak(), 2 * kSize);
  EXPECT_GE(budget.GetPeak(), kSize);
  EXPECT_EQ(0u, budget.GetInUse());
  const std::string text = log.Text();
  std::size_t refused = 0;
  for (std::size_t at = text.find("Refused a payload of"); at != std::string::npos;
       at = text.find("Refused a payload of", at + 1))
    ++refused;
  EXPECT_GE(refused, 6u);
  // What the hub logs as it goes belongs to this test's capture.
  FHub.reset();
  log.Text();
}

// The status of one command does not colour the next, and what the peer sent reaches the log
// escaped and cut short.
TEST_F(ListenerHubTest, StatusIsPerCommandAndPeerTextIsLoggedEscaped) {
  test::TLogCapture log;
  Start();
  EXPECT_EQ(kZero, Send(Command(kInboxId, "{00000000-0000-0000-0000-000000000001}", kServerId)));
  EXPECT_EQ(kZero, Send(Command(kInboxId, kClientId, kServerId)));
  // Five control and text bytes plus 300 letters make the 305 bytes expected in the log below. The
  // letters are joined on as a separate string because F is a hex digit and would otherwise be
  // read as part of the \x07 escape.
  EXPECT_EQ(kZero, Send(Command("\x1b[2J\x07" + std::string(300, 'F'), kClientId, kServerId)));
  EXPECT_TRUE(FAgentTasks->WaitForPulls(1));
  Hub().Stop();
  const std::string text = log.Text();
  // The text in front of the status digit, so the character right behind a match is the status of
  // that command: 4 for the foreign client ID, then 0 for the accepted one.
  const std::string done = "Done command: " + (FDir / "Plugins/Receivers/Inbox/JobInbox.rcp").string() + " Result: ";
  const auto first = text.find(done);
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ('4', text[first + done.size()]);
  const auto second = text.find(done, first + 1);
  ASSERT_NE(std::string::npos, second);
  EXPECT_EQ('0', text[second + done.size()]);
  EXPECT_NE(std::string::npos, text.find("\"\\x1B[2J\\x07FFF"));
  EXPECT_NE(std::string::npos, text.find("... (305 bytes)\" not found!"));
  // The escape byte itself must not occur anywhere in the log, or a terminal showing it would act
  // on the peer's text.
  EXPECT_EQ(std::string::npos, text.find('\x1b'));
  FHub.reset();
  log.Text();
}

// The counting receiver writes a line to a log file for each of its calls, and "static" when the
// library is mapped. Comparing the whole file shows both how often the library was loaded and in
// which order the receiver was called.
TEST_F(ListenerHubTest, AReceiverLibraryIsInitialisedOnceWhileEveryCommandStartsAndEndsTheReceiver) {
  constexpr const char* kCountingId = "{C0C0C0C0-1111-2222-3333-444444444444}";
  const auto file = FDir / "Plugins/Receivers/Counting.rcp";
  const auto calls = FDir / "calls.log";
  std::filesystem::copy_file(QUIL_COUNTING_RECEIVER_FILE, file);
  ::setenv("QUIL_COUNTING_RECEIVER_LOG", calls.c_str(), 1);
  // Clears the variable on every way out of the test, including a failed assertion, so that later
  // tests don't inherit it.
  struct TUnset {
    ~TUnset() { ::unsetenv("QUIL_COUNTING_RECEIVER_LOG"); }
  } unset;
  // Reads the file afresh on each call. A file that does not exist yet gives an empty list, which
  // is the expected state before the hub starts.
  const auto lines = [&] {
    std::vector<std::string> result;
    std::ifstream in(calls);
    for (std::string line; std::getline(in, line);)
      result.push_back(line);
    return result;
  };
  using TLines = std::vector<std::string>;
  const TLines command{"Initialize", "Payload", "Finalize"};
  EXPECT_FALSE(TDynamicLibrary::Mapped(file));
  EXPECT_TRUE(lines().empty());

  Start();
  // Discovery maps the library and asks for its information between one Initialize and Finalize.
  // Three commands then add three lines each, making 13 lines with a single "static".
  TLines expected{"static", "Initialize", "Info", "Finalize"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kZero, Send(Command(kCountingId, kClientId, kServerId)));
    expected.insert(expected.end(), command.begin(), command.end());
  }
  EXPECT_EQ(expected, lines());

  // A file replaced since it was mapped is mapped anew; a removed one no longer loads.
  std::filesystem::remove(file);
  // The removal has to come first, as copy_file without options fails on an existing target. It
  // also makes this a new file rather than new bytes inside the one that is mapped.
  std::filesystem::copy_file(QUIL_COUNTING_RECEIVER_FILE, file);
  EXPECT_EQ(kZero, Send(Command(kCountingId, kClientId, kServerId)));
  // The new mapping shows up as a second "static", but without "Info": the receiver is already
  // known and is not asked again.
  expected.push_back("static");
  expected.insert(expected.end(), command.begin(), command.end());
  EXPECT_EQ(expected, lines());
  std::filesystem::remove(file);
  // The wire answer stays zero even though nothing can be loaded. The failure is visible only in
  // the status and in the call log, which does not grow.
  EXPECT_EQ(kZero, Send(Command(kCountingId, kClientId, kServerId)));
  EXPECT_EQ(ListenerStatus::ReceiverNotLoaded, Hub().GetReceiverFunctions().GetResultStatus());
  EXPECT_EQ(expected, lines());

  // Puts the file back and runs a command, so the library is mapped again when the hub is
  // destroyed and the last check means something.
  std::filesystem::copy_file(QUIL_COUNTING_RECEIVER_FILE, file);
  EXPECT_EQ(kZero, Send(Command(kCountingId, kClientId, kServerId)));
  FHub.reset();
  // The hub's end lets the library go.
  EXPECT_FALSE(TDynamicLibrary::Mapped(file));
}

// What another user could have changed since the last command is never run as root: every
// command finds the file and its folder as a first load would, and a trusted replacement is
// mapped anew.
TEST_F(ListenerHubTest, AReceiverOthersCouldChangeSinceTheLastCommandIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the host checks ownership only when it runs as root";
  constexpr const char* kCountingId = "{C0C0C0C0-1111-2222-3333-444444444444}";
  constexpr uid_t kOther = 65534;
  namespace fs = std::filesystem;
  const fs::path folder = FDir / "Plugins/Receivers/Counting";
  const fs::path file = folder / "Counting.rcp";
  const fs::path calls = FDir / "calls.log";
  test::EnvironmentOverride log("QUIL_COUNTING_RECEIVER_LOG", calls.c_str());
  // Sets mode and owner explicitly, so that neither the umask nor the built file's own attributes
  // decide whether the hub accepts the copy.
  const auto copyTo = [](const fs::path& ATarget, uid_t AOwner) {
    fs::copy_file(QUIL_COUNTING_RECEIVER_FILE, ATarget, fs::copy_options::overwrite_existing);
    fs::permissions(ATarget, fs::perms(0755));
    ASSERT_EQ(0, ::chown(ATarget.c_str(), AOwner, AOwner));
  };
  using TLines = std::vector<std::string>;
  // Each change is made between two identical commands. The first has loaded the receiver, so an
  // empty Next shows that a library already mapped is still checked again before it is used.
  const struct {
    const char* What;
    std::function<void()> Change;
    TLines Next; // what the next command runs; nothing when it is refused
  } cases[] = {
      {"file made writable by its group", [&] { fs::permissions(file, fs::perms(0775)); }, {}},
      {"folder made writable by others", [&] { fs::permissions(folder, fs::perms(0777)); }, {}},
      {"file given to another user", [&] { ASSERT_EQ(0, ::chown(file.c_str(), kOther, kOther)); }, {}},
      {"folder given to another user", [&] { ASSERT_EQ(0, ::chown(folder.c_str(), kOther, kOther)); }, {}},
      {"file replaced by a link into another user's folder",
       [&] {
         fs::create_directories(FDir / "foreign");
         ASSERT_EQ(0, ::chown((FDir / "foreign").c_str(), kOther, kOther));
         // The copy belongs to root and has an accepted mode. What is left to object to is the
         // folder the link leads to, so the check has to follow the link.
         copyTo(FDir / "foreign/Counting.rcp", 0);
         fs::remove(file);
         fs::create_symlink(FDir / "foreign/Counting.rcp", file);
       },
       {}},
      {"file replaced by a rename of another user's file",
       [&] {
         // Written under another name and renamed over the target, so the path changes from one
         // file to the other in a single step.
         copyTo(folder / "next.tmp", kOther);
         fs::rename(folder / "next.tmp", file);
       },
       {}},
      {"file replaced by a rename of root's file",
       [&] {
         // The same rename with a file of root's is accepted, and the extra "static" shows that
         // the new file was mapped.
         copyTo(folder / "next.tmp", 0);
         fs::rename(folder / "next.tmp", file);
       },
       {"static", "Initialize", "Payload", "Finalize"}},
      {"file made writable and safe again",
       [&] {
         // After the mode is restored the command runs, and the absence of "static" shows that the
         // existing mapping was kept.
         fs::permissions(file, fs::perms(0777));
         fs::permissions(file, fs::perms(0755));
       },
       {"Initialize", "Payload", "Finalize"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The hub is released before its folder is rebuilt. The next Start then creates a new one,
    // which discovers the fresh copy and gives each case the same first seven lines.
    FHub.reset();
    fs::remove_all(folder);
    fs::remove_all(FDir / "foreign");
    fs::remove(calls);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    copyTo(file, 0);
    Start();
    EXPECT_EQ(kZero, Send(Command(kCountingId, kClientId, kServerId)));
    c.Change();
    EXPECT_EQ(kZero, Send(Command(kCountingId, kClientId, kServerId)));
    TLines expected{"static", "Initialize", "Info", "Finalize", "Initialize", "Payload", "Finalize"};
    expected.insert(expected.end(), c.Next.begin(), c.Next.end());
    TLines lines;
    std::ifstream in(calls);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(c.Next.empty() ? ListenerStatus::ReceiverNotLoaded : 0, Hub().GetReceiverFunctions().GetResultStatus());
  }
}

// Elements nested as deep as the bytes allow: a few bytes each, a node each once parsed.
std::string NestedDocument(std::size_t AElements) {
  std::string text;
  // Each element takes seven bytes, three to open and four to close, so 200000 elements come to
  // 1.4 million bytes.
  text.reserve(AElements * 7);
  for (std::size_t i = 0; i < AElements; ++i)
    text += "<a>";
  for (std::size_t i = 0; i < AElements; ++i)
    text += "</a>";
  return text;
}

// Parses several payloads and compares the heap growth with the estimate, which must never be too
// low because the budget is charged by it. The payloads stress different shapes: deep nesting, an
// ordinary request, text that is no XML, a long run of blanks and 50000 attributes.
TEST(ParsedPayloadCost, CoversWhatTheDocumentOfAPayloadHolds) {
  for (const std::string& payload : {NestedDocument(200000), kPayload, std::string(1 << 20, 'x'),
                                     "<r>" + std::string(100000, ' ') + "</r>", "<r" + [] {
                                       std::string attributes;
                                       for (int i = 0; i < 50000; ++i)
                                         attributes += " a" + std::to_string(i) + "=\"\"";
                                       return attributes;
                                     }() + "/>"}) {
    const std::size_t before = ::mallinfo2().uordblks;
    // Created after the first reading and alive until the second, so the serializer's own memory
    // counts as held too. The 64 KiB of slack below allows for such fixed costs.
    auto serializer = std::make_unique<TXmlSerializer>();
    try {
      serializer->SetXml(payload);
    } catch (const std::exception&) {
      // not a document: nothing is kept
    }
    const std::size_t held = ::mallinfo2().uordblks - before;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
    EXPECT_LE(held, ParsedPayloadCost(bytes, payload.size()) + 64 * 1024) << payload.substr(0, 40);
  }
}

// Nested payloads far smaller than the budget, whose documents are not: each is refused
// before the receiver parses it, and a real pull request still passes.
TEST_F(ListenerHubTest, APayloadIsChargedForItsDocumentAndRefusedWhenThatDoesNotFit) {
  constexpr std::size_t kBudget = 8u << 20;
  Hub().Settings().MaxPayloadSize = kBudget;
  Hub().Settings().PayloadBudget = kBudget;
  Hub().Settings().ReadTimeout = TTimeout(20000);
  test::TLogCapture log;
  Start();
  // 300000 elements are 2100000 bytes, about a quarter of the 8 MiB budget. One payload therefore
  // fits as bytes, and its refusal has to come from the estimated size of the document.
  const std::string document = NestedDocument(300000);
  const std::string nested = Command(kInboxId, kClientId, kServerId, document);
  std::vector<std::thread> senders;
  for (int i = 0; i < 8; ++i)
    senders.emplace_back([&] {
      try {
        EXPECT_EQ(kZero, Send(nested));
      } catch (const EConnectionClosed&) {
        // refused and closed before the sender had written the whole payload
      }
    });
  for (auto& t : senders)
    t.join();
  EXPECT_EQ(0, FAgentTasks->Pulls());
  // An ordinary request passing afterwards shows that the refused payloads gave their share of the
  // budget back.
  EXPECT_EQ(kZero, Send(Command(kInboxId, kClientId, kServerId)));
  EXPECT_TRUE(FAgentTasks->WaitForPulls(1));
  Hub().Stop();
  EXPECT_LE(Hub().GetPayloadBudget()->GetPeak(), kBudget);
  EXPECT_EQ(0u, Hub().GetPayloadBudget()->GetInUse());
  const std::string text = log.Text();
  const auto count = [&](const std::string& AText) {
    std::size_t found = 0;
    for (std::size_t at = text.find(AText); at != std::string::npos; at = text.find(AText, at + 1))
      ++found;
    return found;
  };
  // Those that came while another held the budget's bytes were refused for those.
  EXPECT_EQ(8u, count("Refused a payload of " + std::to_string(document.size()) + " bytes"));
  // At least one sender must have got past the byte check and been refused for its document. How
  // many do depends on how the eight overlap.
  EXPECT_GE(count("more as a document"), 1u);
  FHub.reset();
}

// Another server holds the port during two starts, which must yield a single event record and a
// single held condition. Once the port is released a start succeeds and lifts the condition.
TEST_F(ListenerHubTest, APortInUseGoesToTheEventLogOnceAndALaterStartTriesAgain) {
  test::TFakeSyslog syslog((FDir / "log.sock").string());
  ASSERT_TRUE(syslog.Bound());
  setenv("QUIL_SYSLOG_SOCKET", syslog.Path().c_str(), 1);

  auto taken = std::make_unique<TTcpServer>("127.0.0.1", 0);
  Hub().Settings().Port = taken->GetPort();
  Hub().Start();
  Hub().Start();
  EXPECT_FALSE(Hub().GetStarted());
  EXPECT_NE(std::string::npos, syslog.Receive().find("already in use by another application server"));
  // An empty text means that nothing arrived within 300 milliseconds, so the second failed start
  // wrote no record.
  EXPECT_EQ("", syslog.Receive(std::chrono::milliseconds(300))) << "one record, not one per start";
  const auto held = [] {
    const std::vector<std::string> conditions = platform::HeldConditions();
    return std::count_if(conditions.begin(), conditions.end(),
                         [](const std::string& AText) { return AText.starts_with("ListenerHub AppServer"); });
  };
  EXPECT_EQ(1, held());

  taken.reset();
  Start();
  EXPECT_EQ(0, held());
  EXPECT_EQ(kZero, Send(Command(kInboxId, kClientId, kServerId)));
  EXPECT_TRUE(FAgentTasks->WaitForPulls(1));
  unsetenv("QUIL_SYSLOG_SOCKET");
}

// Feeds the protocol classes from a string. Running out of bytes throws EConnectionClosed, so a
// truncated input looks like a peer that hung up.
class TStringSource : public IAgentPortSource {
public:
  explicit TStringSource(std::string ABytes) : FBytes(std::move(ABytes)) {}
  std::uint8_t ReadByte() override {
    if (FPos >= FBytes.size())
      throw EConnectionClosed("Connection Closed Gracefully.");
    return static_cast<std::uint8_t>(FBytes[FPos++]);
  }
  // Goes through ReadByte, so a string that is too short throws midway, with the bytes before the
  // end already copied.
  void ReadExact(void* ABuffer, std::size_t ACount) override {
    for (std::size_t i = 0; i < ACount; ++i)
      static_cast<std::uint8_t*>(ABuffer)[i] = ReadByte();
  }

private:
  std::string FBytes;
  std::size_t FPos = 0;
};

TEST(AgentPortReaderTest, LinesUpToTheCapReadWithEitherEndingLongerOnesAreRefused) {
  const std::string full(kMaxAgentPortLine, 'x');
  for (const std::string ending : {"\n", "\r\n"}) {
    TStringSource source(full + ending);
    EXPECT_EQ(full, TAgentPortReader(source).ReadLine());
    // One character above the cap, which together with the line before fixes the limit as
    // inclusive.
    TStringSource longer(full + "y" + ending);
    EXPECT_THROW(TAgentPortReader(longer).ReadLine(), EAgentPortError);
  }
  TStringSource payload(Length(3) + "abc");
  TMemoryStream stream;
  // The second argument is the largest length accepted: 3 bytes pass with a limit of 3, while an
  // announced 4 is refused below.
  TAgentPortReader(payload).ReadPayload(stream, 3);
  EXPECT_EQ("abc", stream.Bytes());
  TStringSource oversize(Length(4) + "abcd");
  EXPECT_THROW(TAgentPortReader(oversize).ReadPayload(stream, 3), EAgentPortError);
  // 258 is 1 * 256 + 2, so the highest-first encoding ends in 1, 2.
  EXPECT_EQ((std::array<std::uint8_t, 4>{0, 0, 1, 2}), EncodeAgentPortAnswer(258));
}

// Lines can be taken by a reader that pulls bytes or a collector that is fed them. Both must give
// the same command and refuse the same input.
TEST(AgentPortReaderTest, TheLineCollectorAgreesWithTheReader) {
  const std::string full(kMaxAgentPortLine, 'x');
  struct TCase {
    std::string Bytes;
    bool Refused;
  };
  const TCase cases[] = {
      {"A\nB\r\nC\nrest", false}, {full + "\r\n\n\n", false}, {full + "y\n", true}, {"\n\n\n", false}};
  for (const auto& c : cases) {
    TStringSource source(c.Bytes);
    TAgentPortLineCollector collector;
    // Counts the bytes handed over. For "A\nB\r\nC\nrest" the collector reports completion at 7,
    // and "rest" is never fed.
    std::size_t fed = 0;
    if (c.Refused) {
      EXPECT_THROW(TAgentPortReader(source).ReadCommand(), EAgentPortError);
      // Bytes are fetched with at(), so a collector that failed to refuse would end in
      // std::out_of_range, which fails the check instead of reading past the string.
      EXPECT_THROW(while (!collector.Feed(static_cast<std::uint8_t>(c.Bytes.at(fed++)))){}, EAgentPortError);
      continue;
    }
    const TAgentPortCommand read = TAgentPortReader(source).ReadCommand();
    while (!collector.Feed(static_cast<std::uint8_t>(c.Bytes.at(fed++)))) {
    }
    EXPECT_EQ(read.FunctionId, collector.Command().FunctionId);
    EXPECT_EQ(read.TargetClientId, collector.Command().TargetClientId);
    EXPECT_EQ(read.ServerId, collector.Command().ServerId);
    EXPECT_EQ(fed, collector.ByteCount()) << "stops at the third line feed";
  }
  // The backslash is escaped as well, so an escape sequence in the log cannot be mistaken for one
  // the peer typed.
  EXPECT_EQ("a\\x5Cb\\x0D\\x0A\\xFF", EscapePeerText("a\\b\r\n\xff"));
  EXPECT_EQ("abc... (5 bytes)", EscapePeerText("abcde", 3));
}

TEST(ListenerHubSettingsTest, PortDefaultsTo2108AndTheHardeningSettingsAreRead) {
  test::TempDir dir;
  EXPECT_EQ(2108, ReadListenerHubSettings(dir.Path()).Port);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the settings are read again.
  std::ofstream(dir / "Client.ini")
      << "[ClientPort]\nValue=3000\nBindAddress=127.0.0.1\nCheckPeerAddress=0\nMaxPayloadSize=1000\n";
  const auto settings = ReadListenerHubSettings(dir.Path());
  EXPECT_EQ(3000, settings.Port);
  EXPECT_EQ("127.0.0.1", settings.BindAddress);
  EXPECT_FALSE(settings.CheckPeerAddress);
  EXPECT_EQ(1000u, settings.MaxPayloadSize);
}

// Message numbers 40000 to 50000 stop at the plugin, both ends included, and their neighbours
// 39999 and 50001 reach the host. The handler sends each one back to all managers, so a plugin
// that passed the echo on again would show up as a repeated entry.
TEST(ListenerHubPluginTest, MessageRangeIsDroppedOthersGoToTheHostOnce) {
  TUlvexPluginManager manager;
  std::vector<int> toHost;
  TUlvexPlugin* plugin = nullptr;
  manager.SetOnMessage([&](std::int32_t AMsgID, TPluginArgs) {
    toHost.push_back(AMsgID);
    // The host hands a manager's message on to all managers, the sender included.
    manager.SendMessageToAll(AMsgID);
    return false;
  });
  ASSERT_TRUE(manager.LoadPlugin(QUIL_LISTENERHUB_FILE, plugin));
  EXPECT_FALSE(plugin->SendMessage(false, 40000));
  EXPECT_FALSE(plugin->SendMessage(false, 50000));
  EXPECT_TRUE(plugin->SendMessage(false, 39999));
  EXPECT_TRUE(plugin->SendMessage(false, 50001));
  EXPECT_EQ((std::vector<int>{39999, 50001}), toHost);
}

} // namespace
} // namespace quil
