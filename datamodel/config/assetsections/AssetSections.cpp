/*
 * Keeps the asset section's states, queries, import and inventory-number settings together and
 * implements the antivirus, communication, container and file repository sections. The five named
 * slots point into FAssetQueries: the constructor fills them, AdoptNamedQuery redirects them,
 * Assign restores those that the list copy emptied, and PrepareForDatabaseStorage clears them.
 * Slot order and the order in FixedQueryId must agree, as both are addressed by the same index
 * from 0 to 4. Queries are watched as child configurations, asset states as items of a registered
 * list.
 */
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
  // This subscription must precede the creation of the five queries below, since the added event
  // is what registers each query as a child. Being children rather than items of a configuration
  // list, the queries are reset by the base ResetAction, but those marked deleted are not removed
  // by it.
  FQueriesChanged =
      FAssetQueries.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        if (AAction == TCollectionChangedAction::caAdded)
          RegisterChildConfig(*static_cast<TQueryData*>(AItem));
        else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted)
          UnregisterChildConfig(*static_cast<TQueryData*>(AItem));
      });
  for (int i = 0; i < 5; ++i)
    FNamedQueries[i] = &CreateQuery(FixedQueryId(i));
  RegisterChildConfig(FCSVImport);
  RegisterChildConfig(FInventoryNumber);
}

TQueryData& TAssetManagementConfig::CreateQuery(const char* AId) {
  auto& query = FAssetQueries.Emplace();
  query.SetID(AId);
  query.GetACL().AddDefaultEntries();
  return query;
}

const char* TAssetManagementConfig::FixedQueryId(int AIndex) {
  static constexpr const char* CIds[] = {CAssetTypeQueryId, CLocationQueryId, CDepartmentQueryId, CCostCenterQueryId,
                                         CAssetCollectionQueryId};
  return CIds[AIndex];
}

// The ID is compared exactly, case included; null means that the list holds no query with this
// slot's fixed ID.
TQueryData* TAssetManagementConfig::FixedQuery(int AIndex) const {
  for (auto* query : FAssetQueries)
    if (query->GetID() == FixedQueryId(AIndex))
      return query;
  return nullptr;
}

void TAssetManagementConfig::AdoptNamedQuery(int AIndex, std::unique_ptr<TQueryData> AQuery) {
  if (!AQuery) {
    FNamedQueries[AIndex] = nullptr;
    return;
  }
  for (auto* query : FAssetQueries)
    if (SameText(query->GetID(), AQuery->GetID())) {
      // The listed query stays and only takes over the content, so pointers to it remain valid;
      // AQuery is destroyed on return.
      query->Assign(*AQuery);
      FNamedQueries[AIndex] = query;
      return;
    }
  // The reference is taken before the move, which leaves AQuery null.
  auto& query = *AQuery;
  FAssetQueries.Add(std::move(AQuery));
  FNamedQueries[AIndex] = &query;
}

void TAssetManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  SharedCollectionUpdater<TAssetManagementConfig, TAssetState>().UpdateList(source->FAssetStates, FAssetStates);
  // The five queries live as long as the section. A slot's query that a document gave another
  // ID takes that ID here first, so that the list copy updates it in place instead of dropping
  // it (and the reference with it).
  for (int i = 0; i < 5; ++i) {
    TQueryData* own = FNamedQueries[i].Get();
    const TQueryData* theirs = source->FNamedQueries[i].Get();
    // An empty slot on either side, such as in a source prepared for database storage, leaves the
    // own ID alone.
    if (!own || !theirs || own->GetID() == theirs->GetID())
      continue;
    TUpdateScope silent(*own);
    own->SetID(theirs->GetID());
  }
  // The list update can remove a slot's query and thereby empty the slot. Noting which slots were
  // filled before tells those apart from slots that were already empty and stay so.
  bool named[5];
  for (int i = 0; i < 5; ++i)
    named[i] = FNamedQueries[i].Get() != nullptr;
  SharedCollectionUpdater<TAssetManagementConfig, TQueryData>().UpdateList(source->FAssetQueries, FAssetQueries);
  // a source without one of them leaves the target its slot's query under the fixed ID
  for (int i = 0; i < 5; ++i) {
    if (FNamedQueries[i].Get() || !named[i])
      continue;
    // A query already in the updated list under the fixed ID is reused; creating another would
    // give two with one ID.
    TQueryData* query = FixedQuery(i);
    FNamedQueries[i] = query ? query : &CreateQuery(FixedQueryId(i));
  }
  FCSVImport.Assign(source->FCSVImport);
  FInventoryNumber.Assign(source->FInventoryNumber);
}

bool TAssetManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetManagementConfig*>(&AObj);
  return other && FCSVImport.IsStateEqualTo(other->FCSVImport) &&
         FInventoryNumber.IsStateEqualTo(other->FInventoryNumber) &&
         ListsStateEqual(FAssetStates, other->FAssetStates) && ListsStateEqual(FAssetQueries, other->FAssetQueries);
}

void TAssetManagementConfig::PrepareForDatabaseStorage() {
  inherited::PrepareForDatabaseStorage();
  // Only the references go; the queries themselves remain in FAssetQueries.
  for (auto& ref : FNamedQueries)
    ref = nullptr;
}

void TAssetManagementConfig::ResetAction() {
  {
    // The scopes keep every query in its update bracket until all are reset, and the block closes
    // them before the inherited call. A deque grows at its end without moving its elements, so the
    // scopes stay where they were built.
    std::deque<TUpdateScope> updates;
    for (auto* query : FAssetQueries)
      updates.emplace_back(*query);
    for (auto* query : FAssetQueries) {
      ResetListActions(query->GetFieldList());
      query->ResetAction();
    }
  }
  inherited::ResetAction();
  for (auto* state : FAssetStates)
    state->ResetAction();
}

void TAviraConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TAviraConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAviraConfig*>(&AObj);
  return other && FModuleInstallation == other->FModuleInstallation &&
         FInstallationLanguage == other->FInstallationLanguage &&
         FShowFirstStepsWizard == other->FShowFirstStepsWizard &&
         SameText(FInstallationPath, other->FInstallationPath) && SameText(FLicenseEMail, other->FLicenseEMail);
}

void TCommunicationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TCommunicationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCommunicationConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

// No field is compared, so any other TContainerConfig is equal.
bool TContainerConfig::IsStateEqualTo(const TQuilData& AObj) const {
  return dynamic_cast<const TContainerConfig*>(&AObj) != nullptr;
}

void TDistribFileRepositoryConfig::SetNumberOfConnectionErrorsBeforePause(std::int32_t AValue) {
  SetCheckedCount(*this, FNumberOfConnectionErrorsBeforePause, AValue, "NumberOfConnectionErrorsBeforePause", 0);
}
// Zero is refused here, while the neighbouring counts accept it; a refused value leaves the field
// and the action untouched.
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
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TDistribFileRepositoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepositoryConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TAssetManagementConfig, TAviraConfig, TCommunicationConfig, TContainerConfig,
                    TDistribFileRepositoryConfig);

} // namespace quil
