/*
 * Loads jobs from an XML file into the object's own list, with an event before and after the
 * attempt. LoadData raises the events and leaves the reading to TryLoad, whose success flag goes
 * to the second event. The path comes from a virtual call made at load time, so a derived class
 * may find it late.
 */
#include "jobpipeline/storage/FileJobListProvider.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "jobpipeline/storage/StorageFiles.h"

namespace quil {

TFileJobListProvider::TFileJobListProvider(std::string AFilePath) : FFilePath(std::move(AFilePath)) {}

TFileJobListProvider::TFileJobListProvider() = default;

std::string TFileJobListProvider::GetFilePath() {
  return FFilePath;
}

std::int32_t TFileJobListProvider::LoadData() {
  if (FOnBeforeLoad.CanInvoke())
    FOnBeforeLoad.Invoke(this);
  // Stays true for a repeated call or when there is no file to read; only an exception clears it,
  // so a count of 0 alone does not mean failure.
  bool succeeded = true;
  const std::int32_t count = TryLoad(succeeded);
  if (FOnAfterLoad.CanInvoke())
    FOnAfterLoad.Invoke(this, succeeded);
  return count;
}

std::int32_t TFileJobListProvider::TryLoad(bool& ASucceeded) {
  if (FIsDataLoaded)
    return 0;
  // Set before the read, so a failed load is not tried again.
  FIsDataLoaded = true;
  auto log = UlvexLogger();
  log->LogMessage("LoadQueuedManualJobs");
  const std::string filePath = GetFilePath();
  try {
    TXmlSerializer serializer;
    if (!LoadStorageFile(serializer, filePath))
      return 0;
    const std::string listName = TAbstractSerializerHelper::ListNodeName(TJob::StaticClassInfo());
    if (serializer.GetRootNodeName() != listName)
      throw EReadError("The file holds no " + listName);
    // read aside, so that a damaged file adds no half of its jobs
    TObjectList<TJob> read(true);
    TAbstractSerializerHelper::Deserialize(serializer, read, listName);
    log->LogInteger("Loaded queued jobs", static_cast<std::int32_t>(read.Count()));
    for (TJob* job : read)
      log->LogMessage("Manual job: \"%s\"", job->GetName());
    // Taken first, because the loop below empties the list.
    const auto count = static_cast<std::int32_t>(read.Count());
    while (!read.Empty())
      FItemList.Add(read.Extract(read.First()));
    return count;
  } catch (const std::exception& e) {
    log->LogException(e, "TFileJobListProvider.LoadData");
    log->LogWarning("Failed to load queued manual jobs");
    ASucceeded = false;
    if (const std::string aside = KeepCorruptFileAside(filePath); !aside.empty())
      log->LogWarning("The unreadable file is kept as \"%s\"", aside);
    return 0;
  }
}

} // namespace quil
