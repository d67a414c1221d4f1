/*
 * Keeps a process-wide table of connections to the local machine's IPC$ share, each with the user
 * it was made as. A new connection enters it only after its machine, share and, where a user is
 * named, password have passed. Cancelling and looking up a user split the remote name the same way
 * and search by the result. One mutex guards the table for all threads, while the details of a
 * failed account check stay with the thread that met it.
 */
#include "platform/windows/ServiceControlNetwork.h"

#include "platform/Posix.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/PamLogon.h"

#include <map>
#include <mutex>

namespace quil::platform {

namespace {

struct TExtendedError {
  int Code = 0;
  std::string Text;
};
// Later calls do not clear it, so it describes the latest failure only right after
// ERROR_EXTENDED_ERROR.
thread_local TExtendedError GExtendedError;

std::mutex GConnectionsLock;
std::map<std::string, std::string, TextLess> GConnections; // share -> user

bool IsLocalName(const std::string& AName) {
  if (AName == "." || AName == "127.0.0.1" || AName == "::1" || SameText(AName, "localhost"))
    return true;
  const auto names = KernelNames();
  return names && SameText(AName, names->HostName);
}

// "\\machine\share" into its two parts; false when it is not of that form.
bool SplitRemoteName(const std::string& ARemote, std::string& AMachine, std::string& AShare) {
  // Five characters is the shortest complete form, as in "\\a\b".
  if (ARemote.size() < 5 || ARemote.rfind("\\\\", 0) != 0)
    return false;
  const std::size_t slash = ARemote.find('\\', 2);
  if (slash == std::string::npos || slash == 2)
    return false;
  AMachine = ARemote.substr(2, slash - 2);
  AShare = ARemote.substr(slash + 1);
  // "\\.\IPC$\" still gives "." and "IPC$", but "\\.\IPC$\x" is refused for its inner backslash.
  while (!AShare.empty() && AShare.back() == '\\')
    AShare.pop_back();
  return !AShare.empty() && AShare.find('\\') == std::string::npos;
}

int Answer(int ACode) {
  SetLastError(ACode);
  return ACode;
}

} // namespace

int WNetAddConnection2(const std::string& ARemoteName, const std::string& APassword, const std::string& AUserName) {
  std::string machine, share;
  if (!SplitRemoteName(ARemoteName, machine, share))
    return Answer(ERROR_BAD_NETPATH);
  if (!IsLocalName(machine))
    return Answer(ERROR_BAD_NETPATH);
  if (!SameText(share, "IPC$"))
    return Answer(ERROR_BAD_NET_NAME);
  const std::string key = "\\\\" + machine + "\\IPC$";

  std::string user = AUserName;
  // ".\anna" becomes "anna", so both spellings count as the same user below.
  if (const std::size_t slash = user.find('\\'); slash != std::string::npos) {
    if (!IsLocalName(user.substr(0, slash)))
      return Answer(ERROR_LOGON_FAILURE);
    user.erase(0, slash + 1);
  }
  {
    // The lock is released before the account check, so a slow one does not hold up other threads.
    const std::lock_guard guard(GConnectionsLock);
    auto it = GConnections.find(key);
    if (it != GConnections.end() && it->second != user)
      return Answer(ERROR_SESSION_CREDENTIAL_CONFLICT);
  }
  if (!user.empty()) {
    const TLogonResult logon = CheckLogon(user, APassword);
    if (logon.Code == ERROR_EXTENDED_ERROR) {
      GExtendedError = {logon.PamCode, logon.PamText};
      return Answer(ERROR_EXTENDED_ERROR);
    }
    if (logon.Code != ERROR_SUCCESS)
      return Answer(logon.Code);
  }
  const std::lock_guard guard(GConnectionsLock);
  // Another thread may have connected during the check; emplace keeps its entry, so the user is
  // compared again.
  auto [it, added] = GConnections.emplace(key, user);
  if (!added && it->second != user)
    return Answer(ERROR_SESSION_CREDENTIAL_CONFLICT);
  return Answer(ERROR_SUCCESS);
}

int WNetCancelConnection2(const std::string& ARemoteName, bool /*AForce*/) {
  std::string machine, share;
  if (!SplitRemoteName(ARemoteName, machine, share))
    return Answer(ERROR_NOT_CONNECTED);
  const std::lock_guard guard(GConnectionsLock);
  if (GConnections.erase("\\\\" + machine + "\\" + share) == 0)
    return Answer(ERROR_NOT_CONNECTED);
  return Answer(ERROR_SUCCESS);
}

int WNetGetLastError(int& AErrorCode, std::string& ADescription, std::string& AProviderName) {
  AErrorCode = GExtendedError.Code;
  ADescription = GExtendedError.Text;
  AProviderName = kLogonProviderName;
  return ERROR_SUCCESS;
}

std::string WNetConnectionUser(const std::string& ARemoteName) {
  std::string machine, share;
  if (!SplitRemoteName(ARemoteName, machine, share))
    return {};
  const std::lock_guard guard(GConnectionsLock);
  auto it = GConnections.find("\\\\" + machine + "\\" + share);
  // Empty also for a connection made without a user name.
  return it == GConnections.end() ? std::string() : it->second;
}

} // namespace quil::platform
