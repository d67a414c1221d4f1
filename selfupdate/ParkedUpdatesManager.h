#pragma once
// The parked-update store: patches, solutions and three full-update descriptions in one XML
// file, read and written under a named mutex.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/ListIterator.h"
#include "model/updates/FullUpdateInfo.h"
#include "model/updates/Patch.h"
#include "model/updates/Solution.h"
#include "platform/windows/NamedMutex.h"
#include "selfupdate/PatchList.h"

namespace quil {

inline constexpr const char* ParkedUpdatesManagerClientMutex = "ParkedUpdatesManagerClientMutex";

enum class TUpdatesCompareResult {
  crFilesAreEqual,
  crPatchesForParkingAvailable,
  crFullForParkingAvailable,
  crNewInstalledPatches,
  crNewInstalledFullUpdate
};

// A list the store fills with patches it keeps owning.
using TPatchRefList = std::vector<TPatch*>;

// The store as its users see it: one object per use, filled from a store file,
// changed in memory and written back, every read and write under one named mutex.
class IParkedUpdatesManager {
public:
  static constexpr std::string_view IID = "{2376D37D-6EDD-43FF-8B9A-CE762EF0EC79}";
  virtual ~IParkedUpdatesManager() = default;

  // The store takes the patch only when it answers true.
  [[nodiscard]] virtual bool AddPatch(std::unique_ptr<TPatch>& APatch) = 0;
  [[nodiscard]] virtual bool AddSolution(std::unique_ptr<TSolution>& ASolution) = 0;
  virtual TUpdatesCompareResult CompareFile(const std::string& AFileName, TUpdateAffectedSenders AAffectedSenders,
                                            TPatchRefList* APatchList) = 0;
  virtual TUpdatesCompareResult CompareFile(const std::string& AFileName, TUpdateAffectedSenders AAffectedSenders,
                                            TPatchRefList* APatchList, bool AForcePatchCheck) = 0;
  virtual TInstalledVersionInfo GetHighestUsedVersion() = 0;
  virtual TFullUpdateInfo& GetInstalledFullUpdateInfo() = 0;
  virtual TInstalledVersionInfo GetInstalledQuilVersion() = 0;
  virtual TFullUpdateInfo& GetParkedFullUpdateInfo() = 0;
  virtual TPatch* GetPatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion, std::int32_t APatchLevel) = 0;
  virtual TPatch* GetPatch(const TPatch& APatch) = 0;
  virtual int GetPatchCount() = 0;
  virtual std::unique_ptr<IListIterator> GetPatchIterator() = 0;
  virtual std::unique_ptr<IListIterator> GetPatchIterator(TUpdateStatus AStatus,
                                                          TUpdateAffectedSenders AAffectedSenders) = 0;
  virtual std::unique_ptr<IListIterator> GetPatchIterator(TUpdateStatus AStatus) = 0;
  virtual TFullUpdateInfo& GetPublishedFullUpdateInfo() = 0;
  virtual TSolution* GetSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion, const std::string& AName) = 0;
  virtual TSolution* GetSolution(const TSolution& ASolution) = 0;
  virtual TSolution* GetSolution(const TSolution& ASolution, bool AIgnoreMajorMinorVersion) = 0;
  virtual int GetSolutionCount() = 0;
  virtual std::unique_ptr<IListIterator> GetSolutionIterator() = 0;
  virtual std::unique_ptr<IListIterator> GetSolutionIterator(TUpdateStatus AStatus) = 0;
  [[nodiscard]] virtual bool RemovePatch(const TPatch& APatch) = 0;
  [[nodiscard]] virtual bool RemovePatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                         std::int32_t APatchLevel) = 0;
  [[nodiscard]] virtual bool RemoveSolution(const TSolution& ASolution) = 0;
  [[nodiscard]] virtual bool RemoveSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                            const std::string& AName) = 0;
  virtual void RemoveOldUpdates(std::int32_t ABeforeMajorVersion, std::int32_t ABeforeMinorVersion,
                                bool ARemoveAllPatches) = 0;
  [[nodiscard]] virtual bool LoadFromFile(const std::string& AFileName) = 0;
  // False when the file could not be written; the old file then stays as it was.
  [[nodiscard]] virtual bool SaveToFile(const std::string& AFileName) = 0;
  virtual void UpdateCheckSumOfFullUpdate(TUpdateAffectedSender ASender, const std::string& ANewCheckSum,
                                          bool AModifyPublishedFullUpdate) = 0;
  virtual std::vector<TPatch*> GetPatches() = 0;
  virtual const std::string& GetMutexName() const = 0;
};
using IParkedUpdatesManagerPtr = std::shared_ptr<IParkedUpdatesManager>;

// The pause between the two attempts of a save that failed. The service puts its stoppable
// wait here, so that a stop ends the pause at once; the second attempt is made either way.
// Without one, the pause is a plain sleep. Null restores that.
using TParkedUpdatesRetryWait = std::function<void(std::chrono::milliseconds)>;
void SetParkedUpdatesRetryWait(TParkedUpdatesRetryWait AWait);

// A new, empty store object; objects share nothing but the named mutex.
std::shared_ptr<IParkedUpdatesManager> GetParkedUpdatesManager(const std::string& AMutexName);

