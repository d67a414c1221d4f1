/*
 * Looks up accounts and login sessions, starts programs as a chosen user and carries bytes to and
 * from them. StartProgram prepares everything, forks, and learns over a status pipe whether the
 * exec worked; the caller then gets the parent's pipe ends and a TSessionProcess, which waits and
 * signals through a pidfd. TOutputListener reads the output ends on a thread of its own, and
 * WriteToPipe feeds the input end. Stop the listener before closing the handles it polls, because
 * it uses them until its thread ends and does not close them.
 */
#include "platform/windows/UserSessions.h"
#include "platform/Posix.h"

#include "platform/SessionWatch.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/PamLogon.h"
#include "platform/windows/Security.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <linux/close_range.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace quil::platform {

namespace {

// Copies the strings, because the entry points into Lookup's buffer, which is gone when Lookup
// returns. The full name is the GECOS text up to the first comma: "Operator,Room 3" gives
// "Operator", and text without a comma is taken whole.
std::optional<TUserAccount> FromPasswd(const passwd* AEntry) {
  if (!AEntry)
    return std::nullopt;
  TUserAccount account;
  account.Name = AEntry->pw_name ? AEntry->pw_name : "";
  account.Uid = AEntry->pw_uid;
  account.Gid = AEntry->pw_gid;
  account.Home = AEntry->pw_dir ? AEntry->pw_dir : "";
  account.Shell = AEntry->pw_shell ? AEntry->pw_shell : "";
  std::string gecos = AEntry->pw_gecos ? AEntry->pw_gecos : "";
  account.FullName = gecos.substr(0, gecos.find(','));
  return account;
}

template <typename TKey, typename TCall>
std::optional<TUserAccount> Lookup(TKey AKey, TCall ACall) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small: the tries use 16, 64, 256 and 1024 KiB before giving
  // up. A call that succeeds without an entry leaves found null, which FromPasswd turns into no
  // account.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int rc = ACall(AKey, &entry, buffer.data(), buffer.size(), &found);
    if (rc != ERANGE)
      return rc == 0 ? FromPasswd(found) : std::nullopt;
    buffer.resize(buffer.size() * 4);
  }
  return std::nullopt;
}

int PidFdOpen(pid_t APid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, APid, 0));
}

std::string FindInPath(const std::string& AProgram, const std::vector<std::string>& AEnvironment) {
  if (AProgram.find('/') != std::string::npos)
    return AProgram;
  // The search follows the PATH the program will get, not the caller's. If several PATH= entries
  // are given, the last one wins.
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& value : AEnvironment)
    if (value.rfind("PATH=", 0) == 0)
      path = value.substr(5);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos)
      end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty or relative entry would make the caller's folder part of the search.
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = dir + "/" + AProgram;
      if (::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
}

} // namespace

std::optional<TUserAccount> LookupUserAccount(const std::string& AName) {
  if (AName.empty())
    return std::nullopt;
  return Lookup(AName.c_str(), ::getpwnam_r);
}

std::optional<TUserAccount> LookupUserAccount(uid_t AUid) {
  return Lookup(AUid, ::getpwuid_r);
}

std::string SessionUserSid(uid_t AUid) {
  return "S-1-22-1-" + std::to_string(AUid);
}

std::filesystem::path SessionRecordsFile() {
  const char* file = std::getenv("QUIL_UTMP");
  return file && *file ? std::filesystem::path(file) : DefaultUtmpPath();
}

std::vector<TSessionEntry> EnumerateSessions() {
  std::vector<TSessionEntry> sessions;
  std::ifstream in(SessionRecordsFile(), std::ios::binary);
  constexpr std::size_t MaxRecords = 65536;
  utmp record{};
  for (std::size_t n = 0; n < MaxRecords && in.read(reinterpret_cast<char*>(&record), sizeof record); ++n) {
    if (record.ut_type != USER_PROCESS || record.ut_user[0] == '\0')
      continue;
    TSessionEntry session;
    session.SessionId = static_cast<std::uint32_t>(record.ut_pid);
    // These fields have no closing null when they are full, so strnlen stops at the field's size.
    session.UserName.assign(record.ut_user, strnlen(record.ut_user, sizeof record.ut_user));
    session.Line.assign(record.ut_line, strnlen(record.ut_line, sizeof record.ut_line));
    session.Host.assign(record.ut_host, strnlen(record.ut_host, sizeof record.ut_host));
    session.LoginTime = record.ut_tv.tv_sec;
    session.LoginMicroseconds = record.ut_tv.tv_usec;
    sessions.push_back(std::move(session));
  }
  return sessions;
}

