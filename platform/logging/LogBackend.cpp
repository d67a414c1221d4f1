/*
 * Turns log calls into text lines and hands them to the outputs on a writer thread. A session
 * checks its switches, fills an entry and passes it to Dispatch, which puts it on a bounded queue
 * and starts the writer at the first one. WriterLoop takes the whole queue at once, formats it and
 * writes it to the connection sinks, then to the standing sinks. Queue, sinks and session list
 * have separate locks, and the writer holds no queue lock while it writes, so a slow output does
 * not block Dispatch. Running counts of queued and written entries let Flush know when its entries
 * are through.
 */
#include "platform/logging/LogBackend.h"

#include "platform/logging/LogSinks.h"
#include "platform/rtl/TextCompare.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quil {

namespace {

// Counts the forks of this process in the child. A child has no writer thread, and the locks
// of a back end may have been held by one at the fork, so a child's entries are dropped.
std::atomic<unsigned> ForkGeneration{0};

// The static makes the registration happen once, at the first call. That call must come before the
// fork that is to be noticed, which is why EnsureWriter asks for the generation before it starts
// the thread.
unsigned CurrentForkGeneration() noexcept {
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, [] { ForkGeneration.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)registered;
  return ForkGeneration.load(std::memory_order_relaxed);
}

// The kernel is asked once per thread; later entries of the same thread reuse the number.
uint64_t CurrentThreadId() noexcept {
  thread_local const uint64_t id = static_cast<uint64_t>(::syscall(SYS_gettid));
  return id;
}

double NowSeconds() noexcept {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::string FormatLogEntry(const TLogEntry& AEntry) {
  auto whole = static_cast<time_t>(AEntry.Timestamp);
  int millis = static_cast<int>((AEntry.Timestamp - static_cast<double>(whole)) * 1000.0);
  // A time before 1970 gives a negative fraction, which would turn into characters that are not
  // digits below.
  if (millis < 0 || millis > 999)
    millis = 0;
  // "yyyy-mm-dd hh:nn:ss." of the second before: most entries of a batch share it.
  thread_local time_t lastSecond = -1;
  thread_local char prefix[64];
  // The local time is worked out again only when the second changes. Prefix and second are kept
  // per thread, so formatting needs no lock.
  if (whole != lastSecond) {
    std::tm local{};
    ::localtime_r(&whole, &local);
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    lastSecond = whole;
  }
  std::string line;
  const std::string& session = AEntry.Session ? *AEntry.Session : std::string();
  line.reserve(64 + session.size() + AEntry.Title.size() + AEntry.Details.size());
  line += prefix;
  // Three fixed digits with leading zeros: 47 gives 0, 4 and 7.
  line += static_cast<char>('0' + millis / 100);
  line += static_cast<char>('0' + millis / 10 % 10);
  line += static_cast<char>('0' + millis % 10);
  line += ' ';
  line += LogLevelName(AEntry.Level);
  line += ' ';
  line += session;
  line += " [";
  // A 64-bit number has at most 20 decimal digits, so it fits.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, AEntry.ThreadId);
  line.append(digits, ec == std::errc() ? end : digits);
  line += "] ";
  // One entry, one line: line breaks inside the title would let a caller forge entries.
  for (char c : AEntry.Title)
    line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  std::string_view details = AEntry.Details;
  // "a\r\nb" becomes two indented lines without the carriage return. A line break at the very end
  // adds no empty line, because nothing is left after it and the loop ends.
  while (!details.empty()) {
    size_t end = details.find('\n');
    std::string_view part = details.substr(0, end);
    if (!part.empty() && part.back() == '\r')
      part.remove_suffix(1);
    line += "  ";
    line += part;
    line += '\n';
    if (end == std::string_view::npos)
      break;
    details.remove_prefix(end + 1);
  }
  return line;
}

// ---- session ----

TLogSession::TLogSession(TLogBackend* AParent, std::string AName)
    : FParent(AParent), FName(std::make_shared<const std::string>(std::move(AName))) {}

// Returns a copy made under the lock, since SetName may replace the text right afterwards.
std::string TLogSession::Name() const {
  std::lock_guard lock(FNameLock);
  return *FName;
}

// The new text is built before the lock is taken. Entries already queued share the old string and
// keep the old name.
void TLogSession::SetName(std::string_view AName) {
  auto name = std::make_shared<const std::string>(AName);
  std::lock_guard lock(FNameLock);
  FName = std::move(name);
}

bool TLogSession::IsOn() const noexcept {
  return FParent != nullptr && FParent->Enabled() && Active();
}

bool TLogSession::IsOn(TLogLevel ALevel) const noexcept {
  return IsOn() && ALevel >= Level() && ALevel >= FParent->Level();
}

void TLogSession::Send(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle,
                       std::string_view ADetails) noexcept {
  if (!IsOn(ALevel))
    return;
  try {
    SendOwned(ALevel, AType, std::string(ATitle), ADetails);
  } catch (...) {
    // Out of memory while logging: the entry is lost, the caller goes on.
  }
}

// Checks the switches itself because it can be called without Send, which checks first only to
// avoid copying a title that nobody wants.
void TLogSession::SendOwned(TLogLevel ALevel, TLogEntryType AType, std::string&& ATitle,
                            std::string_view ADetails) noexcept {
  if (!IsOn(ALevel))
    return;
  try {
    TLogEntry entry;
    entry.Level = ALevel;
    entry.EntryType = AType;
    {
      std::lock_guard lock(FNameLock);
      entry.Session = FName;
    }
    entry.Title = std::move(ATitle);
    entry.Details = ADetails;
    entry.Timestamp = NowSeconds();
    entry.ThreadId = CurrentThreadId();
    FParent->Dispatch(std::move(entry));
  } catch (...) {
    // Out of memory while logging: the entry is lost, the caller goes on.
  }
}

// An unknown counter starts at 0, so the first call with a delta of 5 returns 5. The result is the
// value after the change.
int64_t TLogSession::ChangeCounter(std::string_view AName, int64_t ADelta) {
  std::lock_guard lock(FCountersLock);
  auto it = FCounters.find(AName);
  if (it == FCounters.end())
    it = FCounters.emplace(std::string(AName), 0).first;
  return it->second += ADelta;
}

// Resetting an unknown counter does not create it.
void TLogSession::ResetCounter(std::string_view AName) {
  std::lock_guard lock(FCountersLock);
  auto it = FCounters.find(AName);
  if (it != FCounters.end())
    it->second = 0;
}

// The first call for a name returns 1. ResetCheckpoint removes the name, so counting starts at 1
// again.
int64_t TLogSession::NextCheckpoint(std::string_view AName) {
  std::lock_guard lock(FCountersLock);
  auto it = FCheckpoints.find(AName);
  if (it == FCheckpoints.end())
    it = FCheckpoints.emplace(std::string(AName), 0).first;
  return ++it->second;
}

void TLogSession::ResetCheckpoint(std::string_view AName) {
  std::lock_guard lock(FCountersLock);
  FCheckpoints.erase(std::string(AName));
}

// ---- instance ----

TLogBackend::TLogBackend(std::string AAppName, size_t AQueueCapacity)
    : FAppName(std::move(AAppName)), FQueueCapacity(AQueueCapacity > 0 ? AQueueCapacity : 1) {}

TLogBackend::~TLogBackend() {
  // The thread was not copied into the forked child, so joining it there cannot work, and
  // destroying a joinable std::thread would end the process. The queue lock is not touched either,
  // as it may have been held at the fork.
  if (FWriter.joinable() && FWriterGeneration != CurrentForkGeneration()) {
    FWriter.detach(); // the writer lives on in the parent only
    return;
  }
  {
    std::lock_guard lock(FQueueLock);
    FStopping = true;
  }
  // The writer empties the queue before it ends, so the join below waits until the remaining
  // entries are written.
  FQueueChanged.notify_all();
  if (FWriter.joinable())
    FWriter.join();
}

void TLogBackend::SetConnections(std::string_view AConnections) {
  std::vector<std::unique_ptr<TLogSink>> sinks;
  // The new sinks are built before the lock is taken and before anything is replaced. An error in
  // the parser or in CreateLogSink thus leaves the old ones working.
  for (const TLogConnection& connection : ParseLogConnections(AConnections))
    sinks.push_back(CreateLogSink(connection));
  std::lock_guard lock(FSinksLock);
  FSinks = std::move(sinks);
  // Must have one element per sink, in the same order, because WriterLoop uses the same index for
  // both.
  FSinkLost.assign(FSinks.size(), 0);
  FConnections = AConnections;
}

void TLogBackend::AddStandingSink(std::unique_ptr<TLogSink> ASink) {
  std::lock_guard lock(FSinksLock);
  FStandingSinks.push_back(std::move(ASink));
}

std::string TLogBackend::Connections() const {
  std::lock_guard lock(FSinksLock);
  return FConnections;
}

// Contents of several memory sinks follow one another in connection order. The call waits while
// the writer is writing, and entries still queued are not included unless Flush was called first.
std::string TLogBackend::MemoryContents() const {
  std::lock_guard lock(FSinksLock);
  std::string result;
  for (const auto& sink : FSinks)
    if (auto* memory = dynamic_cast<const TMemoryLogSink*>(sink.get()))
      result += memory->Contents();
  return result;
}

// Only the pointer is kept and there is no removal, so a session must stay alive for as long as
// settings may be applied.
void TLogBackend::AddSession(TLogSession* ASession) {
  if (ASession == nullptr)
    return;
  std::lock_guard lock(FSessionsLock);
  FSessions.push_back(ASession);
}

// Keys are compared in lower case. An unknown key or a value that does not parse changes nothing;
// only a bad connection text raises.
void TLogBackend::ApplySetting(std::string_view AKey, std::string_view AValue) {
  std::string key = LowerCase(AKey);
  auto parseBool = [&](bool& AResult) {
    if (SameText(AValue, "true") || AValue == "1" || SameText(AValue, "yes"))
      AResult = true;
    else if (SameText(AValue, "false") || AValue == "0" || SameText(AValue, "no"))
      AResult = false;
    else
      return false;
    return true;
  };
  TLogLevel level{};
  bool flag = false;
  if (key == "enabled") {
    if (parseBool(flag))
      SetEnabled(flag);
  } else if (key == "level") {
    if (TryParseLogLevel(AValue, level))
      SetLevel(level);
  } else if (key == "defaultlevel") {
    if (TryParseLogLevel(AValue, level))
      SetDefaultLevel(level);
  } else if (key == "connections") {
    SetConnections(AValue);
  } else if (key.starts_with("session.")) {
    // The last dot splits name and property, so a name may contain dots: "session.my.app.level"
    // has it at index 14, giving the name "my.app" and the property "level".
    size_t dot = key.rfind('.');
    // Index 7 means there is no property part, as in "session.level", and index 8 means the name
    // is empty.
    if (dot <= 8)
      return;
    std::string_view name = std::string_view(AKey).substr(8, dot - 8);
    std::string property = key.substr(dot + 1);
    std::lock_guard lock(FSessionsLock);
    for (TLogSession* session : FSessions) {
      if (!SameText(session->Name(), name))
        continue;
      if (property == "active" && parseBool(flag))
        session->SetActive(flag);
      else if (property == "level" && TryParseLogLevel(AValue, level))
        session->SetLevel(level);
      else if (property == "color") {
        int32_t color = 0;
        std::string_view digits = AValue;
        int base = 10;
        if (digits.starts_with("0x") || digits.starts_with("$")) {
          digits.remove_prefix(digits[0] == '$' ? 1 : 2);
          base = 16;
        }
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), color, base);
        // The whole text has to be a number that fits: "$FF8000" sets 16744448, while "12ab" is
        // ignored.
        if (ec == std::errc() && end == digits.data() + digits.size())
          session->SetColor(color);
      }
    }
  }
}

