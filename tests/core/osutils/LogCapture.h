#pragma once
// Turns logging on into memory for one test process and answers what was logged.

#include "core/logging/UlvexLogger.h"
#include "core/logging/UlvexLoggerState.h"

#include <string>

namespace quil::test {

class TLogCapture {
public:
  TLogCapture() {
    ForceLoggingEnabled();
    // Lines an earlier test left in the writer's queue must not reach this capture.
    UlvexLogBackend().Flush();
    UlvexLogBackend().SetConnections("mem()");
  }
  std::string Text() {
    UlvexLogBackend().Flush();
    return UlvexLogBackend().MemoryContents();
  }
};

} // namespace quil::test
