#pragma once
// Who is logged on, and programs started on that user's behalf in their session.

#include "platform/typeinfo/TypeInfo.h"
#include "platform/windows/UserSessions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quil {

struct TUserInfo {
  std::string SID;
  std::string Name;
  std::string Domain;
  std::string FullName;
};
using PUserInfo = std::unique_ptr<TUserInfo>;

QUIL_ENUM(TCreateProcFailReason, std::uint8_t, frSuccessful, frNoUserLoggedIn, frKernel32FailedToLoad,
          frFailedToStartProcess);

// The first active session, or the first of that user (exact name); 0 when none.
std::uint32_t GetActiveSessionId(const std::string& AUserName);
std::vector<std::uint32_t> GetActiveSessions();
bool ActiveSessionExists();
// Empty when the session is unknown.
std::string GetUserNameFromSessionId(std::uint32_t ASessionId);
// The account's information, with the running process's user standing in for an empty name.
PUserInfo GetUserInformationFromAccount(const platform::TUserAccount& AAccount);
PUserInfo GetUserInfoFromActiveSession();
PUserInfo GetUserInfoFromCurrentProcess();
PUserInfo GetCurrentUserInformation();
PUserInfo GetUserInformationFromSessionId(std::uint32_t ASessionId);

// Starts the program as the session's user, with that user's environment and the display
// of the session's login process. The command line is split into the argument vector; the
// application, when given, is the program run. AProcess, when given, receives the handle
// that can wait for and end the program.
[[nodiscard]] bool StartProcess(std::uint32_t ASessionId, const std::string& AApplication,
                                const std::string& ACommandLine, bool AVisible, bool AElevated,
                                std::uint32_t& AProcessId, TCreateProcFailReason& AFailReason,
                                platform::TSessionProcessPtr* AProcess = nullptr);
std::uint32_t CreateProcessAsUserInSession(std::uint32_t ASessionId, const std::string& AApplication,
                                           const std::string& ACommandLine, bool AVisible, bool AElevated,
                                           TCreateProcFailReason& AFailReason,
                                           platform::TSessionProcessPtr* AProcess = nullptr);
std::uint32_t CreateProcessAsUserInSession(const std::string& AUserName, const std::string& AApplication,
                                           const std::string& ACommandLine, bool AVisible, bool AElevated,
                                           TCreateProcFailReason& AFailReason,
                                           platform::TSessionProcessPtr* AProcess = nullptr);

} // namespace quil
