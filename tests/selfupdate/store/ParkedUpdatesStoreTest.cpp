// The parked-update store: its file as other XML readers see it, loading what is missing or
// broken, the comparison of two stores, and the named mutex across processes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "selfupdate/ParkedUpdatesManager.h"
#include "tests/platform/SmallTmpfs.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

namespace fs = std::filesystem;
using A = TUpdateAffectedSender;
// The sender filter handed to the iterators and to CompareFile. With it, a patch whose client sum
// is empty is left out, as the iterator test shows.
const TUpdateAffectedSenders CClient{A::uaClient};

// The default client sum is deliberately not empty: the CClient filter would pass over the patch
// otherwise. Tests that need such a patch clear the sum afterwards.
std::unique_ptr<TPatch> Patch(int AMajor, int AMinor, int ALevel, TUpdateStatus AStatus = TUpdateStatus::usInstalled,
                              const std::string& AClientMD5 = "c0ffee") {
  auto LPatch = std::make_unique<TPatch>();
  LPatch->SetMajorVersion(AMajor);
  LPatch->SetMinorVersion(AMinor);
  LPatch->SetPatchLevel(ALevel);
  LPatch->SetStatus(AStatus);
  LPatch->SetClientMD5(AClientMD5);
  return LPatch;
}

std::unique_ptr<TSolution> Solution(int AMajor, int AMinor, const std::string& AName) {
  auto LSolution = std::make_unique<TSolution>();
  LSolution->SetMajorVersion(AMajor);
  LSolution->SetMinorVersion(AMinor);
  LSolution->SetName(AName);
  return LSolution;
}

// Each call answers a separate object, so a test that saves with one and loads with another sees
// what went through the file, not what was still in memory.
std::shared_ptr<IParkedUpdatesManager> NewStore() {
  return GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
}

// For patches that must be accepted. The assertion leaves only this helper, so after a refusal the
// test is marked as failed but runs on. A refused patch dies with the parameter; tests that look
// at one call AddPatch themselves.
void Add(IParkedUpdatesManager& AStore, std::unique_ptr<TPatch> APatch) {
  ASSERT_TRUE(AStore.AddPatch(APatch));
}

// Versions in the store's own order, each followed by a space. Expected texts therefore end in a
// space, and an empty store gives an empty text.
std::string Levels(IParkedUpdatesManager& AStore) {
  std::string LText;
  for (TPatch* LPatch : AStore.GetPatches())
    LText += LPatch->GetVersion() + " ";
  return LText;
}

// Binary, so that two readings can be compared byte for byte. The file has to exist: file_size
// throws when it does not.
std::string ReadText(const fs::path& APath) {
  std::ifstream LIn(APath, std::ios::binary);
  std::string LText(fs::file_size(APath), '\0');
  LIn.read(LText.data(), static_cast<std::streamsize>(LText.size()));
  return LText;
}

class ParkedUpdatesStoreTest : public ::testing::Test {
protected:
  std::string File(const std::string& AName = "Updates.xml") const { return (FDir / AName).string(); }
  test::TempDir FDir;
};

