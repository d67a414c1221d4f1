#pragma once
// Settings files backed up as XML texts in the registry: one string value per file under
// HKEY_LOCAL_MACHINE\Software\Ulvex\Quil\Client\BackupFiles, named by the file's identifier.

#include "agentruntime/interfaces/ContainerServicesIntf.h"
#include "platform/AgentNames.h"
#include "platform/windows/Registry.h"

namespace quil {

class TRegistryBackupFileStorage : public IBackupFileStorage {
public:
  static constexpr const char* BaseKey = kAgentBackupFilesRegistryKey;

  // Errors are logged: a failed backup changes nothing, a failed restore answers false.
  // Settings files may hold credentials, so the log shows identifiers and sizes only, and
  // the registry store is closed to everyone but its owner.
  void BackupFile(const std::string& AFileId, const std::string& AXmlData) override;
  [[nodiscard]] bool RestoreFile(const std::string& AFileId, std::string& AXmlData) override;

protected:
  virtual HKEY GetRootKey() const { return HKEY_LOCAL_MACHINE; }
};

} // namespace quil
