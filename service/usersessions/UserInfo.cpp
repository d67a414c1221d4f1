/*
 * Tells who is logged on and starts programs as that user, on top of the platform's session and
 * account lookups. A session ID leads to a session, its user name to an account, and the account
 * to a TUserInfo or to a start request. GetCurrentUserInformation and
 * GetUserInformationFromSessionId fall back to the user of this process when the session yields
 * nothing; starting a program has no such fallback and ends with frNoUserLoggedIn. A start reports
 * through out-parameters: the process ID, the reason of a failure and, if asked for, the process
 * handle.
 */
#include "service/usersessions/UserInfo.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/Security.h"

namespace quil {

namespace {

// Accounts are reported as local ones: the domain is this computer's name, and the SID is derived
// from the numeric user ID.
PUserInfo FromAccount(const platform::TUserAccount& AAccount) {
  auto info = std::make_unique<TUserInfo>();
  info->SID = platform::SessionUserSid(AAccount.Uid);
  info->Name = AAccount.Name;
  info->Domain = platform::ComputerName();
  info->FullName = AAccount.FullName;
  return info;
}

// An unknown session and a user name without an account both give nullopt, so callers cannot tell
// the two apart.
std::optional<platform::TUserAccount> SessionAccount(std::uint32_t ASessionId) {
  auto session = platform::FindSession(ASessionId);
  if (!session)
    return std::nullopt;
  return platform::LookupUserAccount(session->UserName);
}

} // namespace

std::uint32_t GetActiveSessionId(const std::string& AUserName) {
  auto track = UlvexLogger()->TrackMethod("GetActiveSessionId");
  std::uint32_t result = 0;
  // The order of the enumeration decides. An empty name matches the first session; any other name
  // is compared case-sensitively, so "Anna" does not find a session of "anna".
  for (const auto& session : platform::EnumerateSessions())
    if (AUserName.empty() || session.UserName == AUserName) {
      result = session.SessionId;
      break;
    }
  UlvexLogger()->LogValue("Result", result);
  return result;
}

std::vector<std::uint32_t> GetActiveSessions() {
  auto track = UlvexLogger()->TrackMethod("GetActiveSessions");
  std::vector<std::uint32_t> ids;
  for (const auto& session : platform::EnumerateSessions())
    ids.push_back(session.SessionId);
  return ids;
}

bool ActiveSessionExists() {
  auto track = UlvexLogger()->TrackMethod("ActiveSessionExists");
  // The list is taken once, so the logged count, the logged IDs and the result describe the same
  // moment.
  const auto sessions = platform::EnumerateSessions();
  UlvexLogger()->LogValue("Number of sessions returned", static_cast<std::uint32_t>(sessions.size()));
  for (const auto& session : sessions)
    UlvexLogger()->LogValue("SessionId", session.SessionId);
  return !sessions.empty();
}

std::string GetUserNameFromSessionId(std::uint32_t ASessionId) {
  auto session = platform::FindSession(ASessionId);
  if (!session) {
    UlvexLogger()->LogWarning("WTSQuerySessionInformation failed");
    return {};
  }
  return session->UserName;
}

PUserInfo GetUserInformationFromAccount(const platform::TUserAccount& AAccount) {
  if (!AAccount.Name.empty())
    return FromAccount(AAccount);
  UlvexLogger()->LogWarning("UserName was empty");
  auto self = platform::LookupUserAccount(platform::CurrentUserId());
  if (!self) {
    UlvexLogger()->LogWarning("Result is nil");
    return nullptr;
  }
  // Goes straight to FromAccount without testing this name as well, so at most one substitution
  // takes place.
  return FromAccount(*self);
}

PUserInfo GetUserInfoFromActiveSession() {
  const std::uint32_t session = GetActiveSessionId("");
  // 0 is the answer for "no session", so it is not looked up as an ID.
  auto account = session ? SessionAccount(session) : std::nullopt;
  return account ? GetUserInformationFromAccount(*account) : nullptr;
}

PUserInfo GetUserInfoFromCurrentProcess() {
  auto account = platform::LookupUserAccount(platform::CurrentUserId());
  if (!account) {
    UlvexLogger()->LogError("OpenProcessToken faield");
    return nullptr;
  }
  return GetUserInformationFromAccount(*account);
}

PUserInfo GetCurrentUserInformation() {
  auto track = UlvexLogger()->TrackMethod("GetCurrentUserInformation");
  // The session comes first because this process may run as a different user from the one logged
  // on; the process's own user is the second choice.
  if (auto info = GetUserInfoFromActiveSession())
    return info;
  UlvexLogger()->LogMessage("Could not get session user token, trying to get process token now");
  auto info = GetUserInfoFromCurrentProcess();
  if (!info)
    UlvexLogger()->LogError("failed to retrieve any kind of userinformation");
  return info;
}

PUserInfo GetUserInformationFromSessionId(std::uint32_t ASessionId) {
  auto track = UlvexLogger()->TrackMethod("GetUserInformationFromSessionId");
  // An unknown session does not end in null here but in the process's own user, so a result does
  // not prove that the session exists.
  if (auto account = SessionAccount(ASessionId))
    if (auto info = GetUserInformationFromAccount(*account))
      return info;
  auto info = GetUserInfoFromCurrentProcess();
  if (!info)
    UlvexLogger()->LogError("failed to retrieve any kind of userinformation");
  return info;
}

// AFailReason and AProcess are written on failure and on success respectively and are otherwise
// left alone, so the caller has to preset them, as CreateProcessAsUserInSession does with the
// reason.
bool StartProcess(std::uint32_t ASessionId, const std::string& AApplication, const std::string& ACommandLine, bool,
                  bool AElevated, std::uint32_t& AProcessId, TCreateProcFailReason& AFailReason,
                  platform::TSessionProcessPtr* AProcess) {
  auto track = UlvexLogger()->TrackMethod("StartProcess");
  // Set first, so that each early return leaves 0 as the process ID.
  AProcessId = 0;
  auto session = platform::FindSession(ASessionId);
  auto account = session ? platform::LookupUserAccount(session->UserName) : std::nullopt;
  if (!account) {
    AFailReason = TCreateProcFailReason::frNoUserLoggedIn;
    UlvexLogger()->LogWarning("No user is currently logged on");
    return false;
  }
  // There is no elevation here: the program runs as the session's user.
  if (AElevated)
    UlvexLogger()->LogMessage("Elevation requested; running as %s", account->Name);

  platform::TStartRequest request;
  request.Arguments = platform::SplitCommandLine(ACommandLine);
  // Without an application the first word of the command line is the program: "tool -x" runs
  // "tool" with the arguments "tool" and "-x". With an application the command line still supplies
  // argument 0, so it should name the program first; "-x" alone would become argument 0.
  request.Program =
      AApplication.empty() ? (request.Arguments.empty() ? std::string() : request.Arguments[0]) : AApplication;
  // A program expects its own name as argument 0, so an empty command line is filled up with the
  // program.
  if (request.Arguments.empty())
    request.Arguments.push_back(request.Program);
  request.Environment = platform::AccountEnvironment(*account);
  // The session ID serves as a process ID here, that of the session's login process. Its display
  // and runtime directory values are added after the account's environment, so the program can
  // reach that user's desktop.
  for (auto& value : platform::ProcessEnvironmentValues(static_cast<pid_t>(ASessionId), {"DISPLAY", "XDG_RUNTIME_DIR"}))
    request.Environment.push_back(std::move(value));
  request.User = *account;
  int error = 0;
  auto started = platform::StartProgram(request, error);
  if (!started) {
    AFailReason = TCreateProcFailReason::frFailedToStartProcess;
    // Turns the errno value into the last error and yields the code with which the message text is
    // looked up.
    const int code = SetLastErrorFromErrno(error);
    UlvexLogger()->LogError("Failed to create process");
    UlvexLogger()->LogValue("Error text", SysErrorMessage(code));
    return false;
  }
  AProcessId = static_cast<std::uint32_t>(started->Process->Pid());
  if (AProcess)
    *AProcess = started->Process;
  UlvexLogger()->LogValue("PID", AProcessId);
  return true;
}

std::uint32_t CreateProcessAsUserInSession(std::uint32_t ASessionId, const std::string& AApplication,
                                           const std::string& ACommandLine, bool AVisible, bool AElevated,
                                           TCreateProcFailReason& AFailReason, platform::TSessionProcessPtr* AProcess) {
  // StartProcess changes the reason on failure alone, so this preset value is what marks success
  // in the test below. A failure returns process ID 0.
  AFailReason = TCreateProcFailReason::frSuccessful;
  std::uint32_t pid = 0;
  if (!StartProcess(ASessionId, AApplication, ACommandLine, AVisible, AElevated, pid, AFailReason, AProcess))
    UlvexLogger()->LogError("Could not create process");
  if (AFailReason == TCreateProcFailReason::frSuccessful)
    UlvexLogger()->LogMessage("Started with ProcessId \"%d\" in SessionId \"%d\"", static_cast<std::int64_t>(pid),
                              static_cast<std::int64_t>(ASessionId));
  return pid;
}

std::uint32_t CreateProcessAsUserInSession(const std::string& AUserName, const std::string& AApplication,
                                           const std::string& ACommandLine, bool AVisible, bool AElevated,
                                           TCreateProcFailReason& AFailReason, platform::TSessionProcessPtr* AProcess) {
  // A user without a session gives session ID 0, which is passed on like any other; it is the
  // session lookup in StartProcess that turns it down.
  return CreateProcessAsUserInSession(GetActiveSessionId(AUserName), AApplication, ACommandLine, AVisible, AElevated,
                                      AFailReason, AProcess);
}

} // namespace quil
