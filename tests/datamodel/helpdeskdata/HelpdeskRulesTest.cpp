// The rules section: its records' tables, rule numbering and ordering, the condition's ID and
// filters, and how edits reach the section.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/helpdeskrules/HDRuleActions.h"
#include "datamodel/config/helpdeskdata/HelpdeskRules.h"
#include "tests/datamodel/sections/SectionTable.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

using enum TElementAction;

// Adds the rule first and fills it in afterwards, so on an event that belongs to a section these
// setters act on a rule already attached. The name is built from the ID, {A} giving "Rule {A}".
// The position is taken as given and not counted: rules added without one all stand at 0. The
// returned reference points into the event's list.
THDRuleData& AddRule(THDRuleEventData& AEvent, const std::string& AId, std::int32_t APosition = 0) {
  auto& LRule = static_cast<THDRuleData&>(AEvent.GetRules().Add(std::make_unique<THDRuleData>()));
  LRule.SetID(AId);
  LRule.SetName("Rule " + AId);
  LRule.SetPosition(APosition);
  return LRule;
}

// The list hands out TQuilData, so this unchecked downcast relies on the event holding THDRuleData
// alone. The index must be below the list's count.
THDRuleData& RuleAt(const THDRuleEventData& AEvent, std::size_t AIndex) {
  return static_cast<THDRuleData&>(*AEvent.GetRules()[AIndex]);
}

TEST(HelpdeskRules, EveryRecordMatchesItsTable) {
  const std::vector<TRecordCase> cases = {
      {"THDRuleActionData", {}},
      {"THDRuleConditionData", {{"ConditionSQL", ""}}},
      {"THDRuleData", {{"Description", ""}, {"Active", "true"}, {"StopAfterThisRule", "false"}, {"Position", "0"}}},
      {"TRulesConfig", {}},
      // its children are rules, which the rule tests below bring
      {"THDRuleEventData", {}, {}, {}, {"Children"}},
  };
  for (const auto& c : cases)
    CheckRecordCase(c);

  THDRuleData rule;
  EXPECT_EQ(rule.GetAction(), eaNone);
  EXPECT_TRUE(rule.GetActions().Empty());
  EXPECT_TRUE(rule.GetCondition().GetConditionFilters().Empty());
  EXPECT_EQ(rule.GetCondition().GetConditionStream().GetSize(), 0);
  EXPECT_EQ(rule.GetQuilItemKind(), TQuilItemKind::aiHDRules);
  EXPECT_FALSE(THDRuleActionData().IsMultipleActionsAllowed());
}

// The event's rules are its children.
TEST(HelpdeskRules, EventKeepsItsRulesThroughCopyAndDocument) {
  THDRuleEventData event;
  event.SetID("{EV}");
  event.SetName("Ticket created");
  AddRule(event, "{A}", 0).SetDescription("first");
  AddRule(event, "{B}", 1).GetActions().Add(std::make_unique<THDRuleActionSendEmailData>());

  THDRuleEventData other;
  EXPECT_FALSE(other.IsStateEqualTo(event));
  other.Assign(event);
  ASSERT_EQ(other.GetRules().Count(), 2u);
  EXPECT_TRUE(other.IsStateEqualTo(event));
  EXPECT_NE(other.GetRules()[0], event.GetRules()[0]) << "rules are copied, not shared";
  // The copied rule must point to the event that now holds it; a parent left at the source would
  // tie it to the wrong event.
  EXPECT_EQ(other.GetRules()[0]->GetParent(), &other);

  const std::string xml = ToXml(event);
  THDRuleEventData read;
  ASSERT_TRUE(FromXml(read, xml));
  EXPECT_EQ(read.GetID(), "{EV}");
  EXPECT_TRUE(read.IsStateEqualTo(event)) << xml;
  EXPECT_NE(dynamic_cast<THDRuleActionSendEmailData*>(RuleAt(read, 1).GetActions()[0]), nullptr)
      << "actions come back as their own kinds";
  EXPECT_EQ(RuleAt(read, 0).GetAction(), RuleAt(event, 0).GetAction());

  // A change one level down, in the second rule, must make the events differ, so the event's
  // comparison has to go into its rules.
  RuleAt(other, 1).SetStopAfterThisRule(true);
  EXPECT_FALSE(other.IsStateEqualTo(event));
}

