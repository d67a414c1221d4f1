/*
 * Checks the update records (patches, full updates and solutions) and the search masks. The Fill
 * functions produce fixed records that match the golden XML file: one test writes them and
 * compares the bytes, another reads the file and compares the values. Further tests cover what
 * happens to missing values, which fields equality looks at, what Assign and Clear keep, and how
 * checksums decide which senders an update affects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/updates/FullUpdateInfo.h"
#include "model/updates/Patch.h"
#include "model/updates/SearchMask.h"
#include "model/updates/Solution.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

// The upper case matters, because VersionsAndEquality compares this sum with its lower-case form.
constexpr const char* CClientSum = "0CC175B9C0F1B6A831C399E269772661";
constexpr const char* CServerSum = "92EB5FFEE6AE2FEC3AD71C777531578F";

// Binary mode keeps line ends as they are, which a comparison byte for byte needs. A file that
// cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writing and reading are tested against this one file, so a change to the format cannot pass by
// altering both directions alike.
std::filesystem::path Golden() {
  return quil::test::SourcePath("tests/model/updates") / "golden" / "Updates.xml";
}

// Every value here is also in the golden file, so the two must be changed together. Major 5, minor
// 4 and patch level 12 give the version "5.4.12". There are sums for client and server but none
// for the patcher, and from that follow the affected senders.
void FillPatch(TPatch& p) {
  p.SetName("Agent patch");
  p.SetMajorVersion(5);
  p.SetMinorVersion(4);
  p.SetStatus(TUpdateStatus::usPublished);
  p.SetClientMD5(CClientSum);
  p.SetServerMD5(CServerSum);
  p.GetDescription().SetEN("Fixes the inventory");
  p.GetDescription().SetDE("Behebt das Inventar");
  p.SetInfoUrl("https://updates.example/5.4.12");
  p.SetReleaseDate(EncodeDate(2024, 5, 17));
  p.SetPatchLevel(12);
  p.SetPublishDate(EncodeDateTime(2024, 5, 18, 12, 30, 0, 0));
  p.SetIsOptional(true);
  p.SetPredecessor(11);
  p.SetAffectedSolutions({TQuilSolution::asHelpdesk, TQuilSolution::asInventory});
  p.SetIsAffectingDatabase(true);
  p.SetDatabaseModification(TDatabaseModification::dmSchema);
  p.SetClientDispersionDegree(50);
}

// No minor version is set, so the version reads "6.0". Unlike the patch it has a patcher sum,
// which makes it an update that affects the patcher.
void FillFullUpdate(TFullUpdateInfo& f) {
  f.SetName("Quil 6.0");
  f.SetMajorVersion(6);
  f.SetClientMD5(CClientSum);
  f.SetConsoleMD5("4A8A08F09D37B73795649038408B5F33");
  f.SetServerMD5(CServerSum);
  f.SetPatcherMD5("8277E0910D750195B448797616E091AD");
  f.GetDescription().SetEN("New version");
  f.GetDescription().SetDE("Neue Version");
  f.SetInfoUrl("https://updates.example/6.0");
  f.SetReleaseDate(EncodeDate(2024, 6, 1));
  f.SetPublishDate(EncodeDateTime(2024, 6, 2, 8, 0, 0, 0));
  f.SetClientDispersionDegree(25);
}

// The name is more than a label: GetSolutionEnum finds the solution by it. The display name
// differs on purpose and has no part in that.
void FillSolution(TSolution& s) {
  s.SetName("Helpdesk");
  s.SetMajorVersion(2);
  s.SetMinorVersion(1);
  s.SetStatus(TUpdateStatus::usInstalled);
  s.SetServerMD5(CServerSum);
  s.GetDescription().SetEN("Ticket system");
  s.GetDescription().SetDE("Ticketsystem");
  s.SetReleaseDate(EncodeDate(2023, 11, 20));
  s.SetDisplayName("Service desk");
}

TEST(UpdateDocuments, WriteTheStoredFormatByteForByte) {
  TPatch p;
  FillPatch(p);
  TFullUpdateInfo f;
  FillFullUpdate(f);
  TSolution sol;
  FillSolution(sol);

  TXmlSerializer s;
  // The three records are written next to each other under one root, in the order in which the
  // golden file holds them.
  s.BeginObjectWrite("Updates");
  p.Serialize(s);
  f.Serialize(s);
  sol.Serialize(s);
  s.EndObjectWrite("Updates");
  test::TempDir d;
  s.SaveToFile((d / "Updates.xml").string());
  EXPECT_EQ(ReadFile(d / "Updates.xml"), ReadFile(Golden()));
}

TEST(UpdateDocuments, ReadTheStoredFormat) {
  TXmlSerializer s;
  s.LoadFromFile(Golden().string());
  // The root has to be entered first, since each record looks for its own node below the current
  // one.
  ASSERT_TRUE(s.BeginObjectRead("Updates"));
  TPatch p;
  p.Deserialize(s);
  TFullUpdateInfo f;
  f.Deserialize(s);
  TSolution sol;
  sol.Deserialize(s);
  s.EndObjectRead("Updates");

  TPatch LExpected;
  FillPatch(LExpected);
  // Equals passes over some fields, the name among them, so the values that matter are also
  // checked one by one.
  EXPECT_TRUE(p.Equals(LExpected));
  EXPECT_EQ(p.GetName(), "Agent patch");
  EXPECT_EQ(p.GetVersion(), "5.4.12");
  EXPECT_EQ(p.GetPublishDate(), LExpected.GetPublishDate());
  EXPECT_EQ(p.GetAffectedSolutions(), LExpected.GetAffectedSolutions());
  EXPECT_EQ(p.GetDatabaseModification(), TDatabaseModification::dmSchema);
  EXPECT_EQ(p.GetPredecessor(), 11);
  EXPECT_TRUE(p.GetIsOptional());
  EXPECT_EQ(p.GetDescription().GetLocalizedDescription(TQuilLanguage::alGerman), "Behebt das Inventar");
  // FillPatch never sets the senders. They follow from the client and server sums in the file.
  EXPECT_EQ(p.GetAffectedSenders(),
            (TUpdateAffectedSenders{TUpdateAffectedSender::uaClient, TUpdateAffectedSender::uaServer}));

  EXPECT_EQ(f.GetVersion(), "6.0");
  EXPECT_EQ(f.GetPublishDate(), EncodeDateTime(2024, 6, 2, 8, 0, 0, 0));
  EXPECT_EQ(f.GetClientDispersionDegree(), 25);
  EXPECT_TRUE(f.IsFullUpdateAffectingPatcher());

  EXPECT_EQ(sol.GetSolutionEnum(), TQuilSolution::asHelpdesk);
  EXPECT_EQ(sol.GetDisplayName(), "Service desk");
  EXPECT_EQ(sol.GetStatus(), TUpdateStatus::usInstalled);
}

TEST(UpdateDocuments, FullUpdateUnderAnotherNodeNameAndMissingValues) {
  TFullUpdateInfo f;
  FillFullUpdate(f);
  // The node name is used for writing and for reading alike, so a reader must be given the same
  // name to find the record.
  f.SetSerializerNodeName("LatestFullUpdate");
  TXmlSerializer s;
  s.BeginObjectWrite("Root");
  f.Serialize(s);
  s.EndObjectWrite("Root");
  TXmlSerializer r;
  r.SetXml(s.GetXml());
  ASSERT_TRUE(r.BeginObjectRead("Root"));
  TFullUpdateInfo LDefaultName;
  LDefaultName.Deserialize(r); // finds no "TFullUpdateInfo": stays empty
  EXPECT_EQ(LDefaultName.GetMajorVersion(), 0);
  // The failed search above leaves the reader below Root, so the record can still be found under
  // its real name.
  TFullUpdateInfo LRead;
  LRead.SetSerializerNodeName("LatestFullUpdate");
  LRead.Deserialize(r);
  EXPECT_TRUE(LRead.Equals(f));
  EXPECT_EQ(LRead.GetName(), "Quil 6.0");

  TXmlSerializer LBare;
  LBare.SetXml("<?xml "
               "version=\"1.0\"?><R><TPatch><PatchLevel>3</PatchLevel><InstallDate>2024-06-03T22:15:00.000Z</"
               "InstallDate></TPatch></R>");
  ASSERT_TRUE(LBare.BeginObjectRead("R"));
  TPatch p;
  // The patch is filled before reading, so the checks below show that elements absent from the XML
  // reset the old values instead of leaving them. Major and minor fall from 5 and 4 to 0, and with
  // the patch level 3 from the document the version becomes "0.0.3".
  FillPatch(p);
  p.Deserialize(LBare);
  EXPECT_EQ(p.GetDatabaseModification(), TDatabaseModification::dmUnknown);
  EXPECT_EQ(p.GetStatus(), TUpdateStatus::usWaiting);
  EXPECT_TRUE(p.GetAffectedSolutions().Empty());
  EXPECT_TRUE(p.GetAffectedSenders().Empty());
  EXPECT_EQ(p.GetVersion(), "0.0.3");
  EXPECT_EQ(p.GetInstallDate(), EncodeDateTime(2024, 6, 3, 22, 15, 0, 0));
}

TEST(BaseUpdate, SumsDecideTheAffectedSenders) {
  TPatch p;
  // A sum of blanks counts as no sum, so the client is not affected.
  p.SetClientMD5("   ");
  EXPECT_FALSE(p.IsAffectingSenders({TUpdateAffectedSender::uaClient}));
  p.SetClientMD5(CClientSum);
  EXPECT_TRUE(p.IsAffectingSenders({TUpdateAffectedSender::uaClient}));
  // One match is enough for a set of senders: the patcher sum set below makes the answer true
  // although there is still no server sum.
  const TUpdateAffectedSenders LServerOrPatcher{TUpdateAffectedSender::uaServer, TUpdateAffectedSender::uaPatcher};
  EXPECT_FALSE(p.IsAffectingSenders(LServerOrPatcher));
  p.SetPatcherMD5(CServerSum);
  EXPECT_TRUE(p.IsAffectingSenders(LServerOrPatcher));
  // Removing the sums does not take back which senders are affected; that is remembered apart from
  // them. Clear resets it as well.
  p.ClearMD5Checksums();
  EXPECT_TRUE(p.GetPatcherMD5().empty());
  EXPECT_TRUE(p.IsAffectingSenders(LServerOrPatcher));
  p.Clear();
  EXPECT_FALSE(p.IsAffectingSenders(LServerOrPatcher));
}

TEST(BaseUpdate, VersionsAndEquality) {
  TPatch a, b;
  FillPatch(a);
  FillPatch(b);
  TFullUpdateInfo f;
  // The same major and minor as the patch, so that the last check below compares two kinds of
  // update with matching numbers. A full update shows just these two parts in its version.
  f.SetMajorVersion(5);
  f.SetMinorVersion(4);
  EXPECT_EQ(a.GetVersion(), "5.4.12");
  EXPECT_EQ(f.GetVersion(), "5.4");

  // Sums are compared without regard to case, and the name does not count, so the patches remain
  // equal.
  b.SetClientMD5("0cc175b9c0f1b6a831c399e269772661");
  b.SetName("other name");
  EXPECT_TRUE(a.Equals(b));
  b.SetStatus(TUpdateStatus::usInstalled);
  EXPECT_FALSE(a.Equals(b));
  EXPECT_TRUE(a.EqualsButIgnoreStatus(b));
  // The patch level counts even when the status is ignored: 13 against 12 makes them different
  // patches.
  b.SetPatchLevel(13);
  EXPECT_FALSE(a.EqualsButIgnoreStatus(b));

  TFullUpdateInfo g;
  g.SetMajorVersion(5);
  g.SetMinorVersion(4);
  // Only one of the two full updates has a client sum and they are still equal, whereas a patch
  // with the same major and minor is not.
  g.SetClientMD5(CClientSum);
  EXPECT_TRUE(f.Equals(g));
  EXPECT_FALSE(f.Equals(a));
}

TEST(BaseUpdate, AssignCopiesWhatEachKindOwns) {
  TPatch p;
  FillPatch(p);
  // A patch does not hand on its node name: the copy keeps the default "TPatch", while the content
  // is taken over.
  p.SetSerializerNodeName("Other");
  TPatch q;
  q.Assign(p);
  EXPECT_TRUE(q.Equals(p));
  EXPECT_EQ(q.GetSerializerNodeName(), "TPatch");
  EXPECT_EQ(q.GetAffectedSolutions(), p.GetAffectedSolutions());
  EXPECT_EQ(q.GetDescription().GetEN(), "Fixes the inventory");
  EXPECT_EQ(q.GetAffectedSenders(), p.GetAffectedSenders());

  TFullUpdateInfo f;
  FillFullUpdate(f);
  // A full update behaves the other way round: the node name is copied, but the publish date and
  // the dispersion degree stay at 0 in the target.
  f.SetSerializerNodeName("Named");
  TFullUpdateInfo g;
  g.Assign(f);
  EXPECT_EQ(g.GetSerializerNodeName(), "Named");
  EXPECT_EQ(g.GetPublishDate(), 0.0);
  EXPECT_EQ(g.GetClientDispersionDegree(), 0);
  EXPECT_EQ(g.GetName(), "Quil 6.0");
  // Clear empties the name and the publish date but leaves the dispersion degree at 25.
  f.Clear();
  EXPECT_EQ(f.GetPublishDate(), 0.0);
  EXPECT_EQ(f.GetClientDispersionDegree(), 25);
  EXPECT_TRUE(f.GetName().empty());

  TSolution s;
  FillSolution(s);
  TSolution t;
  t.Assign(s);
  EXPECT_EQ(t.GetSolutionEnum(), TQuilSolution::asHelpdesk);
  EXPECT_EQ(t.GetDisplayName(), "Service desk");
  // The solution is worked out from the current name, so renaming changes it at once. Unknown
  // names give asUnknown, and the letter case does not matter.
  t.SetName("no such module");
  EXPECT_EQ(t.GetSolutionEnum(), TQuilSolution::asUnknown);
  t.SetName("quilbase");
  EXPECT_EQ(t.GetSolutionEnum(), TQuilSolution::asQuilBase);
}

TEST(SearchMask, WildcardsIgnoreCaseAndCoverTheWholeText) {
  struct Case {
    const char* Text;
    const char* Mask;
    bool Matches;
  };
  for (const Case& c : std::initializer_list<Case>{{"Setup.EXE", "*.exe", true},
                                                   {"setup.exe.bak", "*.exe", false},
                                                   {"Patch12.zip", "patch??.zip", true},
                                                   {"Patch1.zip", "patch??.zip", false},
                                                   {"anything", "*", true},
                                                   {"", "*", true},
                                                   {"", "?", false},
                                                   {"abc", "abc", true},
                                                   {"abcd", "abc", false},
                                                   {"a.b.c", "*.c", true}})
    EXPECT_EQ(MatchesSearchMask(c.Text, c.Mask), c.Matches) << c.Text << " ~ " << c.Mask;
}

} // namespace
} // namespace quil
