/*
 * Checks a user name and password against PAM and sorts the outcome into a refusal or a failure of
 * PAM. CheckLogon starts a session with Converse as its callback, which the PAM modules call when
 * they want the name or the password. Authentication comes first and the account check second, and
 * the first failure stops the sequence; IsRefusal then picks the error code the caller sees.
 */
#include "platform/windows/PamLogon.h"

#include "platform/rtl/WindowsErrors.h"

#include <cstdlib>
#include <cstring>
#include <security/pam_appl.h>

namespace quil::platform {

namespace {

// Answers every prompt that hides its echo with the password and others with the user name;
// PAM frees what is handed to it.
int Converse(int ACount, const pam_message** AMessages, pam_response** AResponses, void* AData) {
  const auto* credentials = static_cast<const std::pair<const std::string*, const std::string*>*>(AData);
  if (ACount <= 0 || ACount > PAM_MAX_NUM_MSG)
    return PAM_CONV_ERR;
  // calloc zeroes the array, so a message that gets no answer keeps a null resp, and the clean-up
  // below can tell which entries hold a copy.
  auto* responses = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(ACount), sizeof(pam_response)));
  if (!responses)
    return PAM_BUF_ERR;
  for (int i = 0; i < ACount; ++i) {
    const std::string* answer = nullptr;
    switch (AMessages[i]->msg_style) {
    case PAM_PROMPT_ECHO_OFF:
      answer = credentials->second;
      break;
    case PAM_PROMPT_ECHO_ON:
      answer = credentials->first;
      break;
    default:
      continue; // information and error texts need no answer
    }
    responses[i].resp = strdup(answer->c_str());
    if (!responses[i].resp) {
      for (int j = 0; j < i; ++j)
        if (responses[j].resp) {
          explicit_bzero(responses[j].resp, std::strlen(responses[j].resp));
          std::free(responses[j].resp);
        }
      std::free(responses);
      return PAM_BUF_ERR;
    }
  }
  *AResponses = responses;
  return PAM_SUCCESS;
}

// Codes that speak of the user or the account become ERROR_LOGON_FAILURE; the rest count as
// trouble in PAM itself.
bool IsRefusal(int APamCode) {
  switch (APamCode) {
  case PAM_AUTH_ERR:
  case PAM_USER_UNKNOWN:
  case PAM_MAXTRIES:
  case PAM_CRED_INSUFFICIENT:
  case PAM_PERM_DENIED:
  case PAM_ACCT_EXPIRED:
  case PAM_NEW_AUTHTOK_REQD:
  case PAM_AUTHTOK_EXPIRED:
    return true;
  default:
    return false;
  }
}

} // namespace

TLogonResult CheckLogon(const std::string& AUserName, const std::string& APassword) {
  TLogonResult result;
  // PAM takes C strings, so text with a NUL inside would be checked only up to it: "ab\0c" would
  // count as "ab".
  if (AUserName.empty() || AUserName.find('\0') != std::string::npos || APassword.find('\0') != std::string::npos) {
    result.Code = ERROR_LOGON_FAILURE;
    return result;
  }
  std::pair<const std::string*, const std::string*> credentials{&AUserName, &APassword};
  const pam_conv conversation{&Converse, &credentials};
  pam_handle_t* handle = nullptr;
  int code = pam_start(kPamServiceName, AUserName.c_str(), &conversation, &handle);
  if (code == PAM_SUCCESS)
    code = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (code == PAM_SUCCESS)
    code = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  result.PamCode = code;
  if (code != PAM_SUCCESS) {
    // The text is copied while the handle is still open; pam_end comes last.
    const char* text = pam_strerror(handle, code);
    result.PamText = text ? text : "";
    result.Code = IsRefusal(code) ? ERROR_LOGON_FAILURE : ERROR_EXTENDED_ERROR;
  }
  if (handle)
    pam_end(handle, code);
  return result;
}

} // namespace quil::platform
