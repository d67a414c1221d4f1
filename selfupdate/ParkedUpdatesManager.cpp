/*
 * Keeps the update store in memory and moves it to and from an XML file under a named mutex. A
 * load parses into a separate TReadContent and replaces the content only when the parse succeeds,
 * then sorts the patches by version. Version lookups use a binary search while FPatchesInOrder is
 * true and a plain walk otherwise, so code that changes the patch list must keep the flag true to
 * the order. A failed load puts the file into FUnreadFiles, and SaveToFile refuses that file until
 * a later load clears the entry. CompareFile loads a second store and reports what this one has
 * that the file lacks.
 */
#include "selfupdate/ParkedUpdatesManager.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

constexpr const char* CRootName = "TParkedUpdatesManager";
// 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB. The shift is done in unsigned int before
// widening, so with a 32-bit int a value such as 4096u would wrap to 0.
constexpr std::uintmax_t CMaxStoreFileSize = 64u << 20;
constexpr TUpdateAffectedSenders CAllSenders{TUpdateAffectedSender::uaClient, TUpdateAffectedSender::uaConsole,
                                             TUpdateAffectedSender::uaServer, TUpdateAffectedSender::uaPatcher};

// Holds the mutex for one scope, so every return and exception in a load or save releases it. If
// Acquire throws, the destructor does not run and nothing is released.
class TMutexHold {
public:
  explicit TMutexHold(TNamedMutex& AMutex) : FMutex(AMutex) { FMutex.Acquire(); }
  ~TMutexHold() {
    // A destructor is noexcept by default, so an exception leaving Release would end the process;
    // it is swallowed here.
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
  // Tuples compare from left to right, so the major version decides first: 6.2.9 comes before
  // 7.1.0.
  return {APatch.GetMajorVersion(), APatch.GetMinorVersion(), APatch.GetPatchLevel()};
}

bool SamePatch(const TPatch& APatch, std::int32_t AMajor, std::int32_t AMinor, std::int32_t ALevel) {
  return PatchKey(APatch) == std::make_tuple(AMajor, AMinor, ALevel);
}

bool IsBlank(const std::string& AText) {
  return Trim(AText).empty();
}

// Walks a list and yields only the items that pass the filter; Eol moves to the next match.
template <class T>
class TStatusFilterIterator final : public IListIterator {
public:
  // Keeps a reference to the list, not a copy, so the list must outlive the iterator. A filter
  // left as nullopt lets every item through.
  TStatusFilterIterator(const TObjectList<T>& AList, std::optional<TUpdateStatus> AStatus,
                        std::optional<TUpdateAffectedSenders> ASenders)
      : FList(AList), FStatus(AStatus), FSenders(ASenders) {}
  // Although const, this moves the mutable FIndex over items that do not match. With a filter for
  // usInstalled and the items published, installed, the first call moves from 0 to 1 and answers
  // false. The bound is tested before the item is read.
  bool Eol() const override {
    while (FIndex < FList.Count() && !Matches(*FList[FIndex]))
      ++FIndex;
    return FIndex >= FList.Count();
  }
  // Asks Eol first, so the item is a matching one even when the caller has not called Eol since
  // the last Next.
  TObject* GetCurrentItem() const override { return Eol() ? nullptr : FList[FIndex]; }
  void Next() override {
    // Eol settles on the current match before the step. Without it, a Next from an unmatched
    // position could land on the very item it was meant to pass.
    if (!Eol())
      ++FIndex;
  }
  void First() override { FIndex = 0; }

private:
  bool Matches(const T& AItem) const {
    if (FStatus && AItem.GetStatus() != *FStatus)
      return false;
    // The senders are looked at only after the status matched, and only when a sender filter was
    // given.
    return !FSenders || AItem.IsAffectingSenders(*FSenders);
  }

