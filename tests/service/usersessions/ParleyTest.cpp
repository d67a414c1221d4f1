// The communicator against a stand-in program that speaks its pipe protocol, and the port
// range file.

#include "platform/PlatformPaths.h"
#include "platform/windows/NamedPipes.h"
#include "service/usersessions/CommunicatorPort.h"
#include "service/usersessions/ParleyCommunicator.h"
#include "tests/service/usersessions/UtmpFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace quil;

namespace {

using quil::test::FileText;

// The account of the test process itself, so that the faked logon names a user that really exists
// on the machine.
std::string Me() {
  return ::getpwuid(::geteuid())->pw_name;
}

// A server list with one fixed entry; the announcement test looks for its name in what the program
// received.
class TServers : public TCustomListProvider<TSrvConnInfo> {
public:
  TServers() : TCustomListProvider<TSrvConnInfo>(true) {
    auto server = std::make_unique<TSrvConnInfo>();
    server->SetServer("srv1.example");
    server->SetPort(2106);
    GetItemList().Add(std::move(server));
  }

protected:
  // There is nothing to load, as the constructor has already filled the list.
  std::int32_t InternalLoadData() override { return 0; }
};

// An agent folder with the stand-in as its communicator, and the calling user logged on.
struct TAgentFolder {
  explicit TAgentFolder(const std::string& AMode, bool ALoggedOn = true)
      : Utmp(ALoggedOn ? std::vector<test::TUtmpLine>{{static_cast<int>(::getpid()), Me(), "pts/3"}}
                       : std::vector<test::TUtmpLine>{}) {
    std::filesystem::copy_file(PARLEY_STANDIN, Program());
    std::ofstream(Dir / "parley.conf") << "run=" << platform::RunDir().string() << "\nmode=" << AMode << "\n";
  }
  // Each folder has its own copy of the program, which lets Running count the processes of one
  // test only.
  std::filesystem::path Program() const { return Dir / "Parley"; }
  std::string Log() const { return FileText(Dir / "parley.log"); }

  // The wait function captures this, so the folder must outlive the communicator. The tests get
  // that by declaring the agent first.
  TParleyCommunicator::TOptions Options() {
    TParleyCommunicator::TOptions options;
    options.Program = Program();
    options.AnswerWait = [this](int AHandle, int ATimeoutMs) {
      {
        // The lock covers only the list of waits and is released before the wait, which can block
        // for long.
        std::lock_guard guard(Lock);
        Waits.push_back(ATimeoutMs);
      }
      // The tear-down is the one wait with a limit of 10000 ms. Answering false at once plays the
      // expired limit without spending ten seconds.
      if (ATimeoutMs == 10000 && !TearDownAnswers)
        return false; // the ten seconds have passed
      // The given limit is replaced by -1, waiting without end, so a slow machine cannot turn an
      // answered request into a timeout.
      return platform::PipeWaitReadable(AHandle, -1);
    };
    return options;
  }
  std::unique_ptr<TParleyCommunicator> Start() {
    // The constructor starts the program and connects, so the tests can ask for the state right
    // after this call.
    return std::make_unique<TParleyCommunicator>("CID-1", false, "", true, std::make_shared<TServers>(),
                                                 "00:11:22:33:44:55", Options());
  }

