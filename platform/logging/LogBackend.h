#pragma once
// The logging back end: one instance per copy of the logging code, its sessions, and the sinks
// that its connection text names. Callers only format and queue an entry; one writer thread
// hands the entries to the sinks, so that a slow or missing viewer never slows a caller. When
// the queue is full, the oldest entries make room and are counted.

#include "platform/logging/LogTypes.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quil {

QUIL_DECLARE_EXCEPTION(ELogBackendError, Exception);

class TLogBackend;
class TLogSink;

// One entry as the sinks receive it.
struct TLogEntry {
  TLogLevel Level = TLogLevel::Message;
  TLogEntryType EntryType = TLogEntryType::Message;
  std::shared_ptr<const std::string> Session; // shared with the session: no copy per entry
  std::string Title;
  std::string Details;
  double Timestamp = 0; // seconds since the Unix epoch
  uint64_t ThreadId = 0;
};

// "2026-12-15 20:23:37.123 warning quilclientservice [4711] Title", then each line of the
// details indented by two spaces.
std::string FormatLogEntry(const TLogEntry& AEntry);

// A named source of entries with its own switch and threshold.
class TLogSession {
public:
  static constexpr int32_t kDefaultColor = 0xFFFFFF; // white

  TLogSession(TLogBackend* AParent, std::string AName);
  virtual ~TLogSession() = default;
  TLogSession(const TLogSession&) = delete;
  TLogSession& operator=(const TLogSession&) = delete;

  TLogBackend* Parent() const noexcept { return FParent; }
  std::string Name() const;
  void SetName(std::string_view AName);
  bool Active() const noexcept { return FActive.load(std::memory_order_relaxed); }
  void SetActive(bool AValue) noexcept { FActive.store(AValue, std::memory_order_relaxed); }
  TLogLevel Level() const noexcept { return FLevel.load(std::memory_order_relaxed); }
  void SetLevel(TLogLevel AValue) noexcept { FLevel.store(AValue, std::memory_order_relaxed); }
  int32_t Color() const noexcept { return FColor.load(std::memory_order_relaxed); }
  void SetColor(int32_t AValue) noexcept { FColor.store(AValue, std::memory_order_relaxed); }
  void ResetColor() noexcept { SetColor(kDefaultColor); }

  // The instance is on and this session active.
  bool IsOn() const noexcept;
  // And ALevel passes both this session's and the instance's threshold.
  bool IsOn(TLogLevel ALevel) const noexcept;

  // Queues one entry when IsOn(ALevel); never raises.
  void Send(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, std::string_view ADetails = {}) noexcept;
  void SendOwned(TLogLevel ALevel, TLogEntryType AType, std::string&& ATitle, std::string_view ADetails = {}) noexcept;

  // Named counters and checkpoints of this session.
  int64_t ChangeCounter(std::string_view AName, int64_t ADelta);
  void ResetCounter(std::string_view AName);
  int64_t NextCheckpoint(std::string_view AName);
  void ResetCheckpoint(std::string_view AName);

private:
  TLogBackend* FParent;
  mutable std::mutex FNameLock;
  std::shared_ptr<const std::string> FName;
  std::atomic<bool> FActive{true};
  std::atomic<TLogLevel> FLevel{TLogLevel::Debug};
  std::atomic<int32_t> FColor{kDefaultColor};
  std::mutex FCountersLock;
  std::map<std::string, int64_t, std::less<>> FCounters;
  std::map<std::string, int64_t, std::less<>> FCheckpoints;
};

class TLogBackend {
public:
  static constexpr size_t kDefaultQueueCapacity = 16384;

  explicit TLogBackend(std::string AAppName, size_t AQueueCapacity = kDefaultQueueCapacity);
  ~TLogBackend();
  TLogBackend(const TLogBackend&) = delete;
  TLogBackend& operator=(const TLogBackend&) = delete;

  const std::string& AppName() const noexcept { return FAppName; }
  bool Enabled() const noexcept { return FEnabled.load(std::memory_order_relaxed); }
  void SetEnabled(bool AValue) noexcept { FEnabled.store(AValue, std::memory_order_relaxed); }
  TLogLevel Level() const noexcept { return FLevel.load(std::memory_order_relaxed); }
  void SetLevel(TLogLevel AValue) noexcept { FLevel.store(AValue, std::memory_order_relaxed); }
  TLogLevel DefaultLevel() const noexcept { return FDefaultLevel.load(std::memory_order_relaxed); }
  void SetDefaultLevel(TLogLevel AValue) noexcept { FDefaultLevel.store(AValue, std::memory_order_relaxed); }

  // Replaces the sinks by those of AConnections, e.g.
  // file(filename="/var/log/quil/agent.sil", maxsize="5120", maxparts="5"), pipe().
  // A text that does not parse raises ELogBackendError and leaves the sinks as they were.
  void SetConnections(std::string_view AConnections);
  std::string Connections() const;
  // An output kept whatever the connections and the configuration file say, such as the
  // console of a program run by hand.
  void AddStandingSink(std::unique_ptr<TLogSink> ASink);

  // Applies a configuration file of "key = value" lines: enabled, level, defaultlevel,
  // connections, session.<name>.active, session.<name>.level, session.<name>.color.
  // A file that cannot be read raises ELogBackendError.
  void LoadConfiguration(const std::filesystem::path& AFileName);

  // Makes the session known by its name, for the session settings of a configuration file.
  void AddSession(TLogSession* ASession);

  // Queues an entry for the writer thread.
  void Dispatch(TLogEntry AEntry) noexcept;
  // Waits until every entry queued before the call has reached the sinks.
  void Flush();
  // Entries dropped because the queue was full.
  uint64_t DroppedCount() const noexcept { return FDropped.load(std::memory_order_relaxed); }
  // Entries an output lost because writing to it failed (a full disk), over all outputs.
  uint64_t LostCount() const noexcept { return FLost.load(std::memory_order_relaxed); }
  // What the memory sink holds, oldest entry first; empty without one.
  std::string MemoryContents() const;

private:
  void WriterLoop();
  void EnsureWriter();
  bool InForkedChild() const noexcept;
  void ApplySetting(std::string_view AKey, std::string_view AValue);

  const std::string FAppName;
  const size_t FQueueCapacity;
  std::atomic<bool> FEnabled{false};
  std::atomic<TLogLevel> FLevel{TLogLevel::Debug};
  std::atomic<TLogLevel> FDefaultLevel{TLogLevel::Message};
  std::atomic<uint64_t> FDropped{0};
  std::atomic<uint64_t> FLost{0};

  mutable std::mutex FSinksLock; // held by the writer while it writes
  std::vector<std::unique_ptr<TLogSink>> FSinks;
  std::vector<uint64_t> FSinkLost; // per sink: entries lost since it last wrote
  std::vector<std::unique_ptr<TLogSink>> FStandingSinks;
  std::string FConnections;

  std::mutex FSessionsLock;
  std::vector<TLogSession*> FSessions;

  std::mutex FQueueLock;
  std::condition_variable FQueueChanged;
  std::condition_variable FWritten;
  std::deque<TLogEntry> FQueue;
  uint64_t FQueuedCount = 0;  // entries ever queued or dropped
  uint64_t FWrittenCount = 0; // entries taken off the queue and written or dropped
  bool FStopping = false;
  bool FWriterWaiting = false;
  std::thread FWriter;
  std::atomic<bool> FWriterStarted{false};
  unsigned FWriterGeneration = 0; // fork generation in which the writer was started
};

} // namespace quil
