#pragma once
// The job-state pipe and its notifier as the service registers and wires them.

#include "platform/AgentNames.h"
#include "platform/container/Container.h"
#include "service/jobstate/JobStateNotifier.h"
#include "service/jobstate/PipeServer.h"

#include <functional>

namespace quil {

inline constexpr const char* JobStateSessionName = kJobStatePipeName;
inline constexpr const char* JobStateWelcomeText = "You connected to the QuilClientService";

// The pipe server (singleton TPipeServer, events through APost) and the notifier over it
// (singleton IJobStateNotifier). The server is not started here.
void RegisterJobStatePipeServices(TContainer& AContainer, TMainThreadPost APost);

// Greets every new client, sends it the queue again, and hands the shutdown message to
// AOnSystemShutdown. Set before the server starts.
void WireJobStatePipe(TPipeServer& AServer, std::shared_ptr<TJobStateNotifier> ANotifier,
                      std::function<void()> AOnSystemShutdown);

} // namespace quil