// The patches go in as level 3, then 1, and Python prints 1, then 3, so the file is written in
// version order. Element p[0] is therefore the published patch 6.2.1.
TEST_F(ParkedUpdatesStoreTest, PythonReadsTheFileInItsElementOrder) {
  auto LStore = NewStore();
  Add(*LStore, Patch(6, 2, 3));
  Add(*LStore, Patch(6, 2, 1, TUpdateStatus::usPublished));
  auto LSolution = Solution(6, 2, "Helpdesk");
  ASSERT_TRUE(LStore->AddSolution(LSolution));
  LStore->GetInstalledFullUpdateInfo().SetMajorVersion(6);
  ASSERT_TRUE(LStore->SaveToFile(File()));

  const std::string LScript =
      "import sys, xml.etree.ElementTree as E\n"
      "r = E.parse(sys.argv[1]).getroot()\n"
      "print(r.tag, [c.tag for c in r])\n"
      "p = r.find('TPatchList')\n"
      "print([x.findtext('PatchLevel') for x in p])\n"
      "print([c.tag for c in p[0]])\n"
      "print([c.tag for c in r.find('TSolutionList')[0]][-1], r.find('TFullInstalled').findtext('MajorVersion'))\n";
  std::ofstream(FDir / "read.py") << LScript;
  FILE* LPipe = ::popen(("/usr/bin/python3 '" + (FDir / "read.py").string() + "' '" + File() + "'").c_str(), "r");
  ASSERT_NE(LPipe, nullptr);
  std::string LOut;
  char LBuffer[4096];
  // The pipe is drained to its end before pclose; a child blocked on a full pipe would otherwise
  // never finish.
  while (std::size_t LRead = std::fread(LBuffer, 1, sizeof LBuffer, LPipe))
    LOut.append(LBuffer, LRead);
  ASSERT_EQ(::pclose(LPipe), 0) << LOut;
  EXPECT_EQ(LOut,
            "TParkedUpdatesManager ['TPatchList', 'TSolutionList', 'TFullPublished', 'TFullInstalled', 'TFullParked']\n"
            "['1', '3']\n"
            "['Name', 'MajorVersion', 'MinorVersion', 'Status', 'ClientMD5', 'ConsoleMD5', 'ServerMD5', 'PatcherMD5', "
            "'TUpdateDescription', 'InfoUrl', 'ReleaseDate', 'PatchLevel', 'PublishDate', 'InstallDate', 'IsOptional', "
            "'Predecessor', 'AffectedSolutions', 'IsAffectingDatabase', 'DatabaseModification', "
            "'ClientDispersionDegree', 'IsAffectingWebInterface']\n"
            "DisplayName 6\n");

  auto LRead = NewStore();
  ASSERT_TRUE(LRead->LoadFromFile(File()));
  EXPECT_EQ(Levels(*LRead), "6.2.1 6.2.3 ");
  EXPECT_EQ(LRead->GetPatch(6, 2, 1)->GetStatus(), TUpdateStatus::usPublished);
  // The name is found whatever its case, and the solution keeps the spelling it was saved with.
  EXPECT_EQ(LRead->GetSolution(6, 2, "HELPDESK")->GetName(), "Helpdesk");
  EXPECT_EQ(LRead->GetInstalledFullUpdateInfo().GetMajorVersion(), 6);
}

// These files hold no store that could be lost, so the object is emptied and may save over them.
// The result alone does not tell this from an unreadable file, which also answers false but leaves
// the object untouched and blocks the save.
TEST_F(ParkedUpdatesStoreTest, MissingEmptyAndForeignFilesLoadAsEmpty) {
  struct TCase {
    const char* Name;
    const char* Content; // null: no file
    bool Loaded;
  };
  for (const TCase& LCase : {TCase{"missing", nullptr, false}, TCase{"empty", "", false},
                             TCase{"another root", "<?xml version=\"1.0\"?><Other><TPatchList/></Other>", true}}) {
    SCOPED_TRACE(LCase.Name);
    // The case before left a saved store under this name.
    fs::remove(File());
    if (LCase.Content)
      std::ofstream(File()) << LCase.Content;
    auto LStore = NewStore();
    // Something to lose: only a store that held a patch and a published version can show that
    // loading emptied both.
    Add(*LStore, Patch(6, 1, 1));
    LStore->GetPublishedFullUpdateInfo().SetMajorVersion(9);
    EXPECT_EQ(LStore->LoadFromFile(File()), LCase.Loaded);
    EXPECT_EQ(LStore->GetPatchCount(), 0);
    EXPECT_EQ(LStore->GetPublishedFullUpdateInfo().GetMajorVersion(), 0);
    // The store starts here: nothing in the file is lost by writing it.
    Add(*LStore, Patch(6, 1, 2));
    ASSERT_TRUE(LStore->SaveToFile(File()));
    ASSERT_TRUE(NewStore()->LoadFromFile(File()));
  }
}

