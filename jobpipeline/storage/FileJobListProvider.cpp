#include "jobpipeline/storage/FileJobListProvider.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "jobpipeline/storage/StorageFiles.h"

namespace quil {

TFileJobListProvider::TFileJobListProvider(std::string AFilePath) : FFilePath(std::move(AFilePath)) {}

TFileJobListProvider::TFileJobListProvider() = default;

std::string TFileJobListProvider::GetFilePath() { return FFilePath; }

std::int32_t TFileJobListProvider::LoadData() {
  if (FOnBeforeLoad.CanInvoke()) FOnBeforeLoad.Invoke(this);
  bool LSucceeded = true;
  const std::int32_t LCount = TryLoad(LSucceeded);
  if (FOnAfterLoad.CanInvoke()) FOnAfterLoad.Invoke(this, LSucceeded);
  return LCount;
}

std::int32_t TFileJobListProvider::TryLoad(bool& ASucceeded) {
  if (FIsDataLoaded) return 0;
  FIsDataLoaded = true;
  auto LLog = UlvexLogger();
  LLog->LogMessage("LoadQueuedManualJobs");
  const std::string LFilePath = GetFilePath();
  try {
    TXmlSerializer LSerializer;
    if (!LoadStorageFile(LSerializer, LFilePath)) return 0;
    const std::string LListName = TAbstractSerializerHelper::ListNodeName(TJob::StaticClassInfo());
    if (LSerializer.GetRootNodeName() != LListName) throw EReadError("The file holds no " + LListName);
    // read aside, so that a damaged file adds no half of its jobs
    TObjectList<TJob> LRead(true);
    TAbstractSerializerHelper::Deserialize(LSerializer, LRead, LListName);
    LLog->LogInteger("Loaded queued jobs", static_cast<std::int32_t>(LRead.Count()));
    for (TJob* LJob : LRead) LLog->LogMessage("Manual job: \"%s\"", LJob->GetName());
    const auto LCount = static_cast<std::int32_t>(LRead.Count());
    while (!LRead.Empty()) FItemList.Add(LRead.Extract(LRead.First()));
    return LCount;
  } catch (const std::exception& E) {
    LLog->LogException(E, "TFileJobListProvider.LoadData");
    LLog->LogWarning("Failed to load queued manual jobs");
    ASucceeded = false;
    if (const std::string LAside = KeepCorruptFileAside(LFilePath); !LAside.empty())
      LLog->LogWarning("The unreadable file is kept as \"%s\"", LAside);
    return 0;
  }
}

} // namespace quil
