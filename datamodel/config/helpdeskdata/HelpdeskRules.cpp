#include "datamodel/config/helpdeskdata/HelpdeskRules.h"

#include <algorithm>

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

// ---- THDRuleConditionData ----

THDRuleConditionData::THDRuleConditionData() {
  FFiltersChanged = FConditionFilters.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        if (AAction == TCollectionChangedAction::caAdded) static_cast<TQueryFilterData*>(AItem)->SetQueryID(GetID());
      });
}

void THDRuleConditionData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  const std::string_view LBytes = LSource->FConditionStream.Bytes();
  FConditionStream.Clear();
  FConditionStream.Write(LBytes.data(), static_cast<std::int64_t>(LBytes.size()));
  FConditionStream.SetPosition(0);
  FConditionSQL = LSource->FConditionSQL;
  TCollectionUpdater<TQueryFilterData>::UpdateSingleList(LSource->FConditionFilters, FConditionFilters,
                                                         AllUpdateActions);
}

bool THDRuleConditionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDRuleConditionData*>(&AObj);
  return LOther && FConditionSQL == LOther->FConditionSQL &&
         ListsStateEqual(FConditionFilters, LOther->FConditionFilters);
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
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FDescription = LSource->FDescription;
  FCondition.Assign(LSource->FCondition);
  TCollectionUpdater<THDRuleActionData>::UpdateSingleList(LSource->FActions, FActions, AllUpdateActions);
  FActive = LSource->FActive;
  FStopAfterThisRule = LSource->FStopAfterThisRule;
  FPosition = LSource->FPosition;
}

bool THDRuleData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDRuleData*>(&AObj);
  return LOther && !IsDeleted() && FDescription == LOther->FDescription &&
         FCondition.IsStateEqualTo(LOther->FCondition) && ListsStateEqual(FActions, LOther->FActions) &&
         FActive == LOther->FActive && FStopAfterThisRule == LOther->FStopAfterThisRule &&
         FPosition == LOther->FPosition && GetName() == LOther->GetName();
}

// ---- THDRuleEventData ----

THDRuleEventData::THDRuleEventData() {
  auto LRules = std::make_shared<TObjectList<TQuilData>>(true);
  FRules = LRules.get();
  InitChildren(std::move(LRules));
  SetOwnsChildren(true);
}

void THDRuleEventData::CalcPosition() {
  std::int32_t LLive = 0;
  for (TQuilData* LChild : *FRules) {
    auto* LRule = dynamic_cast<THDRuleData*>(LChild);
    if (!LRule) continue;
    LRule->SetPosition(LLive);
    if (!LRule->IsDeleted()) ++LLive;
  }
}

void THDRuleEventData::SortRules() {
  std::vector<TQuilData*> LOrder;
  for (TQuilData* LChild : *FRules) LOrder.push_back(LChild);
  // children that are no rules go behind the rules
  const auto LKey = [](const TQuilData* AItem) {
    auto* LRule = dynamic_cast<const THDRuleData*>(AItem);
    return LRule ? static_cast<std::int64_t>(LRule->GetPosition()) : INT64_MAX;
  };
  std::stable_sort(LOrder.begin(), LOrder.end(),
                   [&](const TQuilData* A, const TQuilData* B) { return LKey(A) < LKey(B); });
  for (std::size_t i = 0; i < LOrder.size(); ++i) {
    const auto LFrom = static_cast<std::size_t>(FRules->IndexOf(LOrder[i]));
    if (LFrom != i) FRules->Move(LFrom, i);
  }
}

void THDRuleEventData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource))
    TCollectionUpdater<TQuilData>::UpdateSingleList(*LSource->FRules, *FRules, AllUpdateActions);
}

bool THDRuleEventData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDRuleEventData*>(&AObj);
  return LOther && ListsStateEqual(*FRules, *LOther->FRules);
}

void THDRuleEventData::ResetAction() {
  inherited::ResetAction();
  ResetListActions(*FRules);
}

// ---- TRulesConfig ----

TRulesConfig::TRulesConfig() {
  FEventsChanged = FEvents.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        HandleEventListChanged(AItem, AAction);
      });
  RegisterConfigList(FEvents);
}

TRulesConfig::~TRulesConfig() {
  FEventHandlers.clear();
  FEventsChanged.Unsubscribe();
}

void TRulesConfig::HandleEventListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto& LEvent = *static_cast<THDRuleEventData*>(AItem);
    auto LHandlers = std::make_unique<TEventHandlers>();
    LHandlers->Event = &LEvent;
    for (TQuilData* LRule : LEvent.GetRules())
      LHandlers->RuleHandlers.emplace_back(
          LRule, LRule->GetOnChanged().Subscribe([this](TObject* ASender) { ConfigChanged(ASender); }));
    TEventHandlers* LEntry = LHandlers.get();
    LHandlers->Rules = LEvent.GetRules().OnChanged().Subscribe(
        [this, LEntry](TObjectListBase& ASender, TObject* ARule, TCollectionChangedAction ARuleAction) {
          HandleRuleListChanged(*LEntry, ASender, ARule, ARuleAction);
        });
    FEventHandlers.push_back(std::move(LHandlers));
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
  case TCollectionChangedAction::caReplaced:
    std::erase_if(FEventHandlers, [&](const auto& h) { return h->Event == AItem; });
    break;
  default: break;
  }
}

// What a configuration list does for its items, kept here so that an event leaving the
// section takes every handler on its rules along.
void TRulesConfig::HandleRuleListChanged(TEventHandlers& AHandlers, TObjectListBase& ASender, TObject* AItem,
                                         TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto& LEvent = static_cast<TQuilData*>(AItem)->GetOnChanged();
    AHandlers.RuleHandlers.emplace_back(AItem, LEvent.Subscribe([this](TObject* ARule) { ConfigChanged(ARule); }));
    AHandlers.RuleHandlers.emplace_back(
        AItem, LEvent.Subscribe([this](TObject* ARule) { SingleConfigItemChanged(ARule); }));
    ConfigChanged(&ASender);
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    ForgetRule(AHandlers, AItem);
    ConfigChanged(&ASender);
    break;
  default: break;
  }
}

void TRulesConfig::ForgetRule(TEventHandlers& AHandlers, const TObject* ARule) {
  std::erase_if(AHandlers.RuleHandlers, [&](const auto& h) { return h.first == ARule; });
}

void TRulesConfig::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource))
    TCollectionUpdater<THDRuleEventData>::UpdateSingleList(LSource->FEvents, FEvents, AllUpdateActions);
}

bool TRulesConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRulesConfig*>(&AObj);
  return LOther && ListsStateEqual(FEvents, LOther->FEvents);
}

void TRulesConfig::ResetAction() {
  inherited::ResetAction();
  for (THDRuleEventData* LEvent : FEvents) LEvent->ResetAction();
}

QUIL_DEFINE_CLASSES(THDRuleConditionData, THDRuleData, THDRuleEventData, TRulesConfig);

} // namespace quil
