#pragma once
// Keeps the state of every job's start conditions (run-once flags, last runs of intervals) in
// "ConditionStorage.xml": for each job a list "N<ID without braces>" under "Root" holding its
// condition storages. The state of a job that left stays, so it is restored when the job
// comes back. The file holds local times only: the instant of an interval's last run travels
// with the storage in memory, and a storage read from the file derives it in AfterLoad.
// Callers serialise access.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "jobpipeline/storage/ManualJobStorageIntf.h"
#include "model/jobs/StartConditionStorage.h"
#include "model/pipeline/JobStoragePathProvider.h"

namespace quil {

class TStartConditionStorageManager : public TObject, public virtual IStartConditionStorageManager {
public:
  TStartConditionStorageManager();
  ~TStartConditionStorageManager() override;

  // Reads the file on the first call only.
  void LoadConditionStorages() override;
  void RegisterJob(TJob& AJob) override;
  [[nodiscard]] bool SaveConditionStorages() override;
  void UnRegisterJob(TJob& AJob) override;

  // The document SaveConditionStorages writes.
  std::string ConditionStoragesXml();

protected:
  virtual std::string GetFilePath() = 0;

private:
  using TStorageList = TObjectList<TStartConditionStorage>;
  // Reads the file into AStores; a damaged file is moved aside and gives nothing.
  void ReadFile(std::map<std::string, std::unique_ptr<TStorageList>>& AStores);
  static void CopyStoredValues(const std::string& AJobId, const TStorageList& AStored, const TStorageList& ALive);

  bool FStoresLoaded = false;
  // the live storages of the registered jobs, not owned
  std::map<std::string, const TStorageList*> FActiveStoresDict;
  std::map<std::string, std::unique_ptr<TStorageList>> FInactiveStoresDict;
  // The document this manager last wrote to the file.
  std::optional<std::string> FSavedXml;
};

class TFileStartConditionStorageManager : public TStartConditionStorageManager {
public:
  explicit TFileStartConditionStorageManager(std::string AFilePath) : FFilePath(std::move(AFilePath)) {}

protected:
  std::string GetFilePath() override { return FFilePath; }

private:
  std::string FFilePath;
};

// The manager of the jobs whose actions are of class T, on "ConditionStorage.xml" in their
// storage folder.
template <class T>
class TFileStartConditionStorageManagerNoGrantAll : public TStartConditionStorageManager,
                                                    public IStartConditionStorageManagerOf<T> {
public:
  explicit TFileStartConditionStorageManagerNoGrantAll(IJobStoragePathProviderPtr AJobStoragePathProvider)
      : FStorageFile(std::move(AJobStoragePathProvider), kConditionStorageFileName) {}

protected:
  std::string GetFilePath() override { return FStorageFile.Get(); }

private:
  TStorageFilePath FStorageFile;
};

} // namespace quil