TEST_F(ParkedUpdatesStoreTest, AFileThatCannotBeReadLosesNothing) {
  // The text of a good store with two patches. Each case starts from it again, because the round
  // before ends by saving a different store.
  const std::string LWhole = [&] {
    auto LStore = NewStore();
    Add(*LStore, Patch(6, 1, 1));
    Add(*LStore, Patch(6, 1, 2));
    EXPECT_TRUE(LStore->SaveToFile(File()));
    return ReadText(File());
  }();
  struct TCase {
    const char* Name;
    std::function<void()> Spoil;
  };
  // The last case grows the file to 67108865 bytes (64 * 1048576 + 1). The good XML stays at the
  // front and the added part is filled with zero bytes.
  for (const TCase& LCase : {
           TCase{"cut short", [&] { std::ofstream(File()) << LWhole.substr(0, LWhole.size() / 2); }},
           TCase{"not XML", [&] { std::ofstream(File()) << "\x01\x02garbage"; }},
           TCase{"larger than a store", [&] { fs::resize_file(File(), (64u << 20) + 1); }},
       }) {
    SCOPED_TRACE(LCase.Name);
    std::ofstream(File(), std::ios::binary) << LWhole;
    LCase.Spoil();
    const std::string LSpoiled = ReadText(File());

    // What the object held before stays, and so does the file it could not read.
    auto LHeld = NewStore();
    Add(*LHeld, Patch(7, 0, 1));
    LHeld->GetPublishedFullUpdateInfo().SetMajorVersion(9);
    EXPECT_FALSE(LHeld->LoadFromFile(File()));
    EXPECT_EQ(Levels(*LHeld), "7.0.1 ");
    EXPECT_EQ(LHeld->GetPublishedFullUpdateInfo().GetMajorVersion(), 9);
    // Saving is refused for the file that could not be read, not for the object as a whole: the
    // next line writes the same content under another name.
    EXPECT_FALSE(LHeld->SaveToFile(File()));
    EXPECT_TRUE(LHeld->SaveToFile(File("Other.xml")));

    // The callers' load, change and save.
    auto LStore = NewStore();
    EXPECT_FALSE(LStore->LoadFromFile(File()));
    Add(*LStore, Patch(6, 1, 3));
    EXPECT_FALSE(LStore->SaveToFile(File()));
    EXPECT_EQ(ReadText(File()), LSpoiled);

    // Once the file is gone, the same object may write one again.
    fs::remove(File());
    // False again, but for a missing file, which lifts the block and empties the store. That is
    // why 6.1.3, already added above, is accepted a second time below.
    EXPECT_FALSE(LStore->LoadFromFile(File()));
    Add(*LStore, Patch(6, 1, 3));
    EXPECT_TRUE(LStore->SaveToFile(File()));
  }
}

TEST_F(ParkedUpdatesStoreTest, DuplicatesAndBlankNames) {
  auto LStore = NewStore();
  Add(*LStore, Patch(6, 1, 2));
  // Same version, other status: the version alone decides what a duplicate is.
  auto LSame = Patch(6, 1, 2, TUpdateStatus::usPublished);
  EXPECT_FALSE(LStore->AddPatch(LSame));
  // AddPatch takes the pointer by reference and empties it only when it accepts the patch.
  ASSERT_TRUE(LSame) << "the caller keeps what was refused";
  Add(*LStore, Patch(5, 9, 7));
  Add(*LStore, Patch(6, 0, 9));
  // Sorted by major, then minor, then level: 5.9.7 comes first although its minor version is the
  // highest.
  EXPECT_EQ(Levels(*LStore), "5.9.7 6.0.9 6.1.2 ");
  EXPECT_FALSE(LStore->RemovePatch(6, 1, 3));
  // LSame was never in the store. Removal goes by version, so it takes out the stored 6.1.2.
  EXPECT_TRUE(LStore->RemovePatch(*LSame));
  EXPECT_EQ(LStore->GetPatchCount(), 2);

  for (int I = 0; I < 2; ++I) {
    auto LBlank = Solution(6, 1, " ");
    EXPECT_TRUE(LStore->AddSolution(LBlank)) << "a blank name is never found as a duplicate";
  }
  EXPECT_EQ(LStore->GetSolutionCount(), 2);
  // Both blank solutions are held and counted, yet no lookup or removal by name reaches them.
  EXPECT_EQ(LStore->GetSolution(6, 1, " "), nullptr);
  EXPECT_FALSE(LStore->RemoveSolution(6, 1, ""));
  auto LNamed = Solution(6, 1, "Inventory");
  ASSERT_TRUE(LStore->AddSolution(LNamed));
  auto LAgain = Solution(6, 1, "inventory");
  EXPECT_FALSE(LStore->AddSolution(LAgain));
  // With true, the version is left out of the search: asking for 7.0 finds the solution of 6.1.
  EXPECT_EQ(LStore->GetSolution(*Solution(7, 0, "INVENTORY"), true)->GetName(), "Inventory");
}

