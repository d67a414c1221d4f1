/*
 * Covers the actions a helpdesk rule can carry, mainly the two that send mail. Recipients,
 * subjects and notification texts end up in mail headers, so line breaks are refused in all of
 * them. Setters throw and leave the old value in place, while adding directly to a recipient list
 * drops a bad entry without an exception. The remaining tests fix how recipient lists are sorted,
 * compared and synchronised.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/helpdeskrules/HDRuleActions.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"

namespace quil {
namespace {

using TKind = THDRuleActionSendEmailData::TRecipients;

TEST(HDRuleActionClasses, SurviveXmlAndCloneStateEqual) {
  for (const char* name :
       {"THDRuleActionChangeAssigneeData", "THDRuleActionChangeCategoryData", "THDRuleActionChangeBuisnessImpactData",
        "THDRuleActionChangeStateData", "THDRuleActionChangeResolutionData", "THDRuleActionChangePriorityData",
        "THDRuleActionSendEmailData", "THDRuleActionSendEmailTemplateRecipients", "THDRuleActionSendEmailTemplateData"})
    test::ExpectXmlAndCloneStateEqual(name);
  // only the mail-sending kinds may stand several times in one rule
  EXPECT_FALSE(THDRuleActionChangePriorityData().IsMultipleActionsAllowed());
  EXPECT_FALSE(THDRuleActionChangeStateData().IsMultipleActionsAllowed());
  EXPECT_TRUE(THDRuleActionSendEmailData().IsMultipleActionsAllowed());
  EXPECT_TRUE(THDRuleActionSendEmailTemplateData().IsMultipleActionsAllowed());
}

TEST(HDRuleActionSendEmail, RecipientTextsAreCheckedBeforeAnythingChanges) {
  // Text is both the input and, when accepted, the expected list text. Accepted texts with several
  // addresses therefore have to be written in sorted order, since the list sorts itself.
  struct TCase {
    const char* Text;
    bool Accepted;
  } cases[] = {
      {"a@example.com", true},
      {"a@example.com;b.c-d@mail.example.org", true},
      {"", true},
      {"a@example.com\r\nBcc: x@evil.example", false},
      {"a@example.com\nb@example.com", false},
      {"a@example.com;not-an-address", false},
      {"@example.com", false},
      {"a@", false},
      {"a b@example.com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    for (TKind kind : {TKind::SendTo, TKind::SendCC, TKind::SendBCC}) {
      THDRuleActionSendEmailData action;
      // The earlier address makes both outcomes visible: an accepted text replaces it, even when
      // empty, and a refused one must leave it alone. Validation thus has to finish before the
      // list is cleared.
      action.SetRecipientText(kind, "keep@example.com");
      if (c.Accepted) {
        action.SetRecipientText(kind, c.Text);
        EXPECT_EQ(action.GetRecipientList(kind).GetDelimitedText(), c.Text);
      } else {
        EXPECT_THROW(action.SetRecipientText(kind, c.Text), EArgumentException);
        EXPECT_EQ(action.GetRecipientList(kind).GetDelimitedText(), "keep@example.com");
      }
    }
  }
}

TEST(HDRuleActionSendEmail, SubjectWithLineBreakIsRefused) {
  THDRuleActionSendEmailData action;
  action.SetSubject("Ticket closed");
  // A lone carriage return or line feed is refused just like the pair, since either may be read as
  // the end of a header line.
  for (const char* bad : {"x\r\nBcc: y@evil.example", "x\ny", "x\r"})
    EXPECT_THROW(action.SetSubject(bad), EArgumentException);
  EXPECT_EQ(action.GetSubject(), "Ticket closed");
}

TEST(HDRuleActionSendEmail, StoredDocumentsCannotSmuggleBadRecipients) {
  THDRuleActionSendEmailData action;
  // Reading a document fills the lists directly and bypasses the setters, so the lists themselves
  // have to filter.
  action.GetRecipients().Add("ok@example.com");
  action.GetRecipients().Add("bad@example.com\r\nBcc: x@evil.example");
  action.GetCCRecipients().Add("no address");
  EXPECT_EQ(action.GetRecipientsText(), "ok@example.com");
  EXPECT_EQ(action.GetCCRecipients().Count(), 0);
}

TEST(HDRuleActionSendEmail, ListsAreSortedWithoutDuplicatesAndCompareIgnoringCase) {
  THDRuleActionSendEmailData a;
  // Three addresses become two: the Bob entries differ only in case, and the spelling that came
  // first is kept.
  a.SetRecipientsText("zoe@example.com;Bob@example.com;bob@EXAMPLE.com");
  ASSERT_EQ(a.GetRecipients().Count(), 2);
  EXPECT_EQ(a.GetRecipients()[0], "Bob@example.com");
  EXPECT_EQ(a.GetRecipients()[1], "zoe@example.com");
  a.SetSubject("Closed");
  // The body may contain line breaks, unlike the subject.
  a.SetBodyText("Line one\nLine two");

  auto b = a.Clone();
  auto& mail = static_cast<THDRuleActionSendEmailData&>(*b);
  // The subject now differs only in case, which still counts as the same state; one additional CC
  // address does not.
  mail.SetSubject("CLOSED");
  EXPECT_TRUE(mail.IsStateEqualTo(a));
  mail.SetCCRecipientsText("cc@example.com");
  EXPECT_FALSE(mail.IsStateEqualTo(a));
  // Comparing with another action class answers false instead of throwing.
  EXPECT_FALSE(THDRuleActionChangeStateData().IsStateEqualTo(a));
}

TEST(HDRuleActionSendEmailTemplate, RecipientsAreSynchronisedAndCompareInOrder) {
  THDRuleActionSendEmailTemplateData a;
  a.SetTemplateId("{T}");
  auto add = [](THDRuleActionSendEmailTemplateData& AAction, const char* AId, const char* AInfo) {
    auto& r = AAction.GetRecipients().Emplace();
    r.SetID(AId);
    r.SetNotificationType(THDNotificationType::ntEmail);
    r.SetNotificationInfo(AInfo);
  };
  add(a, "{1}", "one@example.com");
  add(a, "{2}", "two@example.com");
  THDRuleActionSendEmailTemplateData b;
  // Apart from the order, b differs from a only in letter case.
  add(b, "{2}", "TWO@example.com");
  add(b, "{1}", "one@example.com");
  b.SetTemplateId("{t}");
  EXPECT_FALSE(b.IsStateEqualTo(a)) << "the same recipients in another order";

  THDRuleActionSendEmailTemplateData c;
  // Before the assignment c holds {9} and {1}; afterwards it has to hold {1} and {2}. Assign
  // matches by ID, so {9} goes, {2} is created and the object for {1} stays.
  add(c, "{9}", "gone@example.com");
  // The pointer is kept to recognise the same object after the assignment, so that object must not
  // be recreated.
  auto* kept = &c.GetRecipients().Emplace();
  kept->SetID("{1}");
  c.Assign(a);
  ASSERT_EQ(c.GetRecipients().Count(), 2u);
  EXPECT_TRUE(c.GetRecipients().IndexOf(kept) >= 0) << "a matching recipient is updated in place";
  EXPECT_EQ(kept->GetNotificationInfo(), "one@example.com");
  EXPECT_THROW(kept->SetNotificationInfo("x\r\ny"), EArgumentException);
}

} // namespace
} // namespace quil
