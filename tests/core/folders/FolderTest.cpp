/*
 * Checks the paths that folders hand down to their children, and the state, access list and
 * document form of TFolderData. A tracking child gets its path from its parent, as the parent's
 * path plus the parent's name, when it joins and again when the parent's path changes. Many tests
 * also watch the action: an edit sets eaEdit and ResetAction puts it back to eaNone, so a test
 * resets before the step it wants to observe.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/folders/FolderData.h"
#include "core/serialization/Serializers.h"

namespace quil {
namespace {

// Tracking is switched on before the folder joins its parent, because joining is what gives a
// tracking child its path. The reference is taken before the move, which empties LFolder, and
// stays valid as long as the parent keeps the child.
TFolderData& AddFolder(TFolderData& AParent, const std::string& AName, bool ATracking = true) {
  auto LFolder = std::make_unique<TFolderData>();
  LFolder->SetName(AName);
  LFolder->SetOwnsChildren(true);
  LFolder->SetPathTracking(ATracking);
  TFolderData& LRef = *LFolder;
  AParent.GetChildren().AddObject(std::move(LFolder));
  return LRef;
}

// A tracking folder that owns its children.
std::unique_ptr<TFolderData> TrackingRoot(const std::string& AName) {
  auto LRoot = std::make_unique<TFolderData>();
  LRoot->SetName(AName);
  LRoot->SetOwnsChildren(true);
  LRoot->SetPathTracking(true);
  return LRoot;
}

TEST(HierarchyPath, SetPathDropsTheTrailingDelimiterAndIgnoresTheSameValue) {
  TQuilData LItem;
  LItem.SetName("C");
  // Works on the item it is given: it uses the item's name for the full path and marks the item as
  // edited when the path changes.
  THierarchyPath LPath(LItem, true);
  // Stored without the last delimiter, so setting A\B afterwards is no change and leaves the
  // action at eaNone.
  LPath.SetPath("A\\B\\");
  EXPECT_EQ(LPath.GetPath(), "A\\B");
  EXPECT_EQ(LItem.GetAction(), TElementAction::eaEdit);
  LItem.ResetAction();
  LPath.SetPath("A\\B");
  EXPECT_EQ(LItem.GetAction(), TElementAction::eaNone);

  // Everything before the last delimiter becomes the path, and the last part is the item itself. A
  // text without a delimiter means an empty path, and the full path is then the bare name with no
  // delimiter in front.
  LPath.SetFullPath("X\\Y\\C");
  EXPECT_EQ(LPath.GetPath(), "X\\Y");
  EXPECT_EQ(LPath.GetFullPath(), "X\\Y\\C");
  LPath.SetFullPath("C");
  EXPECT_EQ(LPath.GetPath(), "");
  EXPECT_EQ(LPath.GetFullPath(), "C");
}

TEST(HierarchyPath, PathsPropagateOverThreeLevels) {
  auto LRootPtr = TrackingRoot("Root");
  TFolderData& LRoot = *LRootPtr;
  TFolderData& LChildA = AddFolder(LRoot, "A");
  TFolderData& LChildB = AddFolder(LRoot, "B");
  TFolderData& LGrandchild = AddFolder(LChildA, "A1");
  TFolderData& LGreat = AddFolder(LGrandchild, "A1x");
  // joining a tracking folder gives the child its path
  EXPECT_EQ(LChildA.GetPath(), "Root");
  EXPECT_EQ(LGrandchild.GetPath(), "Root\\A");

  // One call reaches all levels. The root passes X\Root to A and B, A passes X\Root\A to A1, and
  // A1 passes X\Root\A\A1 to A1x.
  LRoot.SetPath("X");
  EXPECT_EQ(LChildA.GetPath(), "X\\Root");
  EXPECT_EQ(LChildB.GetPath(), "X\\Root");
  EXPECT_EQ(LGrandchild.GetPath(), "X\\Root\\A");
  EXPECT_EQ(LGreat.GetPath(), "X\\Root\\A\\A1");
  EXPECT_EQ(LGreat.GetFullPath(), "X\\Root\\A\\A1\\A1x");

  // renames are not observed
  LRoot.SetName("Renamed");
  EXPECT_EQ(LChildA.GetPath(), "X\\Root");
}

TEST(HierarchyPath, AddingAndRemovingChildrenSetsTheirPath) {
  auto LRootPtr = TrackingRoot("Root");
  TFolderData& LRoot = *LRootPtr;
  LRoot.SetPath("Top");
  auto LChild = std::make_unique<TFolderData>();
  LChild->SetName("C");
  LChild->SetPathTracking(true);
  TFolderData* LRaw = LChild.get();
  LRoot.GetChildren().AddObject(std::move(LChild));
  EXPECT_EQ(LRaw->GetPath(), "Top\\Root");
  // Extracting hands the ownership back, so LRaw stays valid through LOut. Leaving the parent
  // clears the path of a tracking child.
  auto LOut = LRoot.GetChildren().ExtractObject(LRaw);
  EXPECT_EQ(LRaw->GetPath(), "");

  // without tracking a parent change leaves the path alone
  LRaw->SetPathTracking(false);
  LRaw->SetPath("Kept");
  LRoot.GetChildren().AddObject(std::move(LOut));
  EXPECT_EQ(LRaw->GetPath(), "Kept");
  LRoot.SetPath("Other");
  EXPECT_EQ(LRaw->GetPath(), "Kept");
}

// The change is not made up for later: after EndUpdate the child still has the path it got when it
// joined.
TEST(HierarchyPath, NoPropagationWhileAnUpdateIsPending) {
  auto LRootPtr = TrackingRoot("Root");
  TFolderData& LRoot = *LRootPtr;
  TFolderData& LChild = AddFolder(LRoot, "C");
  LRoot.BeginUpdate();
  LRoot.SetPath("X");
  LRoot.EndUpdate();
  EXPECT_EQ(LChild.GetPath(), "Root");
}

// The constructor itself adds one user and one group that have each privilege granted, so later
// tests count from one user and not from zero. Adding them does not mark the folder as edited.
TEST(FolderData, NewFolderHasTheDefaultAccessEntries) {
  TFolderData LFolder;
  const TACLObject& LAcl = LFolder.GetACLObject();
  EXPECT_EQ(LAcl.GetObjectType(), TObjectType::otFolder);
  ASSERT_EQ(LAcl.GetUsers().Count(), 1u);
  ASSERT_EQ(LAcl.GetGroups().Count(), 1u);
  EXPECT_EQ(LAcl.GetUsers()[0]->GetID(), DefaultUserAccessId);
  EXPECT_EQ(LAcl.GetGroups()[0]->GetID(), DefaultGroupAccessId);
  for (TAccessPrivilege p : AllAccessPrivileges) {
    EXPECT_EQ(LAcl.GetUsers()[0]->GetPrivileges(p), TAccessLevel::alGranted);
    EXPECT_EQ(LAcl.GetGroups()[0]->GetPrivileges(p), TAccessLevel::alGranted);
  }
  EXPECT_EQ(LFolder.GetAction(), TElementAction::eaNone);
  // Two getters that differ only in case lead to the same list, one as a pointer and the other as
  // a reference.
  EXPECT_EQ(LFolder.GetAclObject(), &LFolder.GetACLObject());
  EXPECT_EQ(LFolder.CalcIconIdForDisplay(), "Default_Folder");
  LFolder.SetIconID("Blue");
  EXPECT_EQ(LFolder.CalcIconIdForDisplay(), "Blue");
}

// Icon and owner are compared without regard to case, so another spelling neither marks the folder
// nor calls the subscriber. SetAction has no such check and announces even a value that is already
// set.
TEST(FolderData, SettersIgnoreCaseAndAnnounceEveryEditRequest) {
  TFolderData LFolder;
  LFolder.SetIconID("blue");
  LFolder.SetOwnerId("{owner}");
  LFolder.ResetAction();
  int LChanges = 0;
  auto LSub = LFolder.GetOnChanged().Subscribe([&](TObject*) { ++LChanges; });
  LFolder.SetIconID("BLUE");
  LFolder.SetOwnerId("{OWNER}");
  EXPECT_EQ(LFolder.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(LChanges, 0);
  LFolder.SetIconID("red");
  EXPECT_EQ(LFolder.GetAction(), TElementAction::eaEdit);
  // Remembers the count instead of expecting a fixed number, so the test does not depend on how
  // many announcements a single edit causes.
  const int LAfterEdit = LChanges;
  LFolder.SetAction(TElementAction::eaEdit); // unchanged, still announced
  EXPECT_EQ(LChanges, LAfterEdit + 1);
  // a change of the access list marks the folder
  LFolder.ResetAction();
  LFolder.GetACLObject().AddCurrentUser("{u}", "U");
  EXPECT_EQ(LFolder.GetAction(), TElementAction::eaEdit);
}

TEST(FolderData, StateEqualityIgnoresIdParentAndAccessList) {
  TFolderData LA, LB;
  for (TFolderData* f : {&LA, &LB}) {
    f->SetName("Name");
    f->SetDescription("Text");
    f->SetTag(4);
    f->ResetAction();
  }
  LA.SetID("{a}");
  LB.SetID("{b}");
  LA.SetIconID("icon");
  LB.SetIconID("ICON");
  LA.ResetAction();
  LB.ResetAction();
  // One folder now has an empty access list and the other its default entries, which must not
  // affect the comparison.
  LB.GetACLObject().Clear();
  LB.ResetAction();
  EXPECT_TRUE(LA.IsStateEqualTo(LB));
  // The description is compared by exact case, unlike the icon, where "icon" and "ICON" counted as
  // equal above.
  LB.SetDescription("TEXT");
  EXPECT_FALSE(LA.IsStateEqualTo(LB));
}

TEST(FolderData, AssignCopiesFieldsListAndPath) {
  TFolderData LSource, LTarget;
  LSource.SetID("{f}");
  LSource.SetName("Docs");
  LSource.SetOwnerId("{o}");
  LSource.SetIconID("i");
  LSource.SetFolderType(TQuilItemKind::aiQuery);
  LSource.SetTag(9);
  LSource.SetDescription("d");
  LSource.SetLastUpdate(45000.5);
  LSource.SetPath("A\\B");
  LSource.SetPathTracking(true);
  LSource.GetACLObject().AddCurrentUser("{u}", "U");
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.GetID(), "{f}");
  EXPECT_EQ(LTarget.GetOwnerId(), "{o}");
  EXPECT_EQ(LTarget.GetIconID(), "i");
  EXPECT_EQ(LTarget.GetStoredFolderType(), TQuilItemKind::aiQuery);
  EXPECT_EQ(LTarget.GetTag(), 9);
  EXPECT_EQ(LTarget.GetDescription(), "d");
  // The time of the last update is not copied: the source has 45000.5 and the target keeps 0.
  EXPECT_EQ(LTarget.GetLastUpdate(), 0.0);
  EXPECT_EQ(LTarget.GetFullPath(), "A\\B\\Docs");
  EXPECT_TRUE(LTarget.GetPathTracking());
  // The default user of a new folder plus the one added to the source.
  EXPECT_EQ(LTarget.GetACLObject().GetUsers().Count(), 2u);
}

TEST(FolderData, RoundTripThroughTheDocument) {
  TFolderData LSource;
  LSource.SetID("{F1}");
  LSource.SetParentId("{P}");
  LSource.SetName("Docs & more");
  LSource.SetOwnerId("{o}");
  LSource.SetFolderType(TQuilItemKind::aiReport);
  LSource.GetACLObject().AddCurrentUser("{u}", "U");
  LSource.ResetAction();
  TXmlSerializer LOut;
  LSource.Serialize(LOut);
  const std::string LXml = LOut.GetXml();
  // The document uses names of its own: the ID is written as FolderId and the name as Caption. The
  // ampersand has to be escaped for the XML to stay readable.
  for (const char* LNode : {"<TFolderData>", "<FolderId>{F1}</FolderId>", "<Caption>Docs &amp; more</Caption>",
                            "<FolderType>aiReport</FolderType>", "<ACLObject><TACLObject>"})
    EXPECT_NE(LXml.find(LNode), std::string::npos) << LNode << " in " << LXml;

  TXmlSerializer LIn;
  LIn.SetXml(LXml);
  TFolderData LTarget;
  LTarget.Deserialize(LIn);
  EXPECT_EQ(LTarget.GetID(), "{F1}");
  EXPECT_EQ(LTarget.GetParentId(), "{P}");
  EXPECT_EQ(LTarget.GetName(), "Docs & more");
  EXPECT_EQ(LTarget.GetOwnerId(), "{o}");
  EXPECT_EQ(LTarget.GetStoredFolderType(), TQuilItemKind::aiReport);
  // The target already has a default user before it reads. Two users and not three show that this
  // entry is not doubled by the one in the document.
  EXPECT_EQ(LTarget.GetACLObject().GetUsers().Count(), 2u);
  // Reading sets many properties, yet the folder must not count as edited afterwards.
  EXPECT_EQ(LTarget.GetAction(), TElementAction::eaNone);
}

} // namespace
} // namespace quil
