#pragma once
// The parked-update store: patches, solutions and three full-update descriptions in one XML
// file, read and written under a named mutex.

#include <functional>
#include <memory>
#include <string>

#include "selfupdate/ParkedUpdatesManagerIntf.h"
#include "selfupdate/PatchList.h"

namespace quil {

class TParkedUpdatesManager final : public IParkedUpdatesManager, public ISerializable {
public:
  explicit TParkedUpdatesManager(const std::string& AMutexName);
  ~TParkedUpdatesManager() override;

  bool AddPatch(std::unique_ptr<TPatch>& APatch) override;
  bool AddSolution(std::unique_ptr<TSolution>& ASolution) override;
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
  std::unique_ptr<IListIterator> GetPatchIterator(TUpdateStatus AStatus, TUpdateAffectedSenders AAffectedSenders) override;
  std::unique_ptr<IListIterator> GetPatchIterator(TUpdateStatus AStatus) override;
  TFullUpdateInfo& GetPublishedFullUpdateInfo() override { return *FPublishedFullUpdateInfo; }
  TSolution* GetSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion, const std::string& AName) override;
  TSolution* GetSolution(const TSolution& ASolution) override;
  TSolution* GetSolution(const TSolution& ASolution, bool AIgnoreMajorMinorVersion) override;
  int GetSolutionCount() override { return FSolutionList.Count(); }
  std::unique_ptr<IListIterator> GetSolutionIterator() override;
  std::unique_ptr<IListIterator> GetSolutionIterator(TUpdateStatus AStatus) override;
  bool RemovePatch(const TPatch& APatch) override;
  bool RemovePatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion, std::int32_t APatchLevel) override;
  bool RemoveSolution(const TSolution& ASolution) override;
  bool RemoveSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion, const std::string& AName) override;
  void RemoveOldUpdates(std::int32_t ABeforeMajorVersion, std::int32_t ABeforeMinorVersion,
                        bool ARemoveAllPatches) override;
  bool LoadFromFile(const std::string& AFileName) override;
  bool SaveToFile(const std::string& AFileName) override;
  void UpdateCheckSumOfFullUpdate(TUpdateAffectedSender ASender, const std::string& ANewCheckSum,
                                  bool AModifyPublishedFullUpdate) override;
  std::vector<TPatch*> GetPatches() override { return FPatchList.ToArray(); }
  const std::string& GetMutexName() const override { return FMutexName; }

  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

  // Test seam: the pause between the two save attempts.
  void SetRetryWait(std::function<void()> AWait) { FRetryWait = std::move(AWait); }

private:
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
};

} // namespace quil
