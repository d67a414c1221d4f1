/*
 * Checks contracts and their finance data: the starting terms, how dates are normalised, and how
 * IDs, references, tags and links stay consistent. Most tests bring an object into a known state,
 * call ResetAction, make one change and then look at the action, since eaEdit tells whether a
 * setter saw a difference.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/contracts/Contracts.h"

namespace quil::test {
namespace {

using enum TElementAction;

TEST(Contract, StartsWithTheUsualTerms) {
  TContract contract;
  EXPECT_EQ(contract.GetState(), TContractState::csActive);
  EXPECT_EQ(contract.GetDuration(), 1);
  EXPECT_EQ(contract.GetDurationTimeUnit(), TContractTimeUnit::tuYears);
  EXPECT_EQ(contract.GetExtensionPeriod(), 1);
  EXPECT_EQ(contract.GetTermOfNotice(), 2);
  EXPECT_EQ(contract.GetTermOfNoticeTimeUnit(), TContractTimeUnit::tuWeeks);
  EXPECT_EQ(contract.GetTerminationDeadLine(), TContractTerminationDeadLineKind::tdEndOfContractDuration);
  EXPECT_EQ(contract.GetStartDate(), NoDateTime);
  EXPECT_EQ(contract.GetUserPrivileges().Count(), 4u);
  EXPECT_FALSE(contract.AllowOnRootLevel());
}

TEST(Contract, DatesChangeByTheDay) {
  TContract contract;
  contract.SetStartDate(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
  contract.ResetAction();
  // Both times fall on 1 March 2024, so the setter ignores the call completely: no edit is marked
  // and the stored time stays 08:00.
  contract.SetStartDate(EncodeDateTime(2024, 3, 1, 17, 30, 0, 0));
  EXPECT_EQ(contract.GetAction(), eaNone) << "another time on the same day";
  EXPECT_EQ(contract.GetStartDate(), EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
  // A negative start date is turned into NoDateTime, and replacing the real date counts as an
  // edit.
  contract.SetStartDate(-3);
  EXPECT_EQ(contract.GetStartDate(), NoDateTime);
  EXPECT_EQ(contract.GetAction(), eaEdit);
}

TEST(Contract, MovesEveryRelationWithItsId) {
  TContract contract;
  contract.GetBeneficiaries().AddTargetItemId("{B}");
  contract.GetContactPersons().AddTargetItemId("{P}");
  contract.GetRelations().AddTargetItemId("{R}");
  contract.GetContractReferences().AddTargetItemId("{X}");
  // The links were added before the contract had this ID, so each collection must pass it on to
  // its existing items.
  contract.SetID("{K}");
  for (TLinkCollection* links : {&contract.GetBeneficiaries(), &contract.GetContactPersons(), &contract.GetRelations(),
                                 &contract.GetContractReferences()}) {
    SCOPED_TRACE(links->GetLinkItemClass()->Name());
    EXPECT_EQ(links->GetLinks()[0]->GetParentId(), "{K}");
  }
  EXPECT_EQ(contract.GetCustomFieldValueContainer().GetID(), "{K}");
  EXPECT_EQ(contract.GetCustomFieldValueContainer().GetKeyFieldName(), "Id");

  // Adding links and setting the ID came before, so the mark is cleared to let the link's own
  // change show.
  contract.ResetAction();
  contract.GetRelations().GetLinks()[0]->SetName("Old contract");
  EXPECT_EQ(contract.GetAction(), eaEdit) << "a changed link marks the contract";
}

TEST(Contract, ReferencesKeepTheirIds) {
  TContract contract;
  TContractType type;
  type.SetID("{T}");
  contract.SetContractType(&type);
  EXPECT_EQ(contract.GetContractTypeId(), "{T}");
  // ID and reference are kept in step in both directions: an empty ID drops the object, and a null
  // object further down empties the ID.
  contract.SetContractTypeId("");
  EXPECT_EQ(contract.GetContractType(), nullptr) << "clearing the ID drops the reference";

  TCompany partner;
  partner.SetID("{P}");
  contract.SetExternalContractPartner(&partner);
  EXPECT_EQ(contract.GetExternalContractPartnerId(), "{P}");
  contract.SetExternalContractPartner(nullptr);
  EXPECT_EQ(contract.GetExternalContractPartnerId(), "");

  contract.SetInternalContractPartner(&partner);
  // Added as b, a and read back as "a,b", so the tag list keeps itself sorted.
  contract.GetTags().Add("b");
  contract.GetTags().Add("a");
  auto documentLink = std::make_unique<TDocumentLink>();
  documentLink->SetDocumentId("{D}");
  contract.GetDocumentLinks().Add(std::move(documentLink));
  contract.ResetAction();
  auto copy = contract.Clone();
  auto& cloned = static_cast<TContract&>(*copy);
  EXPECT_TRUE(cloned.IsStateEqualTo(contract));
  EXPECT_EQ(cloned.GetInternalContractPartner(), &partner);
  EXPECT_EQ(cloned.GetTags().GetCommaText(), "a,b");
  EXPECT_EQ(cloned.GetAction(), eaNone) << "copied tags are no edit";
  // The list is handed its own content, so nothing differs, and still an edit is marked.
  cloned.SetTags(cloned.GetTags());
  EXPECT_EQ(cloned.GetAction(), eaEdit) << "SetTags always is";
}

TEST(Finance, ClearKeepsTheKindAndZeroIsNoDate) {
  TFinance finance;
  finance.SetAcquisitionKind(TAcquisitionKind::akLeased);
  finance.SetDepreciationPeriod(36);
  finance.SetPrice(TCurrency::FromInt64(100));
  finance.SetPurchaseDate(EncodeDate(2024, 1, 2));
  // Price and purchase date are emptied, while the kind and the 36 of the depreciation period
  // survive.
  finance.Clear();
  EXPECT_EQ(finance.GetAcquisitionKind(), TAcquisitionKind::akLeased);
  EXPECT_EQ(finance.GetDepreciationPeriod(), 36);
  EXPECT_EQ(finance.GetPrice(), TCurrency{});
  EXPECT_EQ(finance.GetPurchaseDate(), NoDateTime);

  finance.SetWarrantyUntil(EncodeDate(2026, 1, 1));
  finance.ResetAction();
  finance.SetWarrantyUntil(0);
  EXPECT_EQ(finance.GetWarrantyUntil(), NoDateTime);
  EXPECT_EQ(finance.GetAction(), eaEdit) << "a cleared date is a change";
  finance.ResetAction();
  // The stored date is already NoDateTime, which is what 0 becomes, so the second call changes
  // nothing.
  finance.SetWarrantyUntil(0);
  EXPECT_EQ(finance.GetAction(), eaNone);
  // Unlike a contract's start date, where -3 became NoDateTime, a negative date is stored here as
  // given.
  finance.SetWarrantyUntil(-5);
  EXPECT_EQ(finance.GetWarrantyUntil(), -5) << "only 0 stands for no date";
}

} // namespace
} // namespace quil::test
