#pragma once
// The process's logging back end and settings, for the configuration code and its tests.

#include "platform/logging/LogBackend.h"

namespace quil {

// The back-end instance of this copy of the logging code.
TLogBackend& UlvexLogBackend();
// Reads the settings under Software\Ulvex\Quil again and applies them, as at start-up.
void ReapplyUlvexLoggerSettings();
// True while UlvexLogger() hands out the do-nothing logger.
bool UlvexLoggingIsOff() noexcept;

} // namespace quil
