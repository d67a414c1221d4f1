#pragma once
// Whether the process logs, at which threshold and where to: the settings under
// Software\Ulvex\Quil, and the poller that reloads the back end's configuration file.

#include "platform/AgentNames.h"
#include "platform/logging/LogBackend.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quil {

inline constexpr const char* kUlvexLoggerSettingsKey = kAgentRegistryKey;

struct TUlvexLoggerSettings {
  bool KeyFound = false;
  int32_t DebugEnabled = 0;
  TLogLevel ActiveLevel = TLogLevel::Verbose;
  std::string DirectDebugTCP;
  std::string DirectDebugDirectory;
  int32_t DirectDebugFileSize = 5120; // KB
  int32_t DirectDebugFiles = 5;
  std::string ConfigFileName;  // empty: the program's path with ".sic"
  int32_t ConfigPeriod = 9500; // ms, as stored; 0 or less is mended by the poller's start
};

// Reads the settings from the registry store, read access only. Every failure gives the
// default of that value; a missing key gives all defaults.
TUlvexLoggerSettings ReadUlvexLoggerSettings();

// What the settings make of the back end.
struct TUlvexLoggingDecision {
  bool LoggingOff = false;
  std::optional<TLogLevel> Threshold; // unchanged when empty
  std::optional<std::string> Connections;
};

// The rule of the settings: the console program logs unless DebugEnabled is 2, every other
// program only when it is 1. ALogFileName is the log file's name without folder.
TUlvexLoggingDecision DecideUlvexLogging(const TUlvexLoggerSettings& ASettings, bool AConsole,
                                         const std::string& ALogFileName);

// The console program is the one that logs without being asked to.
bool IsUlvexConsoleProgram(std::string_view AProgramFileName);

// The log file's name: the program's file name with ".sil"; inside a plain library other
// than the core library, the program's name without extension, "_", and the library's name.
std::string UlvexLogFileName(const std::string& AProgramFileName, const std::string& ALibraryFileName);

// Creates the folder with its missing parents, each with mode 0750; false when that fails.
[[nodiscard]] bool CreateLogFolder(const std::string& AFolder);

QUIL_DECLARE_EXCEPTION(EUlvexLoggerConfigError, ELogBackendError);

using TUlvexLoggerTrigger = std::function<void()>;
using TUlvexLoggerConfigTimerReset = std::function<void()>;
using TUlvexLoggerConfigLoaded = std::function<void()>;

// A timer that runs its trigger every period until it is stopped.
class TUlvexLoggerCustomTimer {
public:
  virtual ~TUlvexLoggerCustomTimer() = default;
  uint32_t GetPeriod() const noexcept { return FPeriod; }
  void SetPeriod(uint32_t AValue) noexcept { FPeriod = AValue; }
  const TUlvexLoggerTrigger& GetOnTrigger() const noexcept { return FTrigger; }
  void SetOnTrigger(TUlvexLoggerTrigger AValue) { FTrigger = std::move(AValue); }
  virtual void Run() = 0;
  virtual void Stop() = 0;

protected:
  uint32_t FPeriod = 0;
  TUlvexLoggerTrigger FTrigger;
};

// The period's thread: waits for the period, runs the trigger, until Terminate.
class TWorkerThread {
public:
  TWorkerThread(TUlvexLoggerTrigger ATrigger, uint32_t APeriod);
  ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  void Start();
  void Terminate();
  bool Terminated() const;

private:
  void Execute();

  TUlvexLoggerTrigger FTrigger;
  uint32_t FPeriod;
  mutable std::mutex FLock;
  std::condition_variable FEvent;
  bool FTerminated = false;
  std::thread FThread;
};

class TUlvexLoggerTimer : public TUlvexLoggerCustomTimer {
public:
  ~TUlvexLoggerTimer() override;
  void Run() override;
  void Stop() override;

private:
  std::unique_ptr<TWorkerThread> FThread;
};

// Watches the back end's configuration file and loads it when its write time moves on; calls
// OnResetConfig when a file that was there disappears.
class TUlvexLoggerConfigTimer {
public:
  TUlvexLoggerConfigTimer(TLogBackend* ABackend, std::string AFileName, uint32_t APeriod);
  // The poller owns ATimer.
  TUlvexLoggerConfigTimer(TLogBackend* ABackend, std::string AFileName, uint32_t APeriod,
                          std::unique_ptr<TUlvexLoggerCustomTimer> ATimer);
  ~TUlvexLoggerConfigTimer();
  TUlvexLoggerConfigTimer(const TUlvexLoggerConfigTimer&) = delete;
  TUlvexLoggerConfigTimer& operator=(const TUlvexLoggerConfigTimer&) = delete;

  void SetOnResetConfig(TUlvexLoggerConfigTimerReset AValue);
  void SetOnConfigLoaded(TUlvexLoggerConfigLoaded AValue);
  // One look at the file, as the timer's thread takes it.
  void CheckForConfig();

private:
  void LoadConfig();

  TLogBackend* FBackend;
  int64_t FLastUpdate = 0; // write time in ns since the epoch; 0 when no file was seen
  std::string FFileName;
  std::unique_ptr<TUlvexLoggerCustomTimer> FTimer;
  std::mutex FCallbackLock;
  TUlvexLoggerConfigTimerReset FResetConfig;
  TUlvexLoggerConfigLoaded FConfigLoaded;
};

} // namespace quil