  test::TempDir Dir;
  test::TUtmpFixture Utmp;
  std::mutex Lock;
  std::vector<int> Waits;
  bool TearDownAnswers = true;
};

std::shared_ptr<TStream> Stream(const std::string& AText) {
  auto stream = std::make_shared<TMemoryStream>();
  // The position is not set back after the write. The echo test still gets the whole text
  // returned, so sending does not depend on it.
  stream->WriteBuffer(AText.data(), static_cast<std::int64_t>(AText.size()));
  return stream;
}

std::string Text(TStream& AStream) {
  std::string text(static_cast<std::size_t>(AStream.GetSize()), '\0');
  // Rewinds first, so the full content is read wherever the stream was left.
  AStream.SetPosition(0);
  AStream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  return text;
}

// Polls up to 1000 times with 10 ms between, about ten seconds. Signal 0 only tests for existence,
// and a process that has ended but was not yet waited for still exists, so true also means it was
// reaped.
bool Gone(pid_t APid) {
  for (int i = 0; i < 1000; ++i) {
    if (::kill(APid, 0) != 0 && errno == ESRCH)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

} // namespace

TEST(ParleyCommunicator, AnnouncesItselfAndCarriesEveryCommand) {
  TAgentFolder agent("echo");
  auto parley = agent.Start();
  ASSERT_EQ(TParleyState::psOK, parley->GetState()) << agent.Log();
  const std::string announce = FileText(agent.Dir / "announce.xml");
  EXPECT_NE(std::string::npos, announce.find("CID-1")) << announce;
  EXPECT_NE(std::string::npos, announce.find("00:11:22:33:44:55"));
  EXPECT_NE(std::string::npos, announce.find("srv1.example"));
  // The program got its pipe's name, a GUID without braces, as its only argument pair.
  const std::string log = agent.Log();
  const auto pipeAt = log.find("pipe=");
  ASSERT_NE(std::string::npos, pipeAt);
  // The 5 is the length of "pipe=", and 36 is a GUID's 32 digits plus 4 hyphens. With the match at
  // 10 and the line end at 51, 51 - 10 - 5 gives 36.
  EXPECT_EQ(36u, log.find('\n', pipeAt) - pipeAt - 5);
  EXPECT_NE(std::string::npos, log.find("args=2 "));

  // The second stream is large enough that one read or write may not carry it whole, so the
  // transfer has to be put together from parts.
  TStreamList request{Stream("first"), Stream(std::string(100000, 'x'))}, answer;
  EXPECT_EQ(0, parley->SendCommand(&request, answer));
  ASSERT_EQ(2u, answer.size());
  EXPECT_EQ("first", Text(*answer[0]));
  EXPECT_EQ(100000, answer[1]->GetSize());

  TStreamList empty;
  // The answer list still holds the two streams of the previous call; it must come back empty and
  // not appended to.
  EXPECT_EQ(0, parley->SendCommand(&empty, answer));
  EXPECT_TRUE(answer.empty());
  EXPECT_EQ(0, parley->SendCondition(nullptr, answer));
  EXPECT_EQ(0, parley->SendProjectStateAction(&request, answer));
  EXPECT_EQ(0, parley->SendGetADUserInfoAction(&request, answer));
  EXPECT_EQ(0, parley->LogoutWindowsUser(&request, answer));
  // The process ID has to be fetched before the reset, as the communicator is gone afterwards.
  const pid_t pid = static_cast<pid_t>(parley->GetCommunicatorPID());
  parley.reset();
  // The program logs its tear-down after it answered: read the log once it has ended.
  EXPECT_TRUE(Gone(pid));
  // Command 0 is the announcement with one stream, 1 is SendCommand, 6 the condition, 4 the
  // project state, 8 the user info, 9 the logout and 7 the tear-down. A null request counts as
  // zero streams.
  EXPECT_NE(std::string::npos, agent.Log().find("command=0 count=1\ncommand=1 count=2\ncommand=1 count=0\n"
                                                "command=6 count=0\ncommand=4 count=2\ncommand=8 count=2\n"
                                                "command=9 count=2\ncommand=7 count=0\ntorn down\n"))
      << agent.Log();
  // Seven unlimited waits, for the announcement and the six calls, then the limited one for the
  // tear-down.
  EXPECT_EQ((std::vector<int>{-1, -1, -1, -1, -1, -1, -1, 10000}), agent.Waits);
}

TEST(ParleyCommunicator, AFailedAnswerEndsTheConnection) {
  TAgentFolder agent("fail");
  auto parley = agent.Start();
  // The announcement is still answered in this mode; the failure comes with the first command
  // after it.
  ASSERT_EQ(TParleyState::psOK, parley->GetState());
  TStreamList answer;
  EXPECT_EQ(-1, parley->SendCommand(nullptr, answer));
  EXPECT_EQ(TParleyState::psError, parley->GetState());
  // After the failure the state is psError, and further calls return -1 without reaching the
  // program. The log check below proves that nothing was sent.
  EXPECT_EQ(-1, parley->SendCondition(nullptr, answer));
  EXPECT_EQ(std::string::npos, agent.Log().find("command=6"));
}

TEST(ParleyCommunicator, AnotherProcessConnectingFirstIsRefused) {
  TAgentFolder agent("foreign");
  auto parley = agent.Start();
  // Refusing the stranger must not use up the connection: the started program still gets through,
  // and startup ends as psOK.
  EXPECT_EQ(TParleyState::psOK, parley->GetState());
  EXPECT_NE(std::string::npos, agent.Log().find("foreign refused")) << agent.Log();
  EXPECT_EQ(std::string::npos, agent.Log().find("foreign accepted"));
}

TEST(ParleyCommunicator, AProgramThatDoesNotTearDownIsEndedThroughItsDescriptor) {
  TAgentFolder agent("hang");
  // Only the tear-down wait reads this flag, so startup works as usual and the limit expires at
  // the reset.
  agent.TearDownAnswers = false;
  auto parley = agent.Start();
  ASSERT_EQ(TParleyState::psOK, parley->GetState());
  const pid_t pid = static_cast<pid_t>(parley->GetCommunicatorPID());
  // Without the kill it would wait for ever once it reads the tear-down.
  parley.reset();
  EXPECT_EQ(10000, agent.Waits.back());
  EXPECT_TRUE(Gone(pid));
}

// The processes that run the program file.
int Running(const std::filesystem::path& AProgram) {
  // Counts by comparing the exe link of each /proc entry with the program's path. If /proc cannot
  // be opened, the loop has no entries and the count is 0.
  int count = 0;
  std::error_code error;
  // The exe link names the resolved file, so symbolic links in the temporary path have to be
  // resolved before comparing.
  const auto program = std::filesystem::weakly_canonical(AProgram);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    // Entries that are no process, or whose link cannot be read, give an empty path and so do not
    // match.
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path() / "exe", linkError) == program)
      ++count;
  }
  return count;
}