// CalcPosition gives a rule the number of undeleted rules in front of it. Deleted rules get a
// position too but don't raise the count: for kept, deleted, deleted, kept the result is 0, 1, 1,
// 1. So a deleted rule shares its position with the next rule that is kept.
TEST(HelpdeskRules, PositionsCountTheRulesBeforeThatAreNotDeleted) {
  const struct {
    std::vector<bool> Deleted;
    std::vector<std::int32_t> Positions;
  } cases[] = {
      {{false, true, false}, {0, 1, 1}},
      {{false, false, false}, {0, 1, 2}},
      {{true, false}, {0, 0}},
      {{false, true, true, false}, {0, 1, 1, 1}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    THDRuleEventData event;
    for (std::size_t i = 0; i < c.Deleted.size(); ++i) {
      // The starting position 9 occurs in no expected list, so a rule that CalcPosition skipped
      // would show up.
      auto& rule = AddRule(event, "{" + std::to_string(i) + "}", 9);
      if (c.Deleted[i])
        rule.ForceAction(eaDelete);
    }
    event.CalcPosition();
    std::vector<std::int32_t> positions;
    for (std::size_t i = 0; i < c.Deleted.size(); ++i)
      positions.push_back(RuleAt(event, i).GetPosition());
    EXPECT_EQ(positions, c.Positions);
  }

  // a renumbered rule is marked edited, an unchanged one is not
  THDRuleEventData event;
  AddRule(event, "{A}", 0);
  AddRule(event, "{B}", 5);
  // Clears the marks left by adding and filling the rules, so that a mark found later comes from
  // CalcPosition: {A} already stands at 0 and is left alone, {B} goes from 5 to 1.
  event.ResetAction();
  event.CalcPosition();
  EXPECT_EQ(RuleAt(event, 0).GetAction(), eaNone);
  EXPECT_EQ(RuleAt(event, 1).GetAction(), eaEdit);
}

TEST(HelpdeskRules, SortingOrdersRulesByPosition) {
  THDRuleEventData event;
  AddRule(event, "{C}", 2);
  AddRule(event, "{A}", 0);
  AddRule(event, "{B}", 1);
  event.ResetAction();
  event.SortRules();
  std::string order;
  for (TQuilData* rule : event.GetRules())
    order += rule->GetID();
  EXPECT_EQ(order, "{A}{B}{C}");
  for (TQuilData* rule : event.GetRules())
    EXPECT_EQ(rule->GetAction(), eaNone) << "sorting edits nothing";

  // numbering after a move and sorting again restores the new order
  event.GetRules().Move(2, 0);
  // Moving index 2 to the front gives {C}, {A}, {B}, while the positions still read 2, 0, 1.
  // Numbering turns them into 0, 1, 2; without it the sort would go back to {A}, {B}, {C}.
  event.CalcPosition();
  event.SortRules();
  order.clear();
  for (TQuilData* rule : event.GetRules())
    order += rule->GetID();
  EXPECT_EQ(order, "{C}{A}{B}");
}

TEST(HelpdeskRules, ConditionCarriesTheRulesId) {
  THDRuleData rule;
  auto& early = rule.GetCondition().GetConditionFilters().Emplace();
  early.SetQueryID("{OWN}");
  rule.SetID("{RULE}");
  EXPECT_EQ(rule.GetCondition().GetID(), "{RULE}");
  // A filter added once the rule has its ID takes that ID as its query ID, by way of the
  // condition.
  auto& late = rule.GetCondition().GetConditionFilters().Emplace();
  EXPECT_EQ(late.GetQueryID(), "{RULE}");
  EXPECT_EQ(early.GetQueryID(), "{OWN}") << "a filter that was there before keeps its query";

  // read back, every filter of the condition carries the rule's ID
  const std::string xml = ToXml(rule);
  THDRuleData read;
  ASSERT_TRUE(FromXml(read, xml));
  EXPECT_EQ(read.GetID(), "{RULE}");
  ASSERT_EQ(read.GetCondition().GetConditionFilters().Count(), 2u);
  // Reading goes further than SetID does: the filter written with {OWN} comes back with {RULE} as
  // well, so a filter's own query ID doesn't outlast the document.
  for (TQueryFilterData* filter : read.GetCondition().GetConditionFilters())
    EXPECT_EQ(filter->GetQueryID(), "{RULE}");
}

TEST(HelpdeskRules, ConditionFollowsTheRulesEditState) {
  THDRuleData rule;
  THDRuleConditionData& condition = rule.GetCondition();
  // The edit mark runs one way, from the rule to its condition. An edit of the condition marks
  // neither of the two, so on its own it leaves no trace in either action.
  condition.SetConditionSQL("Priority > 2");
  EXPECT_EQ(condition.GetAction(), eaNone);
  EXPECT_EQ(rule.GetAction(), eaNone);

  rule.SetDescription("escalate");
  EXPECT_EQ(condition.GetAction(), eaEdit);
  rule.SetAction(eaDelete);
  EXPECT_EQ(condition.GetAction(), eaDelete);
  rule.ForceAction(eaAdd);
  EXPECT_EQ(condition.GetAction(), eaAdd);

  auto& action = rule.GetActions().Add(std::make_unique<THDRuleActionChangeStateData>());
  action.ForceAction(eaAdd);
  // Clears the rule and its condition but doesn't go down into the actions, which is why the
  // action was forced to a known state before.
  rule.ResetAction();
  EXPECT_EQ(rule.GetAction(), eaNone);
  EXPECT_EQ(condition.GetAction(), eaNone);
  EXPECT_EQ(action.GetAction(), eaAdd) << "actions keep their states";
}

TEST(HelpdeskRules, StateEqualityRules) {
  // Builds two new rules with the same ID, applies the change to one and compares it with the
  // untouched one, so the change is the sole difference.
  const auto pair = [](const std::function<void(THDRuleData&)>& AChange) {
    THDRuleData a, b;
    a.SetID("{A}");
    b.SetID("{A}");
    AChange(b);
    return b.IsStateEqualTo(a);
  };
  const struct {
    const char* Name;
    std::function<void(THDRuleData&)> Change;
    bool Equal;
  } cases[] = {
      {"only the condition stream differs",
       [](THDRuleData& r) { r.GetCondition().GetConditionStream().Write("\x01\x02", 2); }, true},
      {"only the ID differs", [](THDRuleData& r) { r.SetID("{B}"); }, true},
      {"the condition's SQL", [](THDRuleData& r) { r.GetCondition().SetConditionSQL("x"); }, false},
      {"the name", [](THDRuleData& r) { r.SetName("RULE"); }, false},
      {"a condition filter", [](THDRuleData& r) { r.GetCondition().GetConditionFilters().Emplace(); }, false},
      {"an action", [](THDRuleData& r) { r.GetActions().Add(std::make_unique<THDRuleActionChangeStateData>()); },
       false},
      {"the rule is deleted", [](THDRuleData& r) { r.ForceAction(eaDelete); }, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pair(c.Change), c.Equal) << c.Name;

  THDRuleData deleted;
  deleted.ForceAction(eaAddedButDeleted);
  // A deleted rule is unequal even to itself, whatever its content.
  EXPECT_FALSE(deleted.IsStateEqualTo(deleted));
  // An object of another class gives false here and raises nothing.
  EXPECT_FALSE(THDRuleData().IsStateEqualTo(THDRuleConditionData()));
}

TEST(HelpdeskRules, CopyBringsConditionStreamAndActionsOfTheirKinds) {
  THDRuleData source;
  source.SetID("{R}");
  source.GetCondition().GetConditionStream().Write("abc", 3);
  source.GetCondition().SetConditionSQL("State = 1");
  auto& mail =
      static_cast<THDRuleActionSendEmailData&>(source.GetActions().Add(std::make_unique<THDRuleActionSendEmailData>()));
  mail.SetID("{M}");
  mail.SetSubject("Closed");
  source.SetActive(false);

  THDRuleData target;
  // Longer than the 3 bytes copied over it, so a copy that overwrote the start without clearing
  // the rest would leave "abc content" and fail the check.
  target.GetCondition().GetConditionStream().Write("old content", 11);
  target.Assign(source);
  EXPECT_EQ(target.GetCondition().GetConditionStream().Bytes(), "abc");
  EXPECT_EQ(target.GetCondition().GetID(), "{R}");
  ASSERT_EQ(target.GetActions().Count(), 1u);
  // The list holds its actions through a base type, so the copy has to create the same class as
  // the source; a plain base object would have no place for the subject.
  EXPECT_EQ(target.GetActions()[0]->ClassName(), std::string("THDRuleActionSendEmailData"));
  EXPECT_TRUE(target.IsStateEqualTo(source));

  // another class copies only the data-root part
  THDRuleData other;
  other.SetDescription("kept");
  other.Assign(THDRuleConditionData());
  EXPECT_EQ(other.GetDescription(), "kept");
}

TEST(HelpdeskRules, ResetDropsDeletedEventsRulesAndFilters) {
  TRulesConfig config;
  auto& kept = config.GetEvents().Emplace();
  kept.SetID("{KEPT}");
  auto& gone = config.GetEvents().Emplace();
  gone.SetID("{GONE}");
  AddRule(kept, "{A}");
  AddRule(kept, "{B}").SetAction(eaDelete);
  auto& c = AddRule(kept, "{C}");
  c.SetDescription("edited");
  // One deleted and one edited filter: the reset has to drop the first and clear the second,
  // leaving a count of 1.
  c.GetCondition().GetConditionFilters().Emplace().ForceAction(eaDelete);
  c.GetCondition().GetConditionFilters().Emplace().ForceAction(eaEdit);
  gone.SetAction(eaDelete);

  // One call on the section works down through events, rules, conditions and filters. The event
  // {GONE} and the rule {B} leave their lists here, so the checks below go through kept and c and
  // no longer touch gone.
  config.ResetAction();
  ASSERT_EQ(config.GetEvents().Count(), 1u);
  EXPECT_EQ(config.GetEvents()[0]->GetID(), "{KEPT}");
  ASSERT_EQ(kept.GetRules().Count(), 2u);
  EXPECT_EQ(kept.GetRules()[1]->GetID(), "{C}");
  EXPECT_EQ(c.GetAction(), eaNone);
  ASSERT_EQ(c.GetCondition().GetConditionFilters().Count(), 1u);
  EXPECT_EQ(c.GetCondition().GetConditionFilters()[0]->GetAction(), eaNone);
  EXPECT_EQ(config.GetAction(), eaNone);
}

// How each edit reaches the section: marked edited and its OnChanged fired.
TEST(HelpdeskRules, EditsOfEventsAndRulesReachTheSection) {
  // The two rules cover two ways a rule can come under the section: already in the event when the
  // event is added, or added to an event that is already there. Both have to be connected to the
  // section, and a mistake in one way would not show in the other.
  struct TFixture {
    TRulesConfig Config;
    THDRuleEventData* Event = nullptr;
    THDRuleData* Present = nullptr; // in the event before it joined the section
    THDRuleData* Added = nullptr;   // added to the event afterwards
    int Fired = 0;
    TSubscription Counter;
    TFixture() {
      auto LEvent = std::make_unique<THDRuleEventData>();
      Present = &AddRule(*LEvent, "{P}");
      Event = &Config.GetEvents().Add(std::move(LEvent));
      Added = &AddRule(*Event, "{N}");
      Config.ResetAction();
      Counter = Config.GetOnChanged().Subscribe([this](TObject*) { ++Fired; });
    }
  };
  const struct {
    const char* Name;
    std::function<void(TFixture&)> Edit;
    bool Reaches;
  } cases[] = {
      {"edit of a rule present when the event joined", [](TFixture& f) { f.Present->SetDescription("x"); }, true},
      {"edit of a rule added later", [](TFixture& f) { f.Added->SetActive(false); }, true},
      {"a rule added", [](TFixture& f) { AddRule(*f.Event, "{X}"); }, true},
      {"a rule removed", [](TFixture& f) { f.Event->GetRules().Remove(f.Present); }, true},
      {"an event edited", [](TFixture& f) { f.Event->SetParentId("{P}"); }, true},
      {"an event added", [](TFixture& f) { f.Config.GetEvents().Emplace(); }, true},
      {"numbering the rules after a move",
       [](TFixture& f) {
         // Both rules were added at position 0. After the move {N} stands first and keeps 0 while
         // {P} goes to 1, and that change of position is an edit.
         f.Event->GetRules().Move(1, 0);
         f.Event->CalcPosition();
       },
       true},
      {"the condition's SQL", [](TFixture& f) { f.Present->GetCondition().SetConditionSQL("x"); }, false},
      {"a rule of an extracted event",
       [](TFixture& f) {
         // The event is held in LEvent while its rules are edited, so Present and Added still
         // point at living rules. They must not be used once the lambda has returned.
         auto LEvent = f.Config.GetEvents().Extract(f.Event);
         // Clears whatever the extraction itself left behind, so that the edits after it are what
         // is measured.
         f.Config.ResetAction();
         f.Fired = 0;
         f.Present->SetDescription("x");
         f.Added->SetDescription("x");
         AddRule(*LEvent, "{Y}");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture f;
    c.Edit(f);
    EXPECT_EQ(f.Config.GetAction() == eaEdit, c.Reaches);
    EXPECT_EQ(f.Fired > 0, c.Reaches);
  }

  // during an update an edit of a later rule still marks the section, silently
  TFixture f;
  // BeginUpdate holds back OnChanged but not the mark, so the section already reads eaEdit while
  // Fired stays 0. Both checks have to come before EndUpdate, which closes the update.
  f.Config.BeginUpdate();
  f.Added->SetDescription("x");
  EXPECT_EQ(f.Config.GetAction(), eaEdit);
  EXPECT_EQ(f.Fired, 0);
  f.Config.EndUpdate();
}

TEST(HelpdeskRules, SectionSurvivesCopyAndDocumentWithEveryActionKind) {
  TRulesConfig source;
  auto& event = source.GetEvents().Emplace();
  event.SetID("{E}");
  auto& rule = AddRule(event, "{R}");
  rule.GetCondition().SetConditionSQL("Category = 'x'");
  rule.GetCondition().GetConditionFilters().Emplace();
  int n = 0;
  for (const char* kind :
       {"THDRuleActionChangeAssigneeData", "THDRuleActionChangeCategoryData", "THDRuleActionChangeBuisnessImpactData",
        "THDRuleActionChangeStateData", "THDRuleActionChangeResolutionData", "THDRuleActionChangePriorityData",
        "THDRuleActionSendEmailData", "THDRuleActionSendEmailTemplateData"}) {
    // Making the actions by name also checks that the eight classes are known to the class lookup.
    const TClassInfo* cls = FindClass(kind);
    ASSERT_NE(cls, nullptr) << kind;
    auto action = cls->Create();
    static_cast<TQuilData&>(*action).SetID("{A" + std::to_string(n++) + "}");
    rule.GetActions().AddObject(std::move(action));
  }

  TRulesConfig copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.IsStateEqualTo(source));

  const std::string xml = ToXml(source);
  TRulesConfig read;
  ASSERT_TRUE(FromXml(read, xml));
  EXPECT_TRUE(read.IsStateEqualTo(source)) << xml;
  ASSERT_EQ(read.GetEvents().Count(), 1u);
  const auto& actions = RuleAt(*read.GetEvents()[0], 0).GetActions();
  ASSERT_EQ(actions.Count(), 8u);
  for (std::size_t i = 0; i < actions.Count(); ++i)
    EXPECT_EQ(actions[i]->ClassName(), rule.GetActions()[i]->ClassName());
  int multiple = 0;
  // Adds up booleans: 2 of the 8 kinds answer true, while the base class THDRuleActionData answers
  // false.
  for (THDRuleActionData* action : actions)
    multiple += action->IsMultipleActionsAllowed();
  EXPECT_EQ(multiple, 2);
}

} // namespace
} // namespace quil::test
