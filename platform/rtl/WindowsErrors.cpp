/*
 * Gives POSIX failures Windows error codes and texts, and keeps a last error for each thread. An
 * errno value goes through WindowsErrorFromErrno to a code, which SetLastErrorFromErrno stores;
 * the code leads by way of the table to a text, and RaiseLastOSError puts both into an EOSError.
 * Nothing here reads errno itself, so the caller must pass it on before another call changes it.
 * Looking up a text or mapping an errno leaves the stored code alone.
 */
#include "platform/rtl/WindowsErrors.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <iterator>

namespace quil {

namespace {

// One row of the table. Text points at a string literal, so views of it stay valid for the whole
// run.
struct TErrorText {
  int Code;
  std::string_view Text;
};

// Sorted by code.
constexpr TErrorText GTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "The process cannot access the file because another process has "
                           "locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred."},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available."},
    {ERROR_BAD_NET_NAME, "The network name cannot be found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PASSWORD, "The specified network password is not correct."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_PIPE_BUSY, "All pipe instances are busy."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, "No process is on the other end of the pipe."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_PIPE_CONNECTED, "There is a process on other end of the pipe."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread "
                              "exit or an application request."},
    {ERROR_REGISTRY_IO_FAILED,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not "
     "read in, or write out, or flush, one of the files that contain the system's image of the "
     "registry."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for "
                        "deletion."},
    {ERROR_INVALID_SERVICE_CONTROL, "The requested control is not valid for this service."},
    {ERROR_SERVICE_REQUEST_TIMEOUT, "The service did not respond to the start or control request in a timely fashion."},
    {ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running."},
    {ERROR_SERVICE_DISABLED, "The service cannot be started, either because it is disabled or "
                             "because it has no enabled devices associated with it."},
    {ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service."},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot accept control messages at this time."},
    {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started."},
    {ERROR_DATABASE_DOES_NOT_EXIST, "The database specified does not exist."},
    {ERROR_SERVICE_SPECIFIC_ERROR, "The service has returned a service-specific error code."},
    {ERROR_PROCESS_ABORTED, "The process terminated unexpectedly."},
    {ERROR_SERVICE_DEPENDENCY_FAIL, "The dependency service or group failed to start."},
    {ERROR_SERVICE_EXISTS, "The specified service already exists."},
    {ERROR_SERVICE_DEPENDENCY_DELETED, "The dependency service does not exist or has been marked for deletion."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_EXTENDED_ERROR, "An extended error has occurred."},
    {ERROR_SESSION_CREDENTIAL_CONFLICT,
     "Multiple connections to a server or shared resource by the same user, using more than one "
     "user name, are not allowed. Disconnect all previous connections to the server or shared "
     "resource and try again."},
    {ERROR_CONNECTION_REFUSED, "The remote computer refused the network connection."},
    {ERROR_NETWORK_UNREACHABLE, "The network location cannot be reached."},
    {ERROR_HOST_UNREACHABLE, "The network location cannot be reached."},
    {ERROR_NO_SUCH_LOGON_SESSION, "A specified logon session does not exist. It may already have been terminated."},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client."},
    {ERROR_LOGON_FAILURE, "The user name or password is incorrect."},
    {ERROR_INTERNAL_ERROR, "An internal error occurred."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {RPC_S_INVALID_BINDING, "The binding handle is invalid."},
    {RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_BAD_USERNAME, "The specified username is invalid."},
    {ERROR_NOT_CONNECTED, "This network connection does not exist."},
    {WSAHOST_NOT_FOUND, "No such host is known."},
};

// Demands strictly rising codes, so a duplicate fails as well as a misplaced row.
constexpr bool Sorted() {
  for (std::size_t i = 1; i < std::size(GTexts); ++i)
    if (GTexts[i - 1].Code >= GTexts[i].Code)
      return false;
  return true;
}
// A new row in the wrong place stops the build; otherwise the binary search could miss codes that
// are in the table.
static_assert(Sorted(), "the table is searched by halves");

// Per thread, so a failure on one thread does not overwrite the code another is about to read.
// Each thread starts with ERROR_SUCCESS.
thread_local int GLastError = ERROR_SUCCESS;

} // namespace

// Returns the full sentence with its final period; SysErrorMessage gives the form without it.
std::string_view WindowsErrorText(int ACode) noexcept {
  auto it = std::lower_bound(std::begin(GTexts), std::end(GTexts), ACode,
                             [](const TErrorText& AEntry, int ACode) { return AEntry.Code < ACode; });
  // lower_bound stops at the first code not below ACode, which may be a larger one or the end, so
  // the match has to be confirmed before the row is used.
  if (it == std::end(GTexts) || it->Code != ACode)
    return "Unknown error";
  return it->Text;
}

// Several errno values share one code, so the errno cannot be recovered from the result. Code that
// must tell them apart has to look at errno before mapping it.
int WindowsErrorFromErrno(int AErrno) noexcept {
  switch (AErrno) {
  case 0:
    return ERROR_SUCCESS;
  // A read-only file system and a directory opened as a file end up here together with missing
  // permissions.
  case EPERM:
  case EACCES:
  case EROFS:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  // POSIX also reports ENOENT when a directory on the way is missing, so that case gives the file
  // code too. The path code comes only from ENOTDIR, where a part of the path is not a directory.
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  // The limit of the process and that of the whole system are not told apart.
  case EMFILE:
  case ENFILE:
    return ERROR_TOO_MANY_OPEN_FILES;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  // What rename reports between two file systems; the separate code lets a caller recognise it and
  // copy instead.
  case EXDEV:
    return ERROR_NOT_SAME_DEVICE;
  // Linux gives this for writing to a program that is being run, which comes closest to a file in
  // use by another process.
  case ETXTBSY:
    return ERROR_SHARING_VIOLATION;
  case ENOSYS:
  case EOPNOTSUPP:
  case EAFNOSUPPORT:
    return ERROR_NOT_SUPPORTED;
  // Maps to ERROR_ALREADY_EXISTS, not ERROR_FILE_EXISTS, so callers that test for an existing file
  // must compare with the former.
  case EEXIST:
    return ERROR_ALREADY_EXISTS;
  case EINVAL:
  case ERANGE:
  case E2BIG:
    return ERROR_INVALID_PARAMETER;
  case EPIPE:
    return ERROR_BROKEN_PIPE;
  // A used-up quota or a file over the size limit also reads as a full disk, even if the disk has
  // room.
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return ERROR_DISK_FULL;
  case ENOTEMPTY:
    return ERROR_DIR_NOT_EMPTY;
  case EBUSY:
    return ERROR_BUSY;
  // The table's text for this code begins with a literal %1, which nothing here fills in.
  case ENOEXEC:
  case ELIBBAD:
    return ERROR_BAD_EXE_FORMAT;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case ENOTCONN:
    return ERROR_PIPE_NOT_CONNECTED;
  // An interrupted call looks the same as a cancelled one after this, so a retry on EINTR must be
  // decided before the mapping.
  case ECANCELED:
  case EINTR:
    return ERROR_OPERATION_ABORTED;
  case EIO:
    return ERROR_IO_DEVICE;
  // A connection reset by the other side, reported with the text that the network name is no
  // longer available.
  case ECONNRESET:
    return ERROR_NETNAME_DELETED;
  case ECONNREFUSED:
    return ERROR_CONNECTION_REFUSED;
  // This and the next case keep separate codes although the table gives both the same text.
  case ENETUNREACH:
    return ERROR_NETWORK_UNREACHABLE;
  case EHOSTUNREACH:
    return ERROR_HOST_UNREACHABLE;
  case ETIMEDOUT:
    return ERROR_TIMEOUT;
  case ELOOP:
    return ERROR_CANT_RESOLVE_FILENAME;
  // Any errno not listed, EAGAIN for one, becomes a general failure and never success.
  default:
    return ERROR_GEN_FAILURE;
  }
}

// Reading does not clear the code; it stays until the thread stores another.
int GetLastError() noexcept {
  return GLastError;
}

void SetLastError(int ACode) noexcept {
  GLastError = ACode;
}

// Takes the errno as an argument and returns the stored code, so a caller can record and report a
// failure in one step. An AErrno of 0 stores ERROR_SUCCESS and so clears an older error.
int SetLastErrorFromErrno(int AErrno) noexcept {
  GLastError = WindowsErrorFromErrno(AErrno);
  return GLastError;
}

std::string SysErrorMessage(int ACode) {
  std::string_view text = WindowsErrorText(ACode);
  // Strips every period and space at the end, so the text can stand inside a longer message:
  // "Access is denied." becomes "Access is denied". The empty test guards back().
  while (!text.empty() && (text.back() == '.' || text.back() == ' '))
    text.remove_suffix(1);
  return std::string(text);
}

// Uses the code stored for this thread, not errno: store the failure first, or the exception names
// an older one. It throws even when the stored code is ERROR_SUCCESS.
void RaiseLastOSError() {
  RaiseLastOSError(GLastError);
}

void RaiseLastOSError(int ACode) {
  // The message has two lines, the code and then the text; a code outside the table reads "Unknown
  // error". The code is also passed separately, so handlers need not parse it out of the message.
  throw EOSError(fmt::format("System Error.  Code: {}.\n{}", ACode, SysErrorMessage(ACode)), ACode);
}

} // namespace quil