TEST(ParleyCommunicator, AProgramThatNeverConnectsIsEndedBeforeTheNextAttempt) {
  TAgentFolder agent("silent");
  auto options = agent.Options();
  // A short limit keeps the test quick, since every attempt runs into it.
  options.ConnectTimeoutMs = 200;
  {
    // The inner scope destroys the communicator before the processes are counted. A missing server
    // list and an empty address are accepted here.
    TParleyCommunicator parley("CID-1", false, "", true, nullptr, "", options);
    EXPECT_EQ(TParleyState::psTimeoutOnStartup, parley.GetState());
  }
  // Left alone, each would wait for ever.
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    // The processes are found by their program file, as a failed startup leaves the test no
    // process ID to ask for.
    gone = Running(agent.Program()) == 0;
    if (!gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST(ParleyCommunicator, NoUserOrNoProgram) {
  {
    // With an empty session list there is no user to start the program for, and sending without a
    // connection returns -1.
    TAgentFolder agent("echo", false);
    auto parley = agent.Start();
    EXPECT_EQ(TParleyState::psNoUser, parley->GetState());
    TStreamList answer;
    EXPECT_EQ(-1, parley->SendCommand(nullptr, answer));
  }
  TAgentFolder agent("echo");
  // The user is logged on this time, so only the removed program can be the reason for the
  // failure.
  std::filesystem::remove(agent.Program());
  auto parley = agent.Start();
  EXPECT_EQ(TParleyState::psNoProcess, parley->GetState());
}

TEST(CommunicatorPort, ReadsWritesAndRefusesBadRanges) {
  test::TempDir dir;
  const auto file = dir / "CommunicatorPorts" / "Ports.ini";
  std::int32_t start = 0, end = 0;
  // Neither the folder nor the file has been made by the test, and reading still succeeds with the
  // default range 12666 to 12699.
  EXPECT_TRUE(CommunicatorPort::TryReadPorts(file, start, end));
  EXPECT_EQ(12666, start);
  EXPECT_EQ(12699, end);

  EXPECT_TRUE(CommunicatorPort::TryWritePorts(file, 20000, 20010));
  const std::string text = FileText(file);
  EXPECT_NE(std::string::npos, text.find("[Ports]")) << text;
  EXPECT_NE(std::string::npos, text.find("StartRange=20000")) << text;
  EXPECT_NE(std::string::npos, text.find("EndRange=20010")) << text;
  std::string startText, endText;
  EXPECT_TRUE(CommunicatorPort::TryReadPorts(file, startText, endText));
  EXPECT_EQ("20000", startText);
  EXPECT_EQ("20010", endText);

  // The text overload accepts a start that is no number. Reading it as numbers gives the default
  // 12666 for the start alone, while the valid end 12700 is kept.
  EXPECT_TRUE(CommunicatorPort::TryWritePorts(file, std::string("abc"), std::string("12700")));
  EXPECT_TRUE(CommunicatorPort::TryReadPorts(file, start, end));
  EXPECT_EQ(12666, start);
  EXPECT_EQ(12700, end);

  // One case for each broken rule: a start of zero, an end above the highest port 65535, a start
  // behind the end, and negative values.
  const struct { std::int32_t Start, End; } refused[] = {{0, 100}, {100, 70000}, {500, 400}, {-5, -1}};
  for (const auto& r : refused) {
    EXPECT_FALSE(CommunicatorPort::TryWritePorts(file, r.Start, r.End)) << r.Start << "-" << r.End;
    // A refused write must leave the file as it was, so the range of the previous step is read
    // back each time.
    EXPECT_TRUE(CommunicatorPort::TryReadPorts(file, start, end));
    EXPECT_EQ(12666, start);
    EXPECT_EQ(12700, end);
  }
}
