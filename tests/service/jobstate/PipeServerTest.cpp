// The job-state pipe server against raw socket clients: the handshake, the byte format, the
// slot limits, cut-offs, whose a slot's pipe is and who may announce a shutdown. Clients of a
// second user run as a child of this program under setpriv, when the test runs as root.

#include "service/jobstate/PipeServer.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/windows/NamedPipes.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Drives the pipe server through its public sockets and checks both what clients receive and which
// events the server raises. A client sends its name to the connector pipe, is answered with the
// name of a pipe made for its slot, and exchanges numbered messages there. TRawClient is one
// socket, TJobStateClient the whole handshake, and TNobody the same from a child process under
// another user. The fixture records the server's events and supplies its clock, so tests wait for
// an event and move time by hand instead of sleeping through the limits.
const std::string kSession = "QuilClientJobStateNotifier";

std::string Int32(std::int32_t AValue) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &AValue, 4);
  return bytes;
}
// The length in front counts the UTF-16 bytes, so "x" is sent as the number 2 and two bytes.
std::string Str(const std::string& AText) {
  std::string utf16 = Utf8ToUtf16LE(AText);
  return Int32(static_cast<std::int32_t>(utf16.size())) + utf16;
}
// The full message is number, length and text: Msg(3, "x") has 4 + 4 + 2 = 10 bytes.
std::string Msg(std::int32_t AId, const std::string& AText) {
  return Int32(AId) + Str(AText);
}

