#include "selfupdate/ParkedUpdatesManager.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <tuple>
#include <thread>

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

constexpr const char* CRootName = "TParkedUpdatesManager";
constexpr std::uintmax_t CMaxStoreFileSize = 64u << 20;
constexpr TUpdateAffectedSenders CAllSenders{TUpdateAffectedSender::uaClient, TUpdateAffectedSender::uaConsole,
                                             TUpdateAffectedSender::uaServer, TUpdateAffectedSender::uaPatcher};

class TMutexHold {
public:
  explicit TMutexHold(TNamedMutex& AMutex) : FMutex(AMutex) { FMutex.Acquire(); }
  ~TMutexHold() {
    try {
      FMutex.Release();
    } catch (...) {
    }
  }
  TMutexHold(const TMutexHold&) = delete;
  TMutexHold& operator=(const TMutexHold&) = delete;

private:
  TNamedMutex& FMutex;
};

// The key the patches are ordered and found by.
std::tuple<std::int32_t, std::int32_t, std::int32_t> PatchKey(const TPatch& APatch) {
  return {APatch.GetMajorVersion(), APatch.GetMinorVersion(), APatch.GetPatchLevel()};
}

bool SamePatch(const TPatch& APatch, std::int32_t AMajor, std::int32_t AMinor, std::int32_t ALevel) {
  return PatchKey(APatch) == std::make_tuple(AMajor, AMinor, ALevel);
}

bool IsBlank(const std::string& AText) { return Trim(AText).empty(); }

// Walks a list and yields only the items that pass the filter; Eol moves to the next match.
template <class T> class TStatusFilterIterator final : public IListIterator {
public:
  TStatusFilterIterator(const TObjectList<T>& AList, std::optional<TUpdateStatus> AStatus,
                        std::optional<TUpdateAffectedSenders> ASenders)
      : FList(AList), FStatus(AStatus), FSenders(ASenders) {}
  bool Eol() const override {
    while (FIndex < FList.Count() && !Matches(*FList[FIndex])) ++FIndex;
    return FIndex >= FList.Count();
  }
  TObject* GetCurrentItem() const override { return Eol() ? nullptr : FList[FIndex]; }
  void Next() override {
    if (!Eol()) ++FIndex;
  }
  void First() override { FIndex = 0; }

private:
  bool Matches(const T& AItem) const {
    if (FStatus && AItem.GetStatus() != *FStatus) return false;
    return !FSenders || AItem.IsAffectingSenders(*FSenders);
  }

  const TObjectList<T>& FList;
  std::optional<TUpdateStatus> FStatus;
  std::optional<TUpdateAffectedSenders> FSenders;
  mutable std::size_t FIndex = 0;
};

std::mutex GRetryWaitLock;
TParkedUpdatesRetryWait GRetryWait;

void WaitBeforeRetry() {
  TParkedUpdatesRetryWait LWait;
  {
    std::lock_guard LGuard(GRetryWaitLock);
    LWait = GRetryWait;
  }
  constexpr std::chrono::milliseconds CPause{1000};
  if (LWait)
    LWait(CPause);
  else
    std::this_thread::sleep_for(CPause);
}

std::unique_ptr<TFullUpdateInfo> NewFullInfo(const char* ANodeName) {
  auto LInfo = std::make_unique<TFullUpdateInfo>();
  LInfo->SetSerializerNodeName(ANodeName);
  return LInfo;
}

} // namespace

TParkedUpdatesManager::TParkedUpdatesManager(const std::string& AMutexName)
    : FPublishedFullUpdateInfo(NewFullInfo("TFullPublished")),
      FInstalledFullUpdateInfo(NewFullInfo("TFullInstalled")),
      FParkedFullUpdateInfo(NewFullInfo("TFullParked")),
      FMutexName(AMutexName),
      FMutex(AMutexName),
      FRetryWait(WaitBeforeRetry) {}

TParkedUpdatesManager::~TParkedUpdatesManager() = default;

bool TParkedUpdatesManager::AddPatch(std::unique_ptr<TPatch>& APatch) {
  if (!APatch) {
    UlvexLogger()->LogError("Parameter [APatch] is not assigned");
    return false;
  }
  if (GetPatch(*APatch)) {
    UlvexLogger()->LogError("Patch already exists");
    return false;
  }
  if (FPatchesInOrder) {
    // where a stable sort would put it: the version is not stored yet
    const int LAt = PatchLowerBound(APatch->GetMajorVersion(), APatch->GetMinorVersion(), APatch->GetPatchLevel());
    FPatchList.Insert(LAt, std::move(APatch));
    return true;
  }
  FPatchList.Add(std::move(APatch));
  SortPatches();
  return true;
}

