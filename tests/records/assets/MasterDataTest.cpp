/*
 * Checks how master data records mark edits, pass their ID on to their links and map to item
 * kinds. Tests of the action reset it first, so only the call under test can mark the record.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/customfields/CustomField.h"
#include "datamodel/assets/masterdata/MasterData.h"
#include "platform/rtl/SysUtils.h"

namespace quil::test {
namespace {

TEST(MasterData, CompanyKindFlagsTouchOnlyTheirKind) {
  TCompany company;
  company.SetCompanyKinds({TCompanyKind::okVendor, TCompanyKind::okManufacturer});
  company.ResetAction();
  // The vendor kind is already in the set, so nothing changes and no edit is marked.
  company.SetIsVendor(true);
  EXPECT_EQ(company.GetAction(), TElementAction::eaNone);
  company.SetIsVendor(false);
  EXPECT_EQ(company.GetCompanyKinds(), TCompanyKinds{TCompanyKind::okManufacturer});
  EXPECT_EQ(company.GetAction(), TElementAction::eaEdit);
}

TEST(MasterData, LinksFollowTheCompanysIdAndMarkIt) {
  TCompany company;
  company.GetContactLinkCollection().AddTargetItemId("{C1}");
  company.GetMemberLinkCollection().AddTargetItemId("{C2}");
  // The links were added before the company had this ID, so setting it has to reach links that
  // already exist.
  company.SetID("{CO}");
  EXPECT_EQ(company.GetContactLinkCollection().GetLinks()[0]->GetParentId(), "{CO}");
  EXPECT_EQ(company.GetMemberLinkCollection().GetLinks()[0]->GetParentId(), "{CO}");
  EXPECT_EQ(company.GetContactLinkCollection().GetLinks()[0]->ClassName(), "TCompanyContactLink");

  company.ResetAction();
  company.GetContactLinkCollection().AddTargetItemId("{C3}");
  EXPECT_EQ(company.GetAction(), TElementAction::eaEdit);

  auto copy = company.Clone();
  EXPECT_TRUE(copy->IsStateEqualTo(company));
}

TEST(MasterData, KindsMapBothWaysAndRefuseOthers) {
  for (TMasterDataKind kind :
       {TMasterDataKind::mdContact, TMasterDataKind::mdCompany, TMasterDataKind::mdCostCenter,
        TMasterDataKind::mdDepartment, TMasterDataKind::mdContract, TMasterDataKind::mdLocation}) {
    EXPECT_NE(GetQuilItemKindFromMasterDataKind(kind), TQuilItemKind::aiNone);
  }
  TCompany company;
  EXPECT_EQ(GetMasterDataKind(company), TMasterDataKind::mdCompany);
  TCustomField field;
  // A custom field is a record but no master data, and 42 is no listed kind; both raise an
  // exception instead of giving a default.
  EXPECT_THROW(GetMasterDataKind(field), Exception);
  EXPECT_THROW(GetQuilItemKindFromMasterDataKind(static_cast<TMasterDataKind>(42)), Exception);

  company.SetName("Maker Ltd");
  TMasterDataLinkItem link;
  // The link item takes its kind and name from the target, so the name is set before.
  link.SetTargetItem(&company);
  EXPECT_EQ(link.GetMasterDataKind(), TMasterDataKind::mdCompany);
  EXPECT_EQ(link.GetName(), "Maker Ltd");
}

} // namespace
} // namespace quil::test
