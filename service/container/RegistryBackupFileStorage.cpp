#include "service/container/RegistryBackupFileStorage.h"

#include "core/logging/UlvexLogger.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/PlatformPaths.h"

namespace quil {

namespace {

void RestrictRegistryStore() {
  const std::string LStore = platform::RegistryPath().string();
  for (const char* LSuffix : {"", "-wal", "-shm"})
    if (!platform::RestrictToOwner(LStore + LSuffix))
      UlvexLogger()->LogWarning("The registry store \"%s\" could not be closed to other users", LStore + LSuffix);
}

} // namespace

void TRegistryBackupFileStorage::BackupFile(const std::string& AFileId, const std::string& AXmlData) {
  auto LLog = UlvexLogger();
  auto LTrace = LLog->TrackMethod(this, "BackupFile");
  LLog->LogValue("BaseKey", std::string(BaseKey));
  LLog->LogValue("FileId", AFileId);
  LLog->LogValue("XmlDataSize", static_cast<int64_t>(AXmlData.size()));
  try {
    TRegistry LRegistry(GetRootKey(), KEY_ALL_ACCESS);
    if (!LRegistry.OpenKey(BaseKey, true))
      throw ERegistryException::CreateFmt("The key {} cannot be opened ({})", BaseKey, LRegistry.LastError());
    LRegistry.WriteString(AFileId, AXmlData);
    LRegistry.CloseKey();
    RestrictRegistryStore();
  } catch (const std::exception& E) {
    LLog->LogException(E, "BackupFile");
  }
}

bool TRegistryBackupFileStorage::RestoreFile(const std::string& AFileId, std::string& AXmlData) {
  auto LLog = UlvexLogger();
  auto LTrace = LLog->TrackMethod(this, "RestoreFile");
  LLog->LogValue("FileId", AFileId);
  AXmlData.clear();
  bool LResult = false;
  try {
    TRegistry LRegistry(GetRootKey(), KEY_READ);
    if (LRegistry.OpenKeyReadOnly(BaseKey) && LRegistry.ValueExists(AFileId)) {
      AXmlData = LRegistry.ReadString(AFileId);
      LLog->LogValue("XmlDataSize", static_cast<int64_t>(AXmlData.size()));
      LResult = true;
    }
  } catch (const std::exception& E) {
    LLog->LogException(E, "RestoreFile");
    AXmlData.clear();
    LResult = false;
  }
  LLog->LogValue("Result", LResult);
  return LResult;
}

} // namespace quil