// Holds the store's mutex over a whole load, change and save, so that no other thread or
// process writes the file in between. The mutex is recursive, so the store's own locking nests.
class TParkedUpdatesLock {
public:
  explicit TParkedUpdatesLock(const std::string& AMutexName = ParkedUpdatesManagerClientMutex) : FMutex(AMutexName) {
    FMutex.Acquire();
  }
  ~TParkedUpdatesLock() {
    try {
      FMutex.Release();
    } catch (...) {
    }
  }
  TParkedUpdatesLock(const TParkedUpdatesLock&) = delete;
  TParkedUpdatesLock& operator=(const TParkedUpdatesLock&) = delete;

private:
  TNamedMutex FMutex;
};

class TParkedUpdatesManager final : public IParkedUpdatesManager, public ISerializable {
public:
  explicit TParkedUpdatesManager(const std::string& AMutexName);
  ~TParkedUpdatesManager() override;

  [[nodiscard]] bool AddPatch(std::unique_ptr<TPatch>& APatch) override;
  [[nodiscard]] bool AddSolution(std::unique_ptr<TSolution>& ASolution) override;
  TUpdatesCompareResult CompareFile(const std::string& AFileName, TUpdateAffectedSenders AAffectedSenders,
                                    TPatchRefList* APatchList) override;
  TUpdatesCompareResult CompareFile(const std::string& AFileName, TUpdateAffectedSenders AAffectedSenders,
                                    TPatchRefList* APatchList, bool AForcePatchCheck) override;
  TInstalledVersionInfo GetHighestUsedVersion() override;
  TFullUpdateInfo& GetInstalledFullUpdateInfo() override { return *FInstalledFullUpdateInfo; }
  TInstalledVersionInfo GetInstalledQuilVersion() override;
  TFullUpdateInfo& GetParkedFullUpdateInfo() override { return *FParkedFullUpdateInfo; }
  TPatch* GetPatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion, std::int32_t APatchLevel) override;
  TPatch* GetPatch(const TPatch& APatch) override;
  int GetPatchCount() override { return FPatchList.Count(); }
  std::unique_ptr<IListIterator> GetPatchIterator() override;
  std::unique_ptr<IListIterator> GetPatchIterator(TUpdateStatus AStatus,
                                                  TUpdateAffectedSenders AAffectedSenders) override;
  std::unique_ptr<IListIterator> GetPatchIterator(TUpdateStatus AStatus) override;
  TFullUpdateInfo& GetPublishedFullUpdateInfo() override { return *FPublishedFullUpdateInfo; }
  TSolution* GetSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion, const std::string& AName) override;
  TSolution* GetSolution(const TSolution& ASolution) override;
  TSolution* GetSolution(const TSolution& ASolution, bool AIgnoreMajorMinorVersion) override;
  int GetSolutionCount() override { return FSolutionList.Count(); }
  std::unique_ptr<IListIterator> GetSolutionIterator() override;
  std::unique_ptr<IListIterator> GetSolutionIterator(TUpdateStatus AStatus) override;
  [[nodiscard]] bool RemovePatch(const TPatch& APatch) override;
  [[nodiscard]] bool RemovePatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                 std::int32_t APatchLevel) override;
  [[nodiscard]] bool RemoveSolution(const TSolution& ASolution) override;
  [[nodiscard]] bool RemoveSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                    const std::string& AName) override;
  void RemoveOldUpdates(std::int32_t ABeforeMajorVersion, std::int32_t ABeforeMinorVersion,
                        bool ARemoveAllPatches) override;
  [[nodiscard]] bool LoadFromFile(const std::string& AFileName) override;
  [[nodiscard]] bool SaveToFile(const std::string& AFileName) override;
  void UpdateCheckSumOfFullUpdate(TUpdateAffectedSender ASender, const std::string& ANewCheckSum,
                                  bool AModifyPublishedFullUpdate) override;
  std::vector<TPatch*> GetPatches() override { return FPatchList.ToArray(); }
  const std::string& GetMutexName() const override { return FMutexName; }

  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

  // Test seam: the pause between the two save attempts.
  void SetRetryWait(std::function<void()> AWait) { FRetryWait = std::move(AWait); }

private:
  // What a load read, before it replaces the content.
  struct TReadContent {
    TPatchList Patches;
    TSolutionList Solutions;
    std::unique_ptr<TFullUpdateInfo> Published; // null when the file holds none
    std::unique_ptr<TFullUpdateInfo> Installed;
    std::unique_ptr<TFullUpdateInfo> Parked;
  };
  static void ReadContent(TSerializer& ASerializer, TReadContent& ARead);
  void TakeContent(TReadContent& ARead);
  void ClearContent();
  void SortPatches();
  // The position of the first patch not below the version, while the patches are in version
  // order.
  int PatchLowerBound(std::int32_t AMajorVersion, std::int32_t AMinorVersion, std::int32_t APatchLevel) const;
  bool IsNewFullUpdateAvailable(TParkedUpdatesManager& AOther, bool ACheckPublished);
  void GetDifferentPatches(TParkedUpdatesManager& AOther, TUpdateStatus AStatus, TPatchRefList& AList,
                           TUpdateAffectedSenders AAffectedSenders);

  TPatchList FPatchList;
  // The patches in version order, their own index: true after every sort until a read.
  bool FPatchesInOrder = true;
  TSolutionList FSolutionList;
  std::unique_ptr<TFullUpdateInfo> FPublishedFullUpdateInfo;
  std::unique_ptr<TFullUpdateInfo> FInstalledFullUpdateInfo;
  std::unique_ptr<TFullUpdateInfo> FParkedFullUpdateInfo;
  std::string FMutexName;
  TNamedMutex FMutex;
  std::function<void()> FRetryWait;
  // Files whose last load failed although they exist: saving over them is refused.
  std::set<std::string> FUnreadFiles;
};

} // namespace quil
