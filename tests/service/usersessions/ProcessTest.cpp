// Programs started by the agent: as the service with redirected output, and in the session
// of a real test user (as root) with that user's IDs, groups and environment.

#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/UserSessions.h"
#include "service/usersessions/AdvancedProcess.h"
#include "service/usersessions/UserInfo.h"
#include "tests/service/usersessions/UtmpFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quil;

namespace {

// Collects what a program writes. The handlers capture this object, so it must live until the run
// has ended, and the lock allows them to be called from another thread.
struct TOutput {
  std::mutex Lock;
  std::string Out, Err;
  TMessageEvent OnOut() {
    return [this](const std::string& AText) {
      std::lock_guard guard(Lock);
      // Text is appended because one output can arrive in several pieces.
      Out += AText;
    };
  }
  TMessageEvent OnErr() {
    return [this](const std::string& AText) {
      std::lock_guard guard(Lock);
      Err += AText;
    };
  }
};

using quil::test::FileText;

// A user and a group of its own, made for the test and removed after it.
class TTestUser {
public:
  // The process ID keeps the names of parallel runs apart; 1234567 gives qsess34567. The group
  // must exist before useradd can name it, and the account is looked up only once everything is in
  // place.
  TTestUser() {
    Name = "qsess" + std::to_string(::getpid() % 100000);
    Group = Name + "g";
    Run("groupadd " + Group);
    Run("useradd -M -s /bin/sh -c 'Session Tester,Room 1' -G " + Group + " " + Name);
    Run("echo '" + Name + ":" + Password + "' | chpasswd");
    Account = platform::LookupUserAccount(Name);
    if (auto* g = ::getgrnam(Group.c_str()))
      GroupId = g->gr_gid;
  }
  // The user goes before the group. Both commands are checked like the others, so a failed removal
  // also fails the test.
  ~TTestUser() {
    Run("userdel " + Name);
    Run("groupdel " + Group);
  }
  static void Run(const std::string& ACommand) {
    // A failed command is reported but does not stop the setup; the test itself checks Account
    // before it goes on.
    EXPECT_EQ(0, std::system((ACommand + " >/dev/null 2>&1").c_str())) << ACommand;
  }
  std::string Name, Group, Password = "Sess-Pw.4711";
  std::optional<platform::TUserAccount> Account;
  gid_t GroupId = 0;
};

} // namespace

