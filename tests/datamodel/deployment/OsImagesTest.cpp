/*
 * Exercises operating system and boot image items together with the repository relation each of
 * them owns. A delete set on an item travels down to the relation and its entries, while adding an
 * entry travels up and marks the item. ForceAction puts a record into a chosen state, SetAction
 * runs the transition with its effects on owned records, and ResetAction ends the edit. Further
 * cases cover the resync flags, architecture names, factories and compatibility ranges.
 */
#include <gtest/gtest.h>

#include <regex>

#include "datamodel/deployment/osimages/OsImageRecords.h"

namespace quil {
namespace {

using enum TElementAction;

// Ownership moves into the relation's list; the returned reference stays valid only as long as the
// list keeps the entry.
TFileRepoRelationItem& AddRepo(TFileRepoRelation& ARelation, const std::string& AId) {
  auto LItem = std::make_unique<TFileRepoRelationItem>();
  LItem->SetID(AId);
  LItem->SetFileRepoId("repo-" + AId);
  return ARelation.GetItems().Add(std::move(LItem));
}

TEST(OsImages, DeletingAnItemReachesItsRelationAndItsRepositories) {
  TOperatingSystem LOs;
  LOs.SetID("os-1");
  auto& LKept = AddRepo(LOs.GetFileRepoRelation(), "a");
  auto& LGone = AddRepo(LOs.GetFileRepoRelation(), "b");
  EXPECT_EQ(LKept.GetItemId(), "os-1");
  // adding a repository is an edit of the item
  EXPECT_EQ(LOs.GetAction(), eaEdit);
  // Adding the entries left marks behind. They are cleared first, so that the states checked below
  // come from the delete alone.
  LOs.ForceAction(eaNone);
  LOs.GetFileRepoRelation().ForceAction(eaNone);
  LGone.ForceAction(eaAddedButDeleted);

  // The delete reaches LKept through the relation, but an entry that was added and deleted again
  // keeps its own state.
  LOs.SetAction(eaDelete);
  EXPECT_EQ(LOs.GetFileRepoRelation().GetAction(), eaDelete);
  EXPECT_EQ(LKept.GetAction(), eaDelete);
  EXPECT_EQ(LGone.GetAction(), eaAddedButDeleted);
}

TEST(OsImages, AddedRelationGivesItsRepositoriesNewIds) {
  TFileRepoRelation LRelation;
  auto& A = AddRepo(LRelation, "a");
  auto& B = AddRepo(LRelation, "b");
  LRelation.ResetAction();
  // Setting eaAdd on the relation replaces "a" and "b" with fresh GUIDs in braces and passes eaAdd
  // on to the entries.
  LRelation.SetAction(eaAdd);
  const std::regex LGuid(R"(\{[0-9A-Fa-f]{8}-([0-9A-Fa-f]{4}-){3}[0-9A-Fa-f]{12}\})");
  EXPECT_TRUE(std::regex_match(A.GetID(), LGuid)) << A.GetID();
  EXPECT_TRUE(std::regex_match(B.GetID(), LGuid)) << B.GetID();
  EXPECT_NE(A.GetID(), B.GetID());
  EXPECT_EQ(A.GetAction(), eaAdd);
}

TEST(OsImages, NewDataVersionAndUnlockAskForAResync) {
  TBootImage LImage;
  LImage.SetDataVersion("2");
  EXPECT_EQ(LImage.GetAction(), eaEdit);
  EXPECT_TRUE(LImage.GetIsWimFileModified());
  EXPECT_TRUE(LImage.GetIsResyncRequired());
  LImage.ResetAction();
  EXPECT_FALSE(LImage.GetIsWimFileModified());
  EXPECT_FALSE(LImage.GetIsResyncRequired());

  LImage.Lock("user");
  EXPECT_TRUE(LImage.GetIsLocked());
  LImage.Unlock();
  EXPECT_TRUE(LImage.GetIsResyncRequired());
  // Locking again does not withdraw the resync request raised by the unlock; of the calls here,
  // only ResetAction clears it.
  LImage.Lock("user");
  EXPECT_TRUE(LImage.GetIsResyncRequired());
}

TEST(OsImages, ResetOfAnUnchangedSystemKeepsFlagsAndEditions) {
  TOperatingSystem LOs;
  auto LEntry = std::make_unique<TWimFileEntry>();
  LEntry->ForceAction(eaDelete);
  LOs.GetWimFileEntries().Add(std::move(LEntry));
  LOs.SetIsWimFileModified(true);
  // With eaNone the reset leaves the flag and the deleted edition alone. The same call after
  // eaEdit clears the flag and removes the edition, so the count goes from 1 to 0.
  LOs.ForceAction(eaNone);
  LOs.ResetAction();
  EXPECT_TRUE(LOs.GetIsResyncRequired());
  EXPECT_EQ(LOs.GetWimFileEntries().Count(), 1u);
  LOs.ForceAction(eaEdit);
  LOs.ResetAction();
  EXPECT_FALSE(LOs.GetIsResyncRequired());
  EXPECT_EQ(LOs.GetWimFileEntries().Count(), 0u);
}

TEST(OsImages, ArchitectureFromTheEndOfAName) {
  // Only the end of the name counts, after an underscore, hyphen or space. "linux_x86_64" ends in
  // "64" alone and stays unknown, although x86 stands before it.
  const std::pair<const char*, TOSArchitecture> LCases[] = {
      {"boot_AMD64", TOSArchitecture::oaX64},       {"winpe-x64", TOSArchitecture::oaX64},
      {"setup X86", TOSArchitecture::oaX86},        {"itanium_IA64", TOSArchitecture::oaIA64},
      {"linux_x86_64", TOSArchitecture::oaUnknown}, {"", TOSArchitecture::oaUnknown}};
  for (auto [LName, LArchitecture] : LCases)
    EXPECT_EQ(StringToOsArchitecture(LName), LArchitecture) << LName;
}

TEST(OsImages, FactoryLocksNewItemsForTheirCreator) {
  TBootImageFactory LFactory("user-7");
  auto LImage = LFactory.CreateItem();
  EXPECT_EQ(LImage->GetLockedBy(), "user-7");
  EXPECT_TRUE(LImage->GetIsLocked());
  EXPECT_TRUE(std::regex_match(LImage->GetID(), std::regex(R"(\{[0-9A-Fa-f-]{36}\})"))) << LImage->GetID();
  // The relation carries the ID of the item that owns it, so both have to be set together.
  EXPECT_EQ(LImage->GetFileRepoRelation().GetID(), LImage->GetID());
  EXPECT_EQ(LImage->GetFileRepoRelation().GetOwnerKind(), TQuilItemKind::aiBootImage);
  auto LOs = TOperatingSystemFactory("user-8").CreateItem();
  EXPECT_EQ(LOs->GetLockedBy(), "user-8");
  EXPECT_NE(LOs->GetID(), LImage->GetID());
}

TEST(OsImages, CompatibilityIsKnownByItsVersionsAlone) {
  TBootImageCompatibility A, B;
  A.SetMajorVersion(10);
  B.SetMajorVersion(10);
  // The install type takes no part in equality or the hash, whereas the maximum minor version set
  // further down does.
  B.SetInstallType(TOsInstallType::otImage);
  EXPECT_TRUE(A.Equals(B));
  EXPECT_EQ(A.GetHashCode(), B.GetHashCode());
  B.SetMaxMinorVersion(3);
  EXPECT_FALSE(A.Equals(B));
}

} // namespace
} // namespace quil
