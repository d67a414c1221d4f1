/*
 * Builds the message texts of the sync exceptions from the caller's text, the code's text and the
 * number.
 */
#include "repositories/repomesh/SyncErrors.h"

#include <fmt/format.h>

#include "platform/rtl/WindowsErrors.h"

namespace quil {

std::string SyncErrorMessage(int ASyncError) {
  switch (ASyncError) {
  case CSyncErrorUnknown:
    return "Unknown sync error";
  case CSyncErrorAccessDenied:
    return "Access denied";
  case CSyncErrorSessionCredentialConflict:
    return "Session credential conflict";
  case CSyncErrorNoFreeSpace:
    return "No free space left on share";
  case CSyncErrorHostNotFound:
    return "Host not found";
  case CSyncErrorLoginFailed:
    return "Login failed";
  case CSyncErrorCopyFile:
    return "Failed to copy file";
  case CSyncErrorRemoteFileNotExists:
    return "Remote file does not exist";
  case CSyncErrorRemoteFileSizeDiffers:
    return "Remote file size differs";
  case CSyncErrorCopyDirectory:
    return "Failed to copy directory";
  case CSyncErrorDeleteFile:
    return "Failed to delete file";
  case CSyncErrorDeleteDirectory:
    return "Failed to delete directory";
  case CSyncErrorMalformatedPath:
    return "Malformated path encountered";
  // The number is kept in the text, so a code without a case can still be identified.
  default:
    return "Unkown sync error code " + std::to_string(ASyncError);
  }
}

// With "Copy a.txt" and 5600 the message is "Copy a.txt: Failed to copy file (5600)".
ESyncException::ESyncException(const std::string& AText, int ASyncError)
    : Exception(fmt::format("{}: {} ({})", AText, SyncErrorMessage(ASyncError), ASyncError)), FSyncError(ASyncError) {}

// The Windows part is joined to the text first and the base class then adds the sync part, so the
// message runs: text, system text, Windows error, sync text, sync code.
ESyncWindowsException::ESyncWindowsException(const std::string& AText, int AWindowsError, int ASyncError)
    : ESyncException(fmt::format("{}: {} ({})", AText, SysErrorMessage(AWindowsError), AWindowsError), ASyncError),
      FWindowsError(AWindowsError) {}

} // namespace quil
