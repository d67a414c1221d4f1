// The helpdesk section with its mail settings, notification templates, escalations and working
// hours: their tables, how edits reach the helpdesk section, and the rules of their own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/helpdesk/Helpdesk.h"
#include "datamodel/config/helpdesk/HelpdeskConsts.h"
#include "tests/datamodel/sections/SectionTable.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

using TMapper = TSerializerObjectMapperWithExplicitListName;

using enum TElementAction;
using enum TEscalationLevelConditionAction;

// Lists named by their fields: two lists of one item class are told apart.
const std::string CEndTime = std::to_string(CDefaultWorkdayEndTime);

TEST(Helpdesk, EveryRecordMatchesItsTable) {
  // Handed to four of the derived actions but not to notify-assignee. This matches
  // EscalationComparisonRules, where a mail-to action at another position is still state-equal and
  // a notify-assignee action is not.
  const std::vector<const char*> baseAction = {"ActionType", "EscLevel", "Position"};
  // Defaults are compared as text. Times appear with six decimals, the form std::to_string gives a
  // double, which is why the end time is built from its constant and not typed in.
  const std::vector<TRecordCase> cases = {
      {"THelpdeskConfig",
       {{"IsTimeTrackingEnabled", "false"},
        {"IsTimeTrackingDefaultEnabled", "false"},
        {"IsTimeFrameRequiredToCloseTicket", "false"},
        {"TicketAttachmentMaxSize", "0"},
        {"DefaultSendCommentPerMail", "false"}}},
      {"THDEmailConfig",
       {{"TemplateLanguage", "alEnglish"},
        {"AutoChangePendingTicketsState", "false"},
        {"AutoChangePendingTicketsState_NewStateID", ""},
        {"DefaultFont", "Tahoma"},
        {"DefaultFontSize", "8"},
        {"TicketIdOpenTag", "{"},
        {"TicketIdCloseTag", "}"}}},
      {"TEmailTemplate", {}},
      {"TNotificationConfig", {}},
      {"TEscalationConfig", {}},
      {"TWorktimeConfig",
       {{"Workdays", "254"},
        {"MondayStartTime", "0.000000"},
        {"MondayEndTime", CEndTime},
        {"TuesdayStartTime", "0.000000"},
        {"TuesdayEndTime", CEndTime},
        {"WednesdayStartTime", "0.000000"},
        {"WednesdayEndTime", CEndTime},
        {"ThursdayStartTime", "0.000000"},
        {"ThursdayEndTime", CEndTime},
        {"FridayStartTime", "0.000000"},
        {"FridayEndTime", CEndTime},
        {"SaturdayStartTime", "0.000000"},
        {"SaturdayEndTime", CEndTime},
        {"SundayStartTime", "0.000000"},
        {"SundayEndTime", CEndTime}}},
      // a changed SQL condition marks the escalation, and the edit state is compared
      {"THDEscalationData", {{"Enabled", "false"}, {"SQLCondition", ""}}, {}, {}, {"Level"}},
      {"THDEscalationLevelData",
       {{"ConditionType", "ctCreationDate"},
        {"Enabled", "false"},
        {"EscLevel", "0"},
        {"TimeLimit", "0"},
        {"TimeUnit", "etuHours"},
        {"UsedLevelActions", "0"}},
       {},
       {},
       {"LevelActionList"}},
      {"THDBaseEscLevelActionData", {{"ActionType", "lcaNotifyAssignee"}, {"EscLevel", "0"}, {"Position", "0"}}},
      {"THDEscLevelNotifyAssigneeActionData",
       {{"ActionType", "lcaNotifyAssignee"}, {"EscLevel", "0"}, {"Position", "0"}}},
      {"THDEscLevelMailToActionData",
       {{"ActionType", "lcaMailTo"},
        {"EscLevel", "0"},
        {"Position", "0"},
        {"MailTo", ""},
        {"Subject", ""},
        {"UseTemplate", "false"}},
       baseAction},
      {"THDEscLevelSetPriorityToActionData",
       {{"ActionType", "lcaSetPriority"}, {"EscLevel", "0"}, {"Position", "0"}, {"NewPriority", "0"}},
       baseAction},
      {"THDEscLevelNotifyUserActionData",
       {{"ActionType", "lcaNotifyUser"}, {"EscLevel", "0"}, {"Position", "0"}},
       baseAction},
      {"THDEscLevelNotifyGroupActionData",
       {{"ActionType", "lcaNotifyGroup"}, {"EscLevel", "0"}, {"Position", "0"}},
       baseAction},
  };
  for (const auto& c : cases)
    CheckRecordCase(c);
}