// A file written elsewhere may hold its patches out of order, and one version twice.
TEST_F(ParkedUpdatesStoreTest, AFileOutOfOrderLoadsSortedAndTheFirstOfTwoEqualVersionsWins) {
  auto LWriter = NewStore();
  Add(*LWriter, Patch(6, 2, 1, TUpdateStatus::usPublished));
  Add(*LWriter, Patch(6, 2, 3));
  Add(*LWriter, Patch(6, 2, 5));
  ASSERT_TRUE(LWriter->SaveToFile(File()));
  std::string LText = ReadText(File());
  const std::size_t LAt = LText.find("<PatchLevel>5</PatchLevel>");
  ASSERT_NE(LAt, std::string::npos) << LText;
  // Both texts are 26 characters long, so only the digit changes. The file now holds 6.2.1
  // published, 6.2.3 installed and 6.2.1 installed, in that order.
  LText.replace(LAt, 26, "<PatchLevel>1</PatchLevel>");
  std::ofstream(File(), std::ios::binary | std::ios::trunc) << LText;
  // Marks each version with its status, the only thing that tells the two patches 6.2.1 apart: "p"
  // for published, "i" for any other.
  auto Statuses = [](IParkedUpdatesManager& AStore) {
    std::string LStatuses;
    for (TPatch* LPatch : AStore.GetPatches())
      LStatuses += LPatch->GetVersion() + (LPatch->GetStatus() == TUpdateStatus::usPublished ? "p " : "i ");
    return LStatuses;
  };

  auto LLoaded = NewStore();
  ASSERT_TRUE(LLoaded->LoadFromFile(File()));
  // a store read without being sorted gets sorted by the next patch added
  auto LRead = NewStore();
  TXmlSerializer LSerializer;
  LSerializer.LoadFromFile(File());
  // Deserializing directly goes round the sorting of LoadFromFile, so this store keeps the order
  // of the file.
  dynamic_cast<ISerializable&>(*LRead).Deserialize(LSerializer);
  EXPECT_EQ(Statuses(*LRead), "6.2.1p 6.2.3i 6.2.1i ");
  EXPECT_EQ(LRead->GetPatch(6, 2, 1)->GetStatus(), TUpdateStatus::usPublished);
  // Both stores must behave alike from here on, whether they were sorted on loading or by the
  // first accepted patch.
  for (auto* LStore : {LLoaded.get(), LRead.get()}) {
    auto LAgain = Patch(6, 2, 1);
    // Refused in the unsorted store too, so the search for duplicates cannot rely on the order.
    EXPECT_FALSE(LStore->AddPatch(LAgain));
    Add(*LStore, Patch(6, 2, 2));
    Add(*LStore, Patch(6, 2, 9));
    Add(*LStore, Patch(6, 1, 7));
    // The published 6.2.1 still stands before the installed one: sorting keeps equal versions in
    // the order they had. Lookups depend on that, since the first of them wins.
    EXPECT_EQ(Statuses(*LStore), "6.1.7i 6.2.1p 6.2.1i 6.2.2i 6.2.3i 6.2.9i ");
    EXPECT_EQ(LStore->GetPatch(6, 2, 1)->GetStatus(), TUpdateStatus::usPublished);
    EXPECT_EQ(LStore->GetPatch(6, 2, 4), nullptr);
    // Removes only the first of the two, which brings the installed one to light.
    EXPECT_TRUE(LStore->RemovePatch(6, 2, 1));
    EXPECT_EQ(LStore->GetPatch(6, 2, 1)->GetStatus(), TUpdateStatus::usInstalled);
    EXPECT_EQ(LStore->GetPatch(6, 2, 9)->GetPatchLevel(), 9);
  }
}

