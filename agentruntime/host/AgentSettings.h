#pragma once
// The agent's settings as its service reads them once at start: the environment's paths and
// "Client.ini", checked by their readers and handed to their users as typed parts. The service
// publishes what it read, so that its libraries and plug-ins take the same snapshot instead of
// reading the file again.

#include "agentruntime/host/ClientIniSettings.h"

#include <filesystem>
#include <memory>

namespace quil {

// The folders the agent works in.
struct TAgentPaths {
  // The agent folder: the folder of the running program unless the service was given one.
  std::filesystem::path AgentDir;
  // QUIL_DATA, QUIL_RUN, QUIL_REGISTRY (platform/PlatformPaths.h).
  std::filesystem::path DataDir;
  std::filesystem::path RunDir;
  std::filesystem::path RegistryPath;

  // The agent's own part of DataDir.
  std::filesystem::path AgentDataDir() const { return DataDir / kAgentDataFolder; }
};

// The environment's paths now; AAgentDir empty takes the program's folder.
TAgentPaths ReadAgentPaths(const std::filesystem::path& AAgentDir = {});

class TAgentSettings {
public:
  TAgentSettings(TAgentPaths APaths, std::shared_ptr<const TClientIniSettings> AClientIni);

  // Reads the paths and the agent folder's "Client.ini"; a file that cannot be read has been
  // reported by its reader.
  static std::shared_ptr<const TAgentSettings> Read(const std::filesystem::path& AAgentDir = {});

  const TAgentPaths& Paths() const noexcept { return FPaths; }
  // Null when the file could not be read.
  const std::shared_ptr<const TClientIniSettings>& ClientIni() const noexcept { return FClientIni; }

private:
  TAgentPaths FPaths;
  std::shared_ptr<const TClientIniSettings> FClientIni;
};

// The snapshot the service published at start; null before, and in programs that publish none.
std::shared_ptr<const TAgentSettings> PublishedAgentSettings();
void PublishAgentSettings(std::shared_ptr<const TAgentSettings> ASettings);

// The settings file AFile: the published snapshot's when it is that file and was read, else
// read now (raising as TClientIniSettings does).
std::shared_ptr<const TClientIniSettings> ClientIniAt(const std::filesystem::path& AFile);
// After AFile was written anew: when it is the published snapshot's file, the snapshot takes
// it as it now is.
void RefreshPublishedClientIni(const std::filesystem::path& AFile);

} // namespace quil