class TRawClient {
public:
  // Gives up after 20 s when the server takes no more connections from its queue.
  explicit TRawClient(const std::string& APipe) {
    // Non-blocking for the connect alone: with the server's queue full, a blocking connect would
    // hang without limit, while this one returns EAGAIN and can be tried again. The flag is taken
    // off afterwards.
    FHandle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no terminator; the zeroed structure and the byte held back supply it.
    platform::PipeSocketPath(APipe).string().copy(address.sun_path, sizeof address.sun_path - 1);
    for (int attempt = 0; attempt < 2000 && !Connected; ++attempt) {
      Connected = ::connect(FHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      // EAGAIN means a full queue and is worth another try. Other errors, such as a refusal by the
      // file mode, are final.
      if (!Connected && errno != EAGAIN)
        break;
      if (!Connected)
        ::usleep(10000);
    }
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
  }
  ~TRawClient() { Close(); }
  // May be called twice: the handle is set to -1, so the destructor does not close a number that
  // has since gone to another file.
  void Close() {
    if (FHandle >= 0)
      ::close(FHandle);
    FHandle = -1;
  }
  void Send(const std::string& ABytes) {
    // Without MSG_NOSIGNAL, a send to a connection the server has cut off would end the whole test
    // program by SIGPIPE; with it, the send fails and the assertion reports it.
    ASSERT_EQ(ssize_t(ABytes.size()), ::send(FHandle, ABytes.data(), ABytes.size(), MSG_NOSIGNAL));
  }
  // Exactly ASize bytes, or fewer when the stream ended or nothing came for 10 s.
  std::string Receive(std::size_t ASize) {
    std::string bytes;
    while (bytes.size() < ASize) {
      pollfd fd{FHandle, POLLIN, 0};
      if (::poll(&fd, 1, 10000) <= 0)
        break;
      char buffer[4096];
      // Reads no further than asked, so the next message stays in the socket for the next call.
      ssize_t got = ::recv(FHandle, buffer, std::min(sizeof buffer, ASize - bytes.size()), 0);
      if (got <= 0)
        break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  // True when the stream has ended cleanly. Waiting data makes it false and costs one byte, so it
  // belongs after everything expected has been read.
  bool SeesEnd() {
    pollfd fd{FHandle, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0)
      return false;
    char c;
    return ::recv(FHandle, &c, 1, 0) == 0;
  }
  // Says that the connect succeeded, not that the server keeps the client: one that is turned away
  // after the connect is true here and then sees the end.
  bool Connected = false;

private:
  int FHandle = -1;
};

// A program's full handshake: connector, name, its own pipe, connector closed.
struct TJobStateClient {
  explicit TJobStateClient(const std::string& AName) : Connector(kSession + "Connector") {
    Connector.Send(Str(AName));
    std::string length = Connector.Receive(4);
    // Without an answer Own stays null, which tests check before they use it.
    if (length.size() != 4)
      return;
    std::int32_t n;
    std::memcpy(&n, length.data(), 4);
    PipeName = Utf16LEToUtf8(Connector.Receive(static_cast<std::size_t>(n)));
    // The client's own pipe is opened while the connector is still open, and the connector is
    // closed last.
    Own = std::make_unique<TRawClient>(PipeName);
    Connector.Close();
  }
  TRawClient Connector;
  std::string PipeName;
  std::unique_ptr<TRawClient> Own;
};

bool IsSlotPipeName(const std::string& AName, const std::string& AClient, int ASlot) {
  // For the client "Tray" in slot 0 this is "QuilClientJobStateNotifierTray0-", followed by
  // exactly 32 lowercase hex digits.
  const std::string prefix = kSession + AClient + std::to_string(ASlot) + "-";
  return AName.size() == prefix.size() + 32 && AName.starts_with(prefix) &&
         AName.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// The pipe name the connector answers with, or empty when it gives none.
std::string AnsweredPipeName(TRawClient& AConnector) {
  const std::string length = AConnector.Receive(4);
  if (length.size() != 4)
    return {};
  std::int32_t n;
  std::memcpy(&n, length.data(), 4);
  return Utf16LEToUtf8(AConnector.Receive(static_cast<std::size_t>(n)));
}

// A client of the user nobody (65534). "slot": asks for a slot, prints its pipe's name, and on
// the line "go" opens the pipe and sends a shutdown and a message 3 "mine"; ends when its input
// ends. "take NAME": prints whether it could open the pipe NAME.
QUIL_CHILD_MAIN(NobodyClient) {
  if (AArgs.at(0) == "take") {
    TRawClient intruder(AArgs.at(1));
    std::printf("%s\n", intruder.Connected ? "connected" : "refused");
    return 0;
  }
  TRawClient connector(kSession + "Connector");
  connector.Send(Str("Nobody"));
  const std::string name = AnsweredPipeName(connector);
  std::printf("%s\n", name.empty() ? "none" : name.c_str());
  // Standard output is a pipe here and thus buffered; without the flush the parent would wait for
  // a line that has not left the child.
  std::fflush(stdout);
  char line[16] = {};
  // The end of the input instead of "go" means that the parent is done, and the child leaves
  // without opening its pipe.
  if (name.empty() || std::fgets(line, sizeof line, stdin) == nullptr)
    return 0;
  TRawClient own(name);
  connector.Close();
  if (!own.Connected)
    return 3;
  // The shutdown goes first: once "mine" has arrived, the server has already dealt with the
  // shutdown, and the parent can tell that it was not passed on.
  own.Send(Msg(5, "down") + Msg(3, "mine"));
  // Keeps the connection open until the parent closes the input, so the slot is not freed while
  // the test looks at it.
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
  }
  return 0;
}

// Runs NobodyClient as the user nobody, talking to it over its standard input and output.
class TNobody {
public:
  explicit TNobody(const std::vector<std::string>& AArgs) {
    int in[2], out[2];
    // Close-on-exec keeps the original ends out of the new program, while the copies on 0 and 1
    // made by dup2 survive. If the child kept the write end of its own input, it would never see
    // that input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    std::vector<std::string> args{"setpriv",
                                  "--reuid=65534",
                                  "--regid=65534",
                                  "--clear-groups",
                                  std::filesystem::read_symlink("/proc/self/exe").string(),
                                  "--quil-child",
                                  "NobodyClient"};
    args.insert(args.end(), AArgs.begin(), AArgs.end());
    // Built before the fork: the server's threads are running, and in the child of a threaded
    // process it is not allowed to allocate memory before exec. The pointers refer into args,
    // which must not change from here on.
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execv("/usr/bin/setpriv", argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
  }
  ~TNobody() {
    // The input is closed before the wait, because the child ends when its input does; the other
    // way round waitpid could block for good.
    CloseInput();
    ::close(FOut);
    if (FPid > 0)
      ::waitpid(FPid, nullptr, 0);
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (true) {
      pollfd fd{FOut, POLLIN, 0};
      // One byte at a time, so nothing after the line break is taken. A timeout of 20 s or the end
      // of the stream returns what has come so far, possibly nothing.
      if (::poll(&fd, 1, 20000) <= 0 || ::read(FOut, &c, 1) != 1 || c == '\n')
        return line;
      line += c;
    }
  }
  void Go() { ASSERT_EQ(3, ::write(FIn, "go\n", 3)); }
  void CloseInput() {
    if (FIn >= 0)
      ::close(FIn);
    FIn = -1;
  }

private:
  pid_t FPid = -1;
  int FIn = -1;
  int FOut = -1;
};

// Children of another user must reach the run folder.
bool OpenRunFolderToNobody() {
  // Changing to another user takes root, so tests that need it skip their second part, or all of
  // it, when this is false.
  if (::geteuid() != 0)
    return false;
  ::chmod(std::getenv("QUIL_TEST_ROOT"), 0755);
  ::chmod(std::getenv("QUIL_RUN"), 0755);
  return true;
}

// Runs a server with a clock of its own and a record of its events. The events come from the
// server's side while the test reads them, so the record and the clock each have a lock.
class PipeServerTest : public ::testing::Test {
protected:
  PipeServerTest() : Server(kSession, nullptr) {
    // Time stands still until a test calls Advance, so a slow machine cannot trigger a time limit.
    Server.SetClock([this] {
      std::lock_guard guard(ClockLock);
      return FakeNow;
    });
    Server.SetOnConnect([this](std::uint8_t ASlot) { Record("connect " + std::to_string(ASlot)); });
    Server.SetOnDisconnect([this](std::uint8_t ASlot) { Record("disconnect " + std::to_string(ASlot)); });
    Server.SetOnDataReceived([this](std::uint8_t AId, std::uint8_t ASlot, const std::string& AText) {
      Record("data " + std::to_string(AId) + " " + std::to_string(ASlot) + " " + AText);
    });
    // The clock and the handlers are set before the start, so no early client is missed.
    EXPECT_TRUE(Server.Start());
  }
  // Stopped before the members go, since the handlers write to them.
  ~PipeServerTest() override { Server.Stop(); }

  void Record(const std::string& AEvent) {
    std::lock_guard guard(EventLock);
    Events.push_back(AEvent);
    EventSeen.notify_all();
  }
  // Looks through everything recorded since the start, so an event that has already happened
  // satisfies it at once. Count tells how often it came.
  bool WaitFor(const std::string& AEvent) {
    std::unique_lock guard(EventLock);
    return EventSeen.wait_for(guard, 10s,
                              [&] { return std::find(Events.begin(), Events.end(), AEvent) != Events.end(); });
  }
  // A count as of now. To show that something did not happen, first wait for an event that must
  // come after it.
  int Count(const std::string& AEvent) {
    std::lock_guard guard(EventLock);
    return static_cast<int>(std::count(Events.begin(), Events.end(), AEvent));
  }
  // Moves the clock without telling the server, which notices when it next reads the time.
  void Advance(std::chrono::milliseconds AStep) {
    std::lock_guard guard(ClockLock);
    FakeNow += AStep;
  }

  std::mutex ClockLock;
  std::chrono::steady_clock::time_point FakeNow{};
  std::mutex EventLock;
  std::condition_variable EventSeen;
  std::vector<std::string> Events;
  // Declared last, so it is destroyed before the locks and the record that its handlers use.
  TPipeServer Server;
};

TEST_F(PipeServerTest, HandshakeGivesTheFirstClientSlotZeroAndDeliversInOrder) {
  TJobStateClient tray("Tray");
  EXPECT_TRUE(IsSlotPipeName(tray.PipeName, "Tray", 0)) << tray.PipeName;
  ASSERT_TRUE(tray.Own && tray.Own->Connected);
  ASSERT_TRUE(WaitFor("connect 0"));
  EXPECT_EQ("Tray", Server.GetClientName(0));
  EXPECT_TRUE(Server.IsClientConnected(0));

  Server.SendData(0, 7, "nobody there"); // a free slot: dropped
  Server.SendBroadCast(1, "{JOB}");
  Server.SendBroadCast(4, "");
  // The stream must begin with the first broadcast, which also shows that the message for slot 7
  // did not land here. An empty text is still sent, as length 0.
  const std::string expected = Msg(1, "{JOB}") + Int32(4) + Int32(0);
  EXPECT_EQ(expected, tray.Own->Receive(expected.size()));

  Server.SendData(0, 0, "You connected to the QuilClientService");
  const std::string welcome = Msg(0, "You connected to the QuilClientService");
  EXPECT_EQ(welcome, tray.Own->Receive(welcome.size()));
}

TEST_F(PipeServerTest, ClientMessagesReachTheEventAndUnknownIdsAreDropped) {
  TJobStateClient tray("Tray");
  ASSERT_TRUE(WaitFor("connect 0"));
  // 261 is 256 + 5: cut down to one byte before the check, it would pass for the shutdown message
  // 5. The valid message 5 comes last, so its arrival shows that the other two have been handled.
  tray.Own->Send(Msg(261, "low byte 5") + Msg(3, "x") + Msg(5, "shutdown"));
  ASSERT_TRUE(WaitFor("data 5 0 shutdown"));
  EXPECT_EQ(1, Count("data 3 0 x"));
  EXPECT_EQ(0, Count("data 5 0 low byte 5"));
}

TEST_F(PipeServerTest, ADisconnectIsReportedOnceAndTheSlotIsReused) {
  {
    TJobStateClient first("First");
    ASSERT_TRUE(WaitFor("connect 0"));
  }
  ASSERT_TRUE(WaitFor("disconnect 0"));
  TJobStateClient second("Second");
  EXPECT_TRUE(IsSlotPipeName(second.PipeName, "Second", 0)) << second.PipeName;
  ASSERT_TRUE(WaitFor("connect 0"));
  // The second client is still connected, so the one disconnect belongs to the first.
  EXPECT_EQ(1, Count("disconnect 0"));
}

TEST_F(PipeServerTest, TheTwoHundredFiftySeventhClientGetsNoSlot) {
  // All these clients are one user, whose normal share would end long before the slots do.
  Server.SetSlotsPerUser(TPipeServer::SlotCount);
  std::vector<std::unique_ptr<TJobStateClient>> clients;
  for (int i = 0; i < TPipeServer::SlotCount; ++i) {
    clients.push_back(std::make_unique<TJobStateClient>("C" + std::to_string(i)));
    ASSERT_TRUE(clients.back()->Own) << i;
  }
  ASSERT_TRUE(WaitFor("connect 255"));
  EXPECT_EQ(256, Server.GetClientCount());
  // Slots 0 to 255 are taken. This client can still reach the connector but is closed without an
  // answer.
  TRawClient refused(kSession + "Connector");
  refused.Send(Str("Late"));
  EXPECT_TRUE(refused.SeesEnd());
  Server.SendBroadCast(2, "J");
  const std::string expected = Msg(2, "J");
  // The client in the last slot still gets broadcasts after the refusal.
  EXPECT_EQ(expected, clients[255]->Own->Receive(expected.size()));
}

TEST_F(PipeServerTest, NamesThatCannotBePipeNamesAreTurnedAway) {
  // A path, a blank, 33 letters and no name at all: each is closed without a pipe name, and no
  // slot is used up.
  for (const std::string& name : std::vector<std::string>{"../x", "a b", std::string(33, 'a'), ""}) {
    TRawClient client(kSession + "Connector");
    client.Send(Str(name));
    EXPECT_TRUE(client.SeesEnd()) << name;
  }
  EXPECT_EQ(0, Server.GetClientCount());
}

TEST_F(PipeServerTest, AHalfMessageIsCutOffWhileOthersAreServed) {
  TJobStateClient half("Half");
  ASSERT_TRUE(WaitFor("connect 0"));
  TJobStateClient other("Other");
  ASSERT_TRUE(WaitFor("connect 1"));
  // The whole message has 4 + 4 + 10 = 18 bytes. The first 9 hold the number, the length and one
  // byte of the text, so the server knows how much is still to come.
  half.Own->Send(Msg(3, "whole").substr(0, 9));
  other.Own->Send(Msg(3, "served"));
  // Waiting here shows that the second client is served while the first is stuck, and that it has
  // nothing half sent when the clock moves on.
  ASSERT_TRUE(WaitFor("data 3 1 served"));
  // Five seconds are enough to cut off the half message; a connected client that is merely silent
  // stays.
  Advance(5s);
  ASSERT_TRUE(WaitFor("disconnect 0"));
  EXPECT_TRUE(half.Own->SeesEnd());
  EXPECT_TRUE(Server.IsClientConnected(1));
}

TEST_F(PipeServerTest, AClientThatNeverOpensItsPipeLosesTheSlot) {
  TRawClient connector(kSession + "Connector");
  connector.Send(Str("Slow"));
  ASSERT_TRUE(IsSlotPipeName(AnsweredPipeName(connector), "Slow", 0));
  Advance(5s);
  EXPECT_TRUE(connector.SeesEnd());
  // Getting slot 0 again proves that the unused slot was given back.
  TJobStateClient next("Next");
  EXPECT_TRUE(IsSlotPipeName(next.PipeName, "Next", 0)) << next.PipeName;
}

TEST_F(PipeServerTest, SilentConnectorsDoNotHoldBackAValidClient) {
  // The clock stands still: no silent connector is ever cut off by time.
  std::vector<std::unique_ptr<TRawClient>> silent;
  // These connectors are accepted but send no name, so each leaves a handshake pending.
  for (int i = 0; i < 200; ++i) {
    silent.push_back(std::make_unique<TRawClient>(kSession + "Connector"));
    ASSERT_TRUE(silent.back()->Connected) << i;
  }
  TJobStateClient valid("Valid");
  EXPECT_TRUE(IsSlotPipeName(valid.PipeName, "Valid", 0)) << valid.PipeName;
  ASSERT_TRUE(valid.Own && valid.Own->Connected);
  EXPECT_TRUE(WaitFor("connect 0"));
}

TEST_F(PipeServerTest, AUserHoldsNoMoreThanItsShareOfTheSlots) {
  std::vector<std::unique_ptr<TJobStateClient>> mine;
  for (int i = 0; i < TPipeServer::DefaultSlotsPerUser; ++i) {
    mine.push_back(std::make_unique<TJobStateClient>("Mine" + std::to_string(i)));
    ASSERT_TRUE(mine.back()->Own && mine.back()->Own->Connected) << i;
  }
  // Same user, one client more than its share: closed without an answer although slots are free.
  TRawClient refused(kSession + "Connector");
  refused.Send(Str("OneTooMany"));
  EXPECT_TRUE(refused.SeesEnd());
  if (!OpenRunFolderToNobody())
    GTEST_SKIP() << "a client of a second user needs a test run as root";
  TNobody other({"slot"});
  // The first user holds the slots from 0 to DefaultSlotsPerUser - 1, so the next free slot has
  // exactly that number. The other user is not affected by the first one's limit.
  EXPECT_TRUE(IsSlotPipeName(other.ReadLine(), "Nobody", TPipeServer::DefaultSlotsPerUser));
}

TEST_F(PipeServerTest, ASlotsPipeBelongsToTheUserThatAskedForIt) {
  if (!OpenRunFolderToNobody())
    GTEST_SKIP() << "a client of a second user needs a test run as root";
  // Nobody cannot open the pipe of root's new slot, even knowing its name.
  TRawClient connector(kSession + "Connector");
  connector.Send(Str("Tray"));
  const std::string trayPipe = AnsweredPipeName(connector);
  ASSERT_TRUE(IsSlotPipeName(trayPipe, "Tray", 0));
  EXPECT_EQ("refused", TNobody({"take", trayPipe}).ReadLine());
  // The refused attempt has not used up the pipe: the user that asked for it can still open it.
  TRawClient tray(trayPipe);
  ASSERT_TRUE(tray.Connected);
  ASSERT_TRUE(WaitFor("connect 0"));

  // Nobody's slot is nobody's alone: its pipe is 0600 and its own, and even root's connection,
  // which no file mode stops, is turned away.
  TNobody nobody({"slot"});
  const std::string nobodyPipe = nobody.ReadLine();
  ASSERT_TRUE(IsSlotPipeName(nobodyPipe, "Nobody", 1)) << nobodyPipe;
  struct stat st {};
  ASSERT_EQ(0, ::stat(platform::PipeSocketPath(nobodyPipe).c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(0600u, st.st_mode & 07777);
  TRawClient intruder(nobodyPipe);
  // The connect itself succeeds for root; the server then closes the connection, and the line
  // below shows that it raised no connect event for it.
  EXPECT_TRUE(intruder.SeesEnd());
  EXPECT_EQ(0, Count("connect 1"));
  // The rightful user can still open the pipe after the intruder was turned away.
  nobody.Go();
  ASSERT_TRUE(WaitFor("data 3 1 mine"));
  // Nor may nobody announce the system's shutdown.
  EXPECT_EQ(0, Count("data 5 1 down"));
}

// A local user's flood of bad messages and connectors: one warning per kind and minute, then
// one line with the count, however many came.
TEST_F(PipeServerTest, AFloodOfOneUsersWarningsIsLoggedOnceAMinuteWithItsCount) {
  test::TLogCapture log;
  // Lines logged before this point, such as those of the server's start, are left out of the
  // counts.
  const std::size_t before = log.Text().size();
  const auto logged = [&](const std::string& AText) {
    const std::string text = log.Text().substr(before);
    int count = 0;
    for (std::size_t at = text.find(AText); at != std::string::npos; at = text.find(AText, at + 1))
      ++count;
    return count;
  };
  TJobStateClient tray("Tray");
  ASSERT_TRUE(WaitFor("connect 0"));
  std::string flood;
  // Numbers 300 to 799, all unknown. The first is logged at once and the other 499 are counted.
  for (int i = 0; i < 500; ++i)
    flood += Msg(300 + i, "");
  // Messages of one client are handled in order, so the arrival of "first" means the whole flood
  // has been dealt with.
  tray.Own->Send(flood + Msg(3, "first"));
  ASSERT_TRUE(WaitFor("data 3 0 first"));
  // Silent connectors of one user beyond its share push out its oldest, each a warning.
  std::vector<std::unique_ptr<TRawClient>> silent;
  // Twenty more than the user may have pending, so the oldest are closed to make room, beginning
  // with the first.
  for (std::size_t i = 0; i < TPipeServer::MaxPendingHandshakesPerUser + 20; ++i)
    silent.push_back(std::make_unique<TRawClient>(kSession + "Connector"));
  tray.Own->Send(Msg(3, "second"));
  ASSERT_TRUE(WaitFor("data 3 0 second"));
  EXPECT_TRUE(silent.front()->SeesEnd());
  // One line for each kind of warning: a flood of one kind does not hide the other.
  EXPECT_EQ(1, logged("sent the unknown message"));
  EXPECT_EQ(1, logged("Too many job-state connectors of user"));

  Advance(TPipeServer::WarningInterval);
  Server.SendBroadCast(4, ""); // wakes the server, which tells what it counted
  // 500 messages less the one already logged make 499, and the line quotes the latest of them,
  // number 799.
  const std::string summary = "499 more job-state warnings like this one from user " + std::to_string(::geteuid()) +
                              " in the last minute: Job-state client 0 sent the unknown message 799";
  // The fake clock has already moved on; this waits in real time, up to 10 s, for the server to
  // write the line.
  for (int i = 0; i < 1000 && logged(summary) == 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(1, logged(summary));
  // The count of this second kind is left open and just its single summary line is checked.
  EXPECT_EQ(1, logged("more job-state warnings like this one from user " + std::to_string(::geteuid()) +
                      " in the last minute: Too many job-state connectors"));

  // A new minute logs its first warning again.
  tray.Own->Send(Msg(-1, "") + Msg(3, "third"));
  ASSERT_TRUE(WaitFor("data 3 0 third"));
  // One line from the first minute, for 300, and one from the new minute, for -1. The summary
  // speaks of 799 and matches neither text.
  EXPECT_EQ(2, logged("sent the unknown message -1") + logged("sent the unknown message 300"));
}

} // namespace