TEST_F(ParkedUpdatesStoreTest, IteratorsYieldOnlyTheMatchingPatchesInOrder) {
  auto LStore = NewStore();
  Add(*LStore, Patch(6, 1, 1));
  Add(*LStore, Patch(6, 1, 2, TUpdateStatus::usPublished));
  // Installed like its neighbours but with a console sum only, so nothing but the sender filter
  // can drop it.
  auto LConsoleOnly = Patch(6, 1, 3);
  LConsoleOnly->SetClientMD5("");
  LConsoleOnly->SetConsoleMD5("abc");
  Add(*LStore, std::move(LConsoleOnly));
  Add(*LStore, Patch(6, 1, 4));
  // Runs the iterator to its end, so each iterator serves for one walk. The cast is unchecked and
  // holds because these iterators yield patches.
  auto Walk = [](IListIterator& AIterator) {
    std::string LText;
    for (; !AIterator.Eol(); AIterator.Next())
      LText += static_cast<TPatch*>(AIterator.GetCurrentItem())->GetVersion() + " ";
    return LText;
  };
  // 6.1.2 falls out by its status, 6.1.3 by its empty client sum. Without senders, below, 6.1.3 is
  // back; without a status, so is 6.1.2.
  EXPECT_EQ(Walk(*LStore->GetPatchIterator(TUpdateStatus::usInstalled, CClient)), "6.1.1 6.1.4 ");
  EXPECT_EQ(Walk(*LStore->GetPatchIterator(TUpdateStatus::usInstalled)), "6.1.1 6.1.3 6.1.4 ");
  EXPECT_EQ(Walk(*LStore->GetPatchIterator()), "6.1.1 6.1.2 6.1.3 6.1.4 ");
}

TEST_F(ParkedUpdatesStoreTest, VersionsAreComparedAsPairs) {
  auto LStore = NewStore();
  for (auto [LMajor, LMinor, LLevel] : {std::tuple{6, 1, 8}, {6, 2, 5}, {6, 3, 1}, {7, 1, 2}})
    Add(*LStore, Patch(LMajor, LMinor, LLevel));
  LStore->GetInstalledFullUpdateInfo().SetMajorVersion(6);
  LStore->GetInstalledFullUpdateInfo().SetMinorVersion(2);
  const TInstalledVersionInfo LInstalled = LStore->GetInstalledQuilVersion();
  // 6.1.8 has a higher level and 6.3.1 and 7.1.2 are newer, but none of them belongs to 6.2.
  EXPECT_EQ(LInstalled.PatchLevel, 5) << "only the patches of the installed 6.2 count";

  auto LSolution = Solution(6, 0, "Helpdesk");
  ASSERT_TRUE(LStore->AddSolution(LSolution));
  // Drops what is older than 6.2, here 6.1.8 alone. Comparing the minor numbers by themselves
  // would wrongly drop 7.1.2 as well, since 1 is less than 2.
  LStore->RemoveOldUpdates(6, 2, false);
  EXPECT_EQ(Levels(*LStore), "6.2.5 6.3.1 7.1.2 ") << "7.1 is newer than 6.2";
  // The solution went in as 6.0 and is not removed as old: it now carries 7.1, the highest version
  // among the patches left.
  EXPECT_EQ(LStore->GetSolution(7, 1, "Helpdesk")->GetVersion(), "7.1");
  const TInstalledVersionInfo LHighest = LStore->GetHighestUsedVersion();
  EXPECT_EQ(std::tie(LHighest.MajorVersion, LHighest.MinorVersion, LHighest.PatchLevel), std::make_tuple(7, 1, 2));
  // No patch is older than 0.0, so it is the last argument that clears them all.
  LStore->RemoveOldUpdates(0, 0, true);
  EXPECT_EQ(LStore->GetPatchCount(), 0);
}