bool TParkedUpdatesManager::AddSolution(std::unique_ptr<TSolution>& ASolution) {
  if (!ASolution) {
    UlvexLogger()->LogError("Parameter [ASolution] is not assigned");
    return false;
  }
  if (GetSolution(*ASolution)) {
    UlvexLogger()->LogError("Solution already exists");
    return false;
  }
  FSolutionList.Add(std::move(ASolution));
  return true;
}

TUpdatesCompareResult TParkedUpdatesManager::CompareFile(const std::string& AFileName,
                                                         TUpdateAffectedSenders AAffectedSenders,
                                                         TPatchRefList* APatchList) {
  return CompareFile(AFileName, AAffectedSenders, APatchList, false);
}

TUpdatesCompareResult TParkedUpdatesManager::CompareFile(const std::string& AFileName,
                                                         TUpdateAffectedSenders AAffectedSenders,
                                                         TPatchRefList* APatchList, bool AForcePatchCheck) {
  auto LLog = UlvexLogger();
  TUpdatesCompareResult LResult = TUpdatesCompareResult::crFilesAreEqual;
  if (IsBlank(AFileName)) {
    LLog->LogError("Parameter [AFileName] is empty");
    return LResult;
  }
  TPatchRefList LPrivate;
  TPatchRefList& LList = APatchList ? *APatchList : LPrivate;
  LList.clear();
  TParkedUpdatesManager LOther(FMutexName);
  std::error_code LError;
  // A file that cannot be read tells as little as a missing one: treating it as "equal" would
  // stop updates for good after one broken save.
  bool LMissing = !std::filesystem::exists(AFileName, LError);
  if (LMissing) {
    LLog->LogWarning("File to compare not found");
  } else if (!LOther.LoadFromFile(AFileName)) {
    LLog->LogWarning("File to compare is corrupted");
    LMissing = true;
  }
  if (LMissing) {
    LResult = TUpdatesCompareResult::crNewInstalledFullUpdate;
    if (AForcePatchCheck) {
      auto LIterator = GetPatchIterator(TUpdateStatus::usInstalled, AAffectedSenders);
      for (; !LIterator->Eol(); LIterator->Next()) LList.push_back(static_cast<TPatch*>(LIterator->GetCurrentItem()));
    }
    LLog->LogValue("Compare result", static_cast<int32_t>(LResult));
    return LResult;
  }
  try {
    if (IsNewFullUpdateAvailable(LOther, false)) LResult = TUpdatesCompareResult::crNewInstalledFullUpdate;
    if (AForcePatchCheck || LResult == TUpdatesCompareResult::crFilesAreEqual) {
      GetDifferentPatches(LOther, TUpdateStatus::usInstalled, LList, AAffectedSenders);
      if (!LList.empty()) LResult = TUpdatesCompareResult::crNewInstalledPatches;
    }
    if (LResult == TUpdatesCompareResult::crFilesAreEqual) {
      if (IsNewFullUpdateAvailable(LOther, true)) {
        LResult = TUpdatesCompareResult::crFullForParkingAvailable;
      } else {
        GetDifferentPatches(LOther, TUpdateStatus::usPublished, LList, AAffectedSenders);
        if (!LList.empty()) LResult = TUpdatesCompareResult::crPatchesForParkingAvailable;
      }
    }
  } catch (const std::exception& E) {
    LLog->LogException(E, "Failed to compare files");
  }
  LLog->LogValue("Compare result", static_cast<int32_t>(LResult));
  return LResult;
}

bool TParkedUpdatesManager::IsNewFullUpdateAvailable(TParkedUpdatesManager& AOther, bool ACheckPublished) {
  const TFullUpdateInfo& LMine = ACheckPublished ? *FPublishedFullUpdateInfo : *FInstalledFullUpdateInfo;
  const TFullUpdateInfo& LTheirs = ACheckPublished ? *AOther.FPublishedFullUpdateInfo : *AOther.FInstalledFullUpdateInfo;
  return !LMine.Equals(LTheirs);
}

void TParkedUpdatesManager::GetDifferentPatches(TParkedUpdatesManager& AOther, TUpdateStatus AStatus,
                                                TPatchRefList& AList, TUpdateAffectedSenders AAffectedSenders) {
  TUpdateAffectedSenders LSenders = AAffectedSenders;
  LSenders.Exclude(TUpdateAffectedSender::uaPatcher);
  auto LIterator = GetPatchIterator(AStatus, LSenders);
  for (; !LIterator->Eol(); LIterator->Next()) {
    auto* LPatch = static_cast<TPatch*>(LIterator->GetCurrentItem());
    const TPatch* LOther = AOther.GetPatch(*LPatch);
    if (!LOther || LOther->GetStatus() != LPatch->GetStatus()) AList.push_back(LPatch);
  }
}

