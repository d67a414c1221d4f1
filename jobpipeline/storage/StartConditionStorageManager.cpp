/*
 * Keeps the state of start conditions across runs, in one XML file with a node per job. Registered
 * jobs are tracked through their own live lists, while the state of jobs that are absent is held
 * as owned copies. Registering moves stored values into the job, and unregistering takes a copy
 * back. Loading may come before or after jobs register, as it serves both cases. A save writes
 * both groups, so an absent job does not lose its state.
 */
#include "jobpipeline/storage/StartConditionStorageManager.h"

#include <algorithm>

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "jobpipeline/storage/StorageFiles.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

constexpr std::string_view kRoot = "Root";

// The list name of a job: "N" and its ID without the braces. An ID that would not come back
// from that name, or that is no element name, gets none, so that it cannot spoil the file.
std::string ListNameOf(const std::string& AJobId) {
  // "{4F-1}" gives "N4F-1"; the leading letter is needed because an XML name cannot begin with a
  // digit. "{}" is too short and "{a b}" holds a space, so both give an empty name.
  if (AJobId.size() < 3 || AJobId.front() != '{' || AJobId.back() != '}')
    return {};
  const std::string_view inner(AJobId.data() + 1, AJobId.size() - 2);
  const bool valid = std::all_of(inner.begin(), inner.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
           c == '.';
  });
  return valid ? "N" + std::string(inner) : std::string();
}

// Creating through the class information gives the copy the same derived class as the source,
// which a plain copy of the base would lose.
std::unique_ptr<TStartConditionStorage> CopyOf(const TStartConditionStorage& AStorage) {
  auto object = AStorage.ClassInfo().Create();
  std::unique_ptr<TStartConditionStorage> copy(static_cast<TStartConditionStorage*>(object.release()));
  // Assign copies the kind's value only
  copy->SetConditionId(AStorage.GetConditionId());
  copy->Assign(AStorage);
  return copy;
}

} // namespace

TStartConditionStorageManager::TStartConditionStorageManager() = default;
TStartConditionStorageManager::~TStartConditionStorageManager() = default;

// Pairs the storages by condition ID, ignoring case, and the first match wins. A live condition
// without a stored partner keeps its values, and a stored one without a live partner is passed
// over.
void TStartConditionStorageManager::CopyStoredValues(const std::string& AJobId, const TStorageList& AStored,
                                                     const TStorageList& ALive) {
  for (TStartConditionStorage* live : ALive) {
    const TStartConditionStorage* found = nullptr;
    for (const TStartConditionStorage* stored : AStored)
      if (SameText(stored->GetConditionId(), live->GetConditionId())) {
        found = stored;
        break;
      }
    if (!found)
      continue;
    live->Assign(*found);
    // Must follow Assign, since it is to work on the values just taken over.
    live->AfterLoad();
    UlvexLogger()->LogString(TUlvexLevel::lvDebug, "Store of job after update", AJobId);
  }
}

void TStartConditionStorageManager::ReadFile(std::map<std::string, std::unique_ptr<TStorageList>>& AStores) {
  auto log = UlvexLogger();
  const std::string filePath = GetFilePath();
  log->LogString("Storage file", filePath);
  try {
    TXmlSerializer serializer;
    if (!LoadStorageFile(serializer, filePath)) {
      log->LogMessage("File not found");
      return;
    }
    // The level is checked first so that the XML text is not built when nobody logs it.
    if (log->IsOn(TUlvexLevel::lvDebug))
      log->LogText(TUlvexLevel::lvDebug, "File content", serializer.GetXml());
    if (serializer.GetRootNodeName() != kRoot)
      throw EReadError("The file holds no " + std::string(kRoot));
    // Filled aside and handed over only at the end, so a failure halfway leaves the caller's map
    // as it was.
    std::map<std::string, std::unique_ptr<TStorageList>> read;
    serializer.BeginObjectRead(kRoot);
    auto iterator = serializer.GetIterator({});
    while (iterator->MoveNext()) {
      const std::string name = iterator->GetCurrentName();
      // Nodes not named in the form that ListNameOf gives are skipped. The rest are turned back
      // into IDs below: "N4F-1" becomes "{4F-1}".
      if (name.size() < 2 || name.front() != 'N')
        continue;
      serializer.PrepareForIterator(*iterator);
      // entered already: the list is a child of the job's node
      serializer.SetPreparedForIterator(false);
      auto list = std::make_unique<TStorageList>(true);
      TAbstractSerializerHelper::Deserialize(serializer, *list);
      serializer.EndObjectRead(name);
      read["{" + name.substr(1) + "}"] = std::move(list);
    }
    AStores = std::move(read);
  } catch (const std::exception& e) {
    log->LogException(e, "TStartConditionStorageManager.LoadData");
    if (const std::string aside = KeepCorruptFileAside(filePath); !aside.empty())
      log->LogWarning("The unreadable file is kept as \"%s\"", aside);
  }
}