std::optional<TSessionEntry> FindSession(std::uint32_t ASessionId) {
  for (auto& session : EnumerateSessions())
    if (session.SessionId == ASessionId)
      return session;
  return std::nullopt;
}

// Splits by Windows quoting rules: blanks separate arguments outside quotes, and backslashes are
// special only before a quote. The text "a b" c\"d gives two arguments, a b and c"d. An empty pair
// of quotes gives an empty argument, and an unclosed quote runs to the end of the text.
std::vector<std::string> SplitCommandLine(std::string_view ACommandLine) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = ACommandLine.size();
  while (i < n) {
    while (i < n && (ACommandLine[i] == ' ' || ACommandLine[i] == '\t'))
      ++i;
    if (i >= n)
      break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (ACommandLine[i] != ' ' && ACommandLine[i] != '\t'))) {
      if (ACommandLine[i] == '\\') {
        std::size_t slashes = 0;
        while (i < n && ACommandLine[i] == '\\') {
          ++slashes;
          ++i;
        }
        // Before a quote each pair of backslashes stands for one. Two give one backslash and leave
        // the quote to open or close quoting; three give one backslash and a literal quote, which
        // is consumed here.
        if (i < n && ACommandLine[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (ACommandLine[i] == '"') {
        // A doubled quote inside quotes is a literal quote.
        if (quoted && i + 1 < n && ACommandLine[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += ACommandLine[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> AccountEnvironment(const TUserAccount& AAccount) {
  return {"HOME=" + AAccount.Home, "USER=" + AAccount.Name, "LOGNAME=" + AAccount.Name,
          "SHELL=" + (AAccount.Shell.empty() ? std::string("/bin/sh") : AAccount.Shell),
          "PATH=/usr/local/bin:/usr/bin:/bin"};
}

std::vector<std::string> ProcessEnvironmentValues(pid_t APid, const std::vector<std::string>& ANames) {
  std::vector<std::string> values;
  std::ifstream in("/proc/" + std::to_string(APid) + "/environ", std::ios::binary);
  std::string entry;
  constexpr std::size_t MaxEntries = 4096;
  for (std::size_t n = 0; n < MaxEntries && std::getline(in, entry, '\0'); ++n)
    for (const auto& name : ANames)
      if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
        values.push_back(entry);
  return values;
}

TSessionProcess::TSessionProcess(pid_t APid, int APidFd) : FPid(APid), FPidFd(APidFd) {}

TSessionProcess::~TSessionProcess() {
  std::uint32_t code = 0;
  if (FEnded || !FPidFd || Wait(0, code))
    return;
  // Still running: whoever started it no longer cares, but it must not stay a zombie.
  ReapInBackground(FPid, std::move(FPidFd));
}

// A timeout of -1 waits without limit and 0 only looks. The first success reaps the process and
// keeps the code, since a second waitid would find nothing to collect; later calls answer from
// FExitCode.
bool TSessionProcess::Wait(int ATimeoutMs, std::uint32_t& AExitCode) {
  if (FEnded) {
    AExitCode = FExitCode;
    return true;
  }
  pollfd fd{FPidFd.Get(), POLLIN, 0};
  const int rc = RetryOnInterrupt([&] { return ::poll(&fd, 1, ATimeoutMs); });
  if (rc <= 0)
    return false;
  siginfo_t info{};
  if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(FPidFd.Get()), &info, WEXITED | WNOHANG) < 0 ||
      info.si_pid == 0)
    return false;
  // Exit status 3 gives the code 3; an end by SIGKILL (9) gives 137.
  FEnded = true;
  // A program ended by a signal did not succeed: its code says which signal.
  FExitCode = info.si_code == CLD_EXITED ? static_cast<std::uint32_t>(info.si_status)
                                         : 128u + static_cast<std::uint32_t>(info.si_status);
  AExitCode = FExitCode;
  return true;
}

bool TSessionProcess::Signal(int ASignal) {
  if (FEnded)
    return false;
  return ::syscall(SYS_pidfd_send_signal, FPidFd.Get(), ASignal, nullptr, 0) == 0;
}

std::optional<TStartedProcess> StartProgram(const TStartRequest& ARequest, int& AErrno) {
  AErrno = 0;
  const std::string program = FindInPath(ARequest.Program, ARequest.Environment);
  if (program.empty() || ARequest.Arguments.empty()) {
    AErrno = ENOENT;
    return std::nullopt;
  }
  std::vector<char*> argv, envp;
  for (const auto& arg : ARequest.Arguments)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& value : ARequest.Environment)
    envp.push_back(const_cast<char*>(value.c_str()));
  envp.push_back(nullptr);

  // Everything that is not async-signal-safe happens before the fork.
  std::vector<gid_t> groups;
  const bool switchUser = ARequest.User && ARequest.User->Uid != ::geteuid();
  if (switchUser) {
    int count = 64;
    groups.resize(count);
    // When 64 places are too few, getgrouplist fails and puts the needed number in count, so the
    // second call has room. On success count is the real number, and the last resize drops the
    // unused places.
    if (::getgrouplist(ARequest.User->Name.c_str(), ARequest.User->Gid, groups.data(), &count) < 0) {
      groups.resize(count);
      ::getgrouplist(ARequest.User->Name.c_str(), ARequest.User->Gid, groups.data(), &count);
    }
    groups.resize(count);
  }

  // Ends that are not made stay invalid (-1).
  TFileDescriptor inRead, inWrite, outRead, outWrite, errRead, errWrite, statusRead, statusWrite;
  // The child writes its errno here if it fails before the program runs; a successful exec closes
  // the write end and the parent reads end of file. That is why close_range below only marks
  // descriptors close-on-exec: this one must work until then.
  bool ok = MakePipe(statusRead, statusWrite);
  if (ok && ARequest.RedirectInput)
    ok = MakePipe(inRead, inWrite);
  if (ok && (ARequest.RedirectOutput || ARequest.ErrorToOutput))
    ok = MakePipe(outRead, outWrite);
  if (ok && ARequest.RedirectError && !ARequest.ErrorToOutput)
    ok = MakePipe(errRead, errWrite);
  if (!ok) {
    AErrno = errno;
    return std::nullopt;
  }

  const char* directory = ARequest.Directory.empty() ? nullptr : ARequest.Directory.c_str();
  const pid_t pid = ::fork();
  if (pid < 0) {
    AErrno = errno;
    return std::nullopt;
  }
  if (pid == 0) {
    auto fail = [&](int AError) {
      [[maybe_unused]] auto w = ::write(statusWrite.Get(), &AError, sizeof AError);
      ::_exit(127);
    };
    // A blocked signal mask and an ignored SIGPIPE would survive the exec, so both are reset. The
    // new session detaches the program from the caller's terminal.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::setsid();
    int nul = ::open("/dev/null", O_RDWR);
    int childIn = inRead ? inRead.Get() : nul;
    int childOut = outWrite ? outWrite.Get() : nul;
    int childErr = ARequest.ErrorToOutput ? outWrite.Get() : (errWrite ? errWrite.Get() : nul);
    if (::dup2(childIn, 0) < 0 || ::dup2(childOut, 1) < 0 || ::dup2(childErr, 2) < 0)
      fail(errno);
    // Nothing of the caller's leaks into the program.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    if (ARequest.Nice)
      ::setpriority(PRIO_PROCESS, 0, *ARequest.Nice);
    // The nice value is set before this, because a negative one may need the caller's rights.
    // Groups and gid must change before setuid, which can give up the right to change them. chdir
    // follows, so the folder is checked with the user's rights.
    if (switchUser) {
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(ARequest.User->Gid) != 0 ||
          ::setuid(ARequest.User->Uid) != 0)
        fail(errno);
    }
    if (directory && ::chdir(directory) != 0)
      fail(errno);
    ::execve(program.c_str(), argv.data(), envp.data());
    fail(errno);
  }
  // The parent must drop its copies of the child's ends: with statusWrite open the read below
  // would never see end of file, and with outWrite or errWrite open neither would a reader of the
  // output.
  statusWrite.Close();
  inRead.Close();
  outWrite.Close();
  errWrite.Close();
  const int pidfd = PidFdOpen(pid);
  int childError = 0;
  const ssize_t got = RetryOnInterrupt([&] { return ::read(statusRead.Get(), &childError, sizeof childError); });
  statusRead.Close();
  auto process = std::make_shared<TSessionProcess>(pid, pidfd);
  // A full int is the child's errno. Such a child exits with 127, so it is reaped here and only
  // the error goes to the caller.
  if (got == sizeof childError) {
    std::uint32_t code;
    process->Wait(-1, code);
    AErrno = childError;
    return std::nullopt;
  }
  TStartedProcess started;
  started.Process = std::move(process);
  started.StdIn = inWrite.Release();
  started.StdOut = outRead.Release();
  started.StdErr = errRead.Release();
  return started;
}

uid_t CurrentUserId() {
  return ::geteuid();
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> values;
  for (char** value = environ; value && *value; ++value)
    values.emplace_back(*value);
  return values;
}

TOutputListener::TOutputListener(int AOutput, THandler AOnOutput, int AError, THandler AOnError)
    : FOnOutput(std::move(AOnOutput)), FOnError(std::move(AOnError)) {
  FThread = std::thread([this, AOutput, AError] {
    platform::NameThisThread("SessionOutput");
    Run(AOutput, AError);
  });
}

TOutputListener::~TOutputListener() {
  Stop();
}

// Returns after the thread has handed over the output still waiting. Handlers run on that thread,
// so they must not call Stop: a thread cannot join itself.
void TOutputListener::Stop() {
  if (FThread.joinable()) {
    FWake.Signal();
    FThread.join();
  }
}

void TOutputListener::Run(int AOutput, int AError) {
  struct TSource {
    int Handle;
    THandler* Handler;
  };
  TSource sources[2] = {{AOutput, &FOnOutput}, {AError, &FOnError}};
  // Reads what is there; false when the other end has closed.
  auto drain = [](TSource& ASource, bool AOnce) {
    char buffer[65536];
    for (;;) {
      // With AOnce the caller's poll has already reported the handle, so one read is enough and
      // the loop gets back to the other source and the wake. Without it, a poll with timeout 0
      // goes before each read, so draining stops when nothing is waiting.
      if (!AOnce) {
        pollfd fd{ASource.Handle, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
          return true;
      }
      const ssize_t got = RetryOnInterrupt([&] { return ::read(ASource.Handle, buffer, sizeof buffer); });
      if (got <= 0)
        return false;
      if (*ASource.Handler)
        (*ASource.Handler)(std::string(buffer, static_cast<std::size_t>(got)));
      if (AOnce)
        return true;
    }
  };
  bool stop = false;
  while (!stop) {
    pollfd fds[3];
    nfds_t count = 0;
    TSource* order[2];
    for (auto& source : sources)
      if (source.Handle >= 0) {
        order[count] = &source;
        fds[count++] = {source.Handle, POLLIN, 0};
      }
    fds[count] = {FWake.Handle(), POLLIN, 0};
    if (RetryOnInterrupt([&] { return ::poll(fds, count + 1, -1); }) < 0)
      break;
    // A source whose writer has closed would be reported by every further poll and make the loop
    // spin; -1 takes it out.
    for (nfds_t i = 0; i < count; ++i)
      if (fds[i].revents && !drain(*order[i], true))
        order[i]->Handle = -1;
    stop = fds[count].revents != 0;
  }
  // What the program wrote before it ended is still handed over.
  for (auto& source : sources)
    if (source.Handle >= 0)
      drain(source, false);
}

// Continues after short writes until all bytes are out. Blocking SIGPIPE on this thread turns a
// closed reader into EPIPE in AErrno instead of a signal that could end the process.
bool WriteToPipe(int AHandle, const std::string& ABytes, int& AErrno) {
  AErrno = 0;
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  std::size_t done = 0;
  while (done < ABytes.size()) {
    const ssize_t put = RetryOnInterrupt([&] { return ::write(AHandle, ABytes.data() + done, ABytes.size() - done); });
    if (put <= 0) {
      AErrno = put < 0 ? errno : EPIPE;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  // A SIGPIPE raised here is this call's own: it must not reach the process later.
  const timespec none{0, 0};
  // This must come before the old mask returns, as a pending signal could be delivered at that
  // moment. The zero timeout ends the loop when none is pending.
  while (::sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return done == ABytes.size();
}

// The caller's handle becomes -1 first, so a repeated call cannot close a descriptor number that
// has since been reused.
void ClosePipeEnd(int& AHandle) {
  TFileDescriptor(std::exchange(AHandle, -1)).Close();
}

// AError is written only on failure and keeps its old text on success.
bool CheckUserPassword(const std::string& AUserName, const std::string& APassword, std::string& AError) {
  const TLogonResult result = CheckLogon(AUserName, APassword);
  if (result.Code != ERROR_SUCCESS)
    AError = result.PamText.empty() ? "the user name or password is wrong" : result.PamText;
  return result.Code == ERROR_SUCCESS;
}

} // namespace quil::platform
