#pragma once
// The registrations of the agent's small container services, as the service makes them.

#include "platform/container/Container.h"
#include "service/container/ClientStatusReporter.h"

namespace quil {

// First batch: the status reporter (singleton) over the registered request sender.
void RegisterClientStatusReporter(TContainer& AContainer, TClientIdSource AClientId);

// Second batch: compression, cryptography, membership check, temporary files and MD5 as
// singletons; the settings backup store anew for each resolution.
void RegisterAgentContainerServices(TContainer& AContainer);

} // namespace quil
