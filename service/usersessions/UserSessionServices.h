#pragma once
// The user-session services as the service registers them in its container.

#include "platform/container/Container.h"

namespace quil {

// IProcessFactory (singleton), IUserLoginTimeQuery (singleton, over new management queries),
// and IParleyCommunicator (a new communicator per resolve, started at once for the user of
// the first active session, not elevated, with the client ID, server list and primary MAC
// address the service has set at that moment).
void RegisterUserSessionServices(TContainer& AContainer);

} // namespace quil