  const TObjectList<T>& FList;
  std::optional<TUpdateStatus> FStatus;
  std::optional<TUpdateAffectedSenders> FSenders;
  mutable std::size_t FIndex = 0;
};

// Guards GRetryWait, which is shared by all store objects of the process and may be replaced while
// another thread is saving.
std::mutex GRetryWaitLock;
TParkedUpdatesRetryWait GRetryWait;

void WaitBeforeRetry() {
  TParkedUpdatesRetryWait wait;
  {
    // The function is copied under the lock and called outside it, so a long wait does not hold up
    // SetParkedUpdatesRetryWait or another save.
    std::lock_guard guard(GRetryWaitLock);
    wait = GRetryWait;
  }
  constexpr std::chrono::milliseconds CPause{1000};
  if (wait)
    wait(CPause);
  else
    std::this_thread::sleep_for(CPause);
}

// The three infos of a store have the same type; the node name is what tells them apart in the
// file.
std::unique_ptr<TFullUpdateInfo> NewFullInfo(const char* ANodeName) {
  auto info = std::make_unique<TFullUpdateInfo>();
  info->SetSerializerNodeName(ANodeName);
  return info;
}

// The info under its element, or null when the file has none.
std::unique_ptr<TFullUpdateInfo> ReadFullInfo(TSerializer& ASerializer, const char* ANodeName) {
  // This begin only tests whether the element is there. It is closed again before Deserialize
  // runs, so that the info reads from the parent's level.
  if (!ASerializer.BeginObjectRead(ANodeName))
    return nullptr;
  ASerializer.EndObjectRead(ANodeName);
  auto info = NewFullInfo(ANodeName);
  info->Deserialize(ASerializer);
  return info;
}

// One name per file, however the caller spells its path.
std::string StoreFileKey(const std::string& AFileName) {
  // The path is made absolute and then cleaned as text. With /data as the current directory,
  // "store/../updates.xml" and "updates.xml" both become "/data/updates.xml". If the absolute path
  // cannot be found, the given spelling is used.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(AFileName, error);
  return (error ? std::filesystem::path(AFileName) : absolute).lexically_normal().string();
}

} // namespace

// The infos are created here and later replaced only by non-null ones, so the code may dereference
// them without a check. The default wait looks up the process-wide function at the time of each
// retry, so one set after construction still counts.
TParkedUpdatesManager::TParkedUpdatesManager(const std::string& AMutexName)
    : FPublishedFullUpdateInfo(NewFullInfo("TFullPublished")), FInstalledFullUpdateInfo(NewFullInfo("TFullInstalled")),
      FParkedFullUpdateInfo(NewFullInfo("TFullParked")), FMutexName(AMutexName), FMutex(AMutexName),
      FRetryWait(WaitBeforeRetry) {}

TParkedUpdatesManager::~TParkedUpdatesManager() = default;

// Refuses null and a version that is already stored, whatever the status of the stored patch. On
// refusal the caller's pointer is untouched.
bool TParkedUpdatesManager::AddPatch(std::unique_ptr<TPatch>& APatch) {
  if (!APatch) {
    UlvexLogger()->LogError("Parameter [APatch] is not assigned");
    return false;
  }
  if (GetPatch(*APatch)) {
    UlvexLogger()->LogError("Patch already exists");
    return false;
  }
  // Inserting at the lower bound keeps the order without a new sort: with 7.1.1 and 7.1.3 stored,
  // 7.1.2 goes to index 1.
  if (FPatchesInOrder) {
    // where a stable sort would put it: the version is not stored yet
    const int at = PatchLowerBound(APatch->GetMajorVersion(), APatch->GetMinorVersion(), APatch->GetPatchLevel());
    // The position had to be found before this move, because the version is read from APatch.
    FPatchList.Insert(at, std::move(APatch));
    return true;
  }
  // After a bare Deserialize the list is in the file's order, so the patch is appended and the
  // sort makes binary search usable again.
  FPatchList.Add(std::move(APatch));
  SortPatches();
  return true;
}

// A solution is a duplicate when major version, minor version and name all match. Solutions are
// not sorted; a new one goes to the end.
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
  // Without the forced check, installed patches are compared only when the installed full updates
  // are equal.
  return CompareFile(AFileName, AAffectedSenders, APatchList, false);
}

