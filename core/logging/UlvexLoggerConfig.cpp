/*
 * Turns the stored logger settings into a logging decision and keeps a configuration file under
 * watch. ReadUlvexLoggerSettings fills a plain struct; DecideUlvexLogging derives from it whether
 * logging is off, the threshold and a connections string, creating the log folder on the way.
 * TUlvexLoggerConfigTimer loads the file once while it is constructed, then its timer's
 * TWorkerThread calls CheckForConfig period after period. FLastUpdate has no lock, so it must be
 * set before the timer runs; the two callbacks may change later and are guarded by FCallbackLock.
 */
#include "core/logging/UlvexLoggerConfig.h"

#include "core/logging/UlvexFormat.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>

namespace quil {

namespace {

// The stored value is unsigned and the cast keeps its bits, so 0xFFFFFFFF arrives as -1. Callers
// that need a range therefore test for negative numbers too.
std::optional<int32_t> ReadInteger(const TRegistry& ARegistry, const char* AName) {
  std::optional<uint32_t> value = ARegistry.ReadDWordValue(AName);
  if (!value)
    return std::nullopt;
  return static_cast<int32_t>(*value);
}

// A missing value and a blank one both come back as an empty string, which the callers take as
// "not set".
std::string ReadText(const TRegistry& ARegistry, const char* AName) {
  std::optional<std::string> value = ARegistry.ReadStringValue(AName);
  return value ? Trim(*value) : std::string();
}

// "file(filename=\"a\"\"b\")": a quote inside a value is written twice.
std::string QuoteValue(std::string_view AValue) {
  std::string result;
  for (char c : AValue) {
    result += c;
    if (c == '"')
      result += '"';
  }
  return result;
}

// Whatever exists and is not a directory counts as a file. The result can be 0 with AIsFile true,
// when the file is there but its time cannot be read.
int64_t WriteTimeOf(const std::string& AFileName, bool& AIsFile) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(AFileName, ec);
  AIsFile = !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
  if (!AIsFile)
    return 0;
  const auto time = std::filesystem::last_write_time(AFileName, ec);
  if (ec)
    return 0;
  // Since 1970, as the file system counts: 0 stays free for "no file seen".
  const auto sinceEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
}

} // namespace

TUlvexLoggerSettings ReadUlvexLoggerSettings() {
  const int savedErrno = errno;
  TUlvexLoggerSettings settings;
  // A throw midway also discards the values read so far, KeyFound included, so no half-filled
  // settings leave this function.
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (registry.OpenKeyReadOnly(kUlvexLoggerSettingsKey)) {
      settings.KeyFound = true;
      settings.DebugEnabled = ReadInteger(registry, "DebugEnabled").value_or(0);
      int32_t level = ReadInteger(registry, "ActiveLevel").value_or(1);
      // Only 0 to 6 may be cast to the enum; 7 or -1 becomes 1.
      settings.ActiveLevel = static_cast<TLogLevel>(level >= 0 && level <= 6 ? level : 1);
      settings.DirectDebugTCP = ReadText(registry, "DirectDebugTCP");
      settings.DirectDebugDirectory = ReadText(registry, "DirectDebugDirectory");
      int32_t size = ReadInteger(registry, "DirectDebugFileSize").value_or(5120);
      settings.DirectDebugFileSize = size > 0 ? size : 5120;
      int32_t files = ReadInteger(registry, "DirectDebugFiles").value_or(5);
      settings.DirectDebugFiles = files > 0 ? files : 5;
      settings.ConfigFileName = ReadText(registry, "ConfigFileName");
      settings.ConfigPeriod = ReadInteger(registry, "ConfigPeriod").value_or(9500);
    }
  } catch (const std::exception&) {
    // An unreadable store counts as a missing key.
    settings = TUlvexLoggerSettings();
  }
  errno = savedErrno;
  return settings;
}

// Expects a bare file name: with a folder in front, neither comparison matches.
bool IsUlvexConsoleProgram(std::string_view AProgramFileName) {
  return SameText(AProgramFileName, "QuilConsole.exe") || SameText(AProgramFileName, "QuilConsole");
}

// "Agent.exe" alone gives "agent.sil"; with the library "Foo.so" the name is first "Agent_Foo.so",
// then "agent_foo.sil". A folder in AProgramFileName is kept in the first case and dropped by
// stem() in the second.
std::string UlvexLogFileName(const std::string& AProgramFileName, const std::string& ALibraryFileName) {
  std::filesystem::path name =
      ALibraryFileName.empty()
          ? std::filesystem::path(AProgramFileName)
          : std::filesystem::path(std::filesystem::path(AProgramFileName).stem().string() + "_" + ALibraryFileName);
  name.replace_extension(".sil");
  return LowerCase(name.string());
}

