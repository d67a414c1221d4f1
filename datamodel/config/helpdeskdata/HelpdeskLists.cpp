#include "datamodel/config/helpdeskdata/HelpdeskLists.h"

#include <algorithm>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/config/helpdesk/HelpdeskConsts.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// Puts the list into the order of AOrder (its own items) with moves only.
template <class T>
void Reorder(TObjectList<T>& AList, const std::vector<T*>& AOrder) {
  for (std::size_t i = 0; i < AOrder.size(); ++i) {
    const auto LFrom = static_cast<std::size_t>(AList.IndexOf(AOrder[i]));
    if (LFrom != i) AList.Move(LFrom, i);
  }
}

// Switches a list's change event off for a scope.
class TSilencedList {
public:
  explicit TSilencedList(TObjectListBase& AList) : FList(AList), FWasEnabled(AList.OnChanged().Enabled()) {
    FList.OnChanged().SetEnabled(false);
  }
  ~TSilencedList() { FList.OnChanged().SetEnabled(FWasEnabled); }
  TSilencedList(const TSilencedList&) = delete;
  TSilencedList& operator=(const TSilencedList&) = delete;

private:
  TObjectListBase& FList;
  bool FWasEnabled;
};

} // namespace

// ---- TCategory ----

TCategory::TCategory() {
  auto LList = std::make_shared<TCategoryList>(true);
  FSubCategories = LList.get();
  FSubCategoriesChanged = LList->OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        HandleSubCategoriesChange(AItem, AAction);
      });
  InitChildren(std::move(LList));
  SetOwnsChildren(true);
}

TCategory::~TCategory() {
  FSubCategoriesChanged.Unsubscribe();
  FChildHandlers.clear();
}

void TCategory::NotifyChanged() {
  if (!IsUpdatePending()) DoChanged(this);
}

void TCategory::HandleSubCategoriesChange(TObject* AItem, TCollectionChangedAction AAction) {
  auto* LChild = static_cast<TCategory*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    LChild->SetParentId(GetID());
    FChildHandlers.push_back({LChild, LChild->GetOnChanged().Subscribe([this](TObject*) { NotifyChanged(); }),
                              LChild->FSubCategories->OnChanged().Subscribe(
                                  [this](TObjectListBase&, TObject*, TCollectionChangedAction) { NotifyChanged(); })});
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    std::erase_if(FChildHandlers, [&](const TChildHandlers& h) { return h.Child == LChild; });
    break;
  default: break;
  }
  NotifyChanged();
}

void TCategory::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  NotifyChanged();
}

void TCategory::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource))
    TCollectionUpdater<TCategory>::UpdateSingleList(*LSource->FSubCategories, *FSubCategories, AllUpdateActions);
}

bool TCategory::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TCategory*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && ListsStateEqual(*FSubCategories, *LOther->FSubCategories);
}

void TCategory::ResetAction() {
  ResetListActions(*FSubCategories);
  inherited::ResetAction();
}

// ---- TCategoryConfig ----

TCategoryConfig::TCategoryConfig() { RegisterConfigList(FCategories); }

void TCategoryConfig::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  TCollectionUpdater<TCategory>::UpdateSingleList(LSource->FCategories, FCategories, AllUpdateActions);
  FCategoriesAreExpandedByDefault = LSource->FCategoriesAreExpandedByDefault;
}

bool TCategoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TCategoryConfig*>(&AObj);
  return LOther && ListsStateEqual(FCategories, LOther->FCategories) &&
         FCategoriesAreExpandedByDefault == LOther->FCategoriesAreExpandedByDefault;
}

// ---- TResolution ----

void TResolution::SetIsDefaultResolution(bool AValue) {
  if (AValue == FIsDefaultResolution) return;
  FIsDefaultResolution = AValue;
  SetAction(TElementAction::eaEdit);
  if (!IsUpdatePending()) FOnDefaultResolutionChanged.Invoke(this);
}

void TResolution::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FIsDefaultResolution = LSource->FIsDefaultResolution;
  FIsResolutionDeleted = LSource->FIsResolutionDeleted;
  FQuantifier = LSource->FQuantifier;
}

bool TResolution::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TResolution*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FIsDefaultResolution == LOther->FIsDefaultResolution &&
         FIsResolutionDeleted == LOther->FIsResolutionDeleted && FQuantifier == LOther->FQuantifier;
}

// ---- TResolutionsConfig ----

TResolutionsConfig::TResolutionsConfig() { RegisterConfigList(FResolutions); }

TResolutionsConfig::~TResolutionsConfig() { FDefaultHandlers.clear(); }

TNotifyEvent& TResolutionsConfig::GetOnDefaultResolutionChanged() {
  if (!FOnDefaultResolutionChanged) FOnDefaultResolutionChanged = std::make_unique<TNotifyEvent>();
  return *FOnDefaultResolutionChanged;
}

void TResolutionsConfig::CalcQuantifiers() {
  if (IsUpdatePending()) return;
  std::int32_t LLive = 0;
  for (TResolution* LResolution : FResolutions) {
    LResolution->SetQuantifier(LLive);
    if (!LResolution->IsDeleted()) ++LLive;
  }
}

void TResolutionsConfig::ItemsOfConfigChanged(TObjectListBase& ASender, TObject* AItem,
                                              TCollectionChangedAction AAction) {
  inherited::ItemsOfConfigChanged(ASender, AItem, AAction);
  auto* LResolution = static_cast<TResolution*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    FDefaultHandlers.emplace_back(LResolution, LResolution->GetOnDefaultResolutionChanged().Subscribe(
                                                   [this](TObject* AChanged) { DefaultResolutionChanged(AChanged); }));
    if (LResolution->GetIsDefaultResolution()) FDefaultResolutionId = LResolution->GetID();
    CalcQuantifiers();
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    std::erase_if(FDefaultHandlers, [&](const auto& h) { return h.first == LResolution; });
    CalcQuantifiers();
    break;
  case TCollectionChangedAction::caMoved: CalcQuantifiers(); break;
  default: break;
  }
}