// Works from installed to published: installed full update, installed patches, then the published
// full update and published patches. The pointers put into the list belong to this store, not to
// the one loaded for comparison, so they stay usable after the return but not beyond the life of
// the patches.
TUpdatesCompareResult TParkedUpdatesManager::CompareFile(const std::string& AFileName,
                                                         TUpdateAffectedSenders AAffectedSenders,
                                                         TPatchRefList* APatchList, bool AForcePatchCheck) {
  auto log = UlvexLogger();
  TUpdatesCompareResult result = TUpdatesCompareResult::crFilesAreEqual;
  // Returns before the list is cleared, so a caller's list keeps its old entries in this case.
  if (IsBlank(AFileName)) {
    log->LogError("Parameter [AFileName] is empty");
    return result;
  }
  TPatchRefList ownList;
  // The result depends on whether patches were found, so a local list stands in when the caller
  // passes none.
  TPatchRefList& list = APatchList ? *APatchList : ownList;
  list.clear();
  // Uses the same mutex name, so the load below locks against the same writers as this store does.
  TParkedUpdatesManager other(FMutexName);
  std::error_code error;
  // A file that cannot be read tells as little as a missing one: treating it as "equal" would
  // stop updates for good after one broken save.
  bool missing = !std::filesystem::exists(AFileName, error);
  // The exists call answers false on an error as well, so a path that cannot be queried also ends
  // up here.
  if (missing) {
    log->LogWarning("File to compare not found");
  } else if (!other.LoadFromFile(AFileName)) {
    log->LogWarning("File to compare is corrupted");
    missing = true;
  }
  if (missing) {
    result = TUpdatesCompareResult::crNewInstalledFullUpdate;
    // With no file to compare against, every installed patch for the given senders counts as
    // different. Without the forced check the list stays empty.
    if (AForcePatchCheck) {
      auto iterator = GetPatchIterator(TUpdateStatus::usInstalled, AAffectedSenders);
      for (; !iterator->Eol(); iterator->Next())
        list.push_back(static_cast<TPatch*>(iterator->GetCurrentItem()));
    }
    log->LogValue("Compare result", static_cast<int32_t>(result));
    return result;
  }
  // An exception is logged, and the result reached so far is returned. If the first comparison
  // throws, that is still crFilesAreEqual.
  try {
    if (IsNewFullUpdateAvailable(other, false))
      result = TUpdatesCompareResult::crNewInstalledFullUpdate;
    if (AForcePatchCheck || result == TUpdatesCompareResult::crFilesAreEqual) {
      GetDifferentPatches(other, TUpdateStatus::usInstalled, list, AAffectedSenders);
      if (!list.empty())
        result = TUpdatesCompareResult::crNewInstalledPatches;
    }
    // The list is empty here, since a found installed patch would have changed the result.
    // Published patches therefore never mix with installed ones.
    if (result == TUpdatesCompareResult::crFilesAreEqual) {
      if (IsNewFullUpdateAvailable(other, true)) {
        result = TUpdatesCompareResult::crFullForParkingAvailable;
      } else {
        GetDifferentPatches(other, TUpdateStatus::usPublished, list, AAffectedSenders);
        if (!list.empty())
          result = TUpdatesCompareResult::crPatchesForParkingAvailable;
      }
    }
  } catch (const std::exception& e) {
    log->LogException(e, "Failed to compare files");
  }
  log->LogValue("Compare result", static_cast<int32_t>(result));
  return result;
}

// "New" means different: Equals decides and no versions are ranked, so a lower version on this
// side counts too.
bool TParkedUpdatesManager::IsNewFullUpdateAvailable(TParkedUpdatesManager& AOther, bool ACheckPublished) {
  const TFullUpdateInfo& mine = ACheckPublished ? *FPublishedFullUpdateInfo : *FInstalledFullUpdateInfo;
  const TFullUpdateInfo& theirs = ACheckPublished ? *AOther.FPublishedFullUpdateInfo : *AOther.FInstalledFullUpdateInfo;
  return !mine.Equals(theirs);
}

// Looks in one direction only: patches that exist just in AOther are not reported. A patch is
// listed when AOther lacks its version or holds it with another status, such as 7.1.3 installed
// here but published there.
void TParkedUpdatesManager::GetDifferentPatches(TParkedUpdatesManager& AOther, TUpdateStatus AStatus,
                                                TPatchRefList& AList, TUpdateAffectedSenders AAffectedSenders) {
  TUpdateAffectedSenders senders = AAffectedSenders;
  // Works on a copy of the senders, so the caller's set keeps uaPatcher while patches are picked
  // by the remaining senders.
  senders.Exclude(TUpdateAffectedSender::uaPatcher);
  auto iterator = GetPatchIterator(AStatus, senders);
  for (; !iterator->Eol(); iterator->Next()) {
    auto* patch = static_cast<TPatch*>(iterator->GetCurrentItem());
    const TPatch* other = AOther.GetPatch(*patch);
    if (!other || other->GetStatus() != patch->GetStatus())
      AList.push_back(patch);
  }
}

