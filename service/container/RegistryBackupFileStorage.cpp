/*
 * Keeps copies of settings texts as string values under one registry key and reads them back by
 * identifier. BackupFile creates the key if needed and then narrows access to the store's files;
 * RestoreFile opens it for reading only. Both catch and log errors, so only RestoreFile tells its
 * caller about a failure.
 */
#include "service/container/RegistryBackupFileStorage.h"

#include "core/logging/UlvexLogger.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/PlatformPaths.h"

namespace quil {

namespace {

// A store at /x/reg gives /x/reg, /x/reg-wal and /x/reg-shm. A file that cannot be restricted is
// logged and the others are still handled.
void RestrictRegistryStore() {
  const std::string store = platform::RegistryPath().string();
  for (const char* suffix : {"", "-wal", "-shm"})
    if (!platform::RestrictToOwner(store + suffix))
      UlvexLogger()->LogWarning("The registry store \"%s\" could not be closed to other users", store + suffix);
}

} // namespace

void TRegistryBackupFileStorage::BackupFile(const std::string& AFileId, const std::string& AXmlData) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod(this, "BackupFile");
  log->LogValue("BaseKey", std::string(BaseKey));
  log->LogValue("FileId", AFileId);
  log->LogValue("XmlDataSize", static_cast<int64_t>(AXmlData.size()));
  try {
    TRegistry registry(GetRootKey(), KEY_ALL_ACCESS);
    if (!registry.OpenKey(BaseKey, true))
      throw ERegistryException::CreateFmt("The key {} cannot be opened ({})", BaseKey, registry.LastError());
    registry.WriteString(AFileId, AXmlData);
    registry.CloseKey();
    // Done after each write, because writing may have created the store's files anew.
    RestrictRegistryStore();
  } catch (const std::exception& e) {
    log->LogException(e, "BackupFile");
  }
}

bool TRegistryBackupFileStorage::RestoreFile(const std::string& AFileId, std::string& AXmlData) {
  auto log = UlvexLogger();
  auto trace = log->TrackMethod(this, "RestoreFile");
  log->LogValue("FileId", AFileId);
  // Cleared first, so the caller never mistakes old content for a backup. A stored empty text
  // gives true, a missing one false, both with an empty AXmlData.
  AXmlData.clear();
  bool result = false;
  try {
    TRegistry registry(GetRootKey(), KEY_READ);
    if (registry.OpenKeyReadOnly(BaseKey) && registry.ValueExists(AFileId)) {
      AXmlData = registry.ReadString(AFileId);
      log->LogValue("XmlDataSize", static_cast<int64_t>(AXmlData.size()));
      result = true;
    }
  } catch (const std::exception& e) {
    log->LogException(e, "RestoreFile");
    // Drops whatever was assigned before the exception, so false always comes with an empty text.
    AXmlData.clear();
    result = false;
  }
  log->LogValue("Result", result);
  return result;
}

} // namespace quil
