/*
 * Checks how a repository record keeps itself consistent with the parts it owns: sync time frames,
 * server and client configuration, status and items. The tests build records in memory, change one
 * part and look at the effect on the ID, on a copy made with Assign, on IsStateEqualTo or on the
 * edit actions. Assign comes before most comparisons, so a test that edits the copy afterwards
 * knows that this edit alone made the difference.
 */
#include <gtest/gtest.h>

#include "datamodel/repos/DistribFileRepo.h"
#include "datamodel/repos/DistribFileRepoIds.h"
#include "platform/rtl/TextCompare.h"

namespace quil {
namespace {

// Returns a reference into the repository's own list, so callers can go on editing the frame after
// adding more. The hour is what tells frames apart in the tests.
TDistribFileRepoSyncTimeFrame& AddFrame(TDistribFileRepo& ARepo, int AStartHour) {
  auto& LFrame = ARepo.GetSyncTimeFrames().Emplace();
  LFrame.SetStartTime(EncodeTime(AStartHour, 0, 0, 0));
  return LFrame;
}

TEST(Repo, DefaultsAndIdPropagation) {
  TDistribFileRepo LRepo;
  EXPECT_EQ(LRepo.GetID(), "");
  EXPECT_TRUE(LRepo.GetIsAutoSyncEnabled());
  EXPECT_FALSE(LRepo.GetIsMediaBased());
  EXPECT_EQ(LRepo.GetSynchronizedContent(), AllDfrContentTypes);
  ASSERT_NE(LRepo.GetServerConfiguration(), nullptr);
  ASSERT_NE(LRepo.GetClientConfiguration(), nullptr);
  ASSERT_NE(LRepo.GetStatus(), nullptr);
  EXPECT_TRUE(LRepo.GetStatus()->GetUpdateable());
  EXPECT_NE(LRepo.GetServerConfigId(), LRepo.GetClientConfigId());

  // This frame is added while the ID is still empty, the later one after it is set. Both must
  // follow the second SetID, so the ID is taken on adding and also pushed to frames already held.
  auto& LEarly = AddFrame(LRepo, 20);
  LRepo.SetID("{11111111-0000-0000-0000-000000000001}");
  auto& LLate = AddFrame(LRepo, 21);
  EXPECT_EQ(LLate.GetFileRepoId(), LRepo.GetID()) << "an added frame takes the repository's ID";
  LRepo.SetID("{22222222-0000-0000-0000-000000000002}");
  EXPECT_EQ(LEarly.GetFileRepoId(), LRepo.GetID());
  EXPECT_EQ(LLate.GetFileRepoId(), LRepo.GetID());
  EXPECT_EQ(LRepo.GetStatus()->GetID(), LRepo.GetID());

  LRepo.SetServerConfigId("{S}");
  EXPECT_EQ(LRepo.GetServerConfiguration()->GetID(), "{S}");
  EXPECT_EQ(LRepo.GetServerConfigId(), "{S}");
}

TEST(Repo, TheServersOwnRepositoryIsKnownByItsExactId) {
  const std::string LServerId(TDistribFileRepoIds::GetQuilServerRepoId());
  const struct {
    std::string Id;
    bool IsServer;
  } LCases[] = {{LServerId, true}, {LowerCase(LServerId), false}, {"{00000000-0000-0000-0000-000000000000}", false}};
  for (const auto& c : LCases) {
    TDistribFileRepo LRepo;
    LRepo.SetID(c.Id);
    EXPECT_EQ(LRepo.GetIsQuilServer(), c.IsServer) << c.Id;
    TDistribFileRepo LCopy;
    LCopy.Assign(LRepo);
    EXPECT_EQ(LCopy.GetIsQuilServer(), c.IsServer) << c.Id;
  }
  // The same object first gets the server's ID and then another one, so the answer has to follow
  // the current ID and not stick once it was true.
  TDistribFileRepo LRepo;
  LRepo.SetID(LServerId);
  LRepo.SetID("{00000000-0000-0000-0000-000000000000}");
  EXPECT_FALSE(LRepo.GetIsQuilServer());
}

TEST(Repo, AssignCopiesStateButNotItems) {
  TDistribFileRepo a;
  a.SetID("{A}");
  a.SetName("Branch office");
  a.GetDescription().Add("first line");
  a.SetIsMediaBased(true);
  a.SetPriority(3);
  a.SetSynchronizedContent({TDfrContentType::ctUpdates});
  a.GetServerConfiguration()->SetUncPath("\\\\srv\\repo");
  a.GetClientConfiguration()->SetConnectionType(TConnectionType::ctFTP);
  a.GetStatus()->SetLastErrorCode(12);
  AddFrame(a, 1);
  AddFrame(a, 2);
  a.GetItems().Emplace().SetID("{ITEM}");

  TDistribFileRepo b;
  b.GetDescription().Add("old");
  AddFrame(b, 9); // no counterpart in the source: deleted
  b.Assign(a);
  EXPECT_EQ(b.GetID(), "{A}");
  EXPECT_EQ(b.GetDescription().GetText(), a.GetDescription().GetText());
  EXPECT_EQ(b.GetPriority(), 3);
  EXPECT_EQ(b.GetServerConfigId(), a.GetServerConfigId());
  EXPECT_EQ(b.GetStatus()->GetLastErrorCode(), 12);
  ASSERT_EQ(b.GetSyncTimeFrames().Count(), 2u);
  // The pointers differ because Assign gives the target frames of its own; sharing them would let
  // an edit of one repository show up in the other.
  EXPECT_NE(b.GetSyncTimeFrames()[0], a.GetSyncTimeFrames()[0]);
  EXPECT_EQ(b.GetSyncTimeFrames()[1]->GetFileRepoId(), "{A}");
  EXPECT_EQ(b.GetItems().Count(), 0u);
  EXPECT_TRUE(b.IsStateEqualTo(a));
  EXPECT_TRUE(b.Equals(a));
  b.Assign(b);
  EXPECT_TRUE(b.IsStateEqualTo(a)) << "a copy onto itself loses nothing";
  // The pointer is taken before the second Assign and compared after it, which shows that the
  // frame object survives and only its values change.
  auto* LFrameOfB = b.GetSyncTimeFrames()[1];
  a.GetSyncTimeFrames()[1]->SetEndWeekday(TWeekDay::wdMonday);
  b.Assign(a);
  EXPECT_EQ(b.GetSyncTimeFrames()[1], LFrameOfB) << "a frame of the same task is updated in place";
  EXPECT_EQ(LFrameOfB->GetEndWeekday(), TWeekDay::wdMonday);

  b.SetName("BRANCH OFFICE");
  b.GetDescription().SetText("FIRST LINE");
  EXPECT_TRUE(b.IsStateEqualTo(a)) << "names and descriptions ignore case";
  b.SetPriority(9);
  b.GetStatus()->SetLastErrorCode(1);
  EXPECT_TRUE(b.IsStateEqualTo(a)) << "priority and status are not state";
  b.GetClientConfiguration()->SetFtpIsAnonymous(true);
  // Both directions are checked because the comparison has to be symmetric.
  EXPECT_FALSE(b.IsStateEqualTo(a));
  EXPECT_FALSE(a.IsStateEqualTo(b));
}

TEST(Repo, FramesAreComparedByPosition) {
  TDistribFileRepo a, b;
  AddFrame(a, 1);
  AddFrame(a, 2);
  b.Assign(a);
  // The frames now start at 3 and 2 against 1 and 2, so the first pair already differs while the
  // second still matches.
  b.GetSyncTimeFrames()[0]->SetStartTime(EncodeTime(3, 0, 0, 0));
  EXPECT_FALSE(a.IsStateEqualTo(b)) << "whatever the later frames hold";
  b.Assign(a);
  b.GetSyncTimeFrames()[1]->SetRestricted(true);
  EXPECT_FALSE(a.IsStateEqualTo(b));
  b.Assign(a);
  // One frame is left, equal to the first frame of the source, so only the count of 1 against 2
  // can tell them apart.
  b.GetSyncTimeFrames().Delete(1);
  EXPECT_FALSE(a.IsStateEqualTo(b));
}

TEST(Repo, ResetActionDropsEveryDeletedFrame) {
  TDistribFileRepo LRepo;
  LRepo.ForceAction(TElementAction::eaEdit);
  auto& LKept = AddFrame(LRepo, 1);
  LKept.ForceAction(TElementAction::eaEdit);
  AddFrame(LRepo, 2).ForceAction(TElementAction::eaDelete);
  AddFrame(LRepo, 3).ForceAction(TElementAction::eaAddedButDeleted);
  auto& LNew = AddFrame(LRepo, 4);
  LNew.ForceAction(TElementAction::eaAdd);
  LRepo.ResetAction();
  EXPECT_EQ(LRepo.GetAction(), TElementAction::eaNone);
  ASSERT_EQ(LRepo.GetSyncTimeFrames().Count(), 2u);
  // Comparing addresses shows that the frames of hours 1 and 4 are the original objects in their
  // original order, closed up over the two removed between them.
  EXPECT_EQ(LRepo.GetSyncTimeFrames()[0], &LKept);
  EXPECT_EQ(LRepo.GetSyncTimeFrames()[1], &LNew);
  EXPECT_EQ(LKept.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(LNew.GetAction(), TElementAction::eaNone);
}

} // namespace
} // namespace quil
