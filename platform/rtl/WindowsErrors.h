#pragma once
// The Windows error codes that the system reports or compares, with the system's texts, and
// the one translation of an errno value into them. Every EOSError and every "last error"
// holds one of these codes, never an errno value.

#include <string>
#include <string_view>

namespace quil {

inline constexpr int ERROR_SUCCESS = 0;
inline constexpr int ERROR_INVALID_FUNCTION = 1;
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_PATH_NOT_FOUND = 3;
inline constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr int ERROR_ACCESS_DENIED = 5;
inline constexpr int ERROR_INVALID_HANDLE = 6;
inline constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr int ERROR_INVALID_DATA = 13;
inline constexpr int ERROR_NOT_SAME_DEVICE = 17;
inline constexpr int ERROR_NO_MORE_FILES = 18;
inline constexpr int ERROR_WRITE_PROTECT = 19;
inline constexpr int ERROR_NOT_READY = 21;
inline constexpr int ERROR_WRITE_FAULT = 29;
inline constexpr int ERROR_READ_FAULT = 30;
inline constexpr int ERROR_GEN_FAILURE = 31;
inline constexpr int ERROR_SHARING_VIOLATION = 32;
inline constexpr int ERROR_LOCK_VIOLATION = 33;
inline constexpr int ERROR_HANDLE_EOF = 38;
inline constexpr int ERROR_NOT_SUPPORTED = 50;
inline constexpr int ERROR_BAD_NETPATH = 53;
inline constexpr int ERROR_UNEXP_NET_ERR = 59;
inline constexpr int ERROR_NETNAME_DELETED = 64;
inline constexpr int ERROR_BAD_NET_NAME = 67;
inline constexpr int ERROR_FILE_EXISTS = 80;
inline constexpr int ERROR_INVALID_PASSWORD = 86;
inline constexpr int ERROR_INVALID_PARAMETER = 87;
inline constexpr int ERROR_BROKEN_PIPE = 109;
inline constexpr int ERROR_DISK_FULL = 112;
inline constexpr int ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr int ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr int ERROR_INVALID_NAME = 123;
inline constexpr int ERROR_MOD_NOT_FOUND = 126;
inline constexpr int ERROR_PROC_NOT_FOUND = 127;
inline constexpr int ERROR_DIR_NOT_EMPTY = 145;
inline constexpr int ERROR_BAD_PATHNAME = 161;
inline constexpr int ERROR_BUSY = 170;
inline constexpr int ERROR_ALREADY_EXISTS = 183;
inline constexpr int ERROR_BAD_EXE_FORMAT = 193;
inline constexpr int ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr int ERROR_PIPE_BUSY = 231;
inline constexpr int ERROR_NO_DATA = 232;
inline constexpr int ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr int ERROR_MORE_DATA = 234;
inline constexpr int WAIT_TIMEOUT = 258;
inline constexpr int ERROR_NO_MORE_ITEMS = 259;
inline constexpr int ERROR_DIRECTORY = 267;
inline constexpr int ERROR_NOT_OWNER = 288;
inline constexpr int ERROR_PIPE_CONNECTED = 535;
inline constexpr int ERROR_OPERATION_ABORTED = 995;
inline constexpr int ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr int ERROR_KEY_DELETED = 1018;
inline constexpr int ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr int ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr int ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr int ERROR_SERVICE_DISABLED = 1058;
inline constexpr int ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr int ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr int ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr int ERROR_DATABASE_DOES_NOT_EXIST = 1065;
inline constexpr int ERROR_SERVICE_SPECIFIC_ERROR = 1066;
inline constexpr int ERROR_PROCESS_ABORTED = 1067;
inline constexpr int ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
inline constexpr int ERROR_SERVICE_EXISTS = 1073;
inline constexpr int ERROR_SERVICE_DEPENDENCY_DELETED = 1075;
inline constexpr int ERROR_IO_DEVICE = 1117;
inline constexpr int ERROR_EXTENDED_ERROR = 1208;
inline constexpr int ERROR_SESSION_CREDENTIAL_CONFLICT = 1219;
inline constexpr int ERROR_CONNECTION_REFUSED = 1225;
inline constexpr int ERROR_NETWORK_UNREACHABLE = 1231;
inline constexpr int ERROR_HOST_UNREACHABLE = 1232;
inline constexpr int ERROR_NO_SUCH_LOGON_SESSION = 1312;
inline constexpr int ERROR_PRIVILEGE_NOT_HELD = 1314;
inline constexpr int ERROR_LOGON_FAILURE = 1326;
inline constexpr int ERROR_INTERNAL_ERROR = 1359;
inline constexpr int ERROR_TIMEOUT = 1460;
inline constexpr int RPC_S_INVALID_BINDING = 1702;
inline constexpr int RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr int ERROR_CANT_RESOLVE_FILENAME = 1921;
inline constexpr int ERROR_BAD_USERNAME = 2202;
inline constexpr int ERROR_NOT_CONNECTED = 2250;
inline constexpr int WSAHOST_NOT_FOUND = 11001;

// The system's text of the code, as the system words it ("Access is denied."); codes the
// table does not know read "Unknown error".
std::string_view WindowsErrorText(int ACode) noexcept;

// The Windows code that stands for an errno value; ERROR_GEN_FAILURE for one without a
// counterpart, ERROR_SUCCESS for 0.
int WindowsErrorFromErrno(int AErrno) noexcept;

// The calling thread's last error: a Windows code that the platform's functions set when
// they fail.
int GetLastError() noexcept;
void SetLastError(int ACode) noexcept;
// Sets the last error from an errno value and answers the Windows code.
int SetLastErrorFromErrno(int AErrno) noexcept;

// The text as the run-time library gives it, without the closing full stop ("Access is denied").
std::string SysErrorMessage(int ACode);
// Raises EOSError for the code (the last error without one), with the run-time library's
// message "System Error.  Code: 5.\nAccess is denied".
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int ACode);

} // namespace quil
