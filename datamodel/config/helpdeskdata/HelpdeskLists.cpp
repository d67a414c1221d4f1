/*
 * Implements the helpdesk sections that hold lists, together with their records. Categories form a
 * tree in which each node listens to its children and passes changes upwards. Resolutions have one
 * default, kept single by their section, and a quantifier that follows their place in the list and
 * restores the order after loading. Notifications and renumbering are held back while an update is
 * pending, so changes to several items are wrapped in a TUpdateScope. The Assign methods merge
 * record lists through TCollectionUpdater.
 */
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
  // After step i the positions 0 to i are final, so the next item is found at i + 1 or later. For
  // the list B, C, A and the order A, B, C, the first step moves A from 2 to 0 and the others are
  // then in place. Each entry of AOrder must be in the list, as a failed search is not handled.
  for (std::size_t i = 0; i < AOrder.size(); ++i) {
    const auto from = static_cast<std::size_t>(AList.IndexOf(AOrder[i]));
    if (from != i)
      AList.Move(from, i);
  }
}

// Switches a list's change event off for a scope.
class TSilencedList {
public:
  // The earlier state is read before the event is switched off, so that the destructor can put it
  // back and scopes can be nested.
  explicit TSilencedList(TObjectListBase& AList) : FList(AList), FWasEnabled(AList.OnChanged().Enabled()) {
    FList.OnChanged().SetEnabled(false);
  }
  ~TSilencedList() { FList.OnChanged().SetEnabled(FWasEnabled); }
  // A copy would restore the event a second time, at the end of its own scope.
  TSilencedList(const TSilencedList&) = delete;
  TSilencedList& operator=(const TSilencedList&) = delete;

private:
  // Held by reference, so the list has to outlive the scope.
  TObjectListBase& FList;
  bool FWasEnabled;
};

} // namespace

// ---- TCategory ----

TCategory::TCategory() {
  // The raw pointer and the subscription are taken while the local pointer still holds the list;
  // after the move into InitChildren it is empty.
  auto list = std::make_shared<TCategoryList>(true);
  FSubCategories = list.get();
  FSubCategoriesChanged =
      list->OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        HandleSubCategoriesChange(AItem, AAction);
      });
  InitChildren(std::move(list));
  SetOwnsChildren(true);
}

TCategory::~TCategory() {
  // The handlers capture this category. They go first, so that a change of the child list later in
  // the destruction cannot call into a half-destroyed object.
  FSubCategoriesChanged.Unsubscribe();
  FChildHandlers.clear();
}

// Changes during a pending update are not remembered here, so this method does not report them
// afterwards.
void TCategory::NotifyChanged() {
  if (!IsUpdatePending())
    DoChanged(this);
}

void TCategory::HandleSubCategoriesChange(TObject* AItem, TCollectionChangedAction AAction) {
  auto* child = static_cast<TCategory*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    // The parent ID is taken over at the moment of adding.
    child->SetParentId(GetID());
    // Two events are followed for each child, its own change and a change of its subcategory list,
    // so that additions and removals one level further down are reported here too.
    FChildHandlers.push_back({child, child->GetOnChanged().Subscribe([this](TObject*) { NotifyChanged(); }),
                              child->FSubCategories->OnChanged().Subscribe(
                                  [this](TObjectListBase&, TObject*, TCollectionChangedAction) { NotifyChanged(); })});
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // The handlers are found by comparing pointers; the removed child itself is not accessed.
    std::erase_if(FChildHandlers, [&](const TChildHandlers& h) { return h.Child == child; });
    break;
  default:
    break;
  }
  // Every list action is reported, also those that need no bookkeeping above, such as a move.
  NotifyChanged();
}

void TCategory::SetAction(TElementAction AValue) {
  // The new state is stored before listeners are told, so they read the current one.
  inherited::SetAction(AValue);
  NotifyChanged();
}

void TCategory::Assign(const TObject& ASource) {
  // Merging a list into itself is avoided by leaving early.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    TCollectionUpdater<TCategory>::UpdateSingleList(*source->FSubCategories, *FSubCategories, AllUpdateActions);
}

bool TCategory::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCategory*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && ListsStateEqual(*FSubCategories, *other->FSubCategories);
}

void TCategory::ResetAction() {
  // The subcategories come first and the category last, so that a mark it may receive from changes
  // in the list is cleared as well.
  ResetListActions(*FSubCategories);
  inherited::ResetAction();
}

// ---- TCategoryConfig ----

TCategoryConfig::TCategoryConfig() {
  RegisterConfigList(FCategories);
}

void TCategoryConfig::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  TCollectionUpdater<TCategory>::UpdateSingleList(source->FCategories, FCategories, AllUpdateActions);
  FCategoriesAreExpandedByDefault = source->FCategoriesAreExpandedByDefault;
}

bool TCategoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCategoryConfig*>(&AObj);
  // The sections compare their own content only; the inherited comparison takes no part.
  return other && ListsStateEqual(FCategories, other->FCategories) &&
         FCategoriesAreExpandedByDefault == other->FCategoriesAreExpandedByDefault;
}

