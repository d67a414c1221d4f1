// Values that travel through documents, and the setter rules of a few
// records.

#include <gtest/gtest.h>

#include <string>

#include "datamodel/assets/assettypes/AssetTypes.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/assets/reporting/Report.h"
#include "datamodel/deployment/answerfiles/AnswerFileRecords.h"
#include "datamodel/deployment/queries/QueryData.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// Writes each record to XML, reads it into a fresh object and compares the two. A field lost on
// the way keeps its default in the fresh object, so the values set here should differ from the
// defaults.
TEST(RecordDocuments, ToolRecordsAndQueryFlagsComeBack) {
  TWimInfo LWim;
  LWim.SetIndex(2);
  LWim.SetEdition("Pro");
  LWim.SetArchitecture(TOSArchitecture::oaX64);
  LWim.SetMajor(10);
  LWim.SetMinor(1);
  TWimInfo LWimRead;
  ASSERT_TRUE(FromXml(LWimRead, ToXml(LWim)));
  EXPECT_TRUE(LWimRead.IsStateEqualTo(LWim)) << ToXml(LWim);
  EXPECT_EQ(LWimRead.GetMinor(), 1);

  TWsimInfo LWsim;
  LWsim.SetFileName("wsim.exe");
  LWsim.SetBuild(22621);
  LWsim.SetRevision(7);
  TWsimInfo LWsimRead;
  ASSERT_TRUE(FromXml(LWsimRead, ToXml(LWsim)));
  EXPECT_TRUE(LWsimRead.IsStateEqualTo(LWsim));

  TQueryData LQuery;
  LQuery.SetLoadedCompletly(true);
  LQuery.SetTabIndex(3);
  // The getter returns the list itself, so assigning to its result changes the query.
  LQuery.GetTableIds() = {"T1", "T2"};
  LQuery.GetAdditionalJoinStatements().Add("JOIN X ON X.Id = C.Id");
  TQueryData LQueryRead;
  ASSERT_TRUE(FromXml(LQueryRead, ToXml(LQuery)));
  EXPECT_TRUE(LQueryRead.GetLoadedCompletly());
  EXPECT_EQ(LQueryRead.GetTabIndex(), 3);
  EXPECT_EQ(LQueryRead.GetTableIds(), (TStringValueList{"T1", "T2"}));
  EXPECT_EQ(LQueryRead.GetAdditionalJoinStatements().GetText(), LQuery.GetAdditionalJoinStatements().GetText());

  // a query stored as not loaded completely keeps the grouping stored before the flag
  LQuery.SetLoadedCompletly(false);
  // Added after the flag is cleared, because clearing the flag outside a read empties the
  // grouping, as the last lines of this test show.
  LQuery.GetGrouping().Add("Name");
  TQueryData LPartlyRead;
  ASSERT_TRUE(FromXml(LPartlyRead, ToXml(LQuery)));
  EXPECT_FALSE(LPartlyRead.GetLoadedCompletly());
  EXPECT_EQ(LPartlyRead.GetGrouping().GetText(), LQuery.GetGrouping().GetText()) << ToXml(LQuery);
  // outside a read the flag still drops what was loaded
  LPartlyRead.SetLoadedCompletly(false);
  EXPECT_EQ(LPartlyRead.GetGrouping().Count(), 0u);
}

// Links are written under Links, while reading also accepts the list's class name as the element.
TEST(RecordDocuments, LinksTravelInTheirNamedElement) {
  TLinkCollection LLinks(TQuilLinkItem::StaticClassInfo());
  LLinks.SetID("O");
  LLinks.AddTargetItemId("L1");
  LLinks.AddTargetItemId("L2");
  const std::string LXml = ToXml(LLinks);
  // The two tags are searched for as one text, so the writer must put no white space between them.
  EXPECT_NE(LXml.find("<Links><TQuilLinkItem>"), std::string::npos) << LXml;
  EXPECT_EQ(LXml.find("TLinkItemList"), std::string::npos) << LXml;

  // the named element, one the peer adds beside it, and the list element of earlier documents
  const std::string LLink = "<TQuilLinkItem><ID>L1</ID><ParentId>O</ParentId></TQuilLinkItem>";
  // Every document holds the link L1, which is all that is looked up. The Unknown element stands
  // before Links to show that skipping it does not lose what follows.
  for (const std::string& LDocument :
       {LXml, "<TLinkCollection><Unknown>1</Unknown><Links>" + LLink + "</Links></TLinkCollection>",
        "<TLinkCollection><TLinkItemList>" + LLink + "</TLinkItemList></TLinkCollection>"}) {
    SCOPED_TRACE(LDocument);
    TLinkCollection LRead(TQuilLinkItem::StaticClassInfo());
    ASSERT_TRUE(FromXml(LRead, LDocument));
    EXPECT_NE(LRead.FindLink("L1"), nullptr);
  }
  // A document without any link element still reads successfully and leaves the list empty.
  TLinkCollection LEmpty(TQuilLinkItem::StaticClassInfo());
  ASSERT_TRUE(FromXml(LEmpty, "<TLinkCollection><ID>O</ID></TLinkCollection>"));
  EXPECT_EQ(LEmpty.GetLinks().Count(), 0u);
}

// A variant has to come back with its type as well as its value, so the cases cover a number, a
// text, a boolean and an empty variant.
TEST(RecordDocuments, FieldSettingDefaultsComeBackStateEqual) {
  const TVariant LDefaults[] = {TVariant(std::int64_t{5}), TVariant(std::string("A4")), TVariant(true), TVariant()};
  for (const TVariant& LDefault : LDefaults) {
    SCOPED_TRACE(VarToStr(LDefault));
    TAssetFieldSetting LSetting;
    LSetting.SetFieldID("f");
    LSetting.SetDefaultValue(LDefault);
    TAssetFieldSetting LRead;
    ASSERT_TRUE(FromXml(LRead, ToXml(LSetting)));
    EXPECT_TRUE(LRead.IsStateEqualTo(LSetting)) << ToXml(LSetting);
  }
  // Guards against a comparison that is too lenient: 5 differs from 6, and also from the text 5x,
  // which merely begins with the same digit.
  TAssetFieldSetting LFive, LSix;
  LFive.SetDefaultValue(TVariant(std::int64_t{5}));
  LSix.SetDefaultValue(TVariant(std::int64_t{6}));
  EXPECT_FALSE(LFive.IsStateEqualTo(LSix));
  LSix.SetDefaultValue(TVariant(std::string("5x")));
  EXPECT_FALSE(LFive.IsStateEqualTo(LSix));
}

TEST(RecordRules, ReportOwnerIsAPlainSetter) {
  TReportData LReport;
  // Clears any action left from construction, so that the last check sees only the effect of
  // SetOwnerId.
  LReport.ResetAction();
  LReport.SetOwnerId("{U}");
  EXPECT_EQ(LReport.GetOwnerId(), "{U}");
  EXPECT_EQ(LReport.GetQuery().GetOwner(), "{U}");
  EXPECT_EQ(LReport.GetAction(), TElementAction::eaNone);
}

} // namespace
} // namespace quil::test
