#include "repositories/sharehop/NetworkShareUtils.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/NetworkShares.h"
#include "platform/windows/Registry.h"

namespace quil {
namespace {

std::string ReservedConnection() {
  try {
    TRegistry LReg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (!LReg.OpenKeyReadOnly(TNetworkShareUtils::CReservedKey)) return {};
    return LReg.ReadString(TNetworkShareUtils::CReservedValue);
  } catch (const std::exception&) {
    return {};
  }
}

} // namespace

std::string TNetworkShareUtils::WithoutTrailingDelimiter(const std::string& APath) {
  auto LEnd = APath.size();
  // "\\" alone stays: it is no path with a delimiter to strip.
  while (LEnd > 2 && (APath[LEnd - 1] == '\\' || APath[LEnd - 1] == '/')) --LEnd;
  return APath.substr(0, LEnd);
}

bool TNetworkShareUtils::OpenConnection(const std::string& AUncPath, const std::string& AUserName,
                                        const std::string& APassword) {
  int LCode = 0;
  return OpenConnection(AUncPath, AUserName, APassword, LCode);
}

bool TNetworkShareUtils::OpenConnection(const std::string& AUncPath, const std::string& AUserName,
                                        const std::string& APassword, int& AWinErrorCode,
                                        std::uint32_t AdwFlags) {
  auto LLog = UlvexLogger();
  try {
    LLog->LogMessage("TNetworkShareUtils.OpenConnection");
    LLog->LogValue("Unc path", AUncPath);
    LLog->LogValue("User name", AUserName);
    TNetResource LResource;
    LResource.dwType = RESOURCETYPE_DISK;
    LResource.lpRemoteName = WithoutTrailingDelimiter(AUncPath);
    LLog->LogMessage("Opening connection");
    const int LResult = WNetAddConnection2(LResource, APassword, AUserName, AdwFlags);
    if (LResult != 0) {
      AWinErrorCode = LResult;
      LLog->LogError("Could not open connection: %d", LResult);
      return false;
    }
    LLog->LogMessage("Connection to UNC path opened");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TNetworkShareUtils::IsConnectionExisting(const std::string& AUncPath) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("TNetworkShareUtils.IsConnectionExisting");
  LLog->LogValue("Unc path", AUncPath);
  const auto LPath = WithoutTrailingDelimiter(AUncPath);
  HNETENUM LEnum;
  if (const int LError = WNetOpenEnum(RESOURCE_CONNECTED, RESOURCETYPE_DISK, LEnum); LError != 0) {
    LLog->LogError("Could not open wnet enum: %d", LError);
    return false;
  }
  bool LResult = false;
  for (;;) {
    TNetResource LEntry;
    const int LCode = WNetEnumResource(*LEnum, LEntry);
    if (LCode == ERROR_NO_MORE_ITEMS) break;
    if (LCode != 0 && LCode != ERROR_MORE_DATA) {
      // Asking again could repeat the error for ever.
      LLog->LogError("WNetEnumResource caused an error: %d", LCode);
      break;
    }
    if (SameText(WithoutTrailingDelimiter(LEntry.lpRemoteName), LPath)) {
      LLog->LogMessage("Connection found");
      LResult = true;
      break;
    }
  }
  WNetCloseEnum(LEnum);
  LLog->LogMessage("Result: %d", LResult ? 1 : 0);
  return LResult;
}

bool TNetworkShareUtils::CloseConnection(const std::string& AUncPath) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("TNetworkShareUtils.CloseConnection");
  LLog->LogValue("Unc path", AUncPath);
  const auto LPath = WithoutTrailingDelimiter(AUncPath);
  const auto LReserved = ReservedConnection();
  if (!LReserved.empty() && SameText(WithoutTrailingDelimiter(LReserved), LPath)) return true;
  if (const int LError = WNetCancelConnection2(LPath, 0, true); LError != 0) {
    LLog->LogError("Could not disconnect from share: %d", LError);
    return false;
  }
  return true;
}

void TNetworkShareUtils::ReserveUncConnection(const std::string& AUncPath) {
  TRegistry LReg(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
  if (LReg.OpenKey(CReservedKey, true)) LReg.WriteString(CReservedValue, AUncPath);
}

std::string TNetworkShareUtils::ResolveErrorCode(int AWinError, bool& AErrorCodeFound) {
  AErrorCodeFound = true;
  switch (AWinError) {
  case 53:
    return "The network path was not found.";
  case 67:
    return "The network name could not be found.";
  case 86:
    return "The specified network password is not correct.";
  case 2202:
    return "The specified username is invalid.";
  case 5:
    return "Access denied.";
  case 29:
    return "Unable to write a test file to the network share.";
  case 1219:
    return "Multiple connections to a server or shared resource by the same user, using more than "
           "one user name, are not allowed. Disconnect all previous connections to the server or "
           "shared resource and try again";
  default:
    AErrorCodeFound = false;
    return "Unable to establish network connection.";
  }
}

std::string TNetworkShareUtils::ResolveErrorCode(int AWinError) {
  bool LFound = false;
  return ResolveErrorCode(AWinError, LFound);
}

} // namespace quil