// Walks down from the first component, so each parent exists before its child is made. Folders
// already there keep their mode; anything else in the way ends the walk with false.
bool CreateLogFolder(const std::string& AFolder) {
  std::filesystem::path folder(AFolder);
  std::filesystem::path current;
  for (const auto& part : folder) {
    current /= part;
    // A trailing slash yields an empty last part, and the root needs no creating.
    if (part.empty() || part == "/")
      continue;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(current, ec);
    if (std::filesystem::exists(status)) {
      if (!std::filesystem::is_directory(status))
        return false;
      continue;
    }
    if (!platform::MakeFolder(current, 0750))
      return false;
  }
  return true;
}

TUlvexLoggingDecision DecideUlvexLogging(const TUlvexLoggerSettings& ASettings, bool AConsole,
                                         const std::string& ALogFileName) {
  TUlvexLoggingDecision decision;
  const int32_t d = ASettings.DebugEnabled;
  // When logging is off, Threshold and Connections stay empty.
  decision.LoggingOff = AConsole ? d == 2 : d != 1;
  if (decision.LoggingOff)
    return decision;
  std::string connections;
  if (AConsole)
    connections = UlvexFormat("mem(maxsize=\"%d\", reconnect=\"true\")", ASettings.DirectDebugFileSize);
  if (d == 1) {
    decision.Threshold = ASettings.ActiveLevel;
    // The memory buffer is dropped once DebugEnabled is 1, so it remains only for a console
    // program with another value.
    connections.clear();
    auto append = [&](const std::string& APart) {
      if (!connections.empty())
        connections += ", ";
      connections += APart;
    };
    const std::string& tcp = ASettings.DirectDebugTCP;
    // Splits at the first colon: "loghost:5000" gives host "loghost" and port 5000. The rest must
    // be digits to its end, so "loghost: 5000" or "loghost:50x" leaves port 0 and adds no tcp
    // part.
    size_t colon = tcp.find(':');
    if (colon != std::string::npos) {
      std::string host = Trim(std::string_view(tcp).substr(0, colon));
      std::string_view portText = std::string_view(tcp).substr(colon + 1);
      int64_t port = 0;
      auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
      if (ec != std::errc() || end != portText.data() + portText.size())
        port = 0;
      if (!host.empty() && port > 0 && port <= 65535)
        append(UlvexFormat("tcp(host=\"%s\", port=\"%d\", reconnect=\"true\")", QuoteValue(host), port));
    }
    std::string folder = Trim(ASettings.DirectDebugDirectory);
    if (!folder.empty()) {
      if (folder.back() != '/')
        folder += '/';
      // A folder that cannot be made costs only the file part; the other outputs stay.
      if (CreateLogFolder(folder))
        append(UlvexFormat("file(filename=\"%s\", maxsize=\"%d\", maxparts=\"%d\", append=\"true\", "
                           "reconnect=\"true\")",
                           QuoteValue(folder + ALogFileName), ASettings.DirectDebugFileSize,
                           ASettings.DirectDebugFiles));
    }
    append("pipe(reconnect=\"true\")");
  } else {
    // Only the console program gets here, since other programs with a value other than 1 have
    // already returned.
    decision.Threshold = TLogLevel::Debug;
  }
  decision.Connections = connections;
  return decision;
}

// ---- timer ----

TWorkerThread::TWorkerThread(TUlvexLoggerTrigger ATrigger, uint32_t APeriod)
    : FTrigger(std::move(ATrigger)), FPeriod(APeriod) {}

// Terminate must come before the join, or the join would wait forever. A trigger still running is
// waited for, so the object must not be destroyed from within its own trigger.
TWorkerThread::~TWorkerThread() {
  Terminate();
  if (FThread.joinable())
    FThread.join();
}

// A second call does nothing while a thread is attached. FTerminated is not reset, so a terminated
// worker cannot be started again.
void TWorkerThread::Start() {
  if (!FThread.joinable())
    FThread = std::thread([this] {
      platform::NameThisThread("LogConfigWatch");
      Execute();
    });
}