TEST_F(ParkedUpdatesStoreTest, CompareFileTellsWhatTheAgentHasToDo) {
  using R = TUpdatesCompareResult;
  struct TCase {
    const char* Name;
    std::function<void(IParkedUpdatesManager&)>
        Agent; // null: no file; the server holds 6.1 with patch 1 installed and 2 published
    bool Force;
    R Result;
    std::string Patches;
  };
  // The state of the server. Most agents start from it too and then change one or two things, so
  // each result can be traced to that difference.
  auto Same = [](IParkedUpdatesManager& S) {
    S.GetInstalledFullUpdateInfo().SetMajorVersion(6);
    S.GetInstalledFullUpdateInfo().SetMinorVersion(1);
    Add(S, Patch(6, 1, 1));
    Add(S, Patch(6, 1, 2, TUpdateStatus::usPublished));
  };
  // Force matters when the full versions differ. Unforced, the answer is the full update and no
  // patches are listed. Forced, the missing 6.1.1 is listed as well; the result then names the
  // patches if the agent has a file, but still the full update if it has none.
  const std::vector<TCase> LCases{
      {"no file", nullptr, false, R::crNewInstalledFullUpdate, ""},
      {"no file, forced", nullptr, true, R::crNewInstalledFullUpdate, "6.1.1 "},
      {"equal", Same, false, R::crFilesAreEqual, ""},
      {"installed patch missing",
       [&](IParkedUpdatesManager& S) {
         Same(S);
         EXPECT_TRUE(S.RemovePatch(6, 1, 1));
       },
       false, R::crNewInstalledPatches, "6.1.1 "},
      {"other full and patch, not forced",
       [&](IParkedUpdatesManager& S) {
         Same(S);
         EXPECT_TRUE(S.RemovePatch(6, 1, 1));
         S.GetInstalledFullUpdateInfo().SetMinorVersion(0);
       },
       false, R::crNewInstalledFullUpdate, ""},
      {"other full and patch, forced",
       [&](IParkedUpdatesManager& S) {
         // The same agent as in the case before, so only Force accounts for the other result.
         Same(S);
         EXPECT_TRUE(S.RemovePatch(6, 1, 1));
         S.GetInstalledFullUpdateInfo().SetMinorVersion(0);
       },
       true, R::crNewInstalledPatches, "6.1.1 "},
      {"published full differs",
       [&](IParkedUpdatesManager& S) {
         Same(S);
         S.GetPublishedFullUpdateInfo().SetMajorVersion(7);
       },
       false, R::crFullForParkingAvailable, ""},
      {"published patch not parked",
       [&](IParkedUpdatesManager& S) {
         // The removed patch is published, not installed, so it is offered for parking rather than
         // for installing.
         Same(S);
         EXPECT_TRUE(S.RemovePatch(6, 1, 2));
       },
       false, R::crPatchesForParkingAvailable, "6.1.2 "},
  };
  auto LServer = NewStore();
  Same(*LServer);
  for (const TCase& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    fs::remove(File());
    if (LCase.Agent) {
      auto LAgent = NewStore();
      LCase.Agent(*LAgent);
      ASSERT_TRUE(LAgent->SaveToFile(File()));
    }
    TPatchRefList LList{nullptr};
    // The object is the server's store and the file is the agent's; the list receives patches the
    // agent lacks.
    EXPECT_EQ(LServer->CompareFile(File(), CClient, &LList, LCase.Force), LCase.Result);
    std::string LText;
    for (TPatch* LPatch : LList)
      LText += LPatch->GetVersion() + " ";
    EXPECT_EQ(LText, LCase.Patches);
  }
  // A broken file is no reason to think the agent up to date.
  std::ofstream(File(), std::ios::trunc) << "<TParkedUpdatesManager><TPatchList>";
  EXPECT_EQ(LServer->CompareFile(File(), CClient, nullptr), R::crNewInstalledFullUpdate);
  // A blank file name asks for nothing, unlike a missing or broken file, which asks for the full
  // update.
  EXPECT_EQ(LServer->CompareFile(" ", CClient, nullptr), R::crFilesAreEqual);
}

