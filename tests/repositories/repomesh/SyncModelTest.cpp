/*
 * Checks the data classes of the synchronisation: error codes and their texts, version items, the
 * task list, content type conversions and the copying of items through Assign. The tests work on
 * objects in memory, and each builds its own, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "platform/rtl/WindowsErrors.h"
#include "repositories/repomesh/SyncErrors.h"
#include "repositories/repomesh/SyncModel.h"

namespace quil {
namespace {

TEST(SyncErrors, TextsOfKnownAndUnknownCodes) {
  EXPECT_EQ(SyncErrorMessage(5601), "Remote file does not exist");
  EXPECT_EQ(SyncErrorMessage(5640), "Malformated path encountered");
  // An unknown code does not fail; its number is put into a general text.
  EXPECT_EQ(SyncErrorMessage(42), "Unkown sync error code 42");
}

TEST(SyncErrors, WindowsExceptionCarriesBothCodesAndTexts) {
  // The class supplies the sync code 5600 and the caller the Windows code 5. The message joins
  // context, Windows text and sync text, each text followed by its code. SysErrorMessage is called
  // for the expected text because the wording comes from the system.
  ECopyFileException LError("copy a.txt", 5);
  EXPECT_EQ(LError.SyncError(), 5600);
  EXPECT_EQ(LError.WindowsError(), 5);
  EXPECT_NE(LError.Message().find(SysErrorMessage(5)), std::string::npos);
  EXPECT_NE(LError.Message().find("Failed to copy file"), std::string::npos);
  EXPECT_EQ(LError.Message(), "copy a.txt: " + SysErrorMessage(5) + " (5): Failed to copy file (5600)");
  // Read through the base class, the name must still be that of the thrown class.
  const ESyncException& LBase = LError;
  EXPECT_STREQ(LBase.ClassName(), "ECopyFileException");
}

TEST(SyncErrors, PlainExceptionsAndDefaults) {
  EXPECT_EQ(ESyncException("x").SyncError(), 5000);
  EXPECT_EQ(ESyncException("x").Message(), "x: Unknown sync error (5000)");
  EXPECT_EQ(EHostNotFoundException("h").SyncError(), 5300);
  // The sync code is 5100 here; the 2 is the Windows code and does not affect it.
  EXPECT_EQ(ESyncWindowsException::CreateUnknown("u", 2).SyncError(), 5100);
}

TEST(UpdateLocationRepoItem, IdFollowsVersion) {
  TUpdateLocationRepoItem LItem;
  LItem.SetMajorVersion(5);
  LItem.SetMinorVersion(2);
  // The patch level was not set and counts as 0, which makes this a full version with its state in
  // brackets. With patch level 3 the bracket disappears, although the item is still published.
  EXPECT_EQ(LItem.GetID(), "5.2.0 (Full installed)");
  LItem.SetIsPublished(true);
  EXPECT_EQ(LItem.GetID(), "5.2.0 (Full published)");
  LItem.SetPatchLevel(3);
  EXPECT_EQ(LItem.GetID(), "5.2.3");

  TUpdateLocationRepoItem LCopy;
  LCopy.Assign(LItem);
  EXPECT_EQ(LCopy.GetPatchLevel(), 3);
  EXPECT_TRUE(LCopy.GetIsPublished());
  EXPECT_EQ(LCopy.GetID(), "5.2.3");
}

TEST(SyncTaskList, RequiredDiskSpaceIsTheSum) {
  TSyncTaskList LList;
  auto LFirst = std::make_unique<TSyncTask>("repo");
  LFirst->SetRequiredDiskSpace(100);
  auto LSecond = std::make_unique<TSyncTask>("repo");
  LSecond->SetRequiredDiskSpace(250);
  // LFirst is empty after the move, so the address for the later removal is taken from the
  // reference that Add returns.
  TSyncTask* LFirstPtr = &LList.Add(std::move(LFirst));
  LList.Add(std::move(LSecond));
  EXPECT_EQ(LList.RequiredDiskSpace(), 350);
  EXPECT_EQ(LList.Remove(LFirstPtr), 0);
  // The sum follows the removal: 350 - 100 = 250. The second task moves up to index 0, so index 1
  // is now out of range and throws.
  EXPECT_EQ(LList.RequiredDiskSpace(), 250);
  EXPECT_EQ(LList.Get(0)->GetFileRepoId(), "repo");
  EXPECT_THROW(LList.Get(1), EListError);
  EXPECT_NE(TSyncTask().GetTaskId(), TSyncTask().GetTaskId());
}

TEST(ContentTypes, Conversions) {
  TDfrContentTypes LAll = AllDfrContentTypes;
  // 31 is 1 + 2 + 4 + 8 + 16, so the full set fills the five lowest bits; ctUpdates alone is the
  // bit worth 2.
  EXPECT_EQ(ContentTypesToInteger(LAll), 31);
  EXPECT_EQ(ContentTypesToInteger(TDfrContentTypes{TDfrContentType::ctUpdates}), 2);

  std::vector<TQuilItemKind> LKinds;
  EXPECT_TRUE(ContentTypeToItemKinds(TDfrContentType::ctOSDeployment, LKinds));
  EXPECT_EQ(LKinds, (std::vector{TQuilItemKind::aiOperatingSystem, TQuilItemKind::aiBootImage}));
  // A type without item kinds returns false and leaves the output alone, so the two kinds of the
  // previous call are still there.
  EXPECT_FALSE(ContentTypeToItemKinds(TDfrContentType::ctAvira, LKinds));
  EXPECT_EQ(LKinds.size(), 2u);

  // Starts with a different value, so that the next check proves the conversion wrote to it. A
  // kind without a content type then leaves it unchanged.
  TDfrContentType LType = TDfrContentType::ctAvira;
  EXPECT_TRUE(ItemKindToContentType(TQuilItemKind::aiDriverPackage, LType));
  EXPECT_EQ(LType, TDfrContentType::ctOSDeployment);
  EXPECT_FALSE(ItemKindToContentType(TQuilItemKind::aiQuery, LType));
  EXPECT_EQ(LType, TDfrContentType::ctOSDeployment);
}

TEST(ContainerItem, CreationAndAssign) {
  TDistribFileRepoContainerItem LItem;
  EXPECT_FALSE(LItem.GetStatus()->GetUpdateable());
  EXPECT_FALSE(LItem.GetLinkId().empty());
  LItem.SetContainerId("c1");
  LItem.SetName("Repo A");
  TDistribFileRepoContainerItem LCopy;
  LCopy.Assign(LItem);
  // Assign copies the link id too, replacing the one the new item received when it was created.
  EXPECT_EQ(LCopy.GetLinkId(), LItem.GetLinkId());
  EXPECT_EQ(LCopy.GetContainerId(), "c1");
  EXPECT_EQ(LCopy.GetName(), "Repo A");
}

TEST(TransferProgressItem, AssignCopiesOnlyFromItsOwnClass) {
  TTransferProgressItem LSource, LTarget;
  LSource.SetFileRepoId("r");
  LSource.SetBytesSent(10);
  LSource.SetBytesTotal(20);
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.GetFileRepoId(), "r");
  EXPECT_EQ(LTarget.GetBytesTotal(), 20);
  TSyncTask LOther;
  // A source of another class is ignored without an exception, so the values copied before remain,
  // such as the 10 bytes sent.
  LTarget.Assign(LOther);
  EXPECT_EQ(LTarget.GetBytesSent(), 10);
}

} // namespace
} // namespace quil
