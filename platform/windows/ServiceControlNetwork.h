#pragma once
// Network connections to a machine's "IPC$" share, with which a caller proves an account
// before it controls that machine's services. Only the local machine is reachable; the
// account is a local one, checked through PAM.

#include <string>

namespace quil::platform {

// The provider name that WNetGetLastError reports.
inline constexpr const char* kLogonProviderName = "PAM";

// "\\<machine>\IPC$" of the local machine (any machine name that OpenSCManager takes as
// local). The user may carry the local machine's name or "." as domain ("HOST\user",
// ".\user"). Answers ERROR_SUCCESS; ERROR_BAD_NETPATH for another machine; ERROR_BAD_NET_NAME
// for another share; ERROR_LOGON_FAILURE for wrong credentials; ERROR_SESSION_CREDENTIAL_CONFLICT
// when this process holds a connection to the share under another user; ERROR_EXTENDED_ERROR
// when the account check itself failed (WNetGetLastError tells why). An empty user name
// connects as the caller, without a check.
int WNetAddConnection2(const std::string& ARemoteName, const std::string& APassword, const std::string& AUserName);
// ERROR_SUCCESS, or ERROR_NOT_CONNECTED when this process holds no such connection.
int WNetCancelConnection2(const std::string& ARemoteName, bool AForce);
// The calling thread's last extended error: the account check's code, text and provider.
int WNetGetLastError(int& AErrorCode, std::string& ADescription, std::string& AProviderName);
// The user of this process's connection to the share; empty when none.
std::string WNetConnectionUser(const std::string& ARemoteName);

} // namespace quil::platform
