/*
 * Tests access control lists: how a change to one privilege affects the others, how the list
 * object manages its user and group entries, and how both are written to and read from XML. Many
 * checks concern the edit mark, since a change to an entry is passed on to the list's owner unless
 * an update is in progress. Set-up code therefore resets the mark before the step under test. The
 * XML tests share one golden document, which FillSample has to reproduce exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/security/AclObject.h"
#include "core/serialization/Serializers.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

using enum TAccessPrivilege;
using enum TAccessLevel;

std::string ReadFile(const std::filesystem::path& APath) {
  // Binary mode keeps line ends as they are, which the byte-for-byte comparison needs.
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
std::filesystem::path Golden(const char* AName) {
  return quil::test::SourcePath("tests/core/security") / "golden" / AName;
}

// The order of the array follows the numeric values of TAccessPrivilege, because the tests also
// index it with the converted enum.
TAccessPrivilegeArray Levels(TAccessLevel ANone, TAccessLevel AEdit, TAccessLevel AExecute, TAccessLevel AVisible) {
  return {ANone, AEdit, AExecute, AVisible};
}
const TAccessPrivilegeArray Empty = Levels(alNone, alNone, alNone, alNone);
const TAccessPrivilegeArray Granted = Levels(alGranted, alGranted, alGranted, alGranted);

struct TCascadeCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* Name;
  TAccessPrivilegeArray Start;
  TAccessPrivilege Privilege;
  TAccessLevel Level;
  TAccessPrivilegeArray Expected;
};

class AclCascadeTest : public testing::TestWithParam<TCascadeCase> {};

TEST_P(AclCascadeTest, OneRuleFollowsTheChange) {
  const TCascadeCase& c = GetParam();
  TACLItem LItem;
  // These calls cascade as well. That does no harm as long as Start is the same level throughout:
  // granting all four ends with all granted in any order.
  for (TAccessPrivilege p : AllAccessPrivileges)
    LItem.SetPrivileges(p, c.Start[static_cast<std::size_t>(p)]);
  // Forgets the edits made by the set-up, so that the action checked below comes from the one
  // change alone.
  LItem.ResetAction();
  LItem.SetPrivileges(c.Privilege, c.Level);
  EXPECT_EQ(LItem.GetPrivilegeArray(), c.Expected);
  // A call that leaves the levels as they were must not mark the item as edited.
  EXPECT_EQ(LItem.GetAction(), c.Start == c.Expected ? TElementAction::eaNone : TElementAction::eaEdit);
}

// Granting spreads from Edit to Execute to Visible, while denying or withdrawing spreads the other
// way, from Visible to Execute to Edit. The None entry neither causes nor follows a change. So
// denying Execute also denies Edit but leaves Visible granted.
INSTANTIATE_TEST_SUITE_P(
    Cases, AclCascadeTest,
    testing::Values(
        TCascadeCase{"EditGrantedGrantsExecuteAndVisible", Empty, apEdit, alGranted,
                     Levels(alNone, alGranted, alGranted, alGranted)},
        TCascadeCase{"ExecuteGrantedGrantsVisible", Empty, apExecute, alGranted,
                     Levels(alNone, alNone, alGranted, alGranted)},
        TCascadeCase{"VisibleDeniedDeniesEditAndExecute", Granted, apVisible, alDenied,
                     Levels(alGranted, alDenied, alDenied, alDenied)},
        TCascadeCase{"VisibleNoneWithdrawsEditAndExecute", Granted, apVisible, alNone,
                     Levels(alGranted, alNone, alNone, alNone)},
        TCascadeCase{"ExecuteDeniedDeniesEditOnly", Granted, apExecute, alDenied,
                     Levels(alGranted, alDenied, alDenied, alGranted)},
        TCascadeCase{"ExecuteNoneWithdrawsEditOnly", Granted, apExecute, alNone,
                     Levels(alGranted, alNone, alNone, alGranted)},
        TCascadeCase{"EditDeniedAlone", Granted, apEdit, alDenied, Levels(alGranted, alDenied, alGranted, alGranted)},
        TCascadeCase{"VisibleGrantedAlone", Empty, apVisible, alGranted, Levels(alNone, alNone, alNone, alGranted)},
        TCascadeCase{"NoneGrantedAlone", Empty, apNone, alGranted, Levels(alGranted, alNone, alNone, alNone)},
        TCascadeCase{"SameLevelChangesNothing", Granted, apEdit, alGranted, Granted}),
    [](const testing::TestParamInfo<TCascadeCase>& AInfo) { return std::string(AInfo.param.Name); });

// A minimal record that can own a list, used to see whether edits reach the owner.
class TOwnerItem : public TQuilData {
  QUIL_RECORD(TOwnerItem, TQuilData);
};

TEST(AclObject, DefaultEntriesFillOnlyEmptyListsAndAreNotMarkedEdited) {
  TACLObject LAcl;
  LAcl.AddDefaultEntries();
  ASSERT_EQ(LAcl.GetUsers().Count(), 1u);
  ASSERT_EQ(LAcl.GetGroups().Count(), 1u);
  const TACLItem& LUser = *LAcl.GetUsers()[0];
  const TACLItem& LGroup = *LAcl.GetGroups()[0];
  EXPECT_EQ(LUser.GetID(), "{402D4C2C-65C4-4BEA-906D-8219F9700C4E}");
  EXPECT_EQ(LUser.GetAccessType(), TAccessType::atUser);
  EXPECT_EQ(LGroup.GetID(), "{FFFFFFFF-AAB5-4320-B59F-AE565A91B3D6}");
  EXPECT_EQ(LGroup.GetAccessType(), TAccessType::atGroup);
  for (const TACLItem* e : {&LUser, &LGroup}) {
    EXPECT_EQ(e->GetPrivilegeArray(), Granted);
    EXPECT_EQ(e->GetOwner(), &LAcl);
  }
  EXPECT_EQ(LAcl.GetAction(), TElementAction::eaNone);

  TACLObject LWithUser;
  LWithUser.AddCurrentUser("{u1}", "Ann");
  LWithUser.ResetAction();
  // Users and groups are treated separately: the user list already has an entry and stays as it
  // is, while the empty group list gets its default.
  LWithUser.AddDefaultEntries();
  ASSERT_EQ(LWithUser.GetUsers().Count(), 1u);
  EXPECT_EQ(LWithUser.GetUsers()[0]->GetID(), "{u1}");
  EXPECT_EQ(LWithUser.GetGroups().Count(), 1u);
}

TEST(AclObject, AddCurrentUserOnceIgnoringCase) {
  TACLObject LAcl;
  LAcl.AddCurrentUser("{ab-user}", "Ann");
  // Counts as the same user, so nothing is added and the first name is kept.
  LAcl.AddCurrentUser("{AB-USER}", "Ann again");
  ASSERT_EQ(LAcl.GetUsers().Count(), 1u);
  EXPECT_EQ(LAcl.GetUsers()[0]->GetName(), "Ann");
  EXPECT_EQ(LAcl.GetUsers()[0]->GetPrivilegeArray(), Granted);
  EXPECT_TRUE(LAcl.IsUserInList("{Ab-User}"));
  LAcl.AddDefaultEntries();
  // The ids of users come before those of groups.
  const auto LIds = LAcl.GetAffectedAccessIds();
  ASSERT_EQ(LIds->Count(), 2);
  EXPECT_EQ((*LIds)[0], "{ab-user}");
  EXPECT_EQ((*LIds)[1], DefaultGroupAccessId);
}

TEST(AclObject, ChangesMarkTheOwnerOutsideUpdates) {
  TOwnerItem LOwner;
  TACLObject LAcl(&LOwner);
  EXPECT_EQ(LAcl.GetID(), LOwner.GetID());
  int LChanges = 0;
  auto LSub = LAcl.GetOnChanged().Subscribe([&](TObject*) { ++LChanges; });

  // Changes between these two calls are dropped, not held back: EndUpdate neither raises the event
  // nor marks the owner.
  LAcl.BeginUpdate();
  LAcl.GetUsers().Emplace(&LAcl);
  LAcl.EndUpdate();
  EXPECT_EQ(LChanges, 0);
  EXPECT_EQ(LOwner.GetAction(), TElementAction::eaNone);

  LAcl.GetGroups().Emplace(&LAcl);
  EXPECT_EQ(LChanges, 1);
  EXPECT_EQ(LOwner.GetAction(), TElementAction::eaEdit);
  // the entries answer the owner's edit state
  EXPECT_EQ(LAcl.GetUsers()[0]->GetAction(), TElementAction::eaEdit);
  EXPECT_EQ(LAcl.GetAction(), TElementAction::eaEdit);

  // With the owner clean again, this shows that editing an entry, not just adding one, reaches the
  // owner.
  LOwner.ResetAction();
  LAcl.GetUsers()[0]->SetPrivileges(apVisible, alGranted);
  EXPECT_EQ(LOwner.GetAction(), TElementAction::eaEdit);

  // a removed entry is detached
  auto LEntry = LAcl.GetUsers().Extract(LAcl.GetUsers()[0]);
  EXPECT_EQ(LEntry->GetOwner(), nullptr);
  // The extracted entry has no owner any more, so its edit must leave this mark untouched.
  LOwner.ResetAction();
  LEntry->SetPrivileges(apEdit, alGranted);
  EXPECT_EQ(LOwner.GetAction(), TElementAction::eaNone);
}

TEST(AclObject, AssignCopiesEntriesButNotTheObjectType) {
  TACLObject LSource, LTarget;
  LSource.SetObjectType(TObjectType::otQuery);
  LSource.SetCurrentUserPrivileges({apVisible});
  LSource.AddDefaultEntries();
  // Also denies Edit and Execute, which gives the group a mixed set of levels; a copy that merely
  // took the defaults would differ.
  LSource.GetGroups()[0]->SetPrivileges(apVisible, alDenied);
  LTarget.SetObjectType(TObjectType::otFolder);
  // Must be gone afterwards, because Assign replaces the entries instead of merging them.
  LTarget.AddCurrentUser("{old}", "Old");
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.GetObjectType(), TObjectType::otFolder);
  EXPECT_EQ(LTarget.GetCurrentUserPrivileges(), TAccessPrivileges{apVisible});
  ASSERT_EQ(LTarget.GetUsers().Count(), 1u);
  EXPECT_EQ(LTarget.GetUsers()[0]->GetID(), DefaultUserAccessId);
  // The target gets objects of its own, which report to it and not to the source.
  EXPECT_NE(LTarget.GetUsers()[0], LSource.GetUsers()[0]);
  EXPECT_EQ(LTarget.GetUsers()[0]->GetOwner(), &LTarget);
  EXPECT_EQ(LTarget.GetGroups()[0]->GetPrivilegeArray(), LSource.GetGroups()[0]->GetPrivilegeArray());
}

// The content has to match the golden document, so a change here needs the same change there.
void FillSample(TACLObject& AAcl) {
  AAcl.SetObjectType(TObjectType::otFolder);
  AAcl.AddDefaultEntries();
  auto LGroup = std::make_unique<TACLItem>(&AAcl);
  LGroup->SetID("{6B1D3C0E-2F44-4E0B-9C11-0A5D7E2B4C99}");
  LGroup->SetName("Help desk & support");
  LGroup->SetAccessType(TAccessType::atGroup);
  // Granting Visible spreads to nothing else, so the other three levels stay at alNone, as the
  // reading test expects.
  LGroup->SetPrivileges(apVisible, alGranted);
  AAcl.GetGroups().Add(std::move(LGroup));
  AAcl.SetCurrentUserPrivileges({apExecute, apVisible});
  // Clears the edit marks left by the calls above, so that the written document does not depend on
  // them.
  AAcl.ResetAction();
}

TEST(AclObject, XmlLayoutByteForByte) {
  test::TempDir LDir;
  TACLObject LAcl;
  FillSample(LAcl);
  TXmlSerializer LSerializer;
  LAcl.Serialize(LSerializer);
  LSerializer.SaveToFile(LDir / "acl.xml");
  EXPECT_EQ(ReadFile(LDir / "acl.xml"), ReadFile(Golden("FolderAcl.xml")));
}

TEST(AclObject, ReadsTheGoldenDocumentBack) {
  TXmlSerializer LSerializer;
  LSerializer.LoadFromFile(Golden("FolderAcl.xml").string());
  // Serves only to show that loading does not count as an edit.
  TOwnerItem LOwner;
  TACLObject LAcl(&LOwner);
  LAcl.Deserialize(LSerializer);
  EXPECT_EQ(LAcl.GetObjectType(), TObjectType::otFolder);
  EXPECT_EQ(LAcl.GetCurrentUserPrivileges(), (TAccessPrivileges{apExecute, apVisible}));
  ASSERT_EQ(LAcl.GetUsers().Count(), 1u);
  ASSERT_EQ(LAcl.GetGroups().Count(), 2u);
  const TACLItem& LGroup = *LAcl.GetGroups()[1];
  EXPECT_EQ(LGroup.GetName(), "Help desk & support");
  EXPECT_EQ(LGroup.GetAccessType(), TAccessType::atGroup);
  EXPECT_EQ(LGroup.GetPrivilegeArray(), Levels(alNone, alNone, alNone, alGranted));
  EXPECT_EQ(LGroup.GetOwner(), &LAcl);
  EXPECT_EQ(LAcl.GetUsers()[0]->GetPrivilegeArray(), Granted);
  // loading marks nothing edited
  EXPECT_EQ(LOwner.GetAction(), TElementAction::eaNone);
}

TEST(AclItem, MissingPrivilegeReadsAsNone) {
  TXmlSerializer LSerializer;
  LSerializer.SetXml("<TACLItem><Id>{x}</Id><Name>N</Name><Action>eaEdit</Action>"
                     "<Privileges><Edit><AccessLevel>alGranted</AccessLevel></Edit>"
                     "<Visible><AccessLevel>alDenied</AccessLevel></Visible></Privileges></TACLItem>");
  TACLItem LItem;
  // Also grants Visible. Both levels must be overwritten, Execute by its absence from the
  // document.
  LItem.SetPrivileges(apExecute, alGranted);
  LItem.Deserialize(LSerializer);
  EXPECT_EQ(LItem.GetID(), "{x}");
  EXPECT_EQ(LItem.GetName(), "N");
  EXPECT_EQ(LItem.GetAccessType(), TAccessType::atNotSpecified);
  EXPECT_EQ(LItem.GetAction(), TElementAction::eaEdit);
  // The levels are taken as they stand, without the cascade: a granted Edit would otherwise grant
  // Execute, and a denied Visible would deny Edit.
  EXPECT_EQ(LItem.GetPrivilegeArray(), Levels(alNone, alGranted, alNone, alDenied));
}

} // namespace

// Stands outside the unnamed namespace but inside quil, where the class is still visible by its
// plain name.
QUIL_DEFINE_CLASSES(TOwnerItem);

} // namespace quil
