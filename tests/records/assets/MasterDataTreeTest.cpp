/*
 * Checks the tree-shaped master data: a department's caption and links, and a cost center's asset
 * count, which tells listeners of a change without marking an edit.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/masterdata/MasterDataTree.h"

namespace quil::test {
namespace {

TEST(MasterDataTree, DepartmentShowsItsFullPathAndMovesItsLinks) {
  TDepartment department;
  department.SetName("North");
  department.SetPath("Sales");
  // The path holds only the parents; the caption puts the department's own name behind it.
  EXPECT_EQ(department.GetDisplayCaption(), "Sales\\North");
  department.GetContactLinkCollection().AddTargetItemId("{C1}");
  department.GetMemberLinkCollection().AddTargetItemId("{C2}");
  department.SetID("{D}");
  EXPECT_EQ(department.GetContactLinkCollection().GetLinks()[0]->GetParentId(), "{D}");
  EXPECT_EQ(department.GetMemberLinkCollection().GetLinks()[0]->ClassName(), "TDepartmentMemberLink");

  auto copy = department.Clone();
  EXPECT_TRUE(copy->IsStateEqualTo(department));
}

TEST(MasterDataTree, AssetCountNotifiesWithoutAnEdit) {
  TCostCenter center;
  center.ResetAction();
  int notified = 0;
  auto subscription = center.GetOnChanged().Subscribe([&](TObject*) { ++notified; });
  center.SetAssetCount(3);
  // The same count again is no change, so one notification is expected for two calls.
  center.SetAssetCount(3);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(center.GetAction(), TElementAction::eaNone);
}

} // namespace
} // namespace quil::test