// Lists, text lists and value lists, which the table leaves out, come back from the document.
TEST(Helpdesk, NestedContentComesBackFromTheDocument) {
  // Values go to places in the middle of the fixed lists, such as template 3 and level index 2, so
  // content that comes back at the wrong position would be noticed.
  THelpdeskConfig source;
  source.GetEMailConfig().GetEmailSignature().SetText("Regards\nThe helpdesk");
  source.GetEMailConfig().GetEmailSignatureHtml().SetText("<p>Regards</p>");
  source.GetNotificationConfig().GetExternalMailTemplates()[3]->SetName("Ticket closed");
  source.GetNotificationConfig().GetExternalMailTemplates()[3]->GetBody().SetText("Your ticket {0} is closed");
  auto& escalation = source.GetEscalationConfig().GetEscalations().Emplace();
  escalation.SetID("{ESC-1}");
  escalation.SetName("Overdue");
  escalation.GetDescription().SetText("after two days");
  // The explicit length matters: the bytes contain a zero, and a string_view made from the literal
  // alone would stop after two of the four.
  escalation.GetCondition().WriteBuffer(std::string_view("\x01\x02\x00\x03", 4));
  escalation.GetFilterList().Emplace().SetID("{F-1}");
  auto& level = *escalation.GetLevel()[2];
  level.SetTimeLimit(48);
  level.SetUsedLevelActions({lcaMailTo, lcaNotifyUser});
  // GetLevelActions returns the base type, and the cast is unchecked, so the kind asked for and
  // the class named here must belong together.
  auto& mailTo = static_cast<THDEscLevelMailToActionData&>(level.GetLevelActions(lcaMailTo));
  mailTo.GetContent().SetText("Escalated");
  mailTo.SetMailTo("lead@example.com");
  static_cast<THDEscLevelNotifyUserActionData&>(level.GetLevelActions(lcaNotifyUser)).AddUserID("{U-1}");
  // The group action is filled although lcaNotifyGroup is not among the used actions: its content
  // has to be stored whether or not it is in use.
  static_cast<THDEscLevelNotifyGroupActionData&>(level.GetLevelActions(lcaNotifyGroup)).AddGroupID("{G-1}");
  source.GetEscalationConfig().GetWorktime().SetIsSundayActive(false);
  source.GetEscalationConfig().GetWorktime().SetMondayStartTime(EncodeTime(9, 0, 0, 0));
  source.ResetAction();
  // The source is the other side of the comparison below, and a filter still marked as new on that
  // side would break equality, so each filter is reset as well.
  for (auto* e : source.GetEscalationConfig().GetEscalations())
    for (auto* f : e->GetFilterList())
      f->ResetAction();

  const std::string xml = ToXml<TMapper>(source);
  THelpdeskConfig read;
  ASSERT_TRUE(FromXml<TMapper>(read, xml));
  // The edit state takes part in the comparison of escalations, so the loaded section has to be
  // reset just as the source was.
  read.ResetAction();
  EXPECT_TRUE(read.IsStateEqualTo(source)) << xml;
  const auto& readEscalation = *read.GetEscalationConfig().GetEscalations().First();
  // The condition bytes do not take part in IsStateEqualTo, so their loss would pass the check
  // above; they are compared directly.
  EXPECT_EQ(readEscalation.GetCondition().Bytes(), std::string_view("\x01\x02\x00\x03", 4));
  EXPECT_EQ(readEscalation.GetFilterList().First()->GetID(), "{F-1}");
  const auto& readLevel = *readEscalation.GetLevel()[2];
  // User IDs compare equal in any case, so the exact text is checked here.
  EXPECT_EQ(static_cast<THDEscLevelNotifyUserActionData&>(readLevel.GetLevelActions(lcaNotifyUser)).GetUserIDs(),
            TEscalationIdList{"{U-1}"});
  EXPECT_EQ(static_cast<THDEscLevelNotifyGroupActionData&>(readLevel.GetLevelActions(lcaNotifyGroup)).GetGroupIDs(),
            TEscalationIdList{"{G-1}"});
  // The back pointers must lead to the level and escalation that were read, not to those of the
  // source.
  EXPECT_EQ(readLevel.GetLevelActions(lcaMailTo).GetLevelObj(), &readLevel);
  EXPECT_EQ(readLevel.GetEscalationObj(), &readEscalation);
  // A new section already holds its templates. Appending the stored ones to them would give 10
  // here and 18 below instead of 5 and 9.
  EXPECT_EQ(read.GetEscalationConfig().GetMailTemplates().Count(), 5u);
  EXPECT_EQ(read.GetNotificationConfig().GetInternalMailTemplates().Count(), 9u);

  // what was loaded is the baseline: editing the signature back to it is an edit
  read.GetEMailConfig().GetEmailSignature().SetText("Regards\nThe helpdesk");
  EXPECT_EQ(read.GetEMailConfig().GetAction(), eaNone);
}

// One edit somewhere below the helpdesk section, and whether the section hears of it.
struct TPropagationCase {
  // Label shown with a failure, to tell which case went wrong.
  const char* Path;
  // Runs on a section that has been reset and holds one escalation with one filter.
  std::function<void(THelpdeskConfig&)> Edit;
  // True expects at least one change event and the section at eaEdit; false expects no event and
  // eaNone.
  bool Reaches;
};

