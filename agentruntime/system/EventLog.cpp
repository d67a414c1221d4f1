/*
 * Sends event records to the syslog daemon over a local datagram socket and reports the outcome in
 * the program's own log. The constructor registers the message file and connects; LogEvent then
 * formats a record and sends it, both under FLock. FHandle is -1 while there is no connection, and
 * LogEvent gives up at once in that state. The two functions at the end hand out process-wide
 * objects created on first use.
 */
#include "agentruntime/system/EventLog.h"

#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/windows/Registry.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil {

namespace {

constexpr int FacilityUser = 1;

// Syslog severities: 3 is error, 4 warning, 6 informational. FormatRecord adds them to the
// facility times 8, so a user-level error gets priority 1 * 8 + 3 = 11.
int Severity(TEventLogType AType) {
  switch (AType) {
  case TEventLogType::etError: return 3;
  case TEventLogType::etWarning: return 4;
  default: return 6;
  }
}

// A syslog tag: no blanks, control characters or the characters that end a tag.
std::string TagOf(const std::string& ASource) {
  // "My App:1" becomes "My_App_1". The unsigned cast keeps UTF-8 bytes above 127 from counting as
  // control characters.
  std::string tag;
  for (char c : ASource)
    tag += (static_cast<unsigned char>(c) <= ' ' || c == ':' || c == '[' || c == ']') ? '_' : c;
  return tag;
}

} // namespace

TWindowsEventLog::TWindowsEventLog(std::string ASource, std::string ADLL, std::string ASocketPath)
    : FSource(std::move(ASource)), FSocketPath(std::move(ASocketPath)) {
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of raising. FDLL then stays
  // empty and RegisterDLL returns at once.
  if (!ADLL.empty() && std::filesystem::exists(ADLL, ec))
    FDLL = std::move(ADLL);
  RegisterDLL(FDLL);
  Connect();
}

TWindowsEventLog::~TWindowsEventLog() {
  if (FHandle >= 0)
    ::close(FHandle);
}

bool TWindowsEventLog::Connect() {
  if (FHandle >= 0) {
    ::close(FHandle);
    // Reset at once, so that an early return below leaves no closed descriptor for the destructor
    // to close again.
    FHandle = -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, which the copy below includes. A path exactly as
  // long as sun_path is refused.
  if (FSocketPath.empty() || FSocketPath.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, FSocketPath.c_str(), FSocketPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  // Connecting fixes the receiver, so send needs no address, and it fails here when no daemon is
  // bound to the path.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  FHandle = fd;
  return true;
}

void TWindowsEventLog::RegisterDLL(const std::string& ADLL) {
  if (ADLL.empty())
    return;
  // A failed registration is logged and goes no further, so the constructor still reaches Connect.
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\" + FSource,
                         true))
      registry.WriteString("EventMessageFile", ADLL);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "RegisterDLL");
  }
}

std::string TWindowsEventLog::FormatRecord(const std::string& ASource, TEventLogType AType,
                                           const std::string& AMessage, double ANow, int APid) {
  static constexpr std::array<const char*, 12> Months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(ANow, year, month, day, hour, minute, second, ms);
  // A warning on 5 March gives "<12>Mar  5 09:07:03 agent[42]: text". The day is padded with a
  // blank, not a zero, as syslog expects.
  return fmt::format("<{}>{} {:2} {:02}:{:02}:{:02} {}[{}]: {}",
                     FacilityUser * 8 + Severity(AType), Months[static_cast<std::size_t>(month - 1)],
                     day, hour, minute, second, TagOf(ASource), APid, AMessage);
}

int TWindowsEventLog::LogEvent(const std::string& AMessage, TEventLogType AType) {
  auto log = UlvexLogger();
  // Held through sending and reconnecting, since Connect closes and replaces the descriptor
  // another thread might be using.
  std::lock_guard lock(FLock);
  if (FHandle < 0) {
    log->LogError("Error. Unable to Register Event Source '" + FSource + "'");
    return -1;
  }
  const std::string record = FormatRecord(FSource, AType, AMessage, Now(), ::getpid());
  // MSG_NOSIGNAL turns a lost peer into an error code instead of a SIGPIPE that could end the
  // process.
  ssize_t sent = ::send(FHandle, record.data(), record.size(), MSG_NOSIGNAL);
  // The daemon may have restarted since: one new connection.
  if (sent < 0 && (errno == ECONNREFUSED || errno == ENOTCONN) && Connect())
    sent = ::send(FHandle, record.data(), record.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(record.size())) {
    log->LogWarning("Failed to write to Windows Event Log");
    return -1;
  }
  log->LogMessage("Successfully wrote to Windows Event Log");
  return 0;
}

TWindowsEventLog& EventLogger() {
  static TWindowsEventLog logger(platform::ProgramPath().stem().string(), "");
  return logger;
}

std::recursive_mutex& ServerConnectorSynchronizer() {
  // Recursive, so a thread that already holds it can take it again in a nested call.
  static std::recursive_mutex lock;
  return lock;
}

} // namespace quil