TEST_F(ParkedUpdatesStoreTest, AFailedSaveLeavesTheFileAsItWas) {
  // A full disk where mounting one is allowed, else a folder that takes no new file.
  std::unique_ptr<test::TSmallTmpfs> LDisk;
  fs::path LFolder = FDir.Path();
  // Root may write into a folder whatever its permissions say, so only a full disk makes the save
  // fail there.
  if (::geteuid() == 0) {
    LDisk = std::make_unique<test::TSmallTmpfs>(FDir / "disk", "64k");
    if (!LDisk->Mounted())
      GTEST_SKIP() << LDisk->Reason();
    LFolder = LDisk->Path();
  }
  const std::string LFile = (LFolder / "Updates.xml").string();
  auto LStore = NewStore();
  Add(*LStore, Patch(6, 1, 1));
  ASSERT_TRUE(LStore->SaveToFile(LFile));
  const std::string LBefore = ReadText(LFile);
  // Adds levels 2 to 399, to make the store too large for the 64k disk that held the first save.
  for (int I = 2; I < 400; ++I)
    Add(*LStore, Patch(6, 1, I));
  // The existing file could still be written in place; what the folder now refuses is a new file
  // beside it. The save fails here because it needs one.
  if (!LDisk)
    fs::permissions(LFolder, fs::perms::owner_read | fs::perms::owner_exec);
  int LWaits = 0;
  // Counts the pause instead of sleeping. One wait means two attempts, with no pause after the
  // second.
  static_cast<TParkedUpdatesManager&>(*LStore).SetRetryWait([&] { ++LWaits; });
  // The result is only kept here, so that the folder is writable again before any check can end
  // the test.
  const bool LSaved = LStore->SaveToFile(LFile);
  if (!LDisk)
    fs::permissions(LFolder, fs::perms::owner_all);
  EXPECT_FALSE(LSaved);
  EXPECT_EQ(LWaits, 1);
  EXPECT_EQ(ReadText(LFile), LBefore);
}

TEST_F(ParkedUpdatesStoreTest, AFailedSaveIntoAMissingFolderRetriesOnceAndRaisesNothing) {
  auto LStore = NewStore();
  int LWaits = 0;
  static_cast<TParkedUpdatesManager&>(*LStore).SetRetryWait([&] { ++LWaits; });
  // A plain file where the path needs a folder: creating the folder fails for any user, root
  // included.
  std::ofstream(FDir / "file") << "x";
  EXPECT_FALSE(LStore->SaveToFile((FDir / "file" / "Updates.xml").string()));
  EXPECT_EQ(LWaits, 1);
}

TEST_F(ParkedUpdatesStoreTest, ThePauseBeforeTheSecondAttemptIsTheProcessWideWait) {
  std::vector<std::chrono::milliseconds> LWaits;
  SetParkedUpdatesRetryWait([&](std::chrono::milliseconds APause) { LWaits.push_back(APause); });
  std::ofstream(FDir / "file") << "x";
  EXPECT_FALSE(NewStore()->SaveToFile((FDir / "file" / "Updates.xml").string()));
  // The wait is shared by the whole process and its function refers to the local LWaits, so it
  // must be taken back before the test ends.
  SetParkedUpdatesRetryWait(nullptr);
  EXPECT_EQ(LWaits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
}

} // namespace
} // namespace quil

// Saves a large store again and again until it is killed.
QUIL_CHILD_MAIN(SaveForever) {
  using namespace quil;
  auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  // The patches differ in their level alone. So many of them make each save long enough for a kill
  // to land inside it.
  for (int I = 1; I <= 3000; ++I) {
    auto LPatch = std::make_unique<TPatch>();
    LPatch->SetPatchLevel(I);
    LPatch->SetClientMD5(std::string(32, 'a'));
    EXPECT_TRUE(LStore->AddPatch(LPatch));
  }
  for (int I = 0;; ++I) {
    // A new number each time, so successive saves do not write the same content.
    LStore->GetPublishedFullUpdateInfo().SetMinorVersion(I);
    EXPECT_TRUE(LStore->SaveToFile(AArgs[0]));
    // Written only after the first save is complete. Before that a kill could leave no store at
    // all, and the parent would have nothing to check.
    if (I == 0)
      std::ofstream(AArgs[0] + ".saved") << "1";
  }
}