// Settles major, minor and level in turn, since a minor version counts only within the highest
// major one. If the patches 6.9.4 and 7.1.2 hold the highest versions, the answer is 7.1.2 and not
// 7.9.4.
TInstalledVersionInfo TParkedUpdatesManager::GetHighestUsedVersion() {
  TInstalledVersionInfo result;
  for (const TPatch* patch : FPatchList.List())
    result.MajorVersion = std::max(result.MajorVersion, patch->GetMajorVersion());
  for (const TSolution* solution : FSolutionList.List())
    result.MajorVersion = std::max(result.MajorVersion, solution->GetMajorVersion());
  result.MajorVersion = std::max(result.MajorVersion, FParkedFullUpdateInfo->GetMajorVersion());
  for (const TPatch* patch : FPatchList.List())
    if (patch->GetMajorVersion() == result.MajorVersion)
      result.MinorVersion = std::max(result.MinorVersion, patch->GetMinorVersion());
  for (const TSolution* solution : FSolutionList.List())
    if (solution->GetMajorVersion() == result.MajorVersion)
      result.MinorVersion = std::max(result.MinorVersion, solution->GetMinorVersion());
  if (FPublishedFullUpdateInfo->GetMajorVersion() == result.MajorVersion)
    result.MinorVersion = std::max(result.MinorVersion, FPublishedFullUpdateInfo->GetMinorVersion());
  // Only patches that match both the major and minor version found above can raise the level.
  for (const TPatch* patch : FPatchList.List())
    if (patch->GetMajorVersion() == result.MajorVersion && patch->GetMinorVersion() == result.MinorVersion)
      result.PatchLevel = std::max(result.PatchLevel, patch->GetPatchLevel());
  return result;
}

TInstalledVersionInfo TParkedUpdatesManager::GetInstalledQuilVersion() {
  TInstalledVersionInfo result;
  result.MajorVersion = FInstalledFullUpdateInfo->GetMajorVersion();
  result.MinorVersion = FInstalledFullUpdateInfo->GetMinorVersion();
  // Patches of other versions say nothing about the level of the installed one.
  for (const TPatch* patch : FPatchList.List())
    if (patch->GetStatus() == TUpdateStatus::usInstalled && patch->GetMajorVersion() == result.MajorVersion &&
        patch->GetMinorVersion() == result.MinorVersion)
      result.PatchLevel = std::max(result.PatchLevel, patch->GetPatchLevel());
  return result;
}

// Valid only while FPatchesInOrder is true. Looking for 7.1.2 in 6.2.1, 7.1.1, 7.1.3: index 1 is
// lower, so low becomes 2; index 2 is not, so high becomes 2 and the answer is 2. When every patch
// is lower, the answer is Count, which is not a valid index.
int TParkedUpdatesManager::PatchLowerBound(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                           std::int32_t APatchLevel) const {
  const auto key = std::make_tuple(AMajorVersion, AMinorVersion, APatchLevel);
  int low = 0;
  int high = FPatchList.Count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (PatchKey(*FPatchList.Items(middle)) < key)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// Returns a patch the store still owns, or null. The version of a stored patch must not be changed
// through the pointer: the list would fall out of order while the flag still says otherwise, and
// the binary search could miss patches.
TPatch* TParkedUpdatesManager::GetPatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                        std::int32_t APatchLevel) {
  if (FPatchesInOrder) {
    // the first of equal versions, as a walk from the front finds it
    const int at = PatchLowerBound(AMajorVersion, AMinorVersion, APatchLevel);
    // The bound may be the end of the list or the next higher version, so both the index and the
    // version are checked.
    if (at < FPatchList.Count() && SamePatch(*FPatchList.Items(at), AMajorVersion, AMinorVersion, APatchLevel))
      return FPatchList.Items(at);
    return nullptr;
  }
  for (TPatch* patch : FPatchList.List())
    if (SamePatch(*patch, AMajorVersion, AMinorVersion, APatchLevel))
      return patch;
  return nullptr;
}

TPatch* TParkedUpdatesManager::GetPatch(const TPatch& APatch) {
  return GetPatch(APatch.GetMajorVersion(), APatch.GetMinorVersion(), APatch.GetPatchLevel());
}