// ---- TResolution ----

void TResolution::SetIsDefaultResolution(bool AValue) {
  if (AValue == FIsDefaultResolution)
    return;
  // The flag is set before the event, as the section's handler reads it. An update in progress
  // suppresses the event, which lets DefaultResolutionChanged set flags without calling itself
  // again.
  FIsDefaultResolution = AValue;
  SetAction(TElementAction::eaEdit);
  if (!IsUpdatePending())
    FOnDefaultResolutionChanged.Invoke(this);
}

void TResolution::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // The flag is copied past its setter, so that an assignment does not start a switch of the
  // default in the owning section.
  FIsDefaultResolution = source->FIsDefaultResolution;
  FIsResolutionDeleted = source->FIsResolutionDeleted;
  FQuantifier = source->FQuantifier;
}

bool TResolution::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TResolution*>(&AObj);
  // The quantifier takes part, so the same resolution at another place in the list can count as
  // different.
  return other && inherited::IsStateEqualTo(AObj) && FIsDefaultResolution == other->FIsDefaultResolution &&
         FIsResolutionDeleted == other->FIsResolutionDeleted && FQuantifier == other->FQuantifier;
}

// ---- TResolutionsConfig ----

TResolutionsConfig::TResolutionsConfig() {
  RegisterConfigList(FResolutions);
}

TResolutionsConfig::~TResolutionsConfig() {
  // The handlers capture this section and are dropped before the list of resolutions is destroyed.
  FDefaultHandlers.clear();
}

// The event is created on first request; DefaultResolutionChanged skips it as long as nobody has
// asked for it.
TNotifyEvent& TResolutionsConfig::GetOnDefaultResolutionChanged() {
  if (!FOnDefaultResolutionChanged)
    FOnDefaultResolutionChanged = std::make_unique<TNotifyEvent>();
  return *FOnDefaultResolutionChanged;
}

// Gives each resolution the number of live ones before it. For live A, deleted B and live C the
// numbers are 0, 1 and 1: a deleted entry uses up no number and shares that of the next live one.
// Nothing is renumbered while an update is pending.
void TResolutionsConfig::CalcQuantifiers() {
  if (IsUpdatePending())
    return;
  std::int32_t live = 0;
  for (TResolution* resolution : FResolutions) {
    resolution->SetQuantifier(live);
    if (!resolution->IsDeleted())
      ++live;
  }
}

void TResolutionsConfig::ItemsOfConfigChanged(TObjectListBase& ASender, TObject* AItem,
                                              TCollectionChangedAction AAction) {
  inherited::ItemsOfConfigChanged(ASender, AItem, AAction);
  auto* resolution = static_cast<TResolution*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    // The subscription is stored with its resolution, so that a removal can find and drop it.
    FDefaultHandlers.emplace_back(resolution, resolution->GetOnDefaultResolutionChanged().Subscribe(
                                                  [this](TObject* AChanged) { DefaultResolutionChanged(AChanged); }));
    // Among several added resolutions that carry the flag, the last one added supplies the default
    // ID; the flags are left as they are.
    if (resolution->GetIsDefaultResolution())
      FDefaultResolutionId = resolution->GetID();
    CalcQuantifiers();
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    std::erase_if(FDefaultHandlers, [&](const auto& h) { return h.first == resolution; });
    CalcQuantifiers();
    break;
  case TCollectionChangedAction::caMoved:
    CalcQuantifiers();
    break;
  default:
    break;
  }
}

// Makes the resolution that raised the event the only default. If A is the default and B gets the
// flag, B keeps it, A is cleared and marked edited, and B's ID is stored. If the user clears A
// itself, A gets its flag back.
void TResolutionsConfig::DefaultResolutionChanged(TObject* ASender) {
  auto* changed = dynamic_cast<TResolution*>(ASender);
  if (!changed)
    return;
  // Remembers the cleared ones, since their edit marks are set only after the update has ended.
  std::vector<TResolution*> cleared;
  {
    // in the update the flags change silently; the one the user touched stays the default,
    // even when the touch cleared its flag
    TUpdateScope update(*this);
    for (TResolution* resolution : FResolutions) {
      if (resolution == changed) {
        resolution->SetIsDefaultResolution(true);
        continue;
      }
      if (!resolution->GetIsDefaultResolution())
        continue;
      resolution->SetIsDefaultResolution(false);
      cleared.push_back(resolution);
    }
  }
  // a cleared flag is a change to store like any other
  for (TResolution* resolution : cleared)
    resolution->SetAction(TElementAction::eaEdit);
  // Listeners are called last, when flags, edit marks and the default ID already agree.
  FDefaultResolutionId = changed->GetID();
  if (FOnDefaultResolutionChanged)
    FOnDefaultResolutionChanged->Invoke(changed);
}