// Backslashes count only in front of a quote: two give one backslash and the quote still works,
// one makes the quote literal, and elsewhere they stay as they are. A doubled quote inside quotes
// gives one quote, an empty pair gives an empty argument, and shell characters mean nothing.
TEST(CommandLine, SplitsByTheQuotingRules) {
  const struct {
    const char* Line;
    std::vector<std::string> Args;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"C:\\Program Files\\x.exe\" -Pipe \"1234\"", {"C:\\Program Files\\x.exe", "-Pipe", "1234"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\b", {"a\\\\b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"$HOME;rm x", {"$HOME;rm", "x"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Args, platform::SplitCommandLine(c.Line)) << c.Line;
}

TEST(AdvancedProcess, RunsTheArgumentVectorAndHandsOverItsOutput) {
  TAdvancedProcess echo("  /bin/echo ", " a \"b c\" $HOME ");
  // The program and the arguments are trimmed, and the program is put in quotes so that a path
  // with spaces stays one argument.
  EXPECT_EQ("\"/bin/echo\" a \"b c\" $HOME", echo.GetCommandLine());
  TOutput output;
  echo.SetOnMessage(output.OnOut());
  EXPECT_TRUE(echo.Run());
  // The name $HOME comes out unchanged because no shell stands between the command line and the
  // program.
  EXPECT_EQ("a b c $HOME\n", output.Out);
  EXPECT_EQ(0u, echo.GetExitCode());

  // Without a program name the arguments are the whole command line, and its first word is what
  // gets started.
  TAdvancedProcess onlyArguments("", "/bin/sh -c \"echo out; echo err >&2; exit 3\"");
  EXPECT_EQ("/bin/sh -c \"echo out; echo err >&2; exit 3\"", onlyArguments.GetCommandLine());
  TOutput separate;
  onlyArguments.SetOnMessage(separate.OnOut());
  onlyArguments.SetOnError(separate.OnErr());
  // rrSuccess means that the program ran to its end within the limit. Its exit code 3 is reported
  // separately and does not change the result.
  EXPECT_EQ(TRunResult::rrSuccess, onlyArguments.Run(60000));
  EXPECT_EQ(3u, onlyArguments.GetExitCode());
  EXPECT_EQ("out\n", separate.Out);
  EXPECT_EQ("err\n", separate.Err);

  TOutput merged;
  onlyArguments.SetOnMessage(merged.OnOut());
  onlyArguments.SetOnError(merged.OnErr());
  // The same object is run again with both outputs joined. The error handler is still set but
  // receives nothing, and the order out, err is kept.
  onlyArguments.SetRedirectErrorToStdOut(true);
  EXPECT_TRUE(onlyArguments.Run());
  EXPECT_EQ("out\nerr\n", merged.Out);
  EXPECT_EQ("", merged.Err);
}

TEST(AdvancedProcess, InputPriorityAndTheStandardHandlesWithoutHandlers) {
  // head ends by itself after one line, so the test need not close the input to end the program.
  TAdvancedProcess head("/usr/bin/head", "-n 1");
  TOutput output;
  head.SetOnMessage(output.OnOut());
  head.SetRedirectInput(true);
  // Input can be written only while the program runs, hence the asynchronous start followed by a
  // separate wait.
  ASSERT_TRUE(head.RunAsync());
  head.WriteLine("hello");
  ASSERT_TRUE(head.WaitFor(60000));
  // WriteLine ends the line with CR LF, and the output arrives without any conversion of line
  // ends.
  EXPECT_EQ("hello\r\n", output.Out);

  // Called without arguments, nice prints its own niceness; the idle priority shows up as 19, the
  // lowest there is.
  TAdvancedProcess nice("/usr/bin/nice", "");
  TOutput niceness;
  nice.SetOnMessage(niceness.OnOut());
  nice.SetPriority(TProcessPriority::ppIdle);
  EXPECT_TRUE(nice.Run());
  EXPECT_EQ("19\n", niceness.Out);

  TAdvancedProcess quiet(
      "", "/bin/sh -c \"for fd in 0 1 2; do [ $(readlink /proc/$$/fd/$fd) = /dev/null ] || exit 1; done\"");
  // The shell looks at its own descriptors through $$, because readlink's output is a pipe inside
  // the substitution. It exits with 1 at the first descriptor that is not /dev/null.
  EXPECT_TRUE(quiet.Run());
  EXPECT_EQ(0u, quiet.GetExitCode());
}

TEST(AdvancedProcess, FailuresTimeoutsAndKills) {
  TAdvancedProcess missing("/nonexistent/program", "x");
  EXPECT_EQ(TRunResult::rrFailedToRun, missing.Run(1000));
  // A start that fails on Linux is reported with the Windows error code, which is what callers
  // compare with.
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND), missing.GetErrorCode());
  EXPECT_FALSE(missing.GetErrorMessage().empty());

  TAdvancedProcess sleeper("/bin/sleep", "30");
  // A limit of 0 expires at once, but the timeout only ends the waiting. The program goes on until
  // Kill is called.
  EXPECT_EQ(TRunResult::rrTimeout, sleeper.Run(0));
  EXPECT_TRUE(sleeper.GetIsRunning());
  EXPECT_FALSE(sleeper.RunAsync()); // already running
  sleeper.Kill();
  ASSERT_TRUE(sleeper.WaitFor(60000));
  // A killed program is no success.
  EXPECT_EQ(128u + SIGKILL, sleeper.GetExitCode());
  EXPECT_FALSE(sleeper.GetIsRunning());
}

TEST(UserSessions, ActiveSessionsAndTheirUsers) {
  // The first number of each line is the process ID of the login, and it serves as the session ID.
  test::TUtmpFixture utmp({{401, "root", "tty1"}, {402, "nobody", "pts/1"}, {403, "root", "pts/2"}});
  // An empty name accepts any user and gives the first session, 401. Names are compared with their
  // case, so NOBODY finds nothing, and 0 stands for no session.
  EXPECT_EQ(401u, GetActiveSessionId(""));
  EXPECT_EQ(402u, GetActiveSessionId("nobody"));
  EXPECT_EQ(0u, GetActiveSessionId("NOBODY"));
  EXPECT_EQ((std::vector<std::uint32_t>{401, 402, 403}), GetActiveSessions());
  EXPECT_TRUE(ActiveSessionExists());
  EXPECT_EQ("nobody", GetUserNameFromSessionId(402));
  EXPECT_EQ("", GetUserNameFromSessionId(999));
  auto info = GetUserInformationFromSessionId(402);
  ASSERT_TRUE(info);
  EXPECT_EQ("nobody", info->Name);
  EXPECT_EQ(platform::SessionUserSid(platform::LookupUserAccount("nobody")->Uid), info->SID);
  // The SID is a fixed prefix followed by the numeric user ID, so root ends in 0.
  EXPECT_EQ("S-1-22-1-0", platform::SessionUserSid(0));
}

TEST(UserSessions, NobodyLoggedOnMeansNoProcess) {
  test::TUtmpFixture utmp({});
  EXPECT_EQ(0u, GetActiveSessionId(""));
  EXPECT_FALSE(ActiveSessionExists());
  // Starts as success so that the check below proves the call has set the reason.
  TCreateProcFailReason reason = TCreateProcFailReason::frSuccessful;
  EXPECT_EQ(0u, CreateProcessAsUserInSession("", "", "/bin/true", true, false, reason));
  EXPECT_EQ(TCreateProcFailReason::frNoUserLoggedIn, reason);
}

