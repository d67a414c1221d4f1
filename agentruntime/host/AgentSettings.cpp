/*
 * Builds read-only settings snapshots and keeps the current one in a single process-wide slot
 * guarded by a mutex. Read collects the folders first and then parses the ini file found under
 * them; PublishAgentSettings puts the result in the slot. ClientIniAt answers from that slot when
 * it can. RefreshPublishedClientIni swaps in a new snapshot instead of changing the old one, so
 * whoever still holds the old one keeps consistent values.
 */
#include "agentruntime/host/AgentSettings.h"

#include "agentruntime/host/WindowsEventLog.h"
#include "platform/PlatformPaths.h"

#include <mutex>

namespace quil {

namespace {

// A function-local static is built on first use, so code running during static initialization can
// already take this lock.
std::mutex& PublishedLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<const TAgentSettings>& Published() {
  static std::shared_ptr<const TAgentSettings> settings;
  return settings;
}

// Compares spelling only, without asking the disk: "/a/./Client.ini" matches "/a/Client.ini", but
// a symbolic link to the same file does not.
bool SameFile(const std::filesystem::path& A, const std::filesystem::path& B) {
  return A.lexically_normal() == B.lexically_normal();
}

std::filesystem::path ClientIniFileOf(const TAgentSettings& ASettings) {
  return ASettings.Paths().AgentDir / kClientIniFileName;
}

// Null when the file cannot be read; its reader has reported why, and each user meets the
// failure as it would reading the file itself.
std::shared_ptr<const TClientIniSettings> ReadClientIni(const std::filesystem::path& AFile) {
  try {
    // The agent writes the file under the server-connection lock.
    std::lock_guard guard(ServerConnectorSynchronizer());
    return std::make_shared<const TClientIniSettings>(AFile);
  } catch (const std::exception&) {
    return nullptr;
  }
}

} // namespace

TAgentPaths ReadAgentPaths(const std::filesystem::path& AAgentDir) {
  TAgentPaths paths;
  paths.AgentDir = AAgentDir.empty() ? platform::ProgramDir() : AAgentDir;
  paths.DataDir = platform::DataDir();
  paths.RunDir = platform::RunDir();
  paths.RegistryPath = platform::RegistryPath();
  return paths;
}

TAgentSettings::TAgentSettings(TAgentPaths APaths, std::shared_ptr<const TClientIniSettings> AClientIni)
    : FPaths(std::move(APaths)), FClientIni(std::move(AClientIni)) {}

std::shared_ptr<const TAgentSettings> TAgentSettings::Read(const std::filesystem::path& AAgentDir) {
  TAgentPaths paths = ReadAgentPaths(AAgentDir);
  // Must come before the return, which moves paths away.
  auto clientIni = ReadClientIni(paths.AgentDir / kClientIniFileName);
  return std::make_shared<const TAgentSettings>(std::move(paths), std::move(clientIni));
}

std::shared_ptr<const TAgentSettings> PublishedAgentSettings() {
  std::lock_guard guard(PublishedLock());
  return Published();
}

void PublishAgentSettings(std::shared_ptr<const TAgentSettings> ASettings) {
  std::lock_guard guard(PublishedLock());
  Published() = std::move(ASettings);
}

std::shared_ptr<const TClientIniSettings> ClientIniAt(const std::filesystem::path& AFile) {
  if (const auto settings = PublishedAgentSettings();
      settings && settings->ClientIni() && SameFile(ClientIniFileOf(*settings), AFile))
    return settings->ClientIni();
  return std::make_shared<const TClientIniSettings>(AFile);
}

void RefreshPublishedClientIni(const std::filesystem::path& AFile) {
  const auto settings = PublishedAgentSettings();
  if (!settings || !SameFile(ClientIniFileOf(*settings), AFile))
    return;
  // The folders are carried over from the old snapshot. If the read fails, the new snapshot holds
  // a null ini and ClientIniAt goes back to reading the file itself.
  PublishAgentSettings(std::make_shared<const TAgentSettings>(settings->Paths(), ReadClientIni(AFile)));
}

} // namespace quil
