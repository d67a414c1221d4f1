#pragma once
// The check of a local account's user name and password, through PAM.

#include <string>

namespace quil::platform {

// The PAM service whose rules apply; where the system has no rules of that name, PAM takes
// those of "other".
inline constexpr const char* kPamServiceName = "quil";

struct TLogonResult {
  // ERROR_SUCCESS; ERROR_LOGON_FAILURE for an unknown user, a wrong password or an account
  // that may not log on; ERROR_EXTENDED_ERROR when PAM itself failed (see the other fields).
  int Code = 0;
  int PamCode = 0;
  std::string PamText;
};

// Authenticates the user with the password and checks that the account may be used now. The
// password is handed to PAM only and kept nowhere.
TLogonResult CheckLogon(const std::string& AUserName, const std::string& APassword);

} // namespace quil::platform