void TLogBackend::LoadConfiguration(const std::filesystem::path& AFileName) {
  std::ifstream in(AFileName);
  if (!in)
    throw ELogBackendError("Cannot read the logging configuration \"" + AFileName.string() + "\"");
  std::string line;
  while (std::getline(in, line)) {
    std::string trimmed = Trim(line);
    std::string_view text = trimmed;
    if (text.empty() || text.front() == '#' || text.front() == ';')
      continue;
    // The first equals sign splits the line, so a connection text may hold more of them in its
    // options.
    size_t equals = text.find('=');
    if (equals == std::string_view::npos)
      continue;
    std::string keyText = Trim(text.substr(0, equals));
    std::string valueText = Trim(text.substr(equals + 1));
    std::string_view key = keyText;
    std::string_view value = valueText;
    // Outer quotes are taken off, except for connections, where quotes belong to the syntax that
    // ParseLogConnections reads.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"' && !SameText(key, "connections"))
      value = value.substr(1, value.size() - 2);
    try {
      ApplySetting(key, value);
    } catch (const ELogBackendError&) {
      // A bad line leaves its setting as it was; the others still apply.
    }
  }
}

// The caller holds FQueueLock, so two first entries cannot start two threads. The generation is
// stored before FWriterStarted is released, which lets InForkedChild read it without a lock.
void TLogBackend::EnsureWriter() {
  if (!FWriter.joinable()) {
    FWriterGeneration = CurrentForkGeneration();
    FWriter = std::thread([this] {
      platform::NameThisThread("LogWriter");
      WriterLoop();
    });
    FWriterStarted.store(true, std::memory_order_release);
  }
}