// The iterator refers to the store's own list, so it must not outlive the store.
std::unique_ptr<IListIterator> TParkedUpdatesManager::GetPatchIterator() {
  return std::make_unique<TStatusFilterIterator<TPatch>>(FPatchList.List(), std::nullopt, std::nullopt);
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetPatchIterator(TUpdateStatus AStatus,
                                                                       TUpdateAffectedSenders AAffectedSenders) {
  return std::make_unique<TStatusFilterIterator<TPatch>>(FPatchList.List(), AStatus, AAffectedSenders);
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetPatchIterator(TUpdateStatus AStatus) {
  // Unlike the iterator without filters, this still asks each patch whether it affects one of the
  // full set of senders.
  return GetPatchIterator(AStatus, CAllSenders);
}

// Returns the first solution in list order whose versions are equal and whose name passes
// SameText, or null. The store keeps ownership.
TSolution* TParkedUpdatesManager::GetSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                              const std::string& AName) {
  // A blank name is logged and answered with null, so RemoveSolution with a blank name answers
  // false.
  if (IsBlank(AName)) {
    UlvexLogger()->LogError("Parameter [AName] is empty");
    return nullptr;
  }
  for (TSolution* solution : FSolutionList.List())
    if (solution->GetMajorVersion() == AMajorVersion && solution->GetMinorVersion() == AMinorVersion &&
        SameText(solution->GetName(), AName))
      return solution;
  return nullptr;
}

TSolution* TParkedUpdatesManager::GetSolution(const TSolution& ASolution) {
  return GetSolution(ASolution.GetMajorVersion(), ASolution.GetMinorVersion(), ASolution.GetName());
}

// With the flag set only the name counts. If the same name is stored under several versions, the
// first in the list is returned.
TSolution* TParkedUpdatesManager::GetSolution(const TSolution& ASolution, bool AIgnoreMajorMinorVersion) {
  if (!AIgnoreMajorMinorVersion)
    return GetSolution(ASolution);
  if (IsBlank(ASolution.GetName())) {
    UlvexLogger()->LogError("Parameter [AName] is empty");
    return nullptr;
  }
  for (TSolution* solution : FSolutionList.List())
    if (SameText(solution->GetName(), ASolution.GetName()))
      return solution;
  return nullptr;
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetSolutionIterator() {
  return std::make_unique<TStatusFilterIterator<TSolution>>(FSolutionList.List(), std::nullopt, std::nullopt);
}

std::unique_ptr<IListIterator> TParkedUpdatesManager::GetSolutionIterator(TUpdateStatus AStatus) {
  // Solutions are never filtered by sender here. TSolution still needs IsAffectingSenders, because
  // the shared template has to compile for it.
  return std::make_unique<TStatusFilterIterator<TSolution>>(FSolutionList.List(), AStatus, std::nullopt);
}

bool TParkedUpdatesManager::RemovePatch(const TPatch& APatch) {
  return RemovePatch(APatch.GetMajorVersion(), APatch.GetMinorVersion(), APatch.GetPatchLevel());
}

bool TParkedUpdatesManager::RemovePatch(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                        std::int32_t APatchLevel) {
  TPatch* patch = GetPatch(AMajorVersion, AMinorVersion, APatchLevel);
  if (!patch) {
    UlvexLogger()->LogWarning("Patch not found");
    return false;
  }
  // FPatchesInOrder is left as it is, which relies on Remove keeping the order of the other
  // patches.
  FPatchList.Remove(patch);
  return true;
}

bool TParkedUpdatesManager::RemoveSolution(const TSolution& ASolution) {
  return RemoveSolution(ASolution.GetMajorVersion(), ASolution.GetMinorVersion(), ASolution.GetName());
}

bool TParkedUpdatesManager::RemoveSolution(std::int32_t AMajorVersion, std::int32_t AMinorVersion,
                                           const std::string& AName) {
  TSolution* solution = GetSolution(AMajorVersion, AMinorVersion, AName);
  if (!solution)
    return false;
  FSolutionList.Remove(solution);
  return true;
}

// Drops patches older than the given version, or all of them, and moves the remaining solutions to
// the highest version in use. With 7.1 as the limit, 6.2.1 and 7.0.4 go and 7.1.0 stays.
void TParkedUpdatesManager::RemoveOldUpdates(std::int32_t ABeforeMajorVersion, std::int32_t ABeforeMinorVersion,
                                             bool ARemoveAllPatches) {
  // One version against another: 7.1 is not older than 6.2.
  const auto before = std::make_pair(ABeforeMajorVersion, ABeforeMinorVersion);
  // Runs backwards because a removal shifts only the later items, which were already visited; a
  // forward walk would skip the one after each removed patch.
  for (int i = FPatchList.Count() - 1; i >= 0; --i) {
    TPatch* patch = FPatchList.Items(i);
    if (ARemoveAllPatches || std::make_pair(patch->GetMajorVersion(), patch->GetMinorVersion()) < before)
      FPatchList.Remove(patch);
  }
  // Taken after the removal, so that dropped patches no longer count.
  const TInstalledVersionInfo highest = GetHighestUsedVersion();
  for (TSolution* solution : FSolutionList.List()) {
    solution->SetMajorVersion(highest.MajorVersion);
    solution->SetMinorVersion(highest.MinorVersion);
  }
}

void TParkedUpdatesManager::ClearContent() {
  FPatchList.Clear();
  // An empty list is in order, so the next AddPatch can insert by position.
  FPatchesInOrder = true;
  FSolutionList.Clear();
  FPublishedFullUpdateInfo->Clear();
  FInstalledFullUpdateInfo->Clear();
}

// Every path that leaves the patches in another order must end here before the binary search may
// be used.
void TParkedUpdatesManager::SortPatches() {
  FPatchList.Sort([](const TPatch* A, const TPatch* B) { return PatchKey(*A) < PatchKey(*B); });
  FPatchesInOrder = true;
}

// False has two meanings: for a missing or empty file the store has been cleared, while after a
// failure the content is as it was before the call.
bool TParkedUpdatesManager::LoadFromFile(const std::string& AFileName) {
  auto log = UlvexLogger();
  // Held through parsing as well, so no other holder of this mutex can write the file in the
  // middle of a read.
  TMutexHold hold(FMutex);
  const std::string key = StoreFileKey(AFileName);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(AFileName, error);
  // An empty file holds nothing a save could lose: it counts as none.
  if (status.type() == std::filesystem::file_type::not_found ||
      (std::filesystem::is_regular_file(status) && std::filesystem::file_size(AFileName, error) == 0 && !error)) {
    // Since there is nothing to protect, an earlier entry in FUnreadFiles is dropped too, and a
    // later save may create the file.
    ClearContent();
    FUnreadFiles.erase(key);
    log->LogWarning("File does not exist");
    return false;
  }
  try {
    // The error comes from the status call or from the size query above. Throwing sends it to the
    // handler that marks the file as unread.
    if (error)
      throw EReadError(AFileName + ": " + error.message());
    if (!std::filesystem::is_regular_file(status))
      throw EReadError(AFileName + " is not a file");
    // Store files also come from the update location: one far beyond any store is refused.
    if (std::filesystem::file_size(AFileName) > CMaxStoreFileSize)
      throw EReadError("The file is larger than a store file can be");
    TXmlSerializer serializer;
    serializer.LoadFromFile(AFileName);
    // Parsing fills this object only. If anything throws up to the end of ReadContent, the old
    // content has not been touched.
    TReadContent read;
    ReadContent(serializer, read);
    ClearContent();
    TakeContent(read);
    // TakeContent leaves the patches in the file's order, so they are sorted before any lookup.
    SortPatches();
    FUnreadFiles.erase(key);
    return true;
  } catch (const std::exception& e) {
    log->LogException(e, "Failed to load file content");
    // What the file holds is not known, so neither this object nor a save of it may replace
    // it: a load, change and save would lose every entry of a file that was only unreadable.
    FUnreadFiles.insert(key);
    return false;
  }
}

void TParkedUpdatesManager::ReadContent(TSerializer& ASerializer, TReadContent& ARead) {
  // Only an XML serializer has its root name checked up front; for others the cast gives null and
  // BeginObjectRead alone decides.
  auto* xml = dynamic_cast<TXmlSerializer*>(&ASerializer);
  if (xml && !SameText(xml->GetRootNodeName(), CRootName))
    return;
  if (!ASerializer.BeginObjectRead(CRootName))
    return;
  ARead.Patches.Deserialize(ASerializer);
  ARead.Solutions.Deserialize(ASerializer);
  ARead.Published = ReadFullInfo(ASerializer, "TFullPublished");
  ARead.Installed = ReadFullInfo(ASerializer, "TFullInstalled");
  ARead.Parked = ReadFullInfo(ASerializer, "TFullParked");
  ASerializer.EndObjectRead(CRootName);
}

// The lists are always replaced, even by empty ones, while an info is replaced only when one was
// read.
void TParkedUpdatesManager::TakeContent(TReadContent& ARead) {
  FPatchList.TakeFrom(ARead.Patches);
  FPatchesInOrder = false; // in the file's order until sorted
  FSolutionList.TakeFrom(ARead.Solutions);
  // An info the file does not hold stays as it was.
  if (ARead.Published)
    FPublishedFullUpdateInfo = std::move(ARead.Published);
  if (ARead.Installed)
    FInstalledFullUpdateInfo = std::move(ARead.Installed);
  if (ARead.Parked)
    FParkedFullUpdateInfo = std::move(ARead.Parked);
}

// Unlike LoadFromFile, this neither clears nor sorts. Lookups walk the list from the front until
// the next sort.
void TParkedUpdatesManager::Deserialize(TSerializer& ASerializer) {
  TReadContent read;
  ReadContent(ASerializer, read);
  TakeContent(read);
}

// Writes under the root name that ReadContent looks for, with the parts in the same order as they
// are read there.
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
  auto log = UlvexLogger();
  // Held over both attempts and the pause between them, so others waiting for this mutex also wait
  // out the pause.
  TMutexHold hold(FMutex);
  // The entry goes away once this object loads the file successfully or finds it missing or empty.
  // The set belongs to this object alone.
  if (FUnreadFiles.contains(StoreFileKey(AFileName))) {
    log->LogError("The file could not be read, so it is kept as it is: " + AFileName);
    return false;
  }
  // The whole text is built before the disk is touched, so a serializing error leaves the file
  // alone, and both attempts write the same text.
  std::string content;
  try {
    TXmlSerializer serializer;
    serializer.SetXmlFormatType(TXmlFormatType::xfReadable);
    Serialize(serializer);
    content = serializer.GetXml();
  } catch (const std::exception& e) {
    log->LogException(e, "Failed to save file");
    return false;
  }
  // Through a temporary file: a crash mid-save leaves the old store, never half of one.
  std::error_code folderError;
  // A bare file name has no parent folder to create. An error here is not reported by itself; if
  // the folder is really missing, the write below fails and is logged.
  if (const auto folder = std::filesystem::path(AFileName).parent_path(); !folder.empty())
    std::filesystem::create_directories(folder, folderError);
  try {
    AtomicSaveFile(AFileName, content);
    return true;
  } catch (const std::exception& e) {
    log->LogException(e, "Failed to save file");
    log->LogMessage("Wait a second and try again, because maybe the target file is blocked by another process");
  }
  // An empty function set through SetRetryWait means no pause, and the second attempt follows at
  // once.
  if (FRetryWait)
    FRetryWait();
  try {
    AtomicSaveFile(AFileName, content);
    return true;
  } catch (const std::exception& e) {
    log->LogException(e, "Also the second attempt to save the file failed");
    return false;
  }
}

void TParkedUpdatesManager::UpdateCheckSumOfFullUpdate(TUpdateAffectedSender ASender, const std::string& ANewCheckSum,
                                                       bool AModifyPublishedFullUpdate) {
  // Chooses between the published and the installed info; the parked one is not changed here.
  TFullUpdateInfo& info = AModifyPublishedFullUpdate ? *FPublishedFullUpdateInfo : *FInstalledFullUpdateInfo;
  switch (ASender) {
  case TUpdateAffectedSender::uaClient:
    info.SetClientMD5(ANewCheckSum);
    break;
  case TUpdateAffectedSender::uaConsole:
    info.SetConsoleMD5(ANewCheckSum);
    break;
  case TUpdateAffectedSender::uaServer:
    info.SetServerMD5(ANewCheckSum);
    break;
  case TUpdateAffectedSender::uaPatcher:
    info.SetPatcherMD5(ANewCheckSum);
    break;
  }
  // The date is set whichever checksum changed, on the installed info as well as on the published
  // one.
  info.SetPublishDate(Date());
}

void SetParkedUpdatesRetryWait(TParkedUpdatesRetryWait AWait) {
  // A save that is already waiting uses its own copy, so the new function takes effect from the
  // next pause on.
  std::lock_guard guard(GRetryWaitLock);
  GRetryWait = std::move(AWait);
}

std::shared_ptr<IParkedUpdatesManager> GetParkedUpdatesManager(const std::string& AMutexName) {
  UlvexLogger()->LogMessage("GetParkedUpdatesManager");
  return std::make_shared<TParkedUpdatesManager>(AMutexName);
}

} // namespace quil