void TResolutionsConfig::AfterLoad() {
  inherited::AfterLoad();
  // The sort works on a copy of the pointers; the list itself is then changed by moves alone.
  std::vector<TResolution*> order;
  for (TResolution* resolution : FResolutions)
    order.push_back(resolution);
  // Equal numbers are normal, because a deleted resolution shares its number with the next live
  // one. A stable sort keeps such entries in the order they were read.
  std::stable_sort(order.begin(), order.end(),
                   [](const TResolution* A, const TResolution* B) { return A->GetQuantifier() < B->GetQuantifier(); });
  // Putting loaded items in order is not an edit, so the moves must not be reported by the list.
  TSilencedList silenced(FResolutions);
  Reorder(FResolutions, order);
}

void TResolutionsConfig::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Holds back the renumbering while the lists are merged.
  TUpdateScope update(*this);
  FAreResolutionsEnabled = source->FAreResolutionsEnabled;
  FIsCommentRequiredToCloseTicket = source->FIsCommentRequiredToCloseTicket;
  FDefaultResolutionId = source->FDefaultResolutionId;
  TCollectionUpdater<TResolution> updater(AllUpdateActions);
  updater.UpdateList(source->FResolutions, FResolutions);
  // The order is matched after the items, when additions and removals are done.
  updater.UpdateListOrder(source->FResolutions, FResolutions);
}

bool TResolutionsConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TResolutionsConfig*>(&AObj);
  // The default ID is not compared itself; a different default shows in the flags of the
  // resolutions.
  return other && FAreResolutionsEnabled == other->FAreResolutionsEnabled &&
         FIsCommentRequiredToCloseTicket == other->FIsCommentRequiredToCloseTicket &&
         ListsStateEqual(FResolutions, other->FResolutions);
}

// ---- TOptionalFieldsConfig ----

TOptionalFieldsConfig::TOptionalFieldsConfig() {
  // Both position lists start with the known fields in their built-in order; the lists of optional
  // and mandatory fields are not filled here.
  for (std::string_view id : C_Contact_NameFields)
    FAllContactFieldsOrderedByPos.Add(std::string(id));
  for (std::string_view id : C_Ticket_BasicFields)
    FAllTicketFieldsOrderedByPos.Add(std::string(id));
}

void TOptionalFieldsConfig::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // The four lists are replaced within one update.
  TUpdateScope update(*this);
  FOptionalFieldIds.Assign(source->FOptionalFieldIds);
  FMandatoryFieldIds.Assign(source->FMandatoryFieldIds);
  FAllContactFieldsOrderedByPos.Assign(source->FAllContactFieldsOrderedByPos);
  FAllTicketFieldsOrderedByPos.Assign(source->FAllTicketFieldsOrderedByPos);
}

bool TOptionalFieldsConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TOptionalFieldsConfig*>(&AObj);
  // Each list is compared as one text: case does not matter, but the order of entries does, so the
  // same IDs in another order make the sections different.
  return other && SameText(FOptionalFieldIds.GetText(), other->FOptionalFieldIds.GetText()) &&
         SameText(FMandatoryFieldIds.GetText(), other->FMandatoryFieldIds.GetText()) &&
         SameText(FAllContactFieldsOrderedByPos.GetText(), other->FAllContactFieldsOrderedByPos.GetText()) &&
         SameText(FAllTicketFieldsOrderedByPos.GetText(), other->FAllTicketFieldsOrderedByPos.GetText());
}

// ---- TTextModule ----

void TTextModule::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // Listeners hear of each state change after it is stored, except during an update.
  if (!IsUpdatePending())
    DoChanged(this);
}

void TTextModule::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    FText = source->FText;
}

bool TTextModule::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TTextModule*>(&AObj);
  // The edit state counts too: two modules with the same name and text differ while just one of
  // them is marked edited.
  return other && GetName() == other->GetName() && FText == other->FText && GetAction() == other->GetAction();
}

// ---- TTextModuleConfig ----

TTextModuleConfig::TTextModuleConfig() {
  RegisterConfigList(FTextModules);
  RegisterConfigList(FFolders);
}

void TTextModuleConfig::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  TCollectionUpdater<TTextModule>::UpdateSingleList(source->FTextModules, FTextModules, AllUpdateActions);
  TCollectionUpdater<TFolderData>::UpdateSingleList(source->FFolders, FFolders, AllUpdateActions);
}

bool TTextModuleConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TTextModuleConfig*>(&AObj);
  return other && ListsStateEqual(FTextModules, other->FTextModules) && ListsStateEqual(FFolders, other->FFolders);
}

void TTextModuleConfig::ResetAction() {
  // Both lists are reset before the section, whose own state is then the last to be cleared.
  ResetListActions(FFolders);
  ResetListActions(FTextModules);
  inherited::ResetAction();
}

QUIL_DEFINE_CLASSES(TCategory, TCategoryConfig, TResolution, TResolutionsConfig, TOptionalFieldsConfig, TTextModule,
                    TTextModuleConfig);

} // namespace quil
