#include "core/logging/UlvexLogger.h"

#include "core/logging/DisabledUlvexLogger.h"

#include <cxxabi.h>

namespace quil {

namespace {

TDisabledUlvexLogger& DisabledLogger() {
  static TDisabledUlvexLogger logger;
  return logger;
}

IUlvexLoggerPtr Unowned(IUlvexLogger& ALogger) {
  // No control block: copies cost no atomic operation and never free the logger.
  return IUlvexLoggerPtr(std::shared_ptr<void>(), &ALogger);
}

} // namespace

TUlvexEnumNames UlvexLevelNames() noexcept {
  static constexpr std::string_view kNames[] = {"lvDebug",   "lvVerbose", "lvMessage", "lvWarning",
                                                "lvError",   "lvFatal",   "lvControl"};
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

IUlvexLoggerPtr UlvexLogger() { return Unowned(DisabledLogger()); }

IUlvexLoggerPtr UlvexLogger(const std::string&) { return Unowned(DisabledLogger()); }

void StartUlvexLoggerConfigTimer() {}

void StopUlvexLoggerConfigTimer() {}

void ForceLoggingEnabled() {}

} // namespace quil
