/*
 * Holds the stored rules as a tree, from the section through events and rules down to conditions,
 * filters and actions. The section subscribes to its event list, and for an event that joins it
 * also to that event's rule list and rules, so a rule's change reaches ConfigChanged. IDs and edit
 * states run the other way, from a rule into its condition, which stamps its ID on new filters.
 * Assign and IsStateEqualTo descend the same tree. CalcPosition writes positions from the list
 * order and SortRules rebuilds the order from them, each only when called.
 */
#include "datamodel/config/helpdeskdata/HelpdeskRules.h"

#include <algorithm>

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

// ---- THDRuleConditionData ----

THDRuleConditionData::THDRuleConditionData() {
  FFiltersChanged = FConditionFilters.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        // The stamp is the ID held at the moment of adding, so the condition needs its ID before
        // its filters arrive.
        if (AAction == TCollectionChangedAction::caAdded)
          static_cast<TQueryFilterData*>(AItem)->SetQueryID(GetID());
      });
}

void THDRuleConditionData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  const std::string_view bytes = source->FConditionStream.Bytes();
  FConditionStream.Clear();
  FConditionStream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Writing leaves the position behind the last byte; rewinding lets the next reader start at the
  // first.
  FConditionStream.SetPosition(0);
  FConditionSQL = source->FConditionSQL;
  TCollectionUpdater<TQueryFilterData>::UpdateSingleList(source->FConditionFilters, FConditionFilters,
                                                         AllUpdateActions);
}

bool THDRuleConditionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDRuleConditionData*>(&AObj);
  return other && FConditionSQL == other->FConditionSQL && ListsStateEqual(FConditionFilters, other->FConditionFilters);
}

void THDRuleConditionData::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FConditionFilters);
}

// ---- THDRuleData ----

void THDRuleData::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FCondition.SetID(AValue);
}

void THDRuleData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // Passes on the state read back, not AValue, because the inherited setter may settle on another
  // one; ForceAction hands its value down unchanged.
  FCondition.SetAction(GetAction());
}

void THDRuleData::ForceAction(TElementAction AValue) {
  inherited::ForceAction(AValue);
  FCondition.ForceAction(AValue);
}

void THDRuleData::ResetAction() {
  inherited::ResetAction();
  FCondition.ResetAction();
}

void THDRuleData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FDescription = source->FDescription;
  FCondition.Assign(source->FCondition);
  TCollectionUpdater<THDRuleActionData>::UpdateSingleList(source->FActions, FActions, AllUpdateActions);
  FActive = source->FActive;
  FStopAfterThisRule = source->FStopAfterThisRule;
  FPosition = source->FPosition;
}

bool THDRuleData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDRuleData*>(&AObj);
  // The position counts, so a rule that was merely moved and renumbered differs from its former
  // self.
  return other && !IsDeleted() && FDescription == other->FDescription && FCondition.IsStateEqualTo(other->FCondition) &&
         ListsStateEqual(FActions, other->FActions) && FActive == other->FActive &&
         FStopAfterThisRule == other->FStopAfterThisRule && FPosition == other->FPosition &&
         GetName() == other->GetName();
}

// ---- THDRuleEventData ----

THDRuleEventData::THDRuleEventData() {
  auto rules = std::make_shared<TObjectList<TQuilData>>(true);
  // The raw pointer is taken before the list is handed to the base; the move transfers ownership
  // only, so FRules still points to the same list.
  FRules = rules.get();
  InitChildren(std::move(rules));
  SetOwnsChildren(true);
}

// A deleted rule gets a number but uses none up: live, deleted, live become 0, 1, 1, so the live
// ones stay gapless.
void THDRuleEventData::CalcPosition() {
  std::int32_t live = 0;
  for (TQuilData* child : *FRules) {
    auto* rule = dynamic_cast<THDRuleData*>(child);
    if (!rule)
      continue;
    rule->SetPosition(live);
    if (!rule->IsDeleted())
      ++live;
  }
}

void THDRuleEventData::SortRules() {
  std::vector<TQuilData*> order;
  for (TQuilData* child : *FRules)
    order.push_back(child);
  // children that are no rules go behind the rules
  const auto key = [](const TQuilData* AItem) {
    auto* rule = dynamic_cast<const THDRuleData*>(AItem);
    // The 64-bit key keeps even a rule at the largest 32-bit position ahead of the children that
    // are no rules.
    return rule ? static_cast<std::int64_t>(rule->GetPosition()) : INT64_MAX;
  };
  std::stable_sort(order.begin(), order.end(), [&](const TQuilData* A, const TQuilData* B) { return key(A) < key(B); });
  // Places 0 to i-1 are final, so each item is fetched from i or further back. Positions 2, 0, 1
  // become 0, 2, 1 after the first move and 0, 1, 2 after the second. The target order sits in its
  // own vector because the moves shift the list's indexes.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto from = static_cast<std::size_t>(FRules->IndexOf(order[i]));
    if (from != i)
      FRules->Move(from, i);
  }
}

