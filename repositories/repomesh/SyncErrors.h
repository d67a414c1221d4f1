/*
 * Gives repository synchronisation one exception family. ESyncException holds a sync code and
 * builds the message from it, ESyncWindowsException adds a Windows error, and two macros derive a
 * named class for a fixed code. A handler can thus catch one kind of failure by its class, or
 * catch ESyncException and tell the kinds apart by SyncError.
 */
#pragma once
// The error codes of repository synchronisation, their texts and the exceptions that carry them.

#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace quil {

// Related failures lie close together, such as 5600 to 5602 around copying a file. A new code also
// needs a case in SyncErrorMessage, or its text falls back to the unknown-code form.
inline constexpr int CSyncErrorUnknown = 5000;
inline constexpr int CSyncErrorAccessDenied = 5100;
inline constexpr int CSyncErrorSessionCredentialConflict = 5110;
inline constexpr int CSyncErrorNoFreeSpace = 5200;
inline constexpr int CSyncErrorHostNotFound = 5300;
inline constexpr int CSyncErrorLoginFailed = 5400;
inline constexpr int CSyncErrorCopyFile = 5600;
inline constexpr int CSyncErrorRemoteFileNotExists = 5601;
inline constexpr int CSyncErrorRemoteFileSizeDiffers = 5602;
inline constexpr int CSyncErrorCopyDirectory = 5610;
inline constexpr int CSyncErrorDeleteFile = 5620;
inline constexpr int CSyncErrorDeleteDirectory = 5630;
inline constexpr int CSyncErrorMalformatedPath = 5640;

// The text of a code; an unknown code gives "Unkown sync error code " and the code.
std::string SyncErrorMessage(int ASyncError);

// The base of all sync exceptions; in a row of handlers it must come after the derived classes, or
// it takes their exceptions first.
class ESyncException : public Exception {
public:
  explicit ESyncException(const std::string& AText) : ESyncException(AText, CSyncErrorUnknown) {}
  ESyncException(const std::string& AText, int ASyncError);
  int SyncError() const noexcept { return FSyncError; }
  const char* ClassName() const noexcept override { return "ESyncException"; }

private:
  int FSyncError;
};

// Also carries the Windows error whose system text joins the message.
class ESyncWindowsException : public ESyncException {
public:
  ESyncWindowsException(const std::string& AText, int AWindowsError, int ASyncError);
  // Access denied, the code for an error that has no closer code.
  static ESyncWindowsException CreateUnknown(const std::string& AText, int AWindowsError) {
    // The object is a plain ESyncWindowsException: SyncError gives 5100, but a handler for
    // EAccessDeniedException doesn't catch it.
    return ESyncWindowsException(AText, AWindowsError, CSyncErrorAccessDenied);
  }
  int WindowsError() const noexcept { return FWindowsError; }
  const char* ClassName() const noexcept override { return "ESyncWindowsException"; }

private:
  int FWindowsError;
};

// Defines a class that fixes the sync code, so the thrower passes only a text and the Windows
// error. #NAME turns the class name into the text for ClassName, which keeps both equal. The
// closing brace has no semicolon; the line that uses the macro supplies it.
#define QUIL_SYNC_WINDOWS_EXCEPTION(NAME, CODE)                                                                        \
  class NAME : public ESyncWindowsException {                                                                          \
  public:                                                                                                              \
    NAME(const std::string& AText, int AWindowsError) : ESyncWindowsException(AText, AWindowsError, CODE) {}           \
    const char* ClassName() const noexcept override { return #NAME; }                                                  \
  }
// The same for failures without a Windows error, where the text alone is passed.
#define QUIL_SYNC_EXCEPTION(NAME, CODE)                                                                                \
  class NAME : public ESyncException {                                                                                 \
  public:                                                                                                              \
    explicit NAME(const std::string& AText) : ESyncException(AText, CODE) {}                                           \
    const char* ClassName() const noexcept override { return #NAME; }                                                  \
  }

QUIL_SYNC_WINDOWS_EXCEPTION(ECopyFileException, CSyncErrorCopyFile);
QUIL_SYNC_WINDOWS_EXCEPTION(EDeleteFileException, CSyncErrorDeleteFile);
QUIL_SYNC_WINDOWS_EXCEPTION(ECopyDirectoryException, CSyncErrorCopyDirectory);
QUIL_SYNC_WINDOWS_EXCEPTION(EDeleteDirectoryException, CSyncErrorDeleteDirectory);
QUIL_SYNC_WINDOWS_EXCEPTION(EShareOutOfFreeSpace, CSyncErrorNoFreeSpace);
QUIL_SYNC_WINDOWS_EXCEPTION(EAccessDeniedException, CSyncErrorAccessDenied);
QUIL_SYNC_WINDOWS_EXCEPTION(ESessionCredentialConflict, CSyncErrorSessionCredentialConflict);
// From here on the failures are found by the code itself or have no single Windows error to carry.
QUIL_SYNC_EXCEPTION(EHostNotFoundException, CSyncErrorHostNotFound);
QUIL_SYNC_EXCEPTION(ELoginException, CSyncErrorLoginFailed);
QUIL_SYNC_EXCEPTION(EMalformatedPathException, CSyncErrorMalformatedPath);
QUIL_SYNC_EXCEPTION(ERemoteFileNotExistsException, CSyncErrorRemoteFileNotExists);
QUIL_SYNC_EXCEPTION(ERemoteFileSizeDiffersException, CSyncErrorRemoteFileSizeDiffers);

#undef QUIL_SYNC_WINDOWS_EXCEPTION
#undef QUIL_SYNC_EXCEPTION

} // namespace quil
