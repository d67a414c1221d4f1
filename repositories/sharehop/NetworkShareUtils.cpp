/*
 * Opens, finds and cancels Windows connections to network shares and turns their error codes into
 * readable text. Paths are compared and passed on without trailing delimiters, so "\\srv\share\"
 * and "\\srv\share" mean the same connection. One path can be reserved in the registry, and
 * CloseConnection then leaves it connected. The functions share no state but that registry value.
 */
#include "repositories/sharehop/NetworkShareUtils.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/NetworkShares.h"
#include "platform/windows/Registry.h"

namespace quil {
namespace {

// An absent key or a failed read gives an empty string, which CloseConnection takes as nothing
// being reserved.
std::string ReservedConnection() {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (!reg.OpenKeyReadOnly(TNetworkShareUtils::CReservedKey))
      return {};
    return reg.ReadString(TNetworkShareUtils::CReservedValue);
  } catch (const std::exception&) {
    return {};
  }
}

} // namespace

// Removes any number of delimiters of both kinds but keeps the first two characters:
// "\\srv\share\/" becomes "\\srv\share", while "\\" stays whole.
std::string TNetworkShareUtils::WithoutTrailingDelimiter(const std::string& APath) {
  auto end = APath.size();
  // "\\" alone stays: it is no path with a delimiter to strip.
  while (end > 2 && (APath[end - 1] == '\\' || APath[end - 1] == '/'))
    --end;
  return APath.substr(0, end);
}

// For callers that need only success or failure; the error code is dropped here, though the log
// still has it.
bool TNetworkShareUtils::OpenConnection(const std::string& AUncPath, const std::string& AUserName,
                                        const std::string& APassword) {
  int code = 0;
  return OpenConnection(AUncPath, AUserName, APassword, code);
}

// AWinErrorCode is written only when Windows refuses the connection. After success or an exception
// it keeps the caller's value, so it should be set to 0 beforehand.
bool TNetworkShareUtils::OpenConnection(const std::string& AUncPath, const std::string& AUserName,
                                        const std::string& APassword, int& AWinErrorCode, std::uint32_t AdwFlags) {
  auto log = UlvexLogger();
  try {
    log->LogMessage("TNetworkShareUtils.OpenConnection");
    log->LogValue("Unc path", AUncPath);
    log->LogValue("User name", AUserName);
    TNetResource resource;
    // No local name is set, so the connection is made without assigning a drive letter.
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpRemoteName = WithoutTrailingDelimiter(AUncPath);
    log->LogMessage("Opening connection");
    const int result = WNetAddConnection2(resource, APassword, AUserName, AdwFlags);
    if (result != 0) {
      AWinErrorCode = result;
      log->LogError("Could not open connection: %d", result);
      return false;
    }
    log->LogMessage("Connection to UNC path opened");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Walks through the connected disk resources until one matches. If the list cannot be opened the
// answer is false, so false may also mean unknown.
bool TNetworkShareUtils::IsConnectionExisting(const std::string& AUncPath) {
  auto log = UlvexLogger();
  log->LogMessage("TNetworkShareUtils.IsConnectionExisting");
  log->LogValue("Unc path", AUncPath);
  const auto path = WithoutTrailingDelimiter(AUncPath);
  HNETENUM enumHandle;
  if (const int error = WNetOpenEnum(RESOURCE_CONNECTED, RESOURCETYPE_DISK, enumHandle); error != 0) {
    log->LogError("Could not open wnet enum: %d", error);
    return false;
  }
  bool result = false;
  for (;;) {
    TNetResource entry;
    const int code = WNetEnumResource(*enumHandle, entry);
    // The regular end of the list, hence no error in the log.
    if (code == ERROR_NO_MORE_ITEMS)
      break;
    if (code != 0 && code != ERROR_MORE_DATA) {
      // Asking again could repeat the error for ever.
      log->LogError("WNetEnumResource caused an error: %d", code);
      break;
    }
    if (SameText(WithoutTrailingDelimiter(entry.lpRemoteName), path)) {
      log->LogMessage("Connection found");
      result = true;
      // Leaves by break and not by return, so the enumeration handle is still closed below.
      break;
    }
  }
  (void)WNetCloseEnum(enumHandle); // the search is over; a failed close frees nothing more
  log->LogMessage("Result: %d", result ? 1 : 0);
  return result;
}

bool TNetworkShareUtils::CloseConnection(const std::string& AUncPath) {
  auto log = UlvexLogger();
  log->LogMessage("TNetworkShareUtils.CloseConnection");
  log->LogValue("Unc path", AUncPath);
  const auto path = WithoutTrailingDelimiter(AUncPath);
  // Read from the registry on each call, so a reservation made by another process counts at once.
  const auto reserved = ReservedConnection();
  if (!reserved.empty() && SameText(WithoutTrailingDelimiter(reserved), path))
    return true;
  // The true forces the disconnect even when files on the share are still open; the 0 leaves
  // remembered connections in the user profile unchanged.
  if (const int error = WNetCancelConnection2(path, 0, true); error != 0) {
    log->LogError("Could not disconnect from share: %d", error);
    return false;
  }
  return true;
}

// Creates the key if it is missing and replaces an earlier reservation, as there is room for one
// path. An empty path lifts the reservation. If the key cannot be opened nothing is written and
// the caller is not told.
void TNetworkShareUtils::ReserveUncConnection(const std::string& AUncPath) {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
  if (reg.OpenKey(CReservedKey, true))
    reg.WriteString(CReservedValue, AUncPath);
}

// The flag separates a known code from the general text: 53 gives its own sentence and true,
// whereas 1312 falls to the default and gives false.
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

// Drops the flag, so a caller cannot tell the general text from a specific one.
std::string TNetworkShareUtils::ResolveErrorCode(int AWinError) {
  bool found = false;
  return ResolveErrorCode(AWinError, found);
}

} // namespace quil
