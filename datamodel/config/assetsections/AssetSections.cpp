#include "datamodel/config/assetsections/AssetSections.h"

#include <deque>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TAssetManagementConfig::TAssetManagementConfig() {
  RegisterConfigList(FAssetStates);
  FQueriesChanged = FAssetQueries.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        if (AAction == TCollectionChangedAction::caAdded) RegisterChildConfig(*static_cast<TQueryData*>(AItem));
        else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted)
          UnregisterChildConfig(*static_cast<TQueryData*>(AItem));
      });
  for (int i = 0; i < 5; ++i) FNamedQueries[i] = &CreateQuery(FixedQueryId(i));
  RegisterChildConfig(FCSVImport);
  RegisterChildConfig(FInventoryNumber);
}

TQueryData& TAssetManagementConfig::CreateQuery(const char* AId) {
  auto& LQuery = FAssetQueries.Emplace();
  LQuery.SetID(AId);
  LQuery.GetACL().AddDefaultEntries();
  return LQuery;
}

const char* TAssetManagementConfig::FixedQueryId(int AIndex) {
  static constexpr const char* CIds[] = {CAssetTypeQueryId, CLocationQueryId, CDepartmentQueryId,
                                         CCostCenterQueryId, CAssetCollectionQueryId};
  return CIds[AIndex];
}

TQueryData* TAssetManagementConfig::FixedQuery(int AIndex) const {
  for (auto* LQuery : FAssetQueries)
    if (LQuery->GetID() == FixedQueryId(AIndex)) return LQuery;
  return nullptr;
}

void TAssetManagementConfig::AdoptNamedQuery(int AIndex, std::unique_ptr<TQueryData> AQuery) {
  if (!AQuery) {
    FNamedQueries[AIndex] = nullptr;
    return;
  }
  for (auto* LQuery : FAssetQueries)
    if (SameText(LQuery->GetID(), AQuery->GetID())) {
      LQuery->Assign(*AQuery);
      FNamedQueries[AIndex] = LQuery;
      return;
    }
  auto& LQuery = *AQuery;
  FAssetQueries.Add(std::move(AQuery));
  FNamedQueries[AIndex] = &LQuery;
}

void TAssetManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  SharedCollectionUpdater<TAssetManagementConfig, TAssetState>().UpdateList(LSource->FAssetStates, FAssetStates);
  // The five queries live as long as the section. A slot's query that a document gave another
  // ID takes that ID here first, so that the list copy updates it in place instead of dropping
  // it (and the reference with it).
  for (int i = 0; i < 5; ++i) {
    TQueryData* LOwn = FNamedQueries[i].Get();
    const TQueryData* LTheirs = LSource->FNamedQueries[i].Get();
    if (!LOwn || !LTheirs || LOwn->GetID() == LTheirs->GetID()) continue;
    TUpdateScope LSilent(*LOwn);
    LOwn->SetID(LTheirs->GetID());
  }
  bool LNamed[5];
  for (int i = 0; i < 5; ++i) LNamed[i] = FNamedQueries[i].Get() != nullptr;
  SharedCollectionUpdater<TAssetManagementConfig, TQueryData>().UpdateList(LSource->FAssetQueries, FAssetQueries);
  // a source without one of them leaves the target its slot's query under the fixed ID
  for (int i = 0; i < 5; ++i) {
    if (FNamedQueries[i].Get() || !LNamed[i]) continue;
    TQueryData* LQuery = FixedQuery(i);
    FNamedQueries[i] = LQuery ? LQuery : &CreateQuery(FixedQueryId(i));
  }
  FCSVImport.Assign(LSource->FCSVImport);
  FInventoryNumber.Assign(LSource->FInventoryNumber);
}


bool TAssetManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TAssetManagementConfig*>(&AObj);
  return LOther && FCSVImport.IsStateEqualTo(LOther->FCSVImport) &&
         FInventoryNumber.IsStateEqualTo(LOther->FInventoryNumber) &&
         ListsStateEqual(FAssetStates, LOther->FAssetStates) && ListsStateEqual(FAssetQueries, LOther->FAssetQueries);
}

void TAssetManagementConfig::PrepareForDatabaseStorage() {
  inherited::PrepareForDatabaseStorage();
  for (auto& LRef : FNamedQueries) LRef = nullptr;
}

void TAssetManagementConfig::ResetAction() {
  {
    std::deque<TUpdateScope> LUpdates;
    for (auto* LQuery : FAssetQueries) LUpdates.emplace_back(*LQuery);
    for (auto* LQuery : FAssetQueries) {
      ResetListActions(LQuery->GetFieldList());
      LQuery->ResetAction();
    }
  }
  inherited::ResetAction();
  for (auto* LState : FAssetStates) LState->ResetAction();
}

void TAviraConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TAviraConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TAviraConfig*>(&AObj);
  return LOther && FModuleInstallation == LOther->FModuleInstallation &&
         FInstallationLanguage == LOther->FInstallationLanguage &&
         FShowFirstStepsWizard == LOther->FShowFirstStepsWizard &&
         SameText(FInstallationPath, LOther->FInstallationPath) && SameText(FLicenseEMail, LOther->FLicenseEMail);
}

void TCommunicationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TCommunicationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TCommunicationConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

bool TContainerConfig::IsStateEqualTo(const TQuilData& AObj) const {
  return dynamic_cast<const TContainerConfig*>(&AObj) != nullptr;
}

void TDistribFileRepositoryConfig::SetNumberOfConnectionErrorsBeforePause(std::int32_t AValue) {
  SetCheckedCount(*this, FNumberOfConnectionErrorsBeforePause, AValue, "NumberOfConnectionErrorsBeforePause", 0);
}
void TDistribFileRepositoryConfig::SetNumberOfSyncProcessors(std::int32_t AValue) {
  SetCheckedCount(*this, FNumberOfSyncProcessors, AValue, "NumberOfSyncProcessors", 1);
}
void TDistribFileRepositoryConfig::SetTimeMinutesToWaitAfterConnectionFailure(std::int32_t AValue) {
  if (IsCountAcceptable(*this, "TimeMinutesToWaitAfterConnectionFailure", AValue, 0))
    FTimeMinutesToWaitAfterConnectionFailure = AValue;
}
void TDistribFileRepositoryConfig::SetConnectionTimeOut(std::int32_t AValue) {
  SetCheckedCount(*this, FConnectionTimeOut, AValue, "ConnectionTimeOut", 0);
}
void TDistribFileRepositoryConfig::SetAllowedFileSizeDelta(std::int32_t AValue) {
  SetCheckedCount(*this, FAllowedFileSizeDelta, AValue, "AllowedFileSizeDelta", 0);
}

void TDistribFileRepositoryConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TDistribFileRepositoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDistribFileRepositoryConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TAssetManagementConfig, TAviraConfig, TCommunicationConfig, TContainerConfig,
    TDistribFileRepositoryConfig);

} // namespace quil
