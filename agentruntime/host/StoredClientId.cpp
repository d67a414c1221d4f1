/*
 * Looks up the stored client ID under one lock held across both reads, trying the registry only
 * when the INI file yields none.
 */
#include "agentruntime/host/StoredClientId.h"

#include "agentruntime/host/WindowsEventLog.h"

#include <mutex>

namespace quil {

std::string ReadStoredClientId(const std::filesystem::path& AFolder) {
  std::lock_guard guard(ServerConnectorSynchronizer());
  std::string id;
  if (ReadClientIdFromIni(AFolder, id))
    return id;
  if (auto stored = ReadClientIdFromRegistry(); stored.Outcome == TStoredClientIdRead::Found)
    return stored.Id;
  return {};
}

} // namespace quil
