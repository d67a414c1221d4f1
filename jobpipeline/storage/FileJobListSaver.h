#pragma once
// Writes manual jobs into a job file: one list "TJobList" holding each job as the object
// mapper writes it, action and start conditions included.

#include <cstdint>
#include <string>

#include "jobpipeline/storage/ManualJobStorageIntf.h"
#include "model/pipeline/JobStoragePathProvider.h"

namespace quil {

class TFileJobListSaver : public TObject, public virtual IManualJobSaver {
public:
  // ALogEachJob: also log the name of every job saved.
  explicit TFileJobListSaver(std::string AFilePath, bool ALogEachJob = true);

  [[nodiscard]] std::int32_t SaveItem(TJob& AItem) override;
  // 0 on success; then the after-save-item event is raised for each job and the after-save
  // event once. A failure is logged and answered 1, and the old file stays.
  [[nodiscard]] std::int32_t SaveItems(std::span<TJob* const> AItems) override;
  TNotifyEvent& GetAfterSave() override { return FAfterSave; }
  TAfterSaveItemEvent<TJob>& GetAfterSaveItem() override { return FAfterSaveItem; }
  const TClassInfo& GetItemClass() const override { return TJob::StaticClassInfo(); }

protected:
  // For savers that learn their file only when they first save.
  TFileJobListSaver(bool ALogEachJob);
  virtual std::string GetFilePath();

private:
  std::int32_t InternalSaveItems(std::span<TJob* const> AItems);

  std::string FFilePath;
  bool FLogEachJob;
  TNotifyEvent FAfterSave;
  TAfterSaveItemEvent<TJob> FAfterSaveItem;
};

// The files are the owner's only, so no saver changes access rights after writing.
using TFileJobListSaverNoPermissions = TFileJobListSaver;

class TFileJobListSaverNoPermissionsNoLogging : public TFileJobListSaver {
public:
  explicit TFileJobListSaverNoPermissionsNoLogging(std::string AFilePath)
      : TFileJobListSaver(std::move(AFilePath), false) {}
};

// A saver on a file of the storage folder of the jobs whose actions are of class T.
template <class T, class TIntf>
class TStorageFileJobListSaver : public TFileJobListSaver, public TIntf {
public:
  TStorageFileJobListSaver(IJobStoragePathProviderPtr AJobStoragePathProvider, std::string_view AFileName)
      : TFileJobListSaver(false), FStorageFile(std::move(AJobStoragePathProvider), AFileName) {}

protected:
  std::string GetFilePath() override { return FStorageFile.Get(); }

private:
  TStorageFilePath FStorageFile;
};

template <class T>
class TFileJobListSaverForJobList : public TStorageFileJobListSaver<T, IManualJobSaverJobList<T>> {
public:
  explicit TFileJobListSaverForJobList(IJobStoragePathProviderPtr AJobStoragePathProvider)
      : TStorageFileJobListSaver<T, IManualJobSaverJobList<T>>(std::move(AJobStoragePathProvider),
                                                               kManualJobsInJobListFileName) {}
};

template <class T>
class TFileJobListSaverForQueue : public TStorageFileJobListSaver<T, IManualJobSaverQueue<T>> {
public:
  explicit TFileJobListSaverForQueue(IJobStoragePathProviderPtr AJobStoragePathProvider)
      : TStorageFileJobListSaver<T, IManualJobSaverQueue<T>>(std::move(AJobStoragePathProvider),
                                                             kManualJobsInJobQueueFileName) {}
};

} // namespace quil
