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
  if (AJobId.size() < 3 || AJobId.front() != '{' || AJobId.back() != '}') return {};
  const std::string_view LInner(AJobId.data() + 1, AJobId.size() - 2);
  const bool LValid = std::all_of(LInner.begin(), LInner.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.';
  });
  return LValid ? "N" + std::string(LInner) : std::string();
}

std::unique_ptr<TStartConditionStorage> CopyOf(const TStartConditionStorage& AStorage) {
  auto LObject = AStorage.ClassInfo().Create();
  std::unique_ptr<TStartConditionStorage> LCopy(static_cast<TStartConditionStorage*>(LObject.release()));
  // Assign copies the kind's value only
  LCopy->SetConditionId(AStorage.GetConditionId());
  LCopy->Assign(AStorage);
  return LCopy;
}

} // namespace

TStartConditionStorageManager::TStartConditionStorageManager() = default;
TStartConditionStorageManager::~TStartConditionStorageManager() = default;

void TStartConditionStorageManager::CopyStoredValues(const std::string& AJobId, const TStorageList& AStored,
                                                     const TStorageList& ALive) {
  for (TStartConditionStorage* LLive : ALive) {
    const TStartConditionStorage* LFound = nullptr;
    for (const TStartConditionStorage* LStored : AStored)
      if (SameText(LStored->GetConditionId(), LLive->GetConditionId())) {
        LFound = LStored;
        break;
      }
    if (!LFound) continue;
    LLive->Assign(*LFound);
    LLive->AfterLoad();
    UlvexLogger()->LogString(TUlvexLevel::lvDebug, "Store of job after update", AJobId);
  }
}

void TStartConditionStorageManager::ReadFile(std::map<std::string, std::unique_ptr<TStorageList>>& AStores) {
  auto LLog = UlvexLogger();
  const std::string LFilePath = GetFilePath();
  LLog->LogString("Storage file", LFilePath);
  try {
    TXmlSerializer LSerializer;
    if (!LoadStorageFile(LSerializer, LFilePath)) {
      LLog->LogMessage("File not found");
      return;
    }
    if (LLog->IsOn(TUlvexLevel::lvDebug)) LLog->LogText(TUlvexLevel::lvDebug, "File content", LSerializer.GetXml());
    if (LSerializer.GetRootNodeName() != kRoot) throw EReadError("The file holds no " + std::string(kRoot));
    std::map<std::string, std::unique_ptr<TStorageList>> LRead;
    LSerializer.BeginObjectRead(kRoot);
    auto LIterator = LSerializer.GetIterator({});
    while (LIterator->MoveNext()) {
      const std::string LName = LIterator->GetCurrentName();
      if (LName.size() < 2 || LName.front() != 'N') continue;
      LSerializer.PrepareForIterator(*LIterator);
      // entered already: the list is a child of the job's node
      LSerializer.SetPreparedForIterator(false);
      auto LList = std::make_unique<TStorageList>(true);
      TAbstractSerializerHelper::Deserialize(LSerializer, *LList);
      LSerializer.EndObjectRead(LName);
      LRead["{" + LName.substr(1) + "}"] = std::move(LList);
    }
    AStores = std::move(LRead);
  } catch (const std::exception& E) {
    LLog->LogException(E, "TStartConditionStorageManager.LoadData");
    if (const std::string LAside = KeepCorruptFileAside(LFilePath); !LAside.empty())
      LLog->LogWarning("The unreadable file is kept as \"%s\"", LAside);
  }
}

void TStartConditionStorageManager::LoadConditionStorages() {
  if (FStoresLoaded) return;
  std::map<std::string, std::unique_ptr<TStorageList>> LStores;
  ReadFile(LStores);
  for (auto& [LId, LList] : LStores) {
    if (const auto LActive = FActiveStoresDict.find(LId); LActive != FActiveStoresDict.end())
      CopyStoredValues(LId, *LList, *LActive->second);
    else
      // a job that left before the load keeps its newer state
      FInactiveStoresDict.try_emplace(LId, std::move(LList));
  }
  FStoresLoaded = true;
}

void TStartConditionStorageManager::RegisterJob(TJob& AJob) {
  const std::string LId = AJob.GetID();
  const TStorageList& LLive = AJob.GetCondition().GetConditionStorages();
  if (const auto LInactive = FInactiveStoresDict.find(LId); LInactive != FInactiveStoresDict.end()) {
    CopyStoredValues(LId, *LInactive->second, LLive);
    FInactiveStoresDict.erase(LInactive);
  }
  FActiveStoresDict.try_emplace(LId, &LLive);
}

void TStartConditionStorageManager::UnRegisterJob(TJob& AJob) {
  const std::string LId = AJob.GetID();
  FActiveStoresDict.erase(LId);
  if (FInactiveStoresDict.contains(LId)) return;
  auto LCopies = std::make_unique<TStorageList>(true);
  for (const TStartConditionStorage* LStorage : AJob.GetCondition().GetConditionStorages())
    LCopies->Add(CopyOf(*LStorage));
  FInactiveStoresDict.emplace(LId, std::move(LCopies));
}

std::string TStartConditionStorageManager::ConditionStoragesXml() {
  TXmlSerializer LSerializer;
  LSerializer.BeginObjectWrite(kRoot);
  auto Write = [&](const std::string& AId, const TStorageList& AList) {
    const std::string LName = ListNameOf(AId);
    if (LName.empty()) {
      UlvexLogger()->LogWarning("The condition state of job \"%s\" cannot be stored under its ID", AId);
      return;
    }
    LSerializer.BeginObjectWrite(LName);
    TAbstractSerializerHelper::Serialize(LSerializer, AList);
    LSerializer.EndObjectWrite(LName);
  };
  for (const auto& [LId, LList] : FActiveStoresDict) Write(LId, *LList);
  for (const auto& [LId, LList] : FInactiveStoresDict) Write(LId, *LList);
  LSerializer.EndObjectWrite(kRoot);
  return LSerializer.GetXml();
}

bool TStartConditionStorageManager::SaveConditionStorages() {
  auto LLog = UlvexLogger();
  try {
    const std::string LXml = ConditionStoragesXml();
    SaveStorageFile(LXml, GetFilePath());
    if (LLog->IsOn(TUlvexLevel::lvDebug)) LLog->LogText(TUlvexLevel::lvDebug, "ConditionStorage", LXml);
    return true;
  } catch (const std::exception& E) {
    LLog->LogException(E, "TStartConditionStorageManager.SaveConditionStorages");
    return false;
  }
}

} // namespace quil
