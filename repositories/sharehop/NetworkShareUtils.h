#pragma once
// The Windows networking calls of the network-share plug-in and the texts of their errors.

#include "platform/AgentNames.h"

#include <cstdint>
#include <string>

namespace quil {

class TNetworkShareUtils {
public:
  static constexpr int Error_AccessDenied() { return 5; }
  static constexpr int Error_InvalidPassword() { return 86; }
  static constexpr int Error_InvalidUsername() { return 2202; }
  static constexpr int Error_NetworkNameNotFound() { return 67; }
  static constexpr int Error_NetworkPathNotFound() { return 53; }
  static constexpr int ERROR_SESSION_CREDENTIAL_CONFLICT() { return 1219; }
  static constexpr int Error_NoLogonSession() { return 1312; }
  static constexpr int Error_WriteAccessDenied() { return 29; }

  // The registry key (HKEY_LOCAL_MACHINE) and value of the connection that is never cancelled.
  static constexpr const char* CReservedKey = kAgentServerRegistryKey;
  static constexpr const char* CReservedValue = "ReservedUncConnection";

  // The password is never logged.
  [[nodiscard]] static bool OpenConnection(const std::string& AUncPath, const std::string& AUserName,
                                           const std::string& APassword);
  [[nodiscard]] static bool OpenConnection(const std::string& AUncPath, const std::string& AUserName,
                                           const std::string& APassword, int& AWinErrorCode,
                                           std::uint32_t AdwFlags = 0);
  // Leaves the reserved connection alone and answers true for it.
  [[nodiscard]] static bool CloseConnection(const std::string& AUncPath);
  static bool IsConnectionExisting(const std::string& AUncPath);
  static void ReserveUncConnection(const std::string& AUncPath);
  static std::string ResolveErrorCode(int AWinError, bool& AErrorCodeFound);
  static std::string ResolveErrorCode(int AWinError);

  // The path without its trailing delimiters.
  static std::string WithoutTrailingDelimiter(const std::string& APath);
};

} // namespace quil
