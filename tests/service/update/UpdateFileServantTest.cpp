// The update-file servant against a folder repository reached through the real connector.

#include <gtest/gtest.h>

#include "platform/rtl/TextCompare.h"
#include "service/update/UpdateFileServant_Client.h"
#include "tests/selfupdate/driver/UpdateFixture.h"

namespace quil::test {
fs::path TestRepoPluginFile() {
  return QUIL_TEST_REPO_PLUGIN;
}
fs::path TestPatchRunnerFile() {
  return QUIL_TEST_PATCHRUNNER;
}
} // namespace quil::test

namespace quil {
namespace {

using namespace quil::test;

class UpdateFileServantTest : public ::testing::Test {
protected:
  // The servant is built on the repository link and the agent folder, so each test gets a fresh
  // pair over its own temporary folder.
  void SetUp() override {
    FLink = FWorld.MakeRepoLink();
    FServant = std::make_unique<TUpdateFileServant_Client>(FLink, FWorld.Agent);
  }

  // The location's store with the published full update and patch 4 (and patch 5 for the patch program).
  void PublishStore(const std::string& AFullSum, const std::vector<const TPatch*>& APatches) {
    // Writes the location's Updates.xml, which the downloads compare the requested update or patch
    // with. The zip files are placed by the tests themselves, so the list and the files can be
    // made to disagree.
    auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
    LStore->GetPublishedFullUpdateInfo().SetMajorVersion(7);
    LStore->GetPublishedFullUpdateInfo().SetClientMD5(AFullSum);
    for (const TPatch* LPatch : APatches) {
      // AddPatch takes a unique_ptr, so it gets a copy and the caller's patches stay usable for
      // the DownloadPatch calls that follow.
      auto LCopy = std::make_unique<TPatch>();
      LCopy->Assign(*LPatch);
      EXPECT_TRUE(LStore->AddPatch(LCopy));
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(LStore->SaveToFile((FWorld.Location / "Updates" / "Updates.xml").string()));
  }

  // The fixed time gives the publish date a known value. The order of the fields matters: the
  // override needs the clock, the world needs the folder, and on destruction the servant goes
  // before the link.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>(EncodeDateTime(2025, 3, 4, 10, 0, 0, 0));
  TClockOverride FClockOverride{FClock};
  TempDir FDir;
  TUpdateWorld FWorld{FDir.Path()};
  std::shared_ptr<TRepoLink> FLink;
  std::unique_ptr<TUpdateFileServant_Client> FServant;
};

TEST_F(UpdateFileServantTest, AFullUpdateIsParkedOnlyWhenTheLocationAndItsSumAgree) {
  // The location keeps its full update under FullPublished, while the agent parks its copy under
  // Full.
  const fs::path LFull = FWorld.Location / "Updates" / "FullPublished";
  MakeZip(LFull / "Client.zip", {{"PatchScript.xml", "<x/>"}});
  MakeZip(LFull / "Patcher.zip", {{"PatchRunner", "#!/bin/sh\n"}});
  TFullUpdateInfo LInfo;
  LInfo.SetMajorVersion(7);
  // The sum is kept in upper case, so the successful download below also covers hex digits written
  // that way.
  LInfo.SetClientMD5(UpperCase(FileMD5Hex((LFull / "Client.zip").string())));
  LInfo.SetPatcherMD5(FileMD5Hex((LFull / "Patcher.zip").string()));

  // Both zip files are already in place, so the refusal comes from the missing list alone.
  EXPECT_FALSE(FServant->DownloadFull(LInfo, true)) << "no Updates.xml on the location";
  EXPECT_FALSE(fs::exists(FWorld.Agent / "Updates" / "Full"));
  EXPECT_EQ(FLink->GetCurrentFileRepo(TDfrContentType::ctUpdates), nullptr) << "the connection is released";

  // Now the list exists and names the same major version 7, but its client sum differs from the
  // requested one. Nothing may be parked, not even the folder.
  PublishStore("another sum", {});
  EXPECT_FALSE(FServant->DownloadFull(LInfo, true));
  EXPECT_FALSE(fs::exists(FWorld.Agent / "Updates" / "Full"));

  PublishStore(LInfo.GetClientMD5(), {});
  ASSERT_TRUE(FServant->DownloadFull(LInfo, true));
  EXPECT_TRUE(FileMatchesMD5((FWorld.Agent / "Updates/Full/Client.zip").string(), LInfo.GetClientMD5()));
  EXPECT_TRUE(fs::exists(FWorld.Agent / "Updates/Full/Patcher.zip"));
  // The download also leaves an Updates.xml in the agent's folder that describes what was parked.
  auto LAgent = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  ASSERT_TRUE(LAgent->LoadFromFile((FWorld.Agent / "Updates/Updates.xml").string()));
  EXPECT_EQ(LAgent->GetPublishedFullUpdateInfo().GetClientMD5(), LInfo.GetClientMD5());
  // The clock stands at 10:00 on 4 March 2025; the expected date is that day without the time.
  EXPECT_EQ(LAgent->GetPublishedFullUpdateInfo().GetPublishDate(), EncodeDate(2025, 3, 4));

  // A patch program that is not the published one is not parked; the full update still is.
  fs::remove(FWorld.Agent / "Updates/Full/Patcher.zip");
  LInfo.SetPatcherMD5("0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(FServant->DownloadFull(LInfo, true));
  EXPECT_FALSE(fs::exists(FWorld.Agent / "Updates/Full/Patcher.zip"));
}

TEST_F(UpdateFileServantTest, APatchIsParkedWholeOrNotAtAll) {
  // PublishPatch places the files on the location and hands back their sums, which the patch
  // entries below must carry to be accepted.
  const auto [LSum4, LNoPatcher] = FWorld.PublishPatch(4);
  const auto [LSum5, LPatcher5] = FWorld.PublishPatch(5, true, true);
  auto L4 = MakePatch(6, 1, 4, TUpdateStatus::usPublished, LSum4);
  auto L5 = MakePatch(6, 1, 5, TUpdateStatus::usPublished, LSum5, LPatcher5);
  // Patch 6 is listed, but no files are published for it.
  auto L6 = MakePatch(6, 1, 6, TUpdateStatus::usPublished, "00000000000000000000000000000000");
  auto LWrongSum = MakePatch(6, 1, 7, TUpdateStatus::usPublished, "00000000000000000000000000000000");
  // The returned sums are dropped on purpose: patch 7 has its files, but its entry keeps a fixed
  // text as the sum.
  FWorld.PublishPatch(7);
  PublishStore("", {L4.get(), L5.get(), L6.get(), LWrongSum.get()});
  const fs::path LParked = FWorld.Agent / "Updates" / "Patches";

  EXPECT_TRUE(FServant->DownloadPatch(*L4));
  EXPECT_TRUE(FileMatchesMD5((LParked / "4" / "Client.zip").string(), LSum4));
  EXPECT_TRUE(FServant->DownloadPatch(*L5));
  EXPECT_TRUE(FileMatchesMD5((LParked / "5" / "Patcher.zip").string(), LPatcher5));
  EXPECT_FALSE(FServant->DownloadPatch(*L6)) << "no Client.zip on the location";
  EXPECT_FALSE(FServant->DownloadPatch(*LWrongSum));
  // The file that failed the comparison must not stay in the parked folder, where it could be
  // taken for a usable patch.
  EXPECT_FALSE(fs::exists(LParked / "7" / "Client.zip"));
  // The numbers 6, 1, 4 are those of a listed patch; only the sum differs. Matching numbers are
  // therefore not enough to identify a patch.
  auto LUnknown = MakePatch(6, 1, 4, TUpdateStatus::usPublished, "ffffffffffffffffffffffffffffffff");
  EXPECT_FALSE(FServant->DownloadPatch(*LUnknown)) << "the location does not hold this patch";

  fs::remove(FWorld.Location / "Updates/Patches/5/Patcher.zip");
  // Clears what the earlier successful download parked, so that the checks below see only the
  // results of the next call.
  fs::remove_all(LParked / "5");
  EXPECT_FALSE(FServant->DownloadPatch(*L5)) << "a patch for the patch program needs its Patcher.zip";
  // Client.zip is left behind although the download failed, so a caller has to go by the return
  // value and not by the presence of that file.
  EXPECT_TRUE(fs::exists(LParked / "5" / "Client.zip"));
  EXPECT_FALSE(fs::exists(LParked / "5" / "Patcher.zip"));
  EXPECT_EQ(FLink->GetCurrentFileRepo(TDfrContentType::ctUpdates), nullptr);
}

TEST_F(UpdateFileServantTest, AnUnreachableLocationAnswersFalseWithoutReleasingWhatItNeverGot) {
  // The link was made in SetUp while the folder existed; only the later attempt to use it fails.
  fs::remove_all(FWorld.Location);
  TLogCapture LLog;
  EXPECT_FALSE(FServant->DownloadPatch(*MakePatch(6, 1, 4, TUpdateStatus::usPublished, "a")));
  EXPECT_FALSE(FServant->DownloadFull(TFullUpdateInfo(), false));
  // No connection was obtained, so the log must not show an attempt to release one.
  EXPECT_EQ(LLog.Text().find("ReleaseConnection"), std::string::npos);
}

} // namespace
} // namespace quil
