#pragma once
// The process's logging is one for all tests of the binary: a test that changes its settings
// or forces it on holds a TFreshProcessLogging, so that it starts, and leaves the next test,
// as a process without settings starts: no settings key, logging off.

#include "core/logging/UlvexLoggerConfig.h"
#include "core/logging/UlvexLoggerState.h"
#include "platform/windows/Registry.h"

namespace quil::test {

class TFreshProcessLogging {
public:
  TFreshProcessLogging() { Reset(); }
  ~TFreshProcessLogging() { Reset(); }
  TFreshProcessLogging(const TFreshProcessLogging&) = delete;
  TFreshProcessLogging& operator=(const TFreshProcessLogging&) = delete;

private:
  static void Reset() {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    (void)registry.DeleteKey(kUlvexLoggerSettingsKey);
    ReapplyUlvexLoggerSettings();
  }
};

} // namespace quil::test
