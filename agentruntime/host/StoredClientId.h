#pragma once
// The client ID as the agent keeps it (platform/AgentClientId.h), read the way a reader that
// races the agent's writes must: the agent writes both copies under ServerConnectorSynchronizer.

#include "platform/AgentClientId.h"
#include "platform/AgentNames.h"

#include <filesystem>
#include <string>

namespace quil {

// The stored ID for a reader that never asks the server: AFolder's "ClientID.ini", then the
// registry's copy when its key exists and holds a valid ID; read under
// ServerConnectorSynchronizer, since the agent writes both under it. Empty when neither holds
// a valid one.
std::string ReadStoredClientId(const std::filesystem::path& AFolder);

} // namespace quil