// Each case gets a section of its own, so the cases do not influence one another and new ones can
// be put anywhere in the table.
TEST(Helpdesk, EditsReachTheHelpdeskSection) {
  // The return type is spelled out because a lambda without it would return the escalation by
  // value, and the edits would go to a copy. First() relies on the escalation that the loop below
  // adds.
  const auto escalation = [](THelpdeskConfig& h) -> THDEscalationData& {
    return *h.GetEscalationConfig().GetEscalations().First();
  };
  const auto level = [&](THelpdeskConfig& h) -> THDEscalationLevelData& { return *escalation(h).GetLevel()[0]; };
  // Writing a value that is already there is silent, with one exception: switching on a work day
  // that is already active is still reported. The state ID is compared without regard to case, so
  // "{STATE-A}" over "{state-a}" is no edit.
  const TPropagationCase cases[] = {
      {"helpdesk setting", [](auto& h) { h.SetTicketAttachmentMaxSize(1024); }, true},
      {"helpdesk setting to its value", [](auto& h) { h.SetIsTimeTrackingEnabled(false); }, false},
      {"e-mail font", [](auto& h) { h.GetEMailConfig().SetDefaultFont("Arial"); }, true},
      {"e-mail signature line", [](auto& h) { h.GetEMailConfig().GetEmailSignature().Add("--"); }, true},
      {"e-mail HTML signature", [](auto& h) { h.GetEMailConfig().GetEmailSignatureHtml().SetText("<b>x</b>"); }, true},
      {"e-mail state ID in other case",
       [](auto& h) { h.GetEMailConfig().SetAutoChangePendingTicketsState_NewStateID("{STATE-A}"); }, false},
      {"internal template body",
       [](auto& h) { h.GetNotificationConfig().GetInternalMailTemplates()[0]->GetBody().Add("Hello"); }, true},
      {"external template subject",
       [](auto& h) { h.GetNotificationConfig().GetExternalMailTemplates()[8]->SetName("Created"); }, true},
      {"template added", [](auto& h) { h.GetNotificationConfig().GetInternalMailTemplates().Emplace(); }, true},
      {"escalation added", [](auto& h) { h.GetEscalationConfig().GetEscalations().Emplace(); }, true},
      {"escalation enabled", [&](auto& h) { escalation(h).SetEnabled(true); }, true},
      {"escalation description", [&](auto& h) { escalation(h).GetDescription().Add("urgent"); }, true},
      {"escalation filter added", [&](auto& h) { escalation(h).GetFilterList().Emplace(); }, true},
      {"escalation filter edited", [&](auto& h) { escalation(h).GetFilterList().First()->SetIsDynamic(true); }, true},
      {"escalation removed", [](auto& h) { h.GetEscalationConfig().GetEscalations().Delete(0); }, true},
      {"escalation template body",
       [](auto& h) { h.GetEscalationConfig().GetMailTemplates()[4]->GetBody().Add("Escalated"); }, true},
      {"work day switched off", [](auto& h) { h.GetEscalationConfig().GetWorktime().SetIsFridayActive(false); }, true},
      {"active work day switched on", [](auto& h) { h.GetEscalationConfig().GetWorktime().SetIsMondayActive(true); },
       true},
      {"work start time", [](auto& h) { h.GetEscalationConfig().GetWorktime().SetTuesdayStartTime(0.25); }, true},
      {"work end time within a millisecond",
       [](auto& h) {
         // Times are fractions of a day, and a day has 86400000 milliseconds, so this moves the
         // end by 0.4 milliseconds, too little to count as a change.
         h.GetEscalationConfig().GetWorktime().SetMondayEndTime(CDefaultWorkdayEndTime + 0.4 / 86400000.0);
       },
       false},
      {"work days set to theirs",
       [](auto& h) {
         // Writing back the same set of days is silent, unlike switching on a single day that is
         // already active.
         h.GetEscalationConfig().GetWorktime().SetWorkdays(h.GetEscalationConfig().GetWorktime().GetWorkdays());
       },
       false},
      // levels and actions mark only themselves
      {"level time limit", [&](auto& h) { level(h).SetTimeLimit(4); }, false},
      {"level actions in use", [&](auto& h) { level(h).SetUsedLevelActions({lcaMailTo}); }, false},
      {"mail-to action subject",
       [&](auto& h) { static_cast<THDEscLevelMailToActionData&>(level(h).GetLevelActions(lcaMailTo)).SetSubject("s"); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    THelpdeskConfig helpdesk;
    // All preparation is done before the reset and before the subscription, so neither the action
    // nor the event count includes it.
    helpdesk.GetEMailConfig().SetAutoChangePendingTicketsState_NewStateID("{state-a}");
    helpdesk.GetEscalationConfig().GetEscalations().Emplace().GetFilterList().Emplace();
    helpdesk.ResetAction();
    // The filter added above is reset too, so the case that edits a filter starts from an unmarked
    // one.
    for (auto* f : escalation(helpdesk).GetFilterList())
      f->ResetAction();
    // If the section were still marked here, the cases expecting eaEdit would pass without their
    // edit doing anything.
    ASSERT_EQ(helpdesk.GetAction(), eaNone);
    int events = 0;
    // The handler holds the counter by reference, so the counter is declared first and outlives
    // the subscription.
    auto subscription = helpdesk.OnChanged().Subscribe([&](TObject*) { ++events; });
    c.Edit(helpdesk);
    // Only whether an event came is checked, not how many, since one edit may be reported more
    // than once.
    EXPECT_EQ(events > 0, c.Reaches);
    EXPECT_EQ(helpdesk.GetAction(), c.Reaches ? eaEdit : eaNone);
  }

  // inside an update nothing is reported, but the section is marked
  THelpdeskConfig helpdesk;
  helpdesk.ResetAction();
  int events = 0;
  auto subscription = helpdesk.OnChanged().Subscribe([&](TObject*) { ++events; });
  helpdesk.BeginUpdate();
  helpdesk.GetEscalationConfig().GetMailTemplates()[0]->SetName("Escalated");
  helpdesk.EndUpdate();
  // The count is read after EndUpdate, so this also shows that the change is not reported late
  // when the update closes.
  EXPECT_EQ(events, 0);
}

TEST(Helpdesk, NewSectionsAndTheirTemplates) {
  THelpdeskConfig helpdesk;
  EXPECT_EQ(helpdesk.GetEMailConfig().GetEmailSignature().Count(), 0);

  TNotificationConfig notification;
  EXPECT_EQ(notification.GetAction(), eaEdit) << "the templates were added to registered lists";
  // The same checks run over both lists through pointers, so neither is copied.
  for (const auto* list : {&notification.GetInternalMailTemplates(), &notification.GetExternalMailTemplates()}) {
    ASSERT_EQ(list->Count(), CNotifyEventTypeCount);
    for (const auto* t : *list) {
      // Notification templates start without an ID, unlike the escalation templates below. This is
      // why an Assign has to match them by position.
      EXPECT_EQ(t->GetID(), "");
      EXPECT_EQ(t->GetAction(), eaNone);
    }
  }
  notification.ResetAction();
  EXPECT_EQ(notification.GetAction(), eaNone);
  // The section was reset just before, so the mark can only come from the body text of a nested
  // template.
  notification.GetExternalMailTemplates()[5]->GetBody().Add("Reopened");
  EXPECT_EQ(notification.GetAction(), eaEdit);

  TEscalationConfig escalations;
  EXPECT_EQ(escalations.GetAction(), eaEdit);
  EXPECT_EQ(escalations.GetEscalations().Count(), 0u);
  // Stops the test on a wrong count, because the loop below indexes the list by the size of the
  // constant table.
  ASSERT_EQ(escalations.GetMailTemplates().Count(), CEscalationMailTemplateIds.size());
  for (std::size_t i = 0; i < CEscalationMailTemplateIds.size(); ++i) {
    // The order is part of the rule: the template at index i carries the ID at index i of the
    // table.
    EXPECT_EQ(escalations.GetMailTemplates()[i]->GetID(), CEscalationMailTemplateIds[i]);
    EXPECT_EQ(escalations.GetMailTemplates()[i]->GetAction(), eaNone);
  }
  escalations.ResetAction();
  EXPECT_EQ(escalations.GetAction(), eaNone);
}

// Templates without IDs cannot be matched by ID: they are copied by position, and none is lost.
TEST(Helpdesk, TemplatesWithoutIdsAreCopiedByPosition) {
  TNotificationConfig source;
  // Every position gets its own text, so templates that were swapped, merged or skipped during the
  // copy would show.
  for (std::size_t i = 0; i < CNotifyEventTypeCount; ++i) {
    source.GetInternalMailTemplates()[i]->SetName("internal " + std::to_string(i));
    source.GetExternalMailTemplates()[i]->GetBody().Add("external " + std::to_string(i));
  }
  // One template more than there are events: the target has to grow to the length of the source
  // and not stop at its own.
  source.GetExternalMailTemplates().Emplace().SetName("one more");
  TNotificationConfig target;
  target.Assign(source);
  EXPECT_TRUE(target.IsStateEqualTo(source));
  EXPECT_EQ(target.GetInternalMailTemplates()[4]->GetName(), "internal 4");
  EXPECT_EQ(target.GetExternalMailTemplates().Count(), CNotifyEventTypeCount + 1);

  // with IDs of their own they are matched by ID, and templates the source lacks go
  TEscalationConfig escalationSource, escalationTarget;
  // The source keeps the IDs at table positions 0, 2, 3 and 4. After the Assign, index 1 of the
  // target must therefore hold the ID from position 2.
  escalationSource.GetMailTemplates().Delete(1);
  escalationSource.GetMailTemplates()[0]->SetName("first");
  // The address is remembered to show that a template with a matching ID is updated and not
  // replaced.
  auto* first = escalationTarget.GetMailTemplates()[0];
  escalationTarget.Assign(escalationSource);
  EXPECT_TRUE(escalationTarget.IsStateEqualTo(escalationSource));
  EXPECT_EQ(escalationTarget.GetMailTemplates()[0], first) << "assigned in place";
  EXPECT_EQ(escalationTarget.GetMailTemplates()[1]->GetID(), CEscalationMailTemplateIds[2]);
}

TEST(Helpdesk, MailSettingsRules) {
  THDEmailConfig mail;
  mail.SetAutoChangePendingTicketsState_NewStateID("{state-a}");
  mail.ResetAction();
  // The setter ignores case, so the call leaves the action alone and the spelling stored first is
  // kept.
  mail.SetAutoChangePendingTicketsState_NewStateID("{STATE-A}");
  EXPECT_EQ(mail.GetAction(), eaNone);
  EXPECT_EQ(mail.GetAutoChangePendingTicketsState_NewStateID(), "{state-a}");
  // The comparison is stricter than the setter: two sections can differ in state through the case
  // of this ID, although setting one ID over the other would not be an edit.
  THDEmailConfig upper;
  upper.SetAutoChangePendingTicketsState_NewStateID("{STATE-A}");
  EXPECT_FALSE(mail.IsStateEqualTo(upper)) << "compared case-sensitively";

  // an Assign marks nothing, and what it brought is the baseline of later edits
  THDEmailConfig source;
  source.GetEmailSignature().SetText("new");
  THDEmailConfig target;
  target.GetEmailSignature().SetText("old");
  // The reset comes before the subscription and the Assign, so a mark or event seen afterwards
  // could only come from the Assign.
  target.ResetAction();
  int events = 0;
  auto subscription = target.OnChanged().Subscribe([&](TObject*) { ++events; });
  source.ResetAction();
  target.Assign(source);
  EXPECT_EQ(target.GetAction(), eaNone);
  EXPECT_EQ(events, 0);
  target.GetEmailSignature().SetText("old");
  EXPECT_EQ(target.GetAction(), eaEdit) << "a change back to the text before the Assign is an edit";

  // every edit is reported, also one that leaves the state at eaEdit
  events = 0;
  // The signature edit above already left the record at eaEdit. Neither call changes the action
  // any more, and both must still raise an event.
  target.SetDefaultFontSize(10);
  target.SetDefaultFontSize(11);
  EXPECT_EQ(events, 2);

  // templates: the ID does not take part
  TEmailTemplate a, b;
  a.SetID("{1}");
  b.SetID("{2}");
  for (auto* t : {&a, &b}) {
    t->SetName("Subject");
    t->GetBody().SetText("Body");
  }
  EXPECT_TRUE(a.IsStateEqualTo(b));
  // The body does take part in the comparison, so one extra line separates the templates.
  b.GetBody().Add("more");
  EXPECT_FALSE(a.IsStateEqualTo(b));
}

TEST(Helpdesk, EscalationInvariants) {
  THDEscalationData escalation;
  // The escalation is unmarked although its levels already stand at eaEdit, because a level does
  // not pass its mark up.
  EXPECT_EQ(escalation.GetAction(), eaNone);
  ASSERT_EQ(escalation.GetLevel().Count(), CEscalationLevelCount);
  for (std::size_t n = 0; n < CEscalationLevelCount; ++n) {
    SCOPED_TRACE(n);
    const auto& level = *escalation.GetLevel()[n];
    // Levels are numbered from 1 and the list from 0, so the level at index 3 has the number 4.
    EXPECT_EQ(level.GetEscLevel(), static_cast<int>(n + 1));
    EXPECT_EQ(level.GetAction(), eaEdit) << "numbered through the setter";
    EXPECT_EQ(level.GetEscalationObj(), &escalation);
    EXPECT_TRUE(level.GetSortedActions()->Empty());
    ASSERT_EQ(level.GetLevelActionList().Count(), CEscalationActionCount);
    for (std::size_t k = 0; k < CEscalationActionCount; ++k) {
      const auto& action = *level.GetLevelActionList()[k];
      // The place of an action in the list equals the numeric value of its kind. Reordering either
      // the enum or the list breaks this.
      EXPECT_EQ(static_cast<std::size_t>(action.GetActionType()), k);
      // The addresses are compared: the lookup by kind has to return the action in the list
      // itself, so that edits through it are kept.
      EXPECT_EQ(&level.GetLevelActions(action.GetActionType()), &action);
      EXPECT_EQ(action.GetAction(), eaNone);
      // The action does not take over the number of its level: it stays 0 although the level is
      // already numbered.
      EXPECT_EQ(action.GetEscLevel(), 0);
      EXPECT_EQ(action.GetPosition(), 0);
      EXPECT_EQ(action.GetLevelObj(), &level);
    }
  }

  // the actions in use come in the order of the list, whatever order the set was built in
  const struct {
    // The set holds no order of its own: the first case is written as priority and mail-to and has
    // to come out as mail-to and priority.
    TUsedLevelActions Used;
    std::vector<TEscalationLevelConditionAction> Sorted;
  } sorted[] = {
      {{lcaSetPriority, lcaMailTo}, {lcaMailTo, lcaSetPriority}},
      {{lcaNotifyGroup, lcaNotifyAssignee, lcaNotifyUser}, {lcaNotifyAssignee, lcaNotifyUser, lcaNotifyGroup}},
      {TUsedLevelActions::All(), {lcaNotifyAssignee, lcaMailTo, lcaSetPriority, lcaNotifyUser, lcaNotifyGroup}},
  };
  for (const auto& c : sorted) {
    THDEscalationLevelData level;
    level.SetUsedLevelActions(c.Used);
    std::vector<TEscalationLevelConditionAction> actual;
    // Held in a local so that the returned handle lives through the whole loop. An owning handle
    // dereferenced directly in the loop header could be gone before the first pass.
    const auto sortedActions = level.GetSortedActions();
    for (auto* a : *sortedActions)
      actual.push_back(a->GetActionType());
    EXPECT_EQ(actual, c.Sorted);
  }
}

// Documents that break the fixed shape of levels and actions are read back into it.
TEST(Helpdesk, StoredEscalationsKeepTheirShape) {
  THDEscalationData stored;
  stored.SetName("Stored");
  stored.GetLevel()[1]->SetTimeLimit(12);
  auto& actions = stored.GetLevel()[1]->GetLevelActionList();
  // Index 2 is the priority action only while the list has its standard order, so the value has to
  // be set before the move below.
  static_cast<THDEscLevelSetPriorityToActionData&>(*actions[2]).SetNewPriority(3);
  // the priority action first, the notify-user action twice, the mail-to action missing
  actions.Move(2, 0);
  // Starting from assignee, mail-to, priority, user, group, the move gives priority, assignee,
  // mail-to, user, group. Deleting index 2 then drops the mail-to action, and the addition leaves
  // priority, assignee, user, group, user.
  actions.Delete(2);
  actions.Add(std::make_unique<THDEscLevelNotifyUserActionData>());
  // The higher index goes first, so that index 3 still means the fourth level in the next call.
  stored.GetLevel().Delete(4);
  stored.GetLevel().Delete(3);
  const std::string shortened = ToXml<TMapper>(stored);

  THDEscalationData read;
  ASSERT_TRUE(FromXml<TMapper>(read, shortened));
  ASSERT_EQ(read.GetLevel().Count(), CEscalationLevelCount);
  EXPECT_EQ(read.GetLevel()[3]->GetEscLevel(), 4) << "a missing level is made anew";
  // The second level was stored with its limit and must come back at the same index.
  EXPECT_EQ(read.GetLevel()[1]->GetTimeLimit(), 12);
  for (auto* level : read.GetLevel()) {
    EXPECT_EQ(level->GetEscalationObj(), &read);
    // At least, not exactly: the level at index 1 keeps a sixth action, which is checked
    // separately below.
    ASSERT_GE(level->GetLevelActionList().Count(), CEscalationActionCount);
    for (std::size_t k = 0; k < CEscalationActionCount; ++k) {
      const auto* action = level->GetLevelActionList()[k];
      // Whatever order was stored, the first places are filled by kind again: the priority action
      // returns from index 0 to 2, and a mail-to action is made for index 1.
      EXPECT_EQ(static_cast<std::size_t>(action->GetActionType()), k);
      EXPECT_EQ(&level->GetLevelActions(action->GetActionType()), action);
      EXPECT_EQ(action->GetLevelObj(), level);
    }
  }
  // the second notify-user action is kept after the five
  ASSERT_EQ(read.GetLevel()[1]->GetLevelActionList().Count(), CEscalationActionCount + 1);
  // The dynamic_cast checks the real class of the extra action, which the loop over the first five
  // does not reach.
  EXPECT_NE(dynamic_cast<THDEscLevelNotifyUserActionData*>(read.GetLevel()[1]->GetLevelActionList().Last()), nullptr);
  // The priority value has to travel with the action back to its usual place; a new default action
  // there would report 0.
  EXPECT_EQ(static_cast<THDEscLevelSetPriorityToActionData&>(read.GetLevel()[1]->GetLevelActions(lcaSetPriority))
                .GetNewPriority(),
            3);

  // what lies beyond the five is kept, and an Assign brings it over
  THDEscalationData longer;
  // Adds a level past the fixed number; writing and reading must not cut it off.
  longer.GetLevel().Emplace().SetTimeLimit(99);
  THDEscalationData readLonger;
  ASSERT_TRUE(FromXml<TMapper>(readLonger, ToXml<TMapper>(longer)));
  ASSERT_EQ(readLonger.GetLevel().Count(), CEscalationLevelCount + 1);
  EXPECT_EQ(readLonger.GetLevel().Last()->GetTimeLimit(), 99);
  THDEscalationData assigned;
  assigned.Assign(read);
  EXPECT_TRUE(assigned.IsStateEqualTo(read));
  // The copied extra action has to point to the level that now holds it, not to the level it was
  // copied from.
  EXPECT_EQ(assigned.GetLevel()[1]->GetLevelActionList().Last()->GetLevelObj(), assigned.GetLevel()[1]);
  // An Assign also shortens: the fresh escalation has only the standard actions, so the list
  // shrinks from six to five.
  assigned.Assign(THDEscalationData());
  EXPECT_EQ(assigned.GetLevel()[1]->GetLevelActionList().Count(), CEscalationActionCount) << "the extra one goes";
}

// A stored notification section with templates missing gets empty ones for the other events.
TEST(Helpdesk, StoredNotificationTemplatesCoverEveryEvent) {
  TNotificationConfig stored;
  auto& internal = stored.GetInternalMailTemplates();
  internal[1]->SetName("By mail");
  // Deletes from the end, so the templates at index 0 and 1 keep their places and the name set
  // above stays at index 1.
  while (internal.Count() > 2)
    internal.Delete(internal.Count() - 1);
  stored.ResetAction();
  TNotificationConfig read;
  // The target starts without external templates, so their number after reading cannot simply be
  // left over from its constructor.
  read.GetExternalMailTemplates().Clear();
  // Clearing the list is an edit of its own; without this reset, the check that reading marks
  // nothing would fail.
  read.ResetAction();
  ASSERT_TRUE(FromXml<TMapper>(read, ToXml<TMapper>(stored)));
  ASSERT_EQ(read.GetInternalMailTemplates().Count(), CNotifyEventTypeCount);
  EXPECT_EQ(read.GetInternalMailTemplates()[1]->GetName(), "By mail");
  EXPECT_EQ(read.GetExternalMailTemplates().Count(), CNotifyEventTypeCount);
  EXPECT_EQ(read.GetAction(), eaNone) << "reading marks nothing";
  // Index 8 was not in the document, so this template was made while reading and must be connected
  // to the section like the stored ones.
  read.GetInternalMailTemplates()[8]->SetName("Created by command");
  EXPECT_EQ(read.GetAction(), eaEdit) << "the added templates report their edits";
}

// Builds two default objects, applies one function to each and resets both, so that marks left by
// the functions do not decide the result. The first object is asked about the second; this
// direction matters, as the filter case at the end of EscalationComparisonRules shows.
template <class T>
bool PairStateEqual(const std::function<void(T&)>& AFirst, const std::function<void(T&)>& ASecond) {
  T first, second;
  AFirst(first);
  ASecond(second);
  first.ResetAction();
  second.ResetAction();
  return first.IsStateEqualTo(second);
}

TEST(Helpdesk, EscalationComparisonRules) {
  using E = THDEscalationData;
  using M = THDEscLevelMailToActionData;
  using A = THDEscLevelNotifyAssigneeActionData;
  using U = THDEscLevelNotifyUserActionData;
  // Leaves an object at its defaults, so a case using it compares one changed object with an
  // untouched one.
  const auto none = [](auto&) {};
  // An expected true means that the difference is not seen: the SQL condition, the condition bytes
  // and the ID of an escalation are left out, while its name, levels and their actions count. The
  // position counts for notify-assignee but not for mail-to.
  const TComparisonCase cases[] = {
      {"escalations differing in SQL condition",
       [&] { return PairStateEqual<E>(none, [](E& e) { e.SetSQLCondition("Prio > 2"); }); }, true},
      {"escalations differing in condition bytes",
       [&] { return PairStateEqual<E>(none, [](E& e) { e.GetCondition().WriteBuffer(std::string_view("x")); }); },
       true},
      {"escalations differing in ID", [&] { return PairStateEqual<E>(none, [](E& e) { e.SetID("{other}"); }); }, true},
      {"escalation names differing in case",
       [&] { return PairStateEqual<E>([](E& e) { e.SetName("late"); }, [](E& e) { e.SetName("Late"); }); }, false},
      {"a level's time limit", [&] { return PairStateEqual<E>(none, [](E& e) { e.GetLevel()[4]->SetTimeLimit(2); }); },
       false},
      {"an action of a level",
       [&] {
         // The difference sits two records down, in the ID list of an action, so the comparison
         // has to descend from the escalation through its level.
         return PairStateEqual<E>(
             none, [](E& e) { static_cast<U&>(e.GetLevel()[0]->GetLevelActions(lcaNotifyUser)).AddUserID("{u}"); });
       },
       false},
      {"mail-to actions at other positions", [&] { return PairStateEqual<M>(none, [](M& m) { m.SetPosition(3); }); },
       true},
      {"mail-to contents", [&] { return PairStateEqual<M>(none, [](M& m) { m.GetContent().Add("x"); }); }, false},
      {"notify-assignee actions at other positions",
       [&] { return PairStateEqual<A>(none, [](A& a) { a.SetPosition(3); }); }, false},
      {"user IDs differing in case",
       [&] { return PairStateEqual<U>([](U& u) { u.AddUserID("{abc}"); }, [](U& u) { u.AddUserID("{ABC}"); }); }, true},
      {"user IDs in another order",
       [&] {
         // Both sides hold the same two IDs. They still differ, so the list is compared by
         // position and not as a set.
         return PairStateEqual<U>(
             [](U& u) {
               u.AddUserID("{1}");
               u.AddUserID("{2}");
             },
             [](U& u) {
               u.AddUserID("{2}");
               u.AddUserID("{1}");
             });
       },
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.StateEqual(), c.Expected) << c.Name;

  // a new filter on the other side breaks equality, one on this side does not
  E escalation, withNewFilter;
  withNewFilter.GetFilterList().Emplace().ForceAction(eaAdd);
  withNewFilter.ResetAction();
  // Forced again after the reset, so that the filter counts as new while the escalation itself
  // carries no mark from adding it.
  withNewFilter.GetFilterList().First()->ForceAction(eaAdd);
  escalation.ResetAction();
  // The comparison is not symmetric: swapping the two sides changes the answer, so callers have to
  // mind which object they ask.
  EXPECT_FALSE(escalation.IsStateEqualTo(withNewFilter));
  EXPECT_TRUE(withNewFilter.IsStateEqualTo(escalation));
}

TEST(Helpdesk, EscalationFiltersAndLookups) {
  THDEscalationData escalation;
  // Set before the filter is added, because the new filter takes this ID as its query ID.
  escalation.SetID("{ESC-7}");
  auto& filter = escalation.GetFilterList().Emplace();
  EXPECT_EQ(filter.GetQueryID(), "{ESC-7}");
  EXPECT_EQ(escalation.GetAction(), eaEdit);
  escalation.ResetAction();
  filter.ResetAction();
  // Both marks were cleared above, so eaEdit can only come from the removal. The filter reference
  // must not be used after this.
  escalation.GetFilterList().Delete(0);
  EXPECT_EQ(escalation.GetAction(), eaEdit) << "a removal is an edit";

  // the reset removes deleted filters and leaves the escalation unedited
  auto& kept = escalation.GetFilterList().Emplace();
  auto& dropped = escalation.GetFilterList().Emplace();
  kept.SetIsDynamic(true);
  // Marks the filter for removal while leaving it in the list; the reset takes it out, and the
  // reference is dead from then on.
  dropped.ForceAction(eaDelete);
  escalation.ResetAction();
  ASSERT_EQ(escalation.GetFilterList().Count(), 1u);
  // The remaining filter is the same object as before, so references to it survive the reset.
  EXPECT_EQ(escalation.GetFilterList().First(), &kept);
  EXPECT_EQ(kept.GetAction(), eaNone);
  EXPECT_EQ(escalation.GetAction(), eaNone);
  // The reset reaches the levels too, which start at eaEdit in a new escalation.
  for (auto* level : escalation.GetLevel())
    EXPECT_EQ(level->GetAction(), eaNone);

  TEscalationConfig config;
  config.GetEscalations().Emplace().SetID("{A}");
  config.GetEscalations().Emplace().SetID("{esc-b}");
  THDEscalationData* found = nullptr;
  // The stored ID is "{esc-b}", so the lookup ignores case. The result points into the list and is
  // not a copy.
  ASSERT_TRUE(config.TryGetEscalation("{ESC-B}", found));
  EXPECT_EQ(found, config.GetEscalations()[1]);
  EXPECT_FALSE(config.TryGetEscalation("{C}", found));

  // after the section's reset a level edit marks the level only, and shows in the comparison
  config.ResetAction();
  // The clone is taken before the edit and reset, so the time limit set next is what separates the
  // two.
  auto copy = config.GetEscalations()[1]->Clone();
  copy->ResetAction();
  config.GetEscalations()[1]->GetLevel()[0]->SetTimeLimit(8);
  EXPECT_EQ(config.GetEscalations()[1]->GetLevel()[0]->GetAction(), eaEdit);
  // Neither the escalation nor the section shows the edit of a level. Code that looks only at
  // their action would miss it and has to compare states.
  EXPECT_EQ(config.GetEscalations()[1]->GetAction(), eaNone);
  EXPECT_EQ(config.GetAction(), eaNone);
  EXPECT_FALSE(config.GetEscalations()[1]->IsStateEqualTo(*copy));
}

TEST(Helpdesk, WorkingHours) {
  TWorktimeConfig work;
  work.ResetAction();
  int events = 0;
  auto subscription = work.OnChanged().Subscribe([&](TObject*) { ++events; });
  // The difference of 0.9 milliseconds is ignored and the stored value stays exactly as it was, so
  // small steps do not add up.
  work.SetMondayEndTime(CDefaultWorkdayEndTime + 0.9 / 86400000.0);
  EXPECT_EQ(events, 0) << "less than a millisecond apart";
  EXPECT_EQ(work.GetMondayEndTime(), CDefaultWorkdayEndTime);
  // The whole part of the value counts days, so adding 2.0 changes the date and leaves the time of
  // day alone.
  work.SetMondayEndTime(2.0 + CDefaultWorkdayEndTime);
  EXPECT_EQ(events, 0) << "the same time of day on another date";
  // Two milliseconds earlier is beyond the threshold and raises the first event.
  work.SetMondayEndTime(CDefaultWorkdayEndTime - 2.0 / 86400000.0);
  EXPECT_EQ(events, 1);
  work.SetIsMondayActive(true);
  EXPECT_EQ(events, 2) << "reported although nothing changed";
  work.SetIsSaturdayActive(false);
  EXPECT_FALSE(work.GetIsSaturdayActive());
  // The flags for single days and the set of work days are two views of the same value, so both
  // have to agree after a change.
  EXPECT_FALSE(work.GetWorkdays().Contains(TWeekDay::wdSaturday));

  // by day: the undefined day reads 0 and is never written; these store silently
  events = 0;
  work.SetStartTime(TWeekDay::wdUndefined, 0.5);
  EXPECT_EQ(work.GetStartTime(TWeekDay::wdUndefined), 0.0);
  // These setters write the same values as the ones named after a day but raise no event. Code
  // that relies on the change event has to use the named setters.
  work.SetStartTime(TWeekDay::wdWednesday, 0.375);
  work.SetEndTime(TWeekDay::wdSunday, 0.5);
  EXPECT_EQ(work.GetWednesdayStartTime(), 0.375);
  EXPECT_EQ(work.GetEndTime(TWeekDay::wdSunday), 0.5);
  EXPECT_EQ(events, 0);

  TWorktimeConfig copy;
  copy.ResetAction();
  // The copy was unmarked and ends at eaEdit because the source stands there. This differs from
  // the mail settings, where an Assign leaves the target at eaNone.
  copy.Assign(work);
  EXPECT_TRUE(copy.IsStateEqualTo(work));
  EXPECT_EQ(copy.GetAction(), eaEdit) << "the edit state comes with the data item";
}

TEST(Helpdesk, ConsoleFramesAreFreedOnRequestOnly) {
  // Static, so that the deleters can reach it without capturing anything.
  static std::vector<void*> freed;
  // A static list survives a repeated run of the test in the same process, so it is emptied first.
  freed.clear();
  // Only the addresses matter, as six distinct controls: one for each of the five actions, and
  // index 5 for the level. The array has to grow if another kind of action is added.
  int controls[6] = {};
  {
    THDEscalationLevelData level;
    level.SetLevelFrame(TConsoleFrame(&controls[5], [](void* p) { freed.push_back(p); }));
    for (std::size_t k = 0; k < CEscalationActionCount; ++k)
      level.GetLevelActionList()[k]->SetActionFrame(TConsoleFrame(&controls[k], [](void* p) { freed.push_back(p); }));
    level.FreeActionFrames();
    EXPECT_EQ(freed.size(), CEscalationActionCount);
    // The first call has to let go of the frames after destroying them; otherwise the second would
    // destroy them again and the count would reach ten.
    level.FreeActionFrames();
    EXPECT_EQ(freed.size(), CEscalationActionCount) << "each control is destroyed once";
    for (auto* a : level.GetLevelActionList())
      EXPECT_FALSE(a->GetActionFrame());
    // FreeActionFrames clears the frames of the actions and leaves the one of the level in place.
    EXPECT_TRUE(level.GetLevelFrame());
  }
  EXPECT_EQ(freed.size(), CEscalationActionCount) << "the level frame belongs to the console";
}

TEST(Helpdesk, ConstantTables) {
  // The table is indexed by the numeric value of TElementAction, so its entries must follow the
  // order of that enum.
  EXPECT_EQ(AttachmentToElement[static_cast<std::size_t>(eaCopy)], TAttachmentAction::aaCopyFromTicketToKB);
  // Several element actions can share one attachment action, so the table cannot be read backwards
  // without ambiguity.
  EXPECT_EQ(AttachmentToElement[static_cast<std::size_t>(eaAddedButDeleted)], TAttachmentAction::aaDelete);
  EXPECT_EQ(AttachmentToElement[static_cast<std::size_t>(eaMove)], TAttachmentAction::aaEdit);
  // There has to be one internal template per value of the event enum; a new event without a
  // template entry fails here.
  EXPECT_EQ(CNotificationInternalMailTemplates.size(),
            static_cast<const TEnumInfo&>(TypeInfoOf<THDNotifyEventType>()).Count());
  EXPECT_EQ(CNotificationExternalMailTemplates[8], "{6D660CF7-45D3-4BF3-AFDB-36654591C561}");
  // The name fields follow within the basic fields from index 8 on, so inserting a basic field
  // before them moves this position.
  EXPECT_EQ(C_Contact_BasicFields[8], C_Contact_NameFields[0]);
}

} // namespace
} // namespace quil::test
