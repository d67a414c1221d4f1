#pragma once
// Routes the container's own log entries into the agent's log session "DI Container".

#include "core/logging/UlvexLogger.h"
#include "platform/container/Container.h"

namespace quil {

class TQuilDIContainerLogger : public TContainerLogger {
public:
  explicit TQuilDIContainerLogger(IUlvexLoggerPtr ALogger = UlvexLogger("DI Container"));
  void Log(const TContainerLogEntry& AEntry) noexcept override;

private:
  IUlvexLoggerPtr FLogger;
};

// Installs a new TQuilDIContainerLogger as the container's logger.
void InstallDIContainerLogger(TContainer& AContainer = GlobalContainer());

} // namespace quil
