#pragma once
// Users' sessions and programs started in them. A session is a user-process entry of the
// login records (its ID is the login process); its user comes from the password database
// and its security ID is "S-1-22-1-<uid>". A program is started by fork, a new session,
// the user's groups and IDs and execve with an argument vector, never through a shell, and is
// then held by a process descriptor, so that it is never confused with a later process that
// got the same ID.

#include "platform/Posix.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace quil::platform {

struct TUserAccount {
  std::string Name;
  uid_t Uid = 0;
  gid_t Gid = 0;
  std::string Home;
  std::string Shell;
  std::string FullName; // the first field of the comment
};

std::optional<TUserAccount> LookupUserAccount(const std::string& AName);
std::optional<TUserAccount> LookupUserAccount(uid_t AUid);
// "S-1-22-1-<uid>".
std::string SessionUserSid(uid_t AUid);

struct TSessionEntry {
  std::uint32_t SessionId = 0;
  std::string UserName;
  std::string Line;
  std::string Host;           // the remote host, empty for a local login
  std::int64_t LoginTime = 0; // seconds since 1970
  std::int32_t LoginMicroseconds = 0;
};

// The login records the sessions are read from: $QUIL_UTMP, else the system's file.
std::filesystem::path SessionRecordsFile();
// The active sessions in the order of the records.
std::vector<TSessionEntry> EnumerateSessions();
std::optional<TSessionEntry> FindSession(std::uint32_t ASessionId);

// Splits a command line by the quoting rules of the system's command lines: blanks separate,
// double quotes group, 2n backslashes before a quote are n backslashes and the quote acts,
// 2n+1 give n and a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view ACommandLine);

// "HOME", "USER", "LOGNAME", "SHELL" and "PATH" of the account, as "NAME=value".
std::vector<std::string> AccountEnvironment(const TUserAccount& AAccount);
// The named values of a running process's environment (those it has), as "NAME=value".
std::vector<std::string> ProcessEnvironmentValues(pid_t APid, const std::vector<std::string>& ANames);

// A started program. Dropping it without waiting leaves the program running and reaps it
// when it ends.
class TSessionProcess {
public:
  TSessionProcess(pid_t APid, int APidFd);
  ~TSessionProcess();
  TSessionProcess(const TSessionProcess&) = delete;
  TSessionProcess& operator=(const TSessionProcess&) = delete;

  pid_t Pid() const { return FPid; }
  int PidFd() const { return FPidFd.Get(); }
  // Waits up to ATimeoutMs (negative: without limit). True when it ended; AExitCode is its
  // exit status, or 128 + the signal that ended it.
  bool Wait(int ATimeoutMs, std::uint32_t& AExitCode);
  bool HasEnded() const { return FEnded; }
  // Sends the signal through the process descriptor; false when it has ended.
  [[nodiscard]] bool Signal(int ASignal);

private:
  pid_t FPid;
  TFileDescriptor FPidFd;
  bool FEnded = false;
  std::uint32_t FExitCode = 0;
};
using TSessionProcessPtr = std::shared_ptr<TSessionProcess>;

struct TStartRequest {
  std::string Program;                // a path, or a name looked up in PATH of the environment
  std::vector<std::string> Arguments; // the full vector, the program's name first
  std::vector<std::string> Environment;
  std::optional<TUserAccount> User; // none: as the calling process
  std::string Directory;            // empty: the caller's
  std::optional<int> Nice;
  bool RedirectInput = false, RedirectOutput = false, RedirectError = false, ErrorToOutput = false;
};

struct TStartedProcess {
  TSessionProcessPtr Process;
  int StdIn = -1, StdOut = -1, StdErr = -1; // the parent's ends, close-on-exec
};

// Starts the program; on failure answers nothing with AErrno set (from the child's failed
// exec as well).
std::optional<TStartedProcess> StartProgram(const TStartRequest& ARequest, int& AErrno);

// The user the calling process runs as, and its environment as "NAME=value".
uid_t CurrentUserId();
std::vector<std::string> CurrentEnvironment();

// Reads a program's output and error ends on a thread of its own and hands every chunk of
// bytes to the handler of its end, as read. Stop hands over what is still there and ends
// the thread.
class TOutputListener {
public:
  using THandler = std::function<void(const std::string& ABytes)>;
  TOutputListener(int AOutput, THandler AOnOutput, int AError, THandler AOnError);
  ~TOutputListener();
  TOutputListener(const TOutputListener&) = delete;
  TOutputListener& operator=(const TOutputListener&) = delete;
  void Stop();

private:
  void Run(int AOutput, int AError);
  THandler FOnOutput, FOnError;
  // Made before the thread: without it Stop could not end the thread's wait.
  TWakeEvent FWake;
  std::thread FThread;
};

// Writes all bytes to a pipe end; a reader that has gone is an error (errno), never a
// signal to the caller.
[[nodiscard]] bool WriteToPipe(int AHandle, const std::string& ABytes, int& AErrno);
void ClosePipeEnd(int& AHandle);

// Checks a user's password through the system's authentication modules. False with a text
// when the check fails or no modules are there.
bool CheckUserPassword(const std::string& AUserName, const std::string& APassword, std::string& AError);

} // namespace quil::platform
