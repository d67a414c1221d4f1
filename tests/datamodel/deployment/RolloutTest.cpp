/*
 * Covers rollout templates with their ordered job links and boot image, drivers with their version
 * and architecture lists, and the client configuration that refers to a product key. Link
 * priorities follow from the position among the links that are not deleted, and a reset drops the
 * deleted ones. Edits to nested lists mark the owning record, while an Assign does not. The
 * default lock password is shared by the whole process, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include "datamodel/deployment/rollout/RolloutRecords.h"

namespace quil {
namespace {

using enum TElementAction;

// The template's list takes ownership of the link, marks it eaAdd and gives it a priority. The
// returned reference lasts until the list drops the link.
TJobCollectionLink& AddLink(TRolloutTemplate& ATemplate, const char* AId) {
  auto LLink = std::make_unique<TJobCollectionLink>();
  LLink->SetID(AId);
  return ATemplate.GetJobCollectionLinks().Add(std::move(LLink));
}

TEST(Rollout, LinksArePrioritisedByLivePosition) {
  TRolloutTemplate LTemplate;
  auto& A = AddLink(LTemplate, "a");
  auto& B = AddLink(LTemplate, "b");
  auto& C = AddLink(LTemplate, "c");
  EXPECT_EQ(A.GetPriority(), 0);
  EXPECT_EQ(B.GetPriority(), 1);
  EXPECT_EQ(C.GetPriority(), 2);
  EXPECT_EQ(C.GetAction(), eaAdd);
  EXPECT_EQ(LTemplate.GetAction(), eaEdit);

  B.ForceAction(eaDelete);
  // Moving a link onto its own place keeps the order. With B deleted, the live links are A at 0
  // and C at 1, so C closes up from 2 to 1.
  LTemplate.GetJobCollectionLinks().Move(2, 2);
  LTemplate.UpdateJobCollectionLinkPriorities();
  EXPECT_EQ(A.GetPriority(), 0);
  EXPECT_EQ(B.GetPriority(), 1);
  EXPECT_EQ(C.GetPriority(), 1);
  // A link that is not in the list reports position 0, the same as the first link, so 0 does not
  // prove membership.
  TJobCollectionLink LStranger;
  EXPECT_EQ(LTemplate.PositionOf(LStranger), 0);

  // The reset removes the deleted link from the list, so B must not be used from here on.
  LTemplate.ResetAction();
  ASSERT_EQ(LTemplate.GetJobCollectionLinks().Count(), 2u);
  EXPECT_EQ(A.GetAction(), eaNone);
}

TEST(Rollout, EqualOwnedItemsChangeNothing) {
  TRolloutTemplate LTemplate;
  TBootImage LImage;
  LImage.SetID("{img}");
  LImage.SetDescription("first");
  LTemplate.SetBootImage(LImage);
  EXPECT_EQ(LTemplate.GetImageId(), "{img}");
  EXPECT_EQ(LTemplate.GetAction(), eaEdit);
  LTemplate.ResetAction();
  // The ID is unchanged, so the images count as equal and the second one is not taken over at all:
  // no mark, and the description stays "first".
  LImage.SetDescription("second");
  LTemplate.SetBootImage(LImage);
  EXPECT_EQ(LTemplate.GetAction(), eaNone);
  EXPECT_EQ(LTemplate.GetBootImage().GetDescription(), "first");
}

TEST(Rollout, NewTemplatesTakeTheConfiguredLockPassword) {
  EXPECT_TRUE(TRolloutTemplate().GetLockInputPassword().empty()) << "no password is built in";
  SetDefaultLockInputPassword("from-config");
  TRolloutTemplate LTemplate;
  // The password is read when a template is constructed, so clearing the default now does not
  // touch LTemplate. It also leaves the default empty for tests that run later.
  SetDefaultLockInputPassword({});
  EXPECT_EQ(LTemplate.GetLockInputPassword(), "from-config");
  EXPECT_TRUE(LTemplate.GetLockInput());
  EXPECT_FALSE(LTemplate.GetLockInputHidden());
}

TEST(Drivers, StateIsTheInfHashAndArchitectures) {
  TDriver A, B;
  A.SetName("one");
  B.SetName("two");
  // The hashes differ only in case and the names differ altogether, yet the states are equal.
  A.SetInfContentHash("ABCDEF");
  B.SetInfContentHash("abcdef");
  A.SetSupportedArchitectures(TOSArchitectures{TOSArchitecture::oaX64});
  B.SetSupportedArchitectures(TOSArchitectures{TOSArchitecture::oaX64});
  EXPECT_TRUE(A.IsStateEqualTo(B));
  B.SetSupportedArchitectures(TOSArchitectures{TOSArchitecture::oaX86});
  EXPECT_FALSE(A.IsStateEqualTo(B));
}

TEST(Drivers, OnlyChangesOutsideAssignMarkTheDriver) {
  TDriver LSource, LTarget;
  LSource.GetOSVersions().Add("10.0");
  LSource.GetOSVersions().Add("6.1");
  LSource.GetOSVersions().Add("10.0");
  EXPECT_EQ(LSource.GetOSVersions().Count(), 2) << "sorted, duplicates ignored";
  EXPECT_EQ(LSource.GetAction(), eaEdit);
  LSource.ResetAction();
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.GetOSVersions().Count(), 2);
  EXPECT_EQ(LTarget.GetAction(), eaNone);
  // After an Assign the version list must still report to its own driver, so this edit marks the
  // target.
  LTarget.GetOSVersions().Add("6.3");
  EXPECT_EQ(LTarget.GetAction(), eaEdit);
}

TEST(Drivers, PackageLinkReadsArchitecturesFromTheDetails) {
  TDriverPackageLink LLink;
  // The link passes its driver ID and name on to the details, and its architectures are read from
  // the text list there: "amd64" becomes oaX64 and "x86" becomes oaX86.
  LLink.SetDriverID("{drv}");
  EXPECT_EQ(LLink.GetDetails().GetID(), "{drv}");
  LLink.GetDetails().GetOSArchitectures().Add("amd64");
  LLink.GetDetails().GetOSArchitectures().Add("x86");
  EXPECT_EQ(LLink.GetOSArchitectures(), (TOSArchitectures{TOSArchitecture::oaX64, TOSArchitecture::oaX86}));
  LLink.SetName("nic");
  EXPECT_EQ(LLink.GetDetails().GetName(), "nic");
  LLink.SetPackageID("{pkg}");
  EXPECT_EQ(LLink.GetParentId(), "{pkg}");
}

TEST(Rollout, ClientConfigFollowsTheItemsItIsGiven) {
  TClientRolloutConfig LConfig;
  {
    // The key lives only in this block. The configuration refers to it without owning it, and
    // afterwards reads nullptr instead of a dangling pointer.
    TProductKey LKey;
    LKey.SetID("{key}");
    LConfig.SetProductKey(&LKey);
    EXPECT_EQ(LConfig.GetProductKeyId(), "{key}");
    EXPECT_EQ(LConfig.GetProductKey(), &LKey);
  }
  EXPECT_EQ(LConfig.GetProductKey(), nullptr) << "a gone key is not reached";
  // Passing nullptr clears the stored key ID as well.
  LConfig.SetProductKey(nullptr);
  EXPECT_TRUE(LConfig.GetProductKeyId().empty());
}

} // namespace
} // namespace quil
