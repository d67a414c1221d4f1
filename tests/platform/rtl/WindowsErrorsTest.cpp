/*
 * Checks the Windows error codes as the program uses them: the text for a code, the code for an
 * errno value, and the last error with the exception built from it. SetLastError and
 * SetLastErrorFromErrno store a code for the calling thread, which GetLastError and
 * RaiseLastOSError then read on that same thread. A failed library load leaves its code in the
 * same place.
 */
#include "platform/rtl/WindowsErrors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/DynamicLibrary.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

namespace quil {
namespace {

TEST(WindowsErrors, TextsAreTheSystemsOwn) {
  const struct {
    int Code;
    std::string_view Text;
  } cases[] = {
      {ERROR_SUCCESS, "The operation completed successfully."},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
      {ERROR_ACCESS_DENIED, "Access is denied."},
      {ERROR_INVALID_HANDLE, "The handle is invalid."},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
      {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
      {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
      {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
      {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
      {WSAHOST_NOT_FOUND, "No such host is known."},
      {-1, "Unknown error"},
      {4242, "Unknown error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowsErrorText(c.Code), c.Text) << c.Code;
  // SysErrorMessage gives the same text without the closing full stop, which is why the exception
  // message below ends without one too.
  EXPECT_EQ(SysErrorMessage(ERROR_ACCESS_DENIED), "Access is denied");
}

TEST(WindowsErrors, ErrnoValuesBecomeWindowsCodes) {
  const struct {
    int Errno, Code;
  } cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOSPC, ERROR_DISK_FULL},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {EBADF, ERROR_INVALID_HANDLE},
      {ETIMEDOUT, ERROR_TIMEOUT},
      {EPIPE, ERROR_BROKEN_PIPE},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {EKEYREJECTED, ERROR_GEN_FAILURE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsErrorFromErrno(c.Errno), c.Code) << c.Errno;
    // Every code the mapping answers has its text.
    EXPECT_NE(WindowsErrorText(c.Code), "Unknown error") << c.Code;
  }
}

TEST(WindowsErrors, LastErrorBelongsToTheThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // The new thread must start with no error although its creator has one, and the code it stores
  // must not reach the creator. Joining first makes sure that store has happened before the outer
  // check.
  std::thread([] {
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(SetLastErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  }).join();
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  TDynamicLibrary library;
  EXPECT_FALSE(library.Load("/nonexistent/libNothing.so"));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(WindowsErrors, RaiseLastOSErrorCarriesTheCodeAndItsText) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  try {
    RaiseLastOSError();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(e.Message(), "System Error.  Code: 126.\nThe specified module could not be found");
    // Leaving from inside the handler means the failure after the block is reached only when
    // nothing was raised.
    return;
  }
  ADD_FAILURE() << "nothing raised";
}

} // namespace
} // namespace quil
