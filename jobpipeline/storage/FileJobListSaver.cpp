#include "jobpipeline/storage/FileJobListSaver.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "jobpipeline/storage/StorageFiles.h"
#include "model/pipeline/JobListProviderIntf.h"

namespace quil {

TFileJobListSaver::TFileJobListSaver(std::string AFilePath, bool ALogEachJob)
    : FFilePath(std::move(AFilePath)), FLogEachJob(ALogEachJob) {}

TFileJobListSaver::TFileJobListSaver(bool ALogEachJob) : FLogEachJob(ALogEachJob) {}

std::string TFileJobListSaver::GetFilePath() { return FFilePath; }

std::int32_t TFileJobListSaver::SaveItem(TJob& AItem) {
  TJob* LItems[] = {&AItem};
  return SaveItems(LItems);
}

std::int32_t TFileJobListSaver::SaveItems(std::span<TJob* const> AItems) {
  const std::int32_t LResult = InternalSaveItems(AItems);
  if (LResult != 0) return LResult;
  for (TJob* LJob : AItems) FAfterSaveItem.Invoke(*LJob);
  FAfterSave.Invoke(this);
  return 0;
}

std::int32_t TFileJobListSaver::InternalSaveItems(std::span<TJob* const> AItems) {
  auto LLog = UlvexLogger();
  try {
    if (FLogEachJob)
      for (const TJob* LJob : AItems) LLog->LogMessage("Job to save: \"%s\"", LJob->GetName());
    LLog->LogInteger("Manual job count", static_cast<std::int32_t>(AItems.size()));
    TJobList LList(false);
    LList.Reserve(AItems.size());
    for (TJob* LJob : AItems) LList.Add(LJob);
    // an empty list still writes its element, so the file says "no jobs"
    TXmlSerializer LSerializer;
    TAbstractSerializerHelper::Serialize(LSerializer, LList);
    SaveStorageFile(LSerializer.GetXml(), GetFilePath());
    return 0;
  } catch (const std::exception& E) {
    LLog->LogException(E, "TFileJobListSaver.InternalSaveItems");
    return 1;
  }
}

} // namespace quil
