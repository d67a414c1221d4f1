/*
 * Tests the client configuration record: its XML form against a golden file, the edit state and
 * events of its setters, copying and comparing, the return of unusable settings to their defaults,
 * and the place of its file. Save and Load run a record through the object mapper and an XML
 * serializer, as the storage tests need. SetOthers gives a record whose settings differ from the
 * defaults, so that a setting lost on the way shows up as a difference.
 */
#include "datamodel/config/UlvexConfigQuilClient.h"

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace quil {
namespace {

namespace fs = std::filesystem;
using enum TDisableLocalAdminSetting;

// Opened as binary so that line ends are compared as they are stored. A file that can't be opened
// reads as empty text.
std::string ReadAll(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path Golden(const char* AName) {
  return quil::test::SourcePath("tests/datamodel/config") / "golden" / AName;
}

// Returns void because ASSERT_TRUE needs that. When writing fails, it leaves this helper before a
// file is saved, but the calling test goes on.
void Save(TClientConfig& AConfig, const fs::path& AFile) {
  TXmlSerializer LSerializer;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(AConfig, LSerializer));
  LSerializer.SaveToFile(AFile.string());
}

// Hands the mapper's result back, so that the caller can stop its own test with an ASSERT.
bool Load(TClientConfig& AConfig, const fs::path& AFile) {
  TXmlSerializer LSerializer;
  LSerializer.LoadFromFile(AFile.string());
  return TSerializerObjectMapper::ReadFromSerializer(AConfig, LSerializer);
}

// Every setting away from its default.
void SetOthers(TClientConfig& AConfig) {
  AConfig.SetConnectionReadTimeout(120);
  AConfig.SetIsTrayIconVisible(false);
  AConfig.SetIsTrayIconAnimated(false);
  AConfig.SetShowHelpLink(false);
  AConfig.SetUseCustomHelpLink(true);
  // Contains &, < and >, which XML has to escape, so the round trip covers escaping as well.
  AConfig.SetCustomHelpLink("https://help.example/a?b=1&c=<2>");
  AConfig.SetDisableAdminAccount(daNever);
  AConfig.SetSearchOnlineForInstallableWindowsUpdates(false);
  AConfig.SetPortRangeStart(20000);
  AConfig.SetPortRangeEnd(20010);
  AConfig.SetUserLoginTimeThresholdInSeconds(90);
  AConfig.SetVesperWaitPeriodInSeconds(0);
  AConfig.SetCanAbortShutdownJobs(false);
}

TEST(ClientConfigTest, TheDefaultsAreWrittenAsTheGoldenFile) {
  test::TempDir LDir;
  TClientConfig LConfig;
  Save(LConfig, LDir / "ClientConfiguration.xml");
  // Compares the whole text, so a changed default, element name or order shows up here.
  EXPECT_EQ(ReadAll(LDir / "ClientConfiguration.xml"), ReadAll(Golden("ClientConfiguration.xml")));
}

TEST(ClientConfigTest, EverySettingMakesTheRoundTrip) {
  test::TempDir LDir;
  TClientConfig LWritten;
  SetOthers(LWritten);
  Save(LWritten, LDir / "c.xml");
  TClientConfig LRead;
  ASSERT_TRUE(Load(LRead, LDir / "c.xml"));
  // This comparison leaves out the action, which is why the action is checked separately.
  EXPECT_TRUE(LRead.IsStateEqualTo(LWritten));
  EXPECT_EQ(LRead.GetAction(), TElementAction::eaEdit); // the stored edit state comes back
  EXPECT_EQ(LRead.GetCustomHelpLink(), "https://help.example/a?b=1&c=<2>");

  // the golden file brings every default back, except that its empty help link leaves the
  // text as it was
  ASSERT_TRUE(Load(LRead, Golden("ClientConfiguration.xml")));
  TClientConfig LExpected;
  LExpected.SetCustomHelpLink(LWritten.GetCustomHelpLink());
  EXPECT_TRUE(LRead.IsStateEqualTo(LExpected));
  // The second load also replaces the eaEdit that the first one had left in the same record.
  EXPECT_EQ(LRead.GetAction(), TElementAction::eaNone);
}

TEST(ClientConfigTest, PlainSettersMarkEditedDirectOnesDoNot) {
  TClientConfig LConfig;
  int LEvents = 0;
  auto LSubscription = LConfig.OnChanged().Subscribe([&](TObject*) { ++LEvents; });
  // These two setters store the value directly: no edit mark and no event. A caller that changes
  // only such settings can't rely on the action to know that something has to be saved.
  LConfig.SetPortRangeStart(1);
  LConfig.SetCanAbortShutdownJobs(false);
  EXPECT_EQ(LConfig.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(LEvents, 0);
  // 3600 is already the value of a new record, so the tracked setter has nothing to change and
  // stays silent.
  LConfig.SetConnectionReadTimeout(3600); // the stored value
  EXPECT_EQ(LEvents, 0);
  LConfig.SetCustomHelpLink("x");
  EXPECT_EQ(LConfig.GetAction(), TElementAction::eaEdit);
  // One tracked change to an unedited record raises two events, so the number of events is not the
  // number of changes.
  EXPECT_EQ(LEvents, 2);
}

TEST(ClientConfigTest, AssignCopiesEverySettingSilently) {
  TClientConfig LSource;
  SetOthers(LSource);
  // Clears the edit mark that SetOthers left on the source.
  LSource.ResetAction();
  LSource.SetID("{source}");
  TClientConfig LTarget;
  int LEvents = 0;
  auto LSubscription = LTarget.OnChanged().Subscribe([&](TObject*) { ++LEvents; });
  LTarget.Assign(LSource);
  EXPECT_TRUE(LTarget.IsStateEqualTo(LSource));
  // The port and abort settings are written directly by their setters, so they are checked by
  // value here. The ID is checked as well because the state comparison ignores it.
  EXPECT_EQ(LTarget.GetPortRangeStart(), 20000);
  EXPECT_FALSE(LTarget.GetCanAbortShutdownJobs());
  EXPECT_EQ(LTarget.GetID(), "{source}");
  EXPECT_EQ(LEvents, 0);
  auto LClone = LSource.Clone();
  EXPECT_TRUE(LClone->IsStateEqualTo(LSource));
}

// A record of another class, used to show that a configuration is never equal to one.
class TOther : public TQuilData {
  QUIL_RECORD(TOther, TQuilData);
};

TEST(ClientConfigTest, StateComparison) {
  const struct {
    const char* Name;
    void (*Change)(TClientConfig&);
    bool Equal;
  } cases[] = {
      {"help link differs in case", [](TClientConfig& c) { c.SetCustomHelpLink("HTTPS://HELP"); }, false},
      {"written-directly setting", [](TClientConfig& c) { c.SetVesperWaitPeriodInSeconds(11); }, false},
      {"enumeration", [](TClientConfig& c) { c.SetDisableAdminAccount(daAlways); }, false},
      {"ID, name and action are not compared",
       [](TClientConfig& c) {
         c.SetID("{other}");
         c.SetName("other");
         c.ForceAction(TElementAction::eaDelete);
       },
       true},
  };
  for (const auto& c : cases) {
    TClientConfig A, B;
    A.SetCustomHelpLink("https://help");
    B.SetCustomHelpLink("https://help");
    c.Change(B);
    EXPECT_EQ(A.IsStateEqualTo(B), c.Equal) << c.Name;
  }
  EXPECT_FALSE(TClientConfig().IsStateEqualTo(TOther()));
}

// RestoreUnsafeSettings puts settings that can't be used back to their defaults and returns what
// it restored. Ports must lie between 1 and 65535 with the start not above the end, so 5000 to
// 5000 passes. The read time-out must not be 0, while a wait of 0 is allowed. A link needs http or
// https in any case, with something after the scheme.
TEST(ClientConfigTest, UnsafeSettingsGiveWayToTheDefaults) {
  const struct {
    const char* Name;
    void (*Change)(TClientConfig&);
    // The number of entries returned. A refused link counts as one, even where the case has also
    // switched the custom link on.
    std::size_t Restored;
  } cases[] = {
      {"usable range and link",
       [](TClientConfig& c) { c.SetPortRangeStart(1), c.SetPortRangeEnd(65535), c.SetCustomHelpLink("http://h"); }, 0},
      {"one port", [](TClientConfig& c) { c.SetPortRangeStart(5000), c.SetPortRangeEnd(5000); }, 0},
      {"port 0", [](TClientConfig& c) { c.SetPortRangeStart(0); }, 1},
      {"port above 65535", [](TClientConfig& c) { c.SetPortRangeEnd(65536); }, 1},
      {"start above end", [](TClientConfig& c) { c.SetPortRangeStart(12700); }, 1},
      {"read time-out 0", [](TClientConfig& c) { c.SetConnectionReadTimeout(0); }, 1},
      {"negative wait and threshold",
       [](TClientConfig& c) { c.SetVesperWaitPeriodInSeconds(-1), c.SetUserLoginTimeThresholdInSeconds(-5); }, 2},
      {"no wait", [](TClientConfig& c) { c.SetVesperWaitPeriodInSeconds(0); }, 0},
      {"file link", [](TClientConfig& c) { c.SetUseCustomHelpLink(true), c.SetCustomHelpLink("file:///etc/passwd"); },
       1},
      {"program as link", [](TClientConfig& c) { c.SetUseCustomHelpLink(true), c.SetCustomHelpLink("C:\\evil.exe"); },
       1},
      {"scheme alone", [](TClientConfig& c) { c.SetCustomHelpLink("https://"); }, 1},
      {"scheme in capitals", [](TClientConfig& c) { c.SetCustomHelpLink("HTTPS://help"); }, 0},
  };
  for (const auto& c : cases) {
    TClientConfig LConfig;
    c.Change(LConfig);
    // Gets the same change but is not restored, so it shows what the record looks like when
    // nothing is put back.
    TClientConfig LExpected;
    c.Change(LExpected);
    const auto LRestored = LConfig.RestoreUnsafeSettings();
    EXPECT_EQ(LRestored.size(), c.Restored) << c.Name;
    if (c.Restored > 0) {
      // what was put back is the default again, the rest stays
      EXPECT_FALSE(LConfig.IsStateEqualTo(LExpected)) << c.Name;
      // A second call must find nothing, which shows that the restored defaults pass the same
      // checks.
      EXPECT_TRUE(LConfig.RestoreUnsafeSettings().empty()) << c.Name;
    } else {
      EXPECT_TRUE(LConfig.IsStateEqualTo(LExpected)) << c.Name;
    }
  }
  TClientConfig LConfig;
  LConfig.SetPortRangeStart(0);
  LConfig.SetUseCustomHelpLink(true);
  LConfig.SetCustomHelpLink("ftp://x");
  LConfig.RestoreUnsafeSettings();
  // Equal to a new record only if the switch for the custom link has gone back together with the
  // refused ftp link.
  EXPECT_TRUE(LConfig.IsStateEqualTo(TClientConfig()));
}

// A program in a folder whose name has spaces reads it from there: ClientConfigHelperTest.
TEST(ClientConfigTest, TheFileLiesBesideTheProgram) {
  // The expected path comes from the running executable, so the result must not depend on the
  // working directory.
  EXPECT_EQ(TClientConfig::GetFileLocationOnClient(),
            (fs::read_symlink("/proc/self/exe").parent_path() / "ClientConfiguration.xml").string());
}

} // namespace

QUIL_DEFINE_CLASSES(TOther);

} // namespace quil