void TWorkerThread::Terminate() {
  {
    // The flag changes under the lock that Execute holds while testing it, so the wake-up cannot
    // slip in between its test and its wait.
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FEvent.notify_all();
}

bool TWorkerThread::Terminated() const {
  std::lock_guard lock(FLock);
  return FTerminated;
}

void TWorkerThread::Execute() {
  // The lowest priority: checking a file must never compete with the agent's work.
  platform::LowerThreadPriority();
  std::unique_lock lock(FLock);
  for (;;) {
    // The wait comes first, so the first trigger runs one period after the start. The trigger's
    // own time is added: a period of 9500 ms and a trigger of 200 ms give a spacing of about 9700
    // ms.
    if (FEvent.wait_for(lock, std::chrono::milliseconds(FPeriod), [&] { return FTerminated; }))
      return;
    // Released while the trigger runs, so that Terminate and Terminated do not block on it.
    lock.unlock();
    if (FTrigger)
      FTrigger();
    lock.lock();
  }
}

TUlvexLoggerTimer::~TUlvexLoggerTimer() {
  Stop();
}

// The worker copies trigger and period when it is created; later changes to either take effect
// only after Stop and another Run.
void TUlvexLoggerTimer::Run() {
  if (!FThread)
    FThread = std::make_unique<TWorkerThread>(FTrigger, FPeriod);
  FThread->Start();
}

void TUlvexLoggerTimer::Stop() {
  if (FThread && !FThread->Terminated())
    FThread->Terminate();
  // Destroying the worker joins its thread, so no trigger is running once Stop returns, and the
  // next Run starts a fresh worker.
  FThread.reset();
}

// ---- poller ----

TUlvexLoggerConfigTimer::TUlvexLoggerConfigTimer(TLogBackend* ABackend, std::string AFileName, uint32_t APeriod)
    : TUlvexLoggerConfigTimer(ABackend, std::move(AFileName), APeriod, std::make_unique<TUlvexLoggerTimer>()) {}

TUlvexLoggerConfigTimer::TUlvexLoggerConfigTimer(TLogBackend* ABackend, std::string AFileName, uint32_t APeriod,
                                                 std::unique_ptr<TUlvexLoggerCustomTimer> ATimer)
    : FBackend(ABackend), FFileName(std::move(AFileName)), FTimer(std::move(ATimer)) {
  if (FBackend == nullptr)
    throw EUlvexLoggerConfigError("ASmartInspect is not assigned");
  if (APeriod == 0)
    throw EUlvexLoggerConfigError("APeriod is zero");
  bool isFile = false;
  int64_t writeTime = WriteTimeOf(FFileName, isFile);
  // Without a file FLastUpdate stays 0, so one that appears later counts as new. This first load
  // runs on the caller's thread and calls no callback.
  if (isFile) {
    FLastUpdate = writeTime;
    LoadConfig();
  }
  FTimer->SetPeriod(APeriod);
  FTimer->SetOnTrigger([this] { CheckForConfig(); });
  FTimer->Run();
}

TUlvexLoggerConfigTimer::~TUlvexLoggerConfigTimer() {
  // The callbacks and their lock are declared after FTimer and would be destroyed before it, so
  // the timer has to stop while they still exist.
  FTimer->Stop();
  FTimer.reset();
}

void TUlvexLoggerConfigTimer::SetOnResetConfig(TUlvexLoggerConfigTimerReset AValue) {
  std::lock_guard lock(FCallbackLock);
  FResetConfig = std::move(AValue);
}

void TUlvexLoggerConfigTimer::SetOnConfigLoaded(TUlvexLoggerConfigLoaded AValue) {
  std::lock_guard lock(FCallbackLock);
  FConfigLoaded = std::move(AValue);
}

void TUlvexLoggerConfigTimer::LoadConfig() {
  try {
    FBackend->LoadConfiguration(FFileName);
  } catch (const ELogBackendError&) {
    // A file that vanished or cannot be read between the look and the load changes nothing.
  }
}

void TUlvexLoggerConfigTimer::CheckForConfig() {
  bool isFile = false;
  int64_t writeTime = WriteTimeOf(FFileName, isFile);
  // Copied under the lock but called after it is released, so a callback may itself call
  // SetOnResetConfig or SetOnConfigLoaded without a deadlock.
  std::function<void()> callback;
  if (isFile) {
    if (writeTime > FLastUpdate) {
      LoadConfig();
      std::lock_guard lock(FCallbackLock);
      callback = FConfigLoaded;
    }
    // Taken over even when the time went back: after 200, a file dated 100 is not loaded, but a
    // following 150 is.
    FLastUpdate = writeTime;
  } else {
    if (FLastUpdate > 0) {
      std::lock_guard lock(FCallbackLock);
      callback = FResetConfig;
    }
    // With 0 stored, the reset is reported once per disappearance, not at each look.
    FLastUpdate = 0;
  }
  if (callback)
    callback();
}

} // namespace quil
