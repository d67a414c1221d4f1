// The software categories' own rules, the file scanner's identifiers, the offline scanner's
// settings, and the category file with the packages of this very machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "datamodel/deployment/inventory/ScanDataFile.h"
#include "datamodel/deployment/inventory/SoftwareScanData.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"
#include "tests/datamodel/inventory/InventoryTestSupport.h"

namespace quil::test {
namespace {

// Each part between dots is filled with zeros on the left to ten digits, and the parts are joined
// without the dots. That makes plain text order follow version order: "2" becomes 0000000002 and
// sorts before 0000000010, while the raw text "10" would sort before "2".
TEST(SoftwareRecords, PaddedVersionTexts) {
  // Twelve parts go in, but the expected text is 100 digits long and ends with the tenth part:
  // parts 11 and 12 are dropped, so two versions that differ only there get the same padded text.
  const std::string LTwelve = "1.2.3.4.5.6.7.8.9.10.11.12";
  struct {
    std::string Version;
    std::string Padded;
  } const LCases[] = {
      {"", ""},
      {"1.20.300", "000000000100000000200000000300"},
      {"2", "0000000002"},
      {"12345678901.2", "123456789010000000002"},
      {"1..2", "000000000100000000000000000002"},
      {LTwelve,
       std::string(
           "0000000001000000000200000000030000000004000000000500000000060000000007000000000800000000090000000010")},
  };
  // The edge cases: an empty version stays empty instead of becoming ten zeros, a part longer than
  // ten digits is kept whole (12345678901 is not cut), and the empty part in "1..2" counts as ten
  // zeros, so the following part keeps its position.
  for (const auto& LCase : LCases)
    EXPECT_EQ(GenerateZeroPaddedVersionString(LCase.Version), LCase.Padded) << LCase.Version;

  // Both record types derive the padded text from the version they were given, each through its
  // own setter: "10.0.1" gives 0000000010, 0000000000 and 0000000001 in a row.
  TMSIScanDataSoftware LMsi;
  LMsi.SetVersionString("10.0.1");
  TSetupScanDataSoftware LSetup;
  LSetup.SetDispVersion("7.2");
  EXPECT_EQ(LMsi.GetVersionStringPadded(), "000000001000000000000000000001");
  EXPECT_EQ(LSetup.GetVersionStringPadded(), "00000000070000000002");
  // The padded text is derived, yet it is written to the document as an element of its own.
  const std::string LXml = WriteXml(LMsi);
  EXPECT_NE(LXml.find("<VersionStringPadded>000000001000000000000000000001</VersionStringPadded>"), std::string::npos);
}

// Publishers that differ after the 80th character count as the same, and letter case is ignored
// within the compared part.
TEST(SoftwareRecords, InstallerProductsCompareTheirPublishersByTheFirst80Characters) {
  const std::string LPrefix(80, 'P');
  TMSIScanDataSoftware a, b;
  a.SetPublisher(LPrefix + "one");
  b.SetPublisher(LPrefix + "two");
  EXPECT_TRUE(a.IsStateEqualTo(b));
  // The difference now sits in the very first character, inside the compared 80, while the tail
  // "one" is the same on both sides, so the prefix alone decides.
  b.SetPublisher("Q" + LPrefix.substr(1) + "one");
  EXPECT_FALSE(a.IsStateEqualTo(b));
  b.SetPublisher(LowerCase(a.GetPublisher()));
  EXPECT_TRUE(a.IsStateEqualTo(b));
}

// Assign is selective here: it takes the version and the per-user list, but leaves out the
// instances and the update flag. A new field therefore needs a decision whether Assign should
// carry it.
TEST(SoftwareRecords, SetupCopiesItsPerUserInstallationsButNotItsInstances) {
  TSetupScanDataSoftware LSource;
  LSource.SetDispVersion("1.0");
  LSource.SetIsUpdate(true);
  // Add takes over the new record and returns a reference to it, so it can be filled in place.
  LSource.GetInstances().Add(std::make_unique<TSetupInstanceScanDataSoftware>()).SetInstanceName("A");
  auto& LUser = LSource.GetUserRelatedSoftwares().Add(std::make_unique<TSetupUserRelatedDataSoftware>());
  LUser.SetID("{U}");
  LUser.SetInstallPath("C:\\Users\\anna\\App");
  TSetupScanDataSoftware LTarget;
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.GetDispVersion(), "1.0");
  EXPECT_EQ(LTarget.GetInstances().Count(), 0u);
  EXPECT_FALSE(LTarget.GetIsUpdate());
  ASSERT_EQ(LTarget.GetUserRelatedSoftwares().Count(), 1u);
  EXPECT_EQ(LTarget.GetUserRelatedSoftwares()[0]->GetInstallPath(), "C:\\Users\\anna\\App");
  // The addresses must differ: the target holds a record of its own, and two lists sharing one
  // record would both claim ownership of it.
  EXPECT_NE(LTarget.GetUserRelatedSoftwares()[0], &LUser);
}

// This comparison is not symmetric, so callers must mind which record they ask and which one they
// pass.
TEST(SoftwareRecords, StorePackagesComparePackageAndUserAndResourceNamesOneWay) {
  TStorePackageData LPlain, LResource;
  for (auto* LPackage : {&LPlain, &LResource}) {
    LPackage->SetPackageID("Microsoft.Photos_8wekyb3d8bbwe");
    LPackage->SetOSUserID("S-1-5-21-1");
  }
  LPlain.SetName("Photos");
  LResource.SetName("@{Microsoft.Photos?ms-resource://AppName}");
  // A plain name asked about a resource reference of the "@{...}" form reports a difference, while
  // the resource name asked about the plain one does not. Package and user are equal in both
  // calls, so the name form alone decides.
  EXPECT_FALSE(LPlain.IsStateEqualTo(LResource));
  EXPECT_TRUE(LResource.IsStateEqualTo(LPlain));
  LResource.SetName("Other");
  EXPECT_TRUE(LPlain.IsStateEqualTo(LResource)) << "plain names are not compared";
  // Another user makes the records differ even though the package ID is still the same.
  LResource.SetOSUserID("S-1-5-21-2");
  EXPECT_FALSE(LPlain.IsStateEqualTo(LResource));
  EXPECT_FALSE(LPlain.IsStateEqualTo(TFileInfo()));

  TStorePackageData LPackage;
  // The app starts with a foreign package ID, so the next check shows that SetID on the package
  // overwrites it in the apps already in the list.
  LPackage.GetApps().Add(std::make_unique<TStoreAppData>()).SetSWAppPackageID("old");
  LPackage.SetID("{PKG}");
  EXPECT_EQ(LPackage.GetApps()[0]->GetSWAppPackageID(), "{PKG}");
  // A marker value: if SetID passed the ID on again for a mere change of letter case, "kept" would
  // be replaced by the package's ID.
  LPackage.GetApps()[0]->SetSWAppPackageID("kept");
  LPackage.SetID("{pkg}");
  EXPECT_EQ(LPackage.GetID(), "{PKG}") << "the same ID in other letter case is no change";
  EXPECT_EQ(LPackage.GetApps()[0]->GetSWAppPackageID(), "kept");

  // The flag is set to true before copying because a fresh record reads false; the false in the
  // copy then proves that Assign skips it.
  LPackage.SetIgnoreLic(true);
  TStorePackageData LCopy;
  LCopy.Assign(LPackage);
  EXPECT_EQ(LCopy.GetID(), "{PKG}");
  EXPECT_EQ(LCopy.GetApps().Count(), 1u);
  EXPECT_FALSE(LCopy.GetIgnoreLic());

  // The whole text must match, not its beginning: "arm" is known, but "arm64" falls back to
  // apaNone just like an empty text.
  struct {
    const char* Text;
    TAppPackageArchitecture Value;
  } const LTexts[] = {{"X64", TAppPackageArchitecture::apaX64},         {"x86", TAppPackageArchitecture::apaX86},
                      {"Neutral", TAppPackageArchitecture::apaNeutral}, {"arm", TAppPackageArchitecture::apaARM},
                      {"arm64", TAppPackageArchitecture::apaNone},      {"", TAppPackageArchitecture::apaNone}};
  for (const auto& LCase : LTexts)
    EXPECT_EQ(GetAppPackageArchitecture(LCase.Text), LCase.Value) << LCase.Text;
  // The fallback value has a readable text of its own, which is not an architecture name that
  // could be read back.
  EXPECT_EQ(ConvertAppPackageArchitectureToString(TAppPackageArchitecture::apaNone), "not available");
  EXPECT_EQ(ConvertAppPackageArchitectureToString(TAppPackageArchitecture::apaARM), "ARM");
}

// The ID is computed from the three values joined without separators, and UpdateID has to be
// called after they are set.
TEST(SoftwareRecords, FileRecordsAreKeyedByTheDigestOfNamePathAndVersion) {
  TFileInfo LFile;
  // The umlaut matters: it is one byte in Windows-1252 but two in UTF-8, so hashing the UTF-8
  // bytes would give another digest than the peer's.
  LFile.SetName("Übersicht.exe");
  LFile.SetPathID("{P1}");
  LFile.SetVersionID("{V1}");
  LFile.UpdateID();
  EXPECT_EQ(LFile.GetID(), PeerHashGuid("Übersicht.exe{P1}{V1}"));

  // single letters keep files of many records small
  const std::string LXml = WriteXml(LFile);
  for (const char* LKey : {"<I>", "<N>", "<PI>", "<VI>", "<S>"})
    EXPECT_NE(LXml.find(LKey), std::string::npos) << LKey;

  // The version IDs differ in letter case alone and still compare equal; a record of another class
  // is never equal, whatever its fields hold.
  TFileEntry a, b;
  a.SetVersionID("{v1}");
  b.SetVersionID("{V1}");
  EXPECT_TRUE(a.IsStateEqualTo(b));
  EXPECT_FALSE(a.IsStateEqualTo(LFile));
}

TEST(SoftwareRecords, OfflineScannerSettingsDefaultToTheScanDataFolderBesideTheProgram) {
  TOfflineScannerSettings LSettings;
  EXPECT_TRUE(LSettings.GetRunSecurityScanner() && LSettings.GetRunSoftwareScanner() &&
              LSettings.GetRunWindowsUpdateScanner() && LSettings.GetRunFileScanner() &&
              LSettings.GetRunVirtualizationScanner());
  EXPECT_FALSE(LSettings.GetOpenDestination());
  EXPECT_EQ(LSettings.GetDataFilename(), "OfflineScannerSettings.xml");

  TempDir LDir;
  const std::string LFile = (LDir / "OfflineScannerSettings.xml").string();
  // The file names a single setting, so all others must keep their defaults when it is read.
  std::ofstream(LFile) << "<TOfflineScannerSettings><RunFileScanner>false</RunFileScanner></TOfflineScannerSettings>";
  TXmlSerializer LSerializer;
  LSerializer.LoadFromFile(LFile);
  TOfflineScannerSettings LRead;
  LSerializer.Deserialize(LRead, false);
  EXPECT_FALSE(LRead.GetRunFileScanner());
  // The destination was not in the file, so the getter answers with the ScanData folder under the
  // program's directory; a path set explicitly replaces that default.
  EXPECT_EQ(LRead.GetScanDataDestination(), (platform::ProgramDir() / "ScanData").string());
  LRead.SetScanDataDestination("/srv/scans");
  EXPECT_EQ(LRead.GetScanDataDestination(), "/srv/scans");
}

// The packages of this machine, as a Linux scanner would list them, through the category's
// data file.
TEST(SoftwareRecords, PackagesOfThisMachineComeBackFromTheirFile) {
  std::string LOutput;
  // The doubled backslashes hand \t and \n to dpkg-query as escapes, which it expands itself: tabs
  // part the fields and each package ends with a line break.
  ASSERT_TRUE(RunTool({"dpkg-query", "-W",
                       "-f=${Package}\\t${Version}\\t${db:Status-Abbrev}\\t${Priority}\\t${Section}\\t"
                       "${Maintainer}\\t${Installed-Size}\\t${Homepage}\\t${binary:Summary}\\n"},
                      LOutput));
  TScanDataList LPackages;
  std::size_t LStart = 0;
  while (LStart < LOutput.size()) {
    std::size_t LEnd = LOutput.find('\n', LStart);
    if (LEnd == std::string::npos)
      LEnd = LOutput.size();
    std::vector<std::string> f;
    // The condition is p <= LEnd, not p < LEnd, so that an empty last field is still added: in
    // "a\t" the end is 2, the first round moves p to 2 and the second adds the empty text. Taking
    // the smaller of tab and line end keeps a field from running into the next line.
    for (std::size_t p = LStart; p <= LEnd;) {
      const std::size_t t = std::min(LOutput.find('\t', p), LEnd);
      f.push_back(LOutput.substr(p, t - p));
      p = t + 1;
    }
    LStart = LEnd + 1;
    // A line with fewer than nine fields is skipped, since f[8] is read below.
    if (f.size() < 9)
      continue;
    auto LPackage = std::make_unique<TLinuxScanDataSoftware>();
    LPackage->SetClientId("C1");
    LPackage->SetName(f[0]);
    LPackage->SetVersion(f[1]);
    LPackage->SetDebState(f[2]);
    LPackage->SetDebPriority(f[3]);
    LPackage->SetDebSection(f[4]);
    LPackage->SetDebMaintainer(f[5]);
    // dpkg states the size in units of 1024 bytes, so "12" is stored as 12288; an empty field
    // would make stoll throw and is taken as 0.
    LPackage->SetDebUncompressedSize(f[6].empty() ? 0 : std::stoll(f[6]) * 1024);
    LPackage->SetHomepage(f[7]);
    LPackage->SetDescription(f[8]);
    LPackages.Add(std::move(LPackage));
  }
  // Without this check an almost empty package list would let the comparison below pass while
  // proving nothing.
  ASSERT_GT(LPackages.Count(), 10u);

  TempDir LDir;
  const std::string LFile = (LDir / "Linux.xml").string();
  SaveScanDataFile(LFile, LPackages);
  TScanDataList LRead;
  // The list already holds one record before loading; the equal counts below show that loading
  // replaces the contents instead of adding to them.
  LRead.Add(std::make_unique<TLinuxScanDataSoftware>());
  LoadScanDataFile(LFile, LRead);
  ASSERT_EQ(LRead.Count(), LPackages.Count());
  for (std::size_t i = 0; i < LRead.Count(); ++i) {
    // Records are compared by position, so the file has to keep their order as well as their
    // values.
    auto& a = static_cast<TLinuxScanDataSoftware&>(*LPackages[i]);
    auto& b = static_cast<TLinuxScanDataSoftware&>(*LRead[i]);
    ASSERT_TRUE(b.IsStateEqualTo(a)) << a.GetName();
    EXPECT_EQ(b.GetVersion(), a.GetVersion());
    EXPECT_EQ(b.GetDebMaintainer(), a.GetDebMaintainer());
    EXPECT_EQ(b.GetDebUncompressedSize(), a.GetDebUncompressedSize());
    EXPECT_EQ(b.GetDescription(), a.GetDescription());
  }
}

TEST(SoftwareRecords, CategoryFilesRefuseWhatTheyCannotHold) {
  TempDir LDir;
  TScanDataList LRecords;
  // This record is the witness: every failed load below must leave it in the list, untouched.
  LRecords.Add(std::make_unique<TFileInfo>()).SetName("kept");
  EXPECT_THROW(LoadScanDataFile((LDir / "missing.xml").string(), LRecords), Exception);
  const std::string LForeign = (LDir / "foreign.xml").string();
  std::ofstream(LForeign) << "<TCustomScanDataList><TJob/></TCustomScanDataList>";
  EXPECT_THROW(LoadScanDataFile(LForeign, LRecords), Exception) << "only category records are created";
  const std::string LHuge = (LDir / "huge.xml").string();
  std::ofstream(LHuge) << "<TCustomScanDataList>";
  // One byte above the limit is the smallest size that must be refused. EFOpenError is expected,
  // so the refusal comes from opening the file and not from parsing its unfinished XML.
  std::filesystem::resize_file(LHuge, KMaxScanDataFileSize + 1); // sparse
  EXPECT_THROW(LoadScanDataFile(LHuge, LRecords), EFOpenError);
  EXPECT_THROW(LoadScanDataFile("/dev/zero", LRecords), EFOpenError) << "a device is never read";
  ASSERT_EQ(LRecords.Count(), 1u);
  EXPECT_EQ(LRecords[0]->GetName(), "kept");
  // Loading creates records that the list has to own, so a list constructed with false is refused
  // as a wrong argument.
  TScanDataList LBorrowing(false);
  EXPECT_THROW(LoadScanDataFile(LForeign, LBorrowing), EArgumentException);
}

} // namespace
} // namespace quil::test
