/*
 * Writes syslog records to the daemon's datagram socket and keeps a process-wide list of
 * conditions that stop the program from working. Raising a condition stores its text under its
 * key, sends one error record when it is new and then calls the listener; ending it removes the
 * entry and calls the listener too. List and listener share one mutex, which is released before
 * the socket or the listener is used, so a listener may read the held conditions itself.
 */
#include "platform/windows/EventLog.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil::platform {

namespace {

constexpr int FacilityUser = 1;

// Severities as syslog numbers them: 3 error, 4 warning, 6 informational; a value outside the enum
// also counts as informational.
int Severity(TEventLogType AType) {
  switch (AType) {
  case TEventLogType::etError:
    return 3;
  case TEventLogType::etWarning:
    return 4;
  default:
    return 6;
  }
}

// A syslog tag: no blanks, control characters or the characters that end a tag.
std::string TagOf(const std::string& ASource) {
  std::string tag;
  // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and being
  // replaced; "My App:1" becomes "My_App_1".
  for (char c : ASource)
    tag += (static_cast<unsigned char>(c) <= ' ' || c == ':' || c == '[' || c == ']') ? '_' : c;
  return tag;
}

// Keys come from the program's own code, some with a file name in them; past this many held at
// once a new condition is still told, but not held.
constexpr std::size_t kMaxHeldConditions = 256;
// A datagram the daemon takes whole.
constexpr std::size_t kMaxConditionText = 2000;

struct TConditions {
  std::mutex Lock;
  std::vector<std::pair<std::string, std::string>> Held; // key, text
  std::shared_ptr<const std::function<void()>> Listener;
};

TConditions& Conditions() {
  // Never destroyed: conditions may be raised from other libraries' exit code.
  static TConditions* conditions = new TConditions;
  return *conditions;
}

void NotifyConditionListener() {
  std::shared_ptr<const std::function<void()>> listener;
  {
    std::lock_guard lock(Conditions().Lock);
    listener = Conditions().Listener;
  }
  if (listener && *listener)
    (*listener)();
}

} // namespace

std::string EventLogSocketPath() {
  const char* path = std::getenv("QUIL_SYSLOG_SOCKET");
  return path && *path ? path : "/dev/log";
}

TEventSource::TEventSource(std::string ASource, std::string ASocketPath)
    : FSource(std::move(ASource)), FSocketPath(std::move(ASocketPath)) {
  (void)Connect(); // without the log socket each report answers false
}

bool TEventSource::Connect() {
  // Closing first means that a failed attempt leaves the source unconnected, which Report answers
  // with false.
  FSocket.Close();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (FSocketPath.empty() || FSocketPath.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, FSocketPath.c_str(), FSocketPath.size() + 1);
  TFileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket || ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return false;
  FSocket = std::move(socket);
  return true;
}

bool TEventSource::Report(TEventLogType AType, const std::string& AMessage) {
  if (!FSocket)
    return false;
  const std::string record = FormatRecord(FSource, AType, AMessage, Now(), ::getpid());
  auto send = [&] {
    return RetryOnInterrupt([&] { return ::send(FSocket.Get(), record.data(), record.size(), MSG_NOSIGNAL); });
  };
  ssize_t sent = send();
  // ECONNREFUSED and ENOTCONN are what the socket gives once the daemon behind it has gone; one
  // new connection is tried, and other errors lose the event.
  if (sent < 0 && (errno == ECONNREFUSED || errno == ENOTCONN) && Connect())
    sent = send();
  return sent == static_cast<ssize_t>(record.size());
}

std::string TEventSource::FormatRecord(const std::string& ASource, TEventLogType AType, const std::string& AMessage,
                                       double ANow, int APid) {
  static constexpr std::array<const char*, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(ANow, year, month, day, hour, minute, second, ms);
  // The number in front is facility times 8 plus severity, so an error gives 1 * 8 + 3 = <11> and
  // a warning <12>. The day is padded with a blank, not a zero, as syslog expects.
  return fmt::format("<{}>{} {:2} {:02}:{:02}:{:02} {}[{}]: {}", FacilityUser * 8 + Severity(AType),
                     Months[static_cast<std::size_t>(month - 1)], day, hour, minute, second, TagOf(ASource), APid,
                     AMessage);
}

bool RaiseCondition(const std::string& AKey, const std::string& AText) {
  // Cut before the comparison, so texts that differ only past 2000 bytes count as the same
  // reading.
  const std::string text = AText.substr(0, kMaxConditionText);
  auto& conditions = Conditions();
  bool began = false;
  {
    std::lock_guard lock(conditions.Lock);
    const auto held = std::find_if(conditions.Held.begin(), conditions.Held.end(),
                                   [&](const auto& AEntry) { return AEntry.first == AKey; });
    if (held != conditions.Held.end()) {
      // Still the same condition: the status shows its latest reading, the event log has it once.
      if (held->second == text)
        return false;
      held->second = text;
    } else {
      began = true;
      // With the list full the key is not stored, so raising it again counts as a new beginning
      // and is logged again.
      if (conditions.Held.size() < kMaxHeldConditions)
        conditions.Held.emplace_back(AKey, text);
    }
  }
  if (began) {
    TEventSource events(ProgramPath().stem().string(), EventLogSocketPath());
    events.Report(TEventLogType::etError, text);
  }
  NotifyConditionListener();
  return began;
}

void EndCondition(const std::string& AKey) {
  auto& conditions = Conditions();
  {
    std::lock_guard lock(conditions.Lock);
    if (std::erase_if(conditions.Held, [&](const auto& AEntry) { return AEntry.first == AKey; }) == 0)
      return;
  }
  NotifyConditionListener();
}

std::vector<std::string> HeldConditions() {
  std::lock_guard lock(Conditions().Lock);
  std::vector<std::string> texts;
  for (const auto& entry : Conditions().Held)
    texts.push_back(entry.second);
  return texts;
}

std::string HeldConditionsLine(std::size_t AMaxLength) {
  std::string line;
  for (const std::string& text : HeldConditions()) {
    if (!line.empty())
      line += "; ";
    for (const char c : text)
      line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  if (line.size() > AMaxLength) {
    // Steps back over UTF-8 continuation bytes: if a two-byte character occupies bytes 999 and
    // 1000 and the limit is 1000, the cut moves to 999 and the character goes whole. The dots come
    // on top of the limit, so the line may have AMaxLength + 3 bytes.
    std::size_t cut = AMaxLength;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
      --cut; // not inside a character
    line = line.substr(0, cut) + "...";
  }
  return line;
}

// A notification already under way keeps its own reference, so the former listener may still run
// after this returns.
void SetConditionListener(std::function<void()> AListener) {
  auto listener = AListener ? std::make_shared<const std::function<void()>>(std::move(AListener)) : nullptr;
  std::lock_guard lock(Conditions().Lock);
  Conditions().Listener = std::move(listener);
}

} // namespace quil::platform