void TResolutionsConfig::DefaultResolutionChanged(TObject* ASender) {
  auto* LChanged = dynamic_cast<TResolution*>(ASender);
  if (!LChanged) return;
  std::vector<TResolution*> LCleared;
  {
    // in the update the flags change silently; the one the user touched stays the default,
    // even when the touch cleared its flag
    TUpdateScope LUpdate(*this);
    for (TResolution* LResolution : FResolutions) {
      if (LResolution == LChanged) {
        LResolution->SetIsDefaultResolution(true);
        continue;
      }
      if (!LResolution->GetIsDefaultResolution()) continue;
      LResolution->SetIsDefaultResolution(false);
      LCleared.push_back(LResolution);
    }
  }
  // a cleared flag is a change to store like any other
  for (TResolution* LResolution : LCleared) LResolution->SetAction(TElementAction::eaEdit);
  FDefaultResolutionId = LChanged->GetID();
  if (FOnDefaultResolutionChanged) FOnDefaultResolutionChanged->Invoke(LChanged);
}

void TResolutionsConfig::AfterLoad() {
  inherited::AfterLoad();
  std::vector<TResolution*> LOrder;
  for (TResolution* LResolution : FResolutions) LOrder.push_back(LResolution);
  std::stable_sort(LOrder.begin(), LOrder.end(), [](const TResolution* A, const TResolution* B) {
    return A->GetQuantifier() < B->GetQuantifier();
  });
  TSilencedList LSilenced(FResolutions);
  Reorder(FResolutions, LOrder);
}

void TResolutionsConfig::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  TUpdateScope LUpdate(*this);
  FAreResolutionsEnabled = LSource->FAreResolutionsEnabled;
  FIsCommentRequiredToCloseTicket = LSource->FIsCommentRequiredToCloseTicket;
  FDefaultResolutionId = LSource->FDefaultResolutionId;
  TCollectionUpdater<TResolution> LUpdater(AllUpdateActions);
  LUpdater.UpdateList(LSource->FResolutions, FResolutions);
  LUpdater.UpdateListOrder(LSource->FResolutions, FResolutions);
}

bool TResolutionsConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TResolutionsConfig*>(&AObj);
  return LOther && FAreResolutionsEnabled == LOther->FAreResolutionsEnabled &&
         FIsCommentRequiredToCloseTicket == LOther->FIsCommentRequiredToCloseTicket &&
         ListsStateEqual(FResolutions, LOther->FResolutions);
}

// ---- TOptionalFieldsConfig ----

TOptionalFieldsConfig::TOptionalFieldsConfig() {
  for (std::string_view LId : C_Contact_NameFields) FAllContactFieldsOrderedByPos.Add(std::string(LId));
  for (std::string_view LId : C_Ticket_BasicFields) FAllTicketFieldsOrderedByPos.Add(std::string(LId));
}

void TOptionalFieldsConfig::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  TUpdateScope LUpdate(*this);
  FOptionalFieldIds.Assign(LSource->FOptionalFieldIds);
  FMandatoryFieldIds.Assign(LSource->FMandatoryFieldIds);
  FAllContactFieldsOrderedByPos.Assign(LSource->FAllContactFieldsOrderedByPos);
  FAllTicketFieldsOrderedByPos.Assign(LSource->FAllTicketFieldsOrderedByPos);
}

bool TOptionalFieldsConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TOptionalFieldsConfig*>(&AObj);
  return LOther && SameText(FOptionalFieldIds.GetText(), LOther->FOptionalFieldIds.GetText()) &&
         SameText(FMandatoryFieldIds.GetText(), LOther->FMandatoryFieldIds.GetText()) &&
         SameText(FAllContactFieldsOrderedByPos.GetText(), LOther->FAllContactFieldsOrderedByPos.GetText()) &&
         SameText(FAllTicketFieldsOrderedByPos.GetText(), LOther->FAllTicketFieldsOrderedByPos.GetText());
}

// ---- TTextModule ----

void TTextModule::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void TTextModule::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) FText = LSource->FText;
}

bool TTextModule::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TTextModule*>(&AObj);
  return LOther && GetName() == LOther->GetName() && FText == LOther->FText && GetAction() == LOther->GetAction();
}

// ---- TTextModuleConfig ----

TTextModuleConfig::TTextModuleConfig() {
  RegisterConfigList(FTextModules);
  RegisterConfigList(FFolders);
}

void TTextModuleConfig::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  TCollectionUpdater<TTextModule>::UpdateSingleList(LSource->FTextModules, FTextModules, AllUpdateActions);
  TCollectionUpdater<TFolderData>::UpdateSingleList(LSource->FFolders, FFolders, AllUpdateActions);
}

bool TTextModuleConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TTextModuleConfig*>(&AObj);
  return LOther && ListsStateEqual(FTextModules, LOther->FTextModules) && ListsStateEqual(FFolders, LOther->FFolders);
}

void TTextModuleConfig::ResetAction() {
  ResetListActions(FFolders);
  ResetListActions(FTextModules);
  inherited::ResetAction();
}

QUIL_DEFINE_CLASSES(
    TCategory, TCategoryConfig, TResolution, TResolutionsConfig, TOptionalFieldsConfig, TTextModule,
    TTextModuleConfig);

} // namespace quil
