#pragma once
// The temporary ID that the setup leaves for the agent: sent to the server once, after which
// the setup's folder goes.

#include "model/servercalls/ServerRequestSenderIntf.h"

#include <filesystem>
#include <string>

namespace quil {

// The setup's folder in the common data folder (where the system folder's neighbour stands on
// Windows).
std::filesystem::path SetupInfoFolder();

// Sends "TempId.dat" of AFolder when it holds exactly one non-empty line, and removes AFolder
// when the server took it. True when it was sent and taken.
[[nodiscard]] bool SendSetupTempId(IServerRequestSender& ASender, const std::string& AClientId,
                                   const std::filesystem::path& AFolder = SetupInfoFolder());

} // namespace quil