void THDRuleEventData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    TCollectionUpdater<TQuilData>::UpdateSingleList(*source->FRules, *FRules, AllUpdateActions);
}

bool THDRuleEventData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDRuleEventData*>(&AObj);
  return other && ListsStateEqual(*FRules, *other->FRules);
}

void THDRuleEventData::ResetAction() {
  inherited::ResetAction();
  ResetListActions(*FRules);
}

// ---- TRulesConfig ----

TRulesConfig::TRulesConfig() {
  FEventsChanged =
      FEvents.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        HandleEventListChanged(AItem, AAction);
      });
  RegisterConfigList(FEvents);
}

TRulesConfig::~TRulesConfig() {
  // Ends this class's own subscriptions before the members go, as their lambdas capture this.
  FEventHandlers.clear();
  FEventsChanged.Unsubscribe();
}

void TRulesConfig::HandleEventListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto& event = *static_cast<THDRuleEventData*>(AItem);
    auto handlers = std::make_unique<TEventHandlers>();
    handlers->Event = &event;
    // An event may arrive with rules already in it, for which its list reports no further
    // addition, so they are subscribed here.
    for (TQuilData* rule : event.GetRules())
      handlers->RuleHandlers.emplace_back(
          rule, rule->GetOnChanged().Subscribe([this](TObject* ASender) { ConfigChanged(ASender); }));
    // The lambda keeps this raw pointer. It stays valid when the vector grows because the entry
    // lives on the heap behind a unique_ptr, and the subscription using it is part of that entry.
    TEventHandlers* entry = handlers.get();
    handlers->Rules = event.GetRules().OnChanged().Subscribe(
        [this, entry](TObjectListBase& ASender, TObject* ARule, TCollectionChangedAction ARuleAction) {
          HandleRuleListChanged(*entry, ASender, ARule, ARuleAction);
        });
    FEventHandlers.push_back(std::move(handlers));
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
  case TCollectionChangedAction::caReplaced:
    // AItem is compared by address only; erasing the entry drops the rule list's subscription
    // together with those on the rules.
    std::erase_if(FEventHandlers, [&](const auto& h) { return h->Event == AItem; });
    break;
  default:
    break;
  }
}

// What a configuration list does for its items, kept here so that an event leaving the
// section takes every handler on its rules along.
void TRulesConfig::HandleRuleListChanged(TEventHandlers& AHandlers, TObjectListBase& ASender, TObject* AItem,
                                         TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto& event = static_cast<TQuilData*>(AItem)->GetOnChanged();
    AHandlers.RuleHandlers.emplace_back(AItem, event.Subscribe([this](TObject* ARule) { ConfigChanged(ARule); }));
    AHandlers.RuleHandlers.emplace_back(AItem,
                                        event.Subscribe([this](TObject* ARule) { SingleConfigItemChanged(ARule); }));
    ConfigChanged(&ASender);
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // The rule's handlers go before the change is reported, and the list, not the departing rule,
    // is named as sender.
    ForgetRule(AHandlers, AItem);
    ConfigChanged(&ASender);
    break;
  default:
    break;
  }
}

void TRulesConfig::ForgetRule(TEventHandlers& AHandlers, const TObject* ARule) {
  // A rule can have several entries under its address, so all matches are erased, not just the
  // first.
  std::erase_if(AHandlers.RuleHandlers, [&](const auto& h) { return h.first == ARule; });
}

void TRulesConfig::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    TCollectionUpdater<THDRuleEventData>::UpdateSingleList(source->FEvents, FEvents, AllUpdateActions);
}

bool TRulesConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRulesConfig*>(&AObj);
  return other && ListsStateEqual(FEvents, other->FEvents);
}

void TRulesConfig::ResetAction() {
  inherited::ResetAction();
  // Each call may shrink that event's rule list but leaves FEvents alone, so the iteration stays
  // valid.
  for (THDRuleEventData* event : FEvents)
    event->ResetAction();
}

QUIL_DEFINE_CLASSES(THDRuleConditionData, THDRuleData, THDRuleEventData, TRulesConfig);

} // namespace quil