// Holds the store's mutex until told to let go.
QUIL_CHILD_MAIN(HoldStoreMutex) {
  using namespace quil;
  // Held until the function returns. The marker is written after it, so the parent seeing ".held"
  // knows that the mutex is taken.
  TParkedUpdatesLock LLock;
  std::ofstream(AArgs[0] + ".held") << "1";
  // There is no time limit here; if the test fails early, its TChildGuard ends this process.
  while (!std::filesystem::exists(AArgs[0] + ".release"))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

namespace quil {
namespace {

// A child that is ended and reaped however the test leaves, a failed assertion included.
class TChildGuard {
public:
  explicit TChildGuard(test::ChildProcess AChild) : FChild(AChild) {}
  ~TChildGuard() {
    // No child to end. For kill() a pid of 0 or below means a group of processes, not a single
    // one.
    if (FChild.Pid <= 0)
      return;
    FChild.Kill(SIGKILL);
    FChild.Wait();
  }
  // A copy would kill and reap the same process a second time.
  TChildGuard(const TChildGuard&) = delete;
  TChildGuard& operator=(const TChildGuard&) = delete;
  test::ChildProcess* operator->() { return &FChild; }

private:
  test::ChildProcess FChild;
};

// Polls for about 60 seconds (3000 * 20 ms) and answers with one last call. A predicate that came
// true is thus called once more, so it must be repeatable and stay true.
template <class P>
bool Eventually(P APredicate) {
  for (int I = 0; I < 3000 && !APredicate(); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return APredicate();
}

TEST_F(ParkedUpdatesStoreTest, AKillDuringSavesLeavesAWholeFile) {
  for (int LRound = 0; LRound < 5; ++LRound) {
    // The marker of the round before would end the wait at once, before the new child has saved
    // anything.
    fs::remove(File() + ".saved");
    TChildGuard LChild(test::SpawnChild("SaveForever", {File()}));
    ASSERT_TRUE(Eventually([&] { return fs::exists(File() + ".saved"); }));
    // Waits 0, 7, 14, 21 and 28 ms over the rounds, so that the kill hits different points of a
    // save.
    std::this_thread::sleep_for(std::chrono::milliseconds(7 * LRound));
    LChild->Kill(SIGKILL);
    // The child must be gone before the file is read, so that nothing can still be writing it.
    LChild->Wait();
    auto LStore = NewStore();
    ASSERT_TRUE(LStore->LoadFromFile(File())) << "round " << LRound;
    // Which save survived does not matter, only that it is whole: every one of them holds all 3000
    // patches.
    EXPECT_EQ(LStore->GetPatchCount(), 3000);
  }
}

TEST_F(ParkedUpdatesStoreTest, TwoProcessesExcludeEachOtherOnTheMutex) {
  const std::string LBase = File("lock");
  TChildGuard LChild(test::SpawnChild("HoldStoreMutex", {LBase}));
  ASSERT_TRUE(Eventually([&] { return fs::exists(LBase + ".held"); }));
  TNamedMutex LMutex(ParkedUpdatesManagerClientMutex);
  // Waiting 0 ms only tries the mutex; the timeout shows that the child's lock and this name are
  // the same mutex.
  EXPECT_EQ(LMutex.WaitFor(0), TWaitResult::wrTimeout);
  std::ofstream(LBase + ".release") << "1";
  // Signaled means that the child gave the mutex back. The wait also took it for this process, so
  // it has to be released below.
  EXPECT_EQ(LMutex.WaitFor(60000), TWaitResult::wrSignaled);
  LMutex.Release();
  EXPECT_EQ(LChild->Wait(), 0);
}

} // namespace
} // namespace quil