TEST(UserSessions, AProgramInATestUsersSessionRunsAsThatUser) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to make a user and switch to it";
  TTestUser user;
  // The account is dereferenced further down, so the test cannot go on without it.
  ASSERT_TRUE(user.Account);
  // The session's login process carries the display the program must get.
  platform::TStartRequest leaderStart;
  leaderStart.Program = "/bin/sleep";
  leaderStart.Arguments = {"sleep", "60"};
  // Two of these variables must reach the started program; SECRET belongs to the login process
  // alone and must not.
  leaderStart.Environment = {"DISPLAY=:7", "XDG_RUNTIME_DIR=/run/user/4242", "SECRET=service-only"};
  int error = 0;
  auto leader = platform::StartProgram(leaderStart, error);
  ASSERT_TRUE(leader) << error;
  // The session entry points at the process just started, so it has to run first. Its process ID
  // becomes the session ID whose environment is looked up.
  test::TUtmpFixture utmp({{static_cast<int>(leader->Process->Pid()), user.Name, "pts/7"}});

  auto info = GetUserInformationFromSessionId(static_cast<std::uint32_t>(leader->Process->Pid()));
  ASSERT_TRUE(info);
  // The account's comment field is "Session Tester,Room 1"; only the part before the comma is the
  // full name.
  EXPECT_EQ("Session Tester", info->FullName);
  EXPECT_EQ("S-1-22-1-" + std::to_string(user.Account->Uid), info->SID);

  // A folder the user can reach: the test's own folders are private.
  struct TSharedDir {
    std::filesystem::path Path = std::filesystem::path("/tmp") / ("qsess-" + std::to_string(::getpid()));
    TSharedDir() {
      // The mode is set separately afterwards because the process's umask limits what the creation
      // alone grants.
      std::filesystem::create_directories(Path);
      ::chmod(Path.c_str(), 0777);
    }
    ~TSharedDir() { std::filesystem::remove_all(Path); }
  } shared;
  const auto& dir = shared.Path;
  const auto out = dir / "out";
  TCreateProcFailReason reason = TCreateProcFailReason::frSuccessful;
  platform::TSessionProcessPtr process;
  // The redirection is opened by the started shell, so the file is written with the test user's
  // rights. Its first three lines are the IDs, and the environment follows.
  const auto pid = CreateProcessAsUserInSession(user.Name, "",
                                                "/bin/sh -c \"{ id -u; id -g; id -G; env; } > '" + out.string() + "'\"",
                                                true, true, reason, &process);
  ASSERT_NE(0u, pid);
  ASSERT_TRUE(process);
  std::uint32_t code = 99;
  // The file is complete only after the program has ended, so it is read after the wait.
  ASSERT_TRUE(process->Wait(60000, code));
  EXPECT_EQ(0u, code);
  std::istringstream lines(FileText(out));
  std::string uid, gid, groups;
  std::getline(lines, uid);
  std::getline(lines, gid);
  std::getline(lines, groups);
  EXPECT_EQ(std::to_string(user.Account->Uid), uid);
  EXPECT_EQ(std::to_string(user.Account->Gid), gid);
  // Spaces on both sides make whole numbers match: without them, group 100 would also be found in
  // 1001.
  EXPECT_NE(std::string::npos, (" " + groups + " ").find(" " + std::to_string(user.GroupId) + " ")) << groups;
  const std::string env = FileText(out);
  // The line break in front pins the match to the start of a line. The ID lines come first, so
  // even the first variable has one before it.
  EXPECT_NE(std::string::npos, env.find("\nUSER=" + user.Name + "\n"));
  EXPECT_NE(std::string::npos, env.find("\nDISPLAY=:7\n"));
  EXPECT_NE(std::string::npos, env.find("\nXDG_RUNTIME_DIR=/run/user/4242\n"));
  EXPECT_EQ(std::string::npos, env.find("SECRET=")) << env;
  EXPECT_EQ(std::string::npos, env.find("QUIL_UTMP=")) << env;

  platform::TSessionProcessPtr sleeper;
  ASSERT_NE(0u, CreateProcessAsUserInSession(user.Name, "/bin/sleep", "sleep 30", true, false, reason, &sleeper));
  // The returned handle must control the very process that was started; its end by SIGKILL again
  // gives 137.
  EXPECT_TRUE(sleeper->Signal(SIGKILL));
  ASSERT_TRUE(sleeper->Wait(60000, code));
  EXPECT_EQ(128u + SIGKILL, code);

  // With the password, through the authentication modules.
  TAdvancedProcess whoami("/usr/bin/id", "-un");
  TOutput output;
  whoami.SetOnMessage(output.OnOut());
  whoami.SetUserName(user.Name);
  whoami.SetUserPassword(user.Password);
  EXPECT_TRUE(whoami.Run());
  EXPECT_EQ(user.Name + "\n", output.Out);
  // The same object with a wrong password must fail before the program starts, with the logon
  // error and not a general one.
  whoami.SetUserPassword("wrong");
  EXPECT_EQ(TRunResult::rrFailedToRun, whoami.Run(60000));
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_LOGON_FAILURE), whoami.GetErrorCode());

  // The login process had to live until here because the session refers to it. It is killed and
  // waited for, so it does not outlast the test.
  EXPECT_TRUE(leader->Process->Signal(SIGKILL));
  leader->Process->Wait(60000, code);
}