TInstalledVersionInfo TParkedUpdatesManager::GetHighestUsedVersion() {
  TInstalledVersionInfo LResult;
  for (const TPatch* LPatch : FPatchList.List()) LResult.MajorVersion = std::max(LResult.MajorVersion, LPatch->GetMajorVersion());
  for (const TSolution* LSolution : FSolutionList.List())
    LResult.MajorVersion = std::max(LResult.MajorVersion, LSolution->GetMajorVersion());
  LResult.MajorVersion = std::max(LResult.MajorVersion, FParkedFullUpdateInfo->GetMajorVersion());
  for (const TPatch* LPatch : FPatchList.List())
    if (LPatch->GetMajorVersion() == LResult.MajorVersion)
      LResult.MinorVersion = std::max(LResult.MinorVersion, LPatch->GetMinorVersion());
  for (const TSolution* LSolution : FSolutionList.List())
    if (LSolution->GetMajorVersion() == LResult.MajorVersion)
      LResult.MinorVersion = std::max(LResult.MinorVersion, LSolution->GetMinorVersion());
  if (FPublishedFullUpdateInfo->GetMajorVersion() == LResult.MajorVersion)
    LResult.MinorVersion = std::max(LResult.MinorVersion, FPublishedFullUpdateInfo->GetMinorVersion());
  for (const TPatch* LPatch : FPatchList.List())
    if (LPatch->GetMajorVersion() == LResult.MajorVersion && LPatch->GetMinorVersion() == LResult.MinorVersion)
      LResult.PatchLevel = std::max(LResult.PatchLevel, LPatch->GetPatchLevel());
  return LResult;
}

TInstalledVersionInfo TParkedUpdatesManager::GetInstalledQuilVersion() {
  TInstalledVersionInfo LResult;
  LResult.MajorVersion = FInstalledFullUpdateInfo->GetMajorVersion();
  LResult.MinorVersion = FInstalledFullUpdateInfo->GetMinorVersion();
  // Patches of other versions say nothing about the level of the installed one.
  for (const TPatch* LPatch : FPatchList.List())
    if (LPatch->GetStatus() == TUpdateStatus::usInstalled && LPatch->GetMajorVersion() == LResult.MajorVersion &&
        LPatch->GetMinorVersion() == LResult.MinorVersion)
      LResult.PatchLevel = std::max(LResult.PatchLevel, LPatch->GetPatchLevel());
  return LResult;
}

int TParkedUpdatesManager::PatchLowerBound(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                           std::int32_t APatchLevel) const {
  const auto LKey = std::make_tuple(AMajorVersion, AMinorVersion, APatchLevel);
  int LLow = 0;
  int LHigh = FPatchList.Count();
  while (LLow < LHigh) {
    const int LMiddle = LLow + (LHigh - LLow) / 2;
    if (PatchKey(*FPatchList.Items(LMiddle)) < LKey)
      LLow = LMiddle + 1;
    else
      LHigh = LMiddle;
  }
  return LLow;
}

TPatch* TParkedUpdatesManager::GetPatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                        std::int32_t APatchLevel) {
  if (FPatchesInOrder) {
    // the first of equal versions, as a walk from the front finds it
    const int LAt = PatchLowerBound(AMajorVersion, AMinorVersion, APatchLevel);
    if (LAt < FPatchList.Count() && SamePatch(*FPatchList.Items(LAt), AMajorVersion, AMinorVersion, APatchLevel))
      return FPatchList.Items(LAt);
    return nullptr;
  }
  for (TPatch* LPatch : FPatchList.List())
    if (SamePatch(*LPatch, AMajorVersion, AMinorVersion, APatchLevel)) return LPatch;
  return nullptr;
}

