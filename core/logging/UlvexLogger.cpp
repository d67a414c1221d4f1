#include "core/logging/UlvexLogger.h"

#include "core/logging/DisabledUlvexLogger.h"
#include "core/logging/ModuleName.h"
#include "core/logging/UlvexLoggerConfig.h"
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerState.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"

#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <filesystem>
#include <unordered_map>

namespace quil {

namespace {

struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view AName) const noexcept { return std::hash<std::string_view>{}(AName); }
};

using TCacheMap = std::unordered_map<std::string, TUlvexLogger*, TNameHash, std::equal_to<>>;

IUlvexLoggerPtr Unowned(IUlvexLogger* ALogger) {
  // No control block: copies cost no atomic operation and never free the logger.
  return IUlvexLoggerPtr(std::shared_ptr<void>(), ALogger);
}

} // namespace

// The process's logging: back end, logger cache, the off flag and the poller. Made when the
// library loads and kept to the end of the process, so that a module logging from its own
// unload code still finds it.
struct TUlvexLoggingState {
  TLogBackend* Backend = nullptr;
  std::mutex CacheLock;
  // Readers take the current map without a lock; a writer publishes a copy with the new
  // session. Old maps stay until the end, so a reader never holds a freed one.
  std::atomic<const TCacheMap*> Cache{nullptr};
  std::vector<std::unique_ptr<TCacheMap>> Maps;
  std::vector<std::unique_ptr<TUlvexLogger>> Loggers;
  std::atomic<bool> LoggingOff{false};
  std::atomic<TDisabledUlvexLogger*> Disabled{nullptr};
  std::unique_ptr<TUlvexLoggerConfigTimer> Poller;
  std::string LogFileName;
  bool Console = false;

  TUlvexLoggingState() {
    Console = IsUlvexConsoleProgram(ProgramFileNameLower());
    std::string library = ModuleFileNameLower(reinterpret_cast<const void*>(&UlvexLoggingState));
    LogFileName = UlvexLogFileName(ProgramFileNameLower(), library == "libquilcore.so" ? std::string() : library);
    Backend = new TLogBackend(ProgramFileNameLower());
    Backend->SetEnabled(true);
    Backend->SetDefaultLevel(TLogLevel::Verbose);
    Maps.push_back(std::make_unique<TCacheMap>());
    Cache.store(Maps.back().get(), std::memory_order_release);
  }

  TUlvexLogger* Find(std::string_view AName) const noexcept {
    const TCacheMap* map = Cache.load(std::memory_order_acquire);
    auto it = map->find(AName);
    return it != map->end() ? it->second : nullptr;
  }

  TUlvexLogger* GetOrCreate(std::string_view AName) {
    if (TUlvexLogger* logger = Find(AName))
      return logger;
    std::lock_guard lock(CacheLock);
    if (TUlvexLogger* logger = Find(AName))
      return logger;
    auto logger = std::make_unique<TUlvexLogger>(Backend, std::string(AName));
    Backend->AddSession(logger.get());
    auto map = std::make_unique<TCacheMap>(*Cache.load(std::memory_order_relaxed));
    map->emplace(std::string(AName), logger.get());
    Cache.store(map.get(), std::memory_order_release);
    Maps.push_back(std::move(map));
    Loggers.push_back(std::move(logger));
    return Loggers.back().get();
  }

  void SwitchOff() {
    if (Disabled.load(std::memory_order_acquire) == nullptr)
      Disabled.store(new TDisabledUlvexLogger, std::memory_order_release);
    Backend->SetEnabled(false);
    LoggingOff.store(true, std::memory_order_release);
  }

  // Reads the settings and applies them to the back end.
  void ApplySettings() {
    TUlvexLoggerSettings settings = ReadUlvexLoggerSettings();
    TUlvexLoggingDecision decision = DecideUlvexLogging(settings, Console, LogFileName);
    if (decision.LoggingOff) {
      SwitchOff();
      return;
    }
    LoggingOff.store(false, std::memory_order_release);
    if (decision.Threshold)
      Backend->SetLevel(*decision.Threshold);
    if (decision.Connections) {
      try {
        Backend->SetConnections(*decision.Connections);
      } catch (const ELogBackendError&) {
        // The outputs stay as they were.
      }
    }
    // Logging that the settings switch on must really log, also after an earlier switch-off.
    Backend->SetEnabled(true);
  }

  static TUlvexLoggingState& UlvexLoggingState();
};

TUlvexLoggingState& TUlvexLoggingState::UlvexLoggingState() {
  // Never destroyed: sessions and their back end outlive every caller. The unload guard below
  // stops the poller and writes what is queued.
  static TUlvexLoggingState* state = [] {
    auto* created = new TUlvexLoggingState;
    created->ApplySettings();
    return created;
  }();
  return *state;
}

namespace {

// Brings logging up when the library loads, and stops the poller when it unloads.
struct TUnloadGuard {
  TUnloadGuard() { TUlvexLoggingState::UlvexLoggingState(); }
  ~TUnloadGuard() {
    StopUlvexLoggerConfigTimer();
    TUlvexLoggingState::UlvexLoggingState().Backend->Flush();
  }
} UnloadGuard;

} // namespace

TUlvexLoggingState& UlvexLoggingState() {
  return TUlvexLoggingState::UlvexLoggingState();
}

TLogBackend& UlvexLogBackend() {
  return *UlvexLoggingState().Backend;
}

void ReapplyUlvexLoggerSettings() {
  UlvexLoggingState().ApplySettings();
}