// Works once per object. State of a job already registered is copied straight into its live list;
// other state waits until its job registers.
void TStartConditionStorageManager::LoadConditionStorages() {
  if (FStoresLoaded)
    return;
  std::map<std::string, std::unique_ptr<TStorageList>> stores;
  ReadFile(stores);
  for (auto& [id, list] : stores) {
    if (const auto active = FActiveStoresDict.find(id); active != FActiveStoresDict.end())
      CopyStoredValues(id, *list, *active->second);
    else
      // a job that left before the load keeps its newer state
      FInactiveStoresDict.try_emplace(id, std::move(list));
  }
  // Set even when ReadFile found no file or failed, so later calls do not read again.
  FStoresLoaded = true;
}

// Keeps a pointer to the job's own list, not a copy, so saves see its current values. The job must
// therefore be unregistered before that list goes away.
void TStartConditionStorageManager::RegisterJob(TJob& AJob) {
  const std::string id = AJob.GetID();
  const TStorageList& live = AJob.GetCondition().GetConditionStorages();
  if (const auto inactive = FInactiveStoresDict.find(id); inactive != FInactiveStoresDict.end()) {
    CopyStoredValues(id, *inactive->second, live);
    // An ID left in both maps would be written to the file twice.
    FInactiveStoresDict.erase(inactive);
  }
  FActiveStoresDict.try_emplace(id, &live);
}

void TStartConditionStorageManager::UnRegisterJob(TJob& AJob) {
  const std::string id = AJob.GetID();
  FActiveStoresDict.erase(id);
  // State already held for this ID is kept, so unregistering a job a second time does not replace
  // it.
  if (FInactiveStoresDict.contains(id))
    return;
  // Deep copies in an owning list, because the job's own storages may go with the job.
  auto copies = std::make_unique<TStorageList>(true);
  for (const TStartConditionStorage* storage : AJob.GetCondition().GetConditionStorages())
    copies->Add(CopyOf(*storage));
  FInactiveStoresDict.emplace(id, std::move(copies));
}

std::string TStartConditionStorageManager::ConditionStoragesXml() {
  TXmlSerializer serializer;
  serializer.BeginObjectWrite(kRoot);
  auto Write = [&](const std::string& AId, const TStorageList& AList) {
    const std::string name = ListNameOf(AId);
    // Only this job is left out; the others are still written.
    if (name.empty()) {
      UlvexLogger()->LogWarning("The condition state of job \"%s\" cannot be stored under its ID", AId);
      return;
    }
    serializer.BeginObjectWrite(name);
    TAbstractSerializerHelper::Serialize(serializer, AList);
    serializer.EndObjectWrite(name);
  };
  for (const auto& [id, list] : FActiveStoresDict)
    Write(id, *list);
  for (const auto& [id, list] : FInactiveStoresDict)
    Write(id, *list);
  serializer.EndObjectWrite(kRoot);
  return serializer.GetXml();
}

// Answers whether the file holds the current state, which includes the case where nothing had to
// be written.
bool TStartConditionStorageManager::SaveConditionStorages() {
  auto log = UlvexLogger();
  try {
    std::string xml = ConditionStoragesXml();
    // the file holds it already: a job whose end changed no state costs the disk nothing
    if (FSavedXml && *FSavedXml == xml)
      return true;
    SaveStorageFile(xml, GetFilePath());
    if (log->IsOn(TUlvexLevel::lvDebug))
      log->LogText(TUlvexLevel::lvDebug, "ConditionStorage", xml);
    // Remembered only after the write succeeded, so after a failure the next call writes again
    // even if the state is unchanged.
    FSavedXml = std::move(xml);
    return true;
  } catch (const std::exception& e) {
    log->LogException(e, "TStartConditionStorageManager.SaveConditionStorages");
    return false;
  }
}

} // namespace quil