TPatch* TParkedUpdatesManager::GetPatch(const TPatch& APatch) {
  return GetPatch(APatch.GetMajorVersion(), APatch.GetMinorVersion(), APatch.GetPatchLevel());
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetPatchIterator() {
  return std::make_unique<TStatusFilterIterator<TPatch>>(FPatchList.List(), std::nullopt, std::nullopt);
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetPatchIterator(TUpdateStatus AStatus,
                                                                      TUpdateAffectedSenders AAffectedSenders) {
  return std::make_unique<TStatusFilterIterator<TPatch>>(FPatchList.List(), AStatus, AAffectedSenders);
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetPatchIterator(TUpdateStatus AStatus) {
  return GetPatchIterator(AStatus, CAllSenders);
}

TSolution* TParkedUpdatesManager::GetSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                              const std::string& AName) {
  if (IsBlank(AName)) {
    UlvexLogger()->LogError("Parameter [AName] is empty");
    return nullptr;
  }
  for (TSolution* LSolution : FSolutionList.List())
    if (LSolution->GetMajorVersion() == AMajorVersion && LSolution->GetMinorVersion() == AMinorVersion &&
        SameText(LSolution->GetName(), AName))
      return LSolution;
  return nullptr;
}

TSolution* TParkedUpdatesManager::GetSolution(const TSolution& ASolution) {
  return GetSolution(ASolution.GetMajorVersion(), ASolution.GetMinorVersion(), ASolution.GetName());
}

TSolution* TParkedUpdatesManager::GetSolution(const TSolution& ASolution, bool AIgnoreMajorMinorVersion) {
  if (!AIgnoreMajorMinorVersion) return GetSolution(ASolution);
  if (IsBlank(ASolution.GetName())) {
    UlvexLogger()->LogError("Parameter [AName] is empty");
    return nullptr;
  }
  for (TSolution* LSolution : FSolutionList.List())
    if (SameText(LSolution->GetName(), ASolution.GetName())) return LSolution;
  return nullptr;
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetSolutionIterator() {
  return std::make_unique<TStatusFilterIterator<TSolution>>(FSolutionList.List(), std::nullopt, std::nullopt);
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetSolutionIterator(TUpdateStatus AStatus) {
  return std::make_unique<TStatusFilterIterator<TSolution>>(FSolutionList.List(), AStatus, std::nullopt);
}

bool TParkedUpdatesManager::RemovePatch(const TPatch& APatch) {
  return RemovePatch(APatch.GetMajorVersion(), APatch.GetMinorVersion(), APatch.GetPatchLevel());
}

bool TParkedUpdatesManager::RemovePatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                        std::int32_t APatchLevel) {
  TPatch* LPatch = GetPatch(AMajorVersion, AMinorVersion, APatchLevel);
  if (!LPatch) {
    UlvexLogger()->LogWarning("Patch not found");
    return false;
  }
  FPatchList.Remove(LPatch);
  return true;
}

bool TParkedUpdatesManager::RemoveSolution(const TSolution& ASolution) {
  return RemoveSolution(ASolution.GetMajorVersion(), ASolution.GetMinorVersion(), ASolution.GetName());
}

bool TParkedUpdatesManager::RemoveSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                           const std::string& AName) {
  TSolution* LSolution = GetSolution(AMajorVersion, AMinorVersion, AName);
  if (!LSolution) return false;
  FSolutionList.Remove(LSolution);
  return true;
}

void TParkedUpdatesManager::RemoveOldUpdates(std::int32_t ABeforeMajorVersion, std::int32_t ABeforeMinorVersion,
                                             bool ARemoveAllPatches) {
  // One version against another: 7.1 is not older than 6.2.
  const auto LBefore = std::make_pair(ABeforeMajorVersion, ABeforeMinorVersion);
  for (int I = FPatchList.Count() - 1; I >= 0; --I) {
    TPatch* LPatch = FPatchList.Items(I);
    if (ARemoveAllPatches || std::make_pair(LPatch->GetMajorVersion(), LPatch->GetMinorVersion()) < LBefore)
      FPatchList.Remove(LPatch);
  }
  const TInstalledVersionInfo LHighest = GetHighestUsedVersion();
  for (TSolution* LSolution : FSolutionList.List()) {
    LSolution->SetMajorVersion(LHighest.MajorVersion);
    LSolution->SetMinorVersion(LHighest.MinorVersion);
  }
}

void TParkedUpdatesManager::ClearContent() {
  FPatchList.Clear();
  FPatchesInOrder = true;
  FSolutionList.Clear();
  FPublishedFullUpdateInfo->Clear();
  FInstalledFullUpdateInfo->Clear();
}

void TParkedUpdatesManager::SortPatches() {
  FPatchList.Sort([](const TPatch* A, const TPatch* B) { return PatchKey(*A) < PatchKey(*B); });
  FPatchesInOrder = true;
}

bool TParkedUpdatesManager::LoadFromFile(const std::string& AFileName) {
  auto LLog = UlvexLogger();
  ClearContent();
  TMutexHold LHold(FMutex);
  std::error_code LError;
  if (!std::filesystem::is_regular_file(AFileName, LError)) {
    LLog->LogWarning("File does not exist");
    return false;
  }
  try {
    // Store files also come from the update location: one far beyond any store is refused.
    if (std::filesystem::file_size(AFileName) > CMaxStoreFileSize)
      throw EReadError("The file is larger than a store file can be");
    TXmlSerializer LSerializer;
    LSerializer.LoadFromFile(AFileName);
    Deserialize(LSerializer);
    SortPatches();
    return true;
  } catch (const std::exception& E) {
    LLog->LogException(E, "Failed to load file content");
    // Half a file is no knowledge.
    ClearContent();
    return false;
  }
}

void TParkedUpdatesManager::Deserialize(TSerializer& ASerializer) {
  auto* LXml = dynamic_cast<TXmlSerializer*>(&ASerializer);
  if (LXml && !SameText(LXml->GetRootNodeName(), CRootName)) return;
  if (!ASerializer.BeginObjectRead(CRootName)) return;
  FPatchList.Deserialize(ASerializer);
  FPatchesInOrder = false; // in the file's order until sorted
  FSolutionList.Deserialize(ASerializer);
  FPublishedFullUpdateInfo->Deserialize(ASerializer);
  FInstalledFullUpdateInfo->Deserialize(ASerializer);
  FParkedFullUpdateInfo->Deserialize(ASerializer);
  ASerializer.EndObjectRead(CRootName);
}

void TParkedUpdatesManager::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(CRootName);
  FPatchList.Serialize(ASerializer);
  FSolutionList.Serialize(ASerializer);
  FPublishedFullUpdateInfo->Serialize(ASerializer);
  FInstalledFullUpdateInfo->Serialize(ASerializer);
  FParkedFullUpdateInfo->Serialize(ASerializer);
  ASerializer.EndObjectWrite(CRootName);
}

bool TParkedUpdatesManager::SaveToFile(const std::string& AFileName) {
  auto LLog = UlvexLogger();
  TMutexHold LHold(FMutex);
  std::string LContent;
  try {
    TXmlSerializer LSerializer;
    LSerializer.SetXmlFormatType(TXmlFormatType::xfReadable);
    Serialize(LSerializer);
    LContent = LSerializer.GetXml();
  } catch (const std::exception& E) {
    LLog->LogException(E, "Failed to save file");
    return false;
  }
  // Through a temporary file: a crash mid-save leaves the old store, never half of one.
  std::error_code LFolderError;
  if (const auto LFolder = std::filesystem::path(AFileName).parent_path(); !LFolder.empty())
    std::filesystem::create_directories(LFolder, LFolderError);
  try {
    AtomicSaveFile(AFileName, LContent);
    return true;
  } catch (const std::exception& E) {
    LLog->LogException(E, "Failed to save file");
    LLog->LogMessage("Wait a second and try again, because maybe the target file is blocked by another process");
  }
  if (FRetryWait) FRetryWait();
  try {
    AtomicSaveFile(AFileName, LContent);
    return true;
  } catch (const std::exception& E) {
    LLog->LogException(E, "Also the second attempt to save the file failed");
    return false;
  }
}

void TParkedUpdatesManager::UpdateCheckSumOfFullUpdate(TUpdateAffectedSender ASender, const std::string& ANewCheckSum,
                                                       bool AModifyPublishedFullUpdate) {
  TFullUpdateInfo& LInfo = AModifyPublishedFullUpdate ? *FPublishedFullUpdateInfo : *FInstalledFullUpdateInfo;
  switch (ASender) {
  case TUpdateAffectedSender::uaClient: LInfo.SetClientMD5(ANewCheckSum); break;
  case TUpdateAffectedSender::uaConsole: LInfo.SetConsoleMD5(ANewCheckSum); break;
  case TUpdateAffectedSender::uaServer: LInfo.SetServerMD5(ANewCheckSum); break;
  case TUpdateAffectedSender::uaPatcher: LInfo.SetPatcherMD5(ANewCheckSum); break;
  }
  LInfo.SetPublishDate(Date());
}

void SetParkedUpdatesRetryWait(TParkedUpdatesRetryWait AWait) {
  std::lock_guard LGuard(GRetryWaitLock);
  GRetryWait = std::move(AWait);
}

std::shared_ptr<IParkedUpdatesManager> GetParkedUpdatesManager(const std::string& AMutexName) {
  UlvexLogger()->LogMessage("GetParkedUpdatesManager");
  return std::make_shared<TParkedUpdatesManager>(AMutexName);
}

} // namespace quil
