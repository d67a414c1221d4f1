#pragma once
// Reads the manual jobs of a job file, once per object.

#include <cstdint>
#include <string>

#include "jobpipeline/storage/ManualJobStorageIntf.h"
#include "model/pipeline/JobStoragePathProvider.h"

namespace quil {

class TFileJobListProvider : public TObject, public virtual IManualJobListProvider {
public:
  explicit TFileJobListProvider(std::string AFilePath);

  const TClassInfo& GetItemClass() const override { return TJob::StaticClassInfo(); }
  // The loaded jobs; the provider owns them until its user takes them out.
  TObjectList<TJob>& GetItemList() override { return FItemList; }
  TNotifyEvent& GetOnBeforeLoad() override { return FOnBeforeLoad; }
  TNotifyBoolEvent& GetOnAfterLoad() override { return FOnAfterLoad; }
  // Reads the file on the first call only; answers the number of jobs read. A file that
  // cannot be read gives no jobs and a warning, and is moved aside as "<name>.corrupt".
  [[nodiscard]] std::int32_t LoadData() override;

protected:
  // For providers that learn their file only when they first load.
  TFileJobListProvider();
  virtual std::string GetFilePath();

private:
  std::int32_t TryLoad(bool& ASucceeded);

  std::string FFilePath;
  bool FIsDataLoaded = false;
  TNotifyEvent FOnBeforeLoad;
  TNotifyBoolEvent FOnAfterLoad;
  TObjectList<TJob> FItemList{true};
};

template <class T, class TIntf>
class TStorageFileJobListProvider : public TFileJobListProvider, public TIntf {
public:
  TStorageFileJobListProvider(IJobStoragePathProviderPtr AJobStoragePathProvider, std::string_view AFileName)
      : FStorageFile(std::move(AJobStoragePathProvider), AFileName) {}

protected:
  std::string GetFilePath() override { return FStorageFile.Get(); }

private:
  TStorageFilePath FStorageFile;
};

template <class T>
class TFileJobListProviderForJobList : public TStorageFileJobListProvider<T, IManualJobLoaderJobList<T>> {
public:
  explicit TFileJobListProviderForJobList(IJobStoragePathProviderPtr AJobStoragePathProvider)
      : TStorageFileJobListProvider<T, IManualJobLoaderJobList<T>>(std::move(AJobStoragePathProvider),
                                                                   kManualJobsInJobListFileName) {}
};

template <class T>
class TFileJobListProviderForQueue : public TStorageFileJobListProvider<T, IManualJobLoaderQueue<T>> {
public:
  explicit TFileJobListProviderForQueue(IJobStoragePathProviderPtr AJobStoragePathProvider)
      : TStorageFileJobListProvider<T, IManualJobLoaderQueue<T>>(std::move(AJobStoragePathProvider),
                                                                 kManualJobsInJobQueueFileName) {}
};

} // namespace quil
