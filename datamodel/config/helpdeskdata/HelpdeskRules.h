#pragma once
// The helpdesk rules: for each ticket event an ordered list of rules, each with an activity
// and a stop flag, a condition and its actions. Only the stored model and its ordering live
// here; the rules are applied by the helpdesk program.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/helpdeskdata/HelpdeskRuleAction.h"
#include "datamodel/deployment/queries/QueryData.h"
#include "platform/rtl/Classes.h"

namespace quil {

// The condition of one rule. Its ID is the rule's, and it stamps that ID as the query ID on
// every filter that joins it.
class THDRuleConditionData : public TQuilData {
  QUIL_RECORD(THDRuleConditionData, TQuilData, ObjectMapping{});
  // opaque to this library: copied, never compared
  QUIL_OBJECT(TMemoryStream, ConditionStream, (), Mapping{});
  QUIL_PROPERTY(std::string, ConditionSQL, {}, Direct, Mapping{});
  QUIL_OBJECT(TQueryFilterList, ConditionFilters, (true), Mapping{});

public:
  THDRuleConditionData();

  void Assign(const TObject& ASource) override;
  // SQL case-sensitively and the filters in order; the stream is left out.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Drops the filters marked deleted (last to first) and resets the others.
  void ResetAction() override;

private:
  TSubscription FFiltersChanged;
};

class THDRuleData : public TQuilData {
  QUIL_RECORD(THDRuleData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_OBJECT(THDRuleConditionData, Condition, (), Mapping{});
  QUIL_OBJECT(THDRuleActionList, Actions, (true), Mapping{});
  QUIL_PROPERTY(bool, Active, true, Mapping{});
  QUIL_PROPERTY(bool, StopAfterThisRule, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, Position, 0, Mapping{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiHDRules; }

  // The condition takes the same ID.
  void SetID(const std::string& AValue) override;
  // The condition follows the rule's resulting edit state.
  void SetAction(TElementAction AValue) override;
  void ForceAction(TElementAction AValue) override;
  // The rule and its condition; the actions keep their edit states.
  void ResetAction() override;

  void Assign(const TObject& ASource) override;
  // Never for a deleted rule; the ID is left out.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One ticket event; its children are its rules.
class THDRuleEventData : public TQuilHierarchyData {
  QUIL_RECORD(THDRuleEventData, TQuilHierarchyData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, SerializationMapping{});
  QUIL_OBJECT_VIA(TObjectList<TQuilData>, Children, GetRules, SerializationMapping{});
  // the edit state is not stored with the event
  QUIL_PROPERTY_ACCESSORS(TElementAction, Action);

public:
  THDRuleEventData();

  // Children that are no rules (a foreign record read from a file) are kept but take no part
  // in numbering.
  TObjectList<TQuilData>& GetRules() noexcept { return *FRules; }
  const TObjectList<TQuilData>& GetRules() const noexcept { return *FRules; }

  // Stores the name only: no comparison, no edit mark.
  void SetName(const std::string& AValue) override { FName = AValue; }

  // Each rule's position becomes the number of rules before it that are not deleted.
  void CalcPosition();
  // By position, ascending; rules of equal position end in no defined order.
  void SortRules();

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Drops the rules marked deleted (last to first) and resets the others.
  void ResetAction() override;

private:
  TObjectList<TQuilData>* FRules = nullptr;
};

using THDRuleEventList = TObjectList<THDRuleEventData>;

// The rules section. Any edit of a rule, any rule added to or removed from an event and any
// edit of an event marks the section edited and fires its OnChanged.
class TRulesConfig : public TCustomQuilConfig {
  QUIL_RECORD(TRulesConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(THDRuleEventList, Events, (true), Mapping{});

public:
  TRulesConfig();
  ~TRulesConfig() override;

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Drops the deleted events, then resets the remaining ones with their rules.
  void ResetAction() override;

private:
  struct TEventHandlers {
    const TObject* Event;
    TSubscription Rules;
    // the handlers on each rule of the event
    std::vector<std::pair<const TObject*, TSubscription>> RuleHandlers;
  };

  void HandleEventListChanged(TObject* AItem, TCollectionChangedAction AAction);
  void HandleRuleListChanged(TEventHandlers& AHandlers, TObjectListBase& ASender, TObject* AItem,
                             TCollectionChangedAction AAction);
  void ForgetRule(TEventHandlers& AHandlers, const TObject* ARule);

  TSubscription FEventsChanged;
  std::vector<std::unique_ptr<TEventHandlers>> FEventHandlers;
};

} // namespace quil
