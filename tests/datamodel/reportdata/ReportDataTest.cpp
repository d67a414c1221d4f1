/*
 * Checks that a report and the query inside it behave as one record. The first test sets id, owner
 * and actions on the report and looks for them in the query. The second fills layout, description
 * and field list, then compares the whole state after Assign and after a trip through the XML
 * serializer.
 */
#include <gtest/gtest.h>

#include "core/serialization/Serializers.h"
#include "datamodel/assets/reporting/Report.h"

namespace quil {
namespace {

using enum TElementAction;

TEST(ReportData, SharesIdOwnerRightsAndActionsWithItsQuery) {
  TReportData LReport;
  LReport.SetID("{R}");
  LReport.SetOwnerId("{U}");
  LReport.SetUserActions(TAccessPrivileges{TAccessPrivilege::apEdit});
  EXPECT_EQ(LReport.GetQuery().GetID(), "{R}");
  EXPECT_EQ(LReport.GetQuery().GetOwner(), "{U}");
  EXPECT_EQ(LReport.GetQuery().GetQueryKind(), TQuilItemKind::aiReport);
  LReport.ResetAction();
  // A move stays with the report, so the query keeps eaNone. The edit that follows does reach the
  // query, and resetting the report clears it there too.
  LReport.SetAction(eaMove);
  EXPECT_EQ(LReport.GetQuery().GetAction(), eaNone);
  LReport.SetAction(eaEdit);
  EXPECT_EQ(LReport.GetQuery().GetAction(), eaEdit);
  LReport.ResetAction();
  EXPECT_EQ(LReport.GetQuery().GetAction(), eaNone);
  EXPECT_TRUE(LReport.GetIsLayoutEmpty());
  LReport.SetHasDialogPage(true);
  EXPECT_EQ(LReport.GetInteractiveKinds(), TReportInteractiveKinds{TReportInteractiveKind::ikHasDialogPage});
}

TEST(ReportData, CopiesAndTravelsWithLayoutAndQuery) {
  TReportData LReport;
  LReport.SetID("{R}");
  LReport.SetName("Inventory");
  // 9 is the length of the text in bytes. Any content makes GetIsLayoutEmpty false, which the copy
  // must show as well.
  LReport.GetLayout().Write("<layout/>", 9);
  LReport.GetDescription().SetText("first\nsecond");
  LReport.GetQuery().GetFieldList().Emplace().SetFieldId("{F}");
  TReportData LCopy;
  LCopy.Assign(LReport);
  EXPECT_FALSE(LCopy.GetIsLayoutEmpty());
  EXPECT_TRUE(LCopy.IsStateEqualTo(LReport));

  TXmlSerializer LWriter;
  LWriter.Serialize(LReport, true);
  TReportData LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LWriter.GetXml());
  LReader.Deserialize(LRead, true);
  EXPECT_TRUE(LRead.IsStateEqualTo(LReport)) << LWriter.GetXml();
  EXPECT_EQ(LRead.GetQuery().GetFieldList().Count(), 1u);
}

} // namespace
} // namespace quil