bool UlvexLoggingIsOff() noexcept {
  return UlvexLoggingState().LoggingOff.load(std::memory_order_acquire);
}

TUlvexEnumNames UlvexLevelNames() noexcept {
  static constexpr std::string_view kNames[] = {"lvDebug", "lvVerbose", "lvMessage", "lvWarning",
                                                "lvError", "lvFatal",   "lvControl"};
  return kNames;
}

std::string UlvexClassNameOf(const std::type_info& AType) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : AType.name();
  std::free(demangled);
  // "quil::TJobQueue" -> "TJobQueue"; template arguments keep their own qualification.
  size_t angle = name.find('<');
  size_t colon = name.rfind("::", angle);
  if (colon != std::string::npos)
    name.erase(0, colon + 2);
  return name;
}

namespace {

// The sessions a thread found last, by the loader's object of the calling module. An entry
// counts only while that object still has the same file name, so a library unloaded and
// another loaded in its place never inherits its session.
struct TCallerCacheEntry {
  const void* Map;
  const char* MapName;
  TUlvexLogger* Logger;
  char Path[240]; // modules with longer paths are looked up each time
};
thread_local TCallerCacheEntry CallerCache[8];

// Module paths are short; an inline loop beats a library call here.
inline bool SamePath(const char* A, const char* B) noexcept {
  while (*A == *B) {
    if (*A == '\0')
      return true;
    ++A;
    ++B;
  }
  return false;
}

} // namespace

__attribute__((noinline)) IUlvexLoggerPtr UlvexLogger() {
  TUlvexLoggingState& state = UlvexLoggingState();
  if (state.LoggingOff.load(std::memory_order_acquire))
    return Unowned(state.Disabled.load(std::memory_order_acquire));
  const int savedErrno = errno;
  void* caller = __builtin_return_address(0);
  platform::TLoadedModule module;
  TCallerCacheEntry* entry = nullptr;
  if (platform::FindLoadedModule(caller, module)) {
    entry = &CallerCache[(reinterpret_cast<uintptr_t>(module.Handle) >> 6) % std::size(CallerCache)];
    if (entry->Map == module.Handle && entry->MapName == module.FileName && SamePath(entry->Path, module.FileName)) {
      errno = savedErrno;
      return Unowned(entry->Logger);
    }
  }
  char buffer[kModuleNameCapacity];
  std::string_view name = ModuleFileNameLower(caller, buffer);
  IUlvexLoggerPtr result;
  try {
    TUlvexLogger* logger = state.GetOrCreate(name);
    result = Unowned(logger);
    if (entry != nullptr && std::strlen(module.FileName) < sizeof entry->Path) {
      entry->Map = module.Handle;
      entry->MapName = module.FileName;
      std::strcpy(entry->Path, module.FileName);
      entry->Logger = logger;
    }
  } catch (...) {
    // Out of memory for a new session: the caller still gets a logger that works.
    result = Unowned(state.Disabled.load(std::memory_order_acquire));
    if (!result) {
      static TDisabledUlvexLogger fallback;
      result = Unowned(&fallback);
    }
  }
  errno = savedErrno;
  return result;
}

IUlvexLoggerPtr UlvexLogger(const std::string& ASessionName) {
  const int savedErrno = errno;
  IUlvexLoggerPtr result = Unowned(UlvexLoggingState().GetOrCreate(ASessionName));
  errno = savedErrno;
  return result;
}

void StartUlvexLoggerConfigTimer() {
  TUlvexLoggingState& state = UlvexLoggingState();
  bool periodMended = false;
  int32_t period = 0;
  {
    std::lock_guard lock(state.CacheLock);
    if (state.Poller)
      return;
    TUlvexLoggerSettings settings = ReadUlvexLoggerSettings();
    std::string fileName = settings.ConfigFileName;
    if (fileName.empty()) {
      std::filesystem::path path = platform::ProgramPath();
      path.replace_extension(".sic");
      fileName = path.string();
    }
    period = settings.ConfigPeriod;
    if (period <= 0) {
      periodMended = true;
      settings.ConfigPeriod = 9500;
    }
    state.Poller = std::make_unique<TUlvexLoggerConfigTimer>(state.Backend, fileName,
                                                             static_cast<uint32_t>(settings.ConfigPeriod));
    state.Poller->SetOnResetConfig([&state] { state.ApplySettings(); });
    state.Poller->SetOnConfigLoaded([&state] { state.LoggingOff.store(false, std::memory_order_release); });
  }
  if (periodMended)
    UlvexLogger()->LogWarning("ConfigPeriod %d is not above 0; the logging configuration is checked every 9500 ms",
                              period);
}

void StopUlvexLoggerConfigTimer() {
  TUlvexLoggingState& state = UlvexLoggingState();
  std::unique_ptr<TUlvexLoggerConfigTimer> poller;
  {
    std::lock_guard lock(state.CacheLock);
    poller = std::move(state.Poller);
  }
  // Waiting for the poller's thread outside the lock: code that its check runs may log from a
  // module whose session does not exist yet, and creating it takes the lock.
  poller.reset();
}

void ForceLoggingEnabled() {
  TUlvexLoggingState& state = UlvexLoggingState();
  state.Backend->SetEnabled(true);
  state.Backend->SetLevel(TLogLevel::Debug);
  state.Backend->SetDefaultLevel(TLogLevel::Debug);
  state.LoggingOff.store(false, std::memory_order_release);
}

} // namespace quil