// Takes no lock, since in a child the queue lock may stay held for ever by a thread that does not
// exist there.
bool TLogBackend::InForkedChild() const noexcept {
  return FWriterStarted.load(std::memory_order_acquire) && FWriterGeneration != CurrentForkGeneration();
}

void TLogBackend::Dispatch(TLogEntry AEntry) noexcept {
  if (InForkedChild()) {
    FDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  bool wake = false;
  try {
    std::lock_guard lock(FQueueLock);
    // Once the destructor has begun, new entries are discarded without being counted.
    if (FStopping)
      return;
    EnsureWriter();
    if (FQueue.size() >= FQueueCapacity) {
      FQueue.pop_front();
      // A dropped entry counts as written, or Flush would wait for it without end. With a capacity
      // of 2 and A and B queued, C pushes A out: 3 queued, 1 written, 2 still to come.
      ++FWrittenCount;
      FDropped.fetch_add(1, std::memory_order_relaxed);
    }
    FQueue.push_back(std::move(AEntry));
    ++FQueuedCount;
    // A busy writer takes the whole queue when it comes back; waking it costs a system call.
    wake = FWriterWaiting;
  } catch (...) {
    FDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The wake-up comes after the lock is released, so the writer does not wake only to wait for
  // that lock.
  if (wake)
    FQueueChanged.notify_one();
}

// Waits for the count reached at the call, not for an empty queue, so entries queued later do not
// prolong it. Returns at once if no writer was ever started. A sink must not call it from Write,
// as the writer would wait for its own batch.
void TLogBackend::Flush() {
  if (InForkedChild())
    return;
  std::unique_lock lock(FQueueLock);
  uint64_t target = FQueuedCount;
  FQueueChanged.notify_one();
  FWritten.wait(lock, [&] { return FWrittenCount >= target || !FWriter.joinable(); });
}

void TLogBackend::WriterLoop() {
  std::deque<TLogEntry> batch;
  std::vector<std::string> texts;
  uint64_t reported = 0;
  for (;;) {
    {
      // Without entries the writer sleeps until one comes: only the first entry after a pause
      // pays for waking it, since a writer at work takes the whole queue when it comes back.
      std::unique_lock lock(FQueueLock);
      if (!FStopping && FQueue.empty()) {
        FWriterWaiting = true;
        FQueueChanged.wait(lock, [&] { return FStopping || !FQueue.empty(); });
        FWriterWaiting = false;
      }
      // Empty here means stopping. While entries remain, the loop goes on even after FStopping is
      // set.
      if (FQueue.empty())
        return;
      // The batch is empty at this point, so the swap leaves an empty queue and holds the lock
      // only briefly.
      batch.swap(FQueue);
    }
    bool anySink;
    {
      std::lock_guard lock(FSinksLock);
      anySink = !FSinks.empty() || !FStandingSinks.empty();
    }
    texts.clear();
    // Where entries went missing, the log says so, in their place.
    if (uint64_t dropped = FDropped.load(std::memory_order_relaxed); dropped != reported) {
      TLogEntry note;
      note.Level = TLogLevel::Warning;
      note.EntryType = TLogEntryType::InternalError;
      note.Session = std::make_shared<const std::string>(FAppName);
      note.Title = std::to_string(dropped - reported) + " log entries dropped: the outputs could not keep up";
      note.Timestamp = NowSeconds();
      note.ThreadId = CurrentThreadId();
      texts.push_back(FormatLogEntry(note));
      reported = dropped;
    }
    if (anySink)
      for (const TLogEntry& entry : batch)
        texts.push_back(FormatLogEntry(entry));
    {
      std::lock_guard lock(FSinksLock);
      for (std::size_t i = 0; i < FSinks.size(); ++i) {
        // A sink that lost entries says so, in their place, once it writes again.
        std::span<const std::string> entries(texts);
        std::vector<std::string> withNote;
        if (FSinkLost[i] > 0) {
          TLogEntry note;
          note.Level = TLogLevel::Warning;
          note.EntryType = TLogEntryType::InternalError;
          note.Session = std::make_shared<const std::string>(FAppName);
          note.Title = std::to_string(FSinkLost[i]) + " log entries dropped: the output could not be written";
          note.Timestamp = NowSeconds();
          note.ThreadId = CurrentThreadId();
          withNote.reserve(texts.size() + 1);
          withNote.push_back(FormatLogEntry(note));
          withNote.insert(withNote.end(), texts.begin(), texts.end());
          entries = withNote;
        }
        const std::size_t lost = FSinks[i]->Write(entries);
        // The note is not an entry of a caller and must not count as lost. With 3 lost before and
        // 2 new texts, 3 are written: if all fail, FLost grows by 2 and FSinkLost becomes 5; if
        // only the last fails, FLost grows by 1 and FSinkLost becomes 1, since the note got
        // through.
        FLost.fetch_add(lost - (lost == entries.size() && !withNote.empty() ? 1 : 0), std::memory_order_relaxed);
        if (lost == entries.size())
          FSinkLost[i] += lost - (withNote.empty() ? 0 : 1);
        else
          FSinkLost[i] = lost;
      }
      for (const auto& sink : FStandingSinks)
        sink->Write(texts);
    }
    {
      // Counted only after the sinks were served. Changing it under the lock keeps a Flush that
      // has just tested its condition from missing the wake-up.
      std::lock_guard lock(FQueueLock);
      FWrittenCount += batch.size();
    }
    batch.clear();
    // Several Flush calls with different targets may be waiting.
    FWritten.notify_all();
  }
}

} // namespace quil
