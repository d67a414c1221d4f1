/*
 * Writes a set of jobs as one XML list and turns exceptions of the write into the result 1. Single
 * and multiple saves share one path, and the events follow only when the write has succeeded.
 */
#include "jobpipeline/storage/FileJobListSaver.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "jobpipeline/storage/StorageFiles.h"
#include "model/pipeline/JobListProviderIntf.h"

namespace quil {

TFileJobListSaver::TFileJobListSaver(std::string AFilePath, bool ALogEachJob)
    : FFilePath(std::move(AFilePath)), FLogEachJob(ALogEachJob) {}

TFileJobListSaver::TFileJobListSaver(bool ALogEachJob) : FLogEachJob(ALogEachJob) {}

std::string TFileJobListSaver::GetFilePath() {
  return FFilePath;
}

// The list written holds this job alone: jobs saved earlier are not read back or merged in.
std::int32_t TFileJobListSaver::SaveItem(TJob& AItem) {
  TJob* items[] = {&AItem};
  return SaveItems(items);
}

std::int32_t TFileJobListSaver::SaveItems(std::span<TJob* const> AItems) {
  const std::int32_t result = InternalSaveItems(AItems);
  if (result != 0)
    return result;
  // Raised outside the try block of the write, so an exception from a handler reaches the caller
  // and is not answered as 1.
  for (TJob* job : AItems)
    FAfterSaveItem.Invoke(*job);
  FAfterSave.Invoke(this);
  return 0;
}

std::int32_t TFileJobListSaver::InternalSaveItems(std::span<TJob* const> AItems) {
  auto log = UlvexLogger();
  try {
    if (FLogEachJob)
      for (const TJob* job : AItems)
        log->LogMessage("Job to save: \"%s\"", job->GetName());
    log->LogInteger("Manual job count", static_cast<std::int32_t>(AItems.size()));
    // Does not own its items, so the jobs stay with the caller when the list goes.
    TJobList list(false);
    list.Reserve(AItems.size());
    for (TJob* job : AItems)
      list.Add(job);
    // an empty list still writes its element, so the file says "no jobs"
    TXmlSerializer serializer;
    TAbstractSerializerHelper::Serialize(serializer, list);
    SaveStorageFile(serializer.GetXml(), GetFilePath());
    return 0;
  } catch (const std::exception& e) {
    log->LogException(e, "TFileJobListSaver.InternalSaveItems");
    return 1;
  }
}

} // namespace quil
