// What is wrong with "Client.ini" or the CA file reaches the event log once, named with its
// file and value, while the agent's log is off.

#include "agentruntime/host/ClientIniSettings.h"
#include "agentruntime/host/AgentSettings.h"
#include "core/logging/UlvexLogger.h"
#include "tests/support/FakeSyslog.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quil {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Each test has its own folder and its own fake syslog socket, so the records it counts come from
// its own actions.
class ClientIniSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FSyslog.Bound());
    // Sends the reports to the fake socket. TearDown removes the variable again, because the
    // socket's path goes away with the test's folder.
    setenv("QUIL_SYSLOG_SOCKET", FSyslog.Path().c_str(), 1);
    ASSERT_FALSE(UlvexLogger()->IsOn());
  }
  void TearDown() override { unsetenv("QUIL_SYSLOG_SOCKET"); }

  // The records that came, up to the first quiet moment.
  std::vector<std::string> Records() {
    // An empty record means that nothing came within 300 ms, so each call ends with that wait,
    // even when there was nothing to fetch. Records fetched here are used up, and the next call
    // sees later ones.
    std::vector<std::string> records;
    for (std::string record = FSyslog.Receive(std::chrono::milliseconds(300)); !record.empty();
         record = FSyslog.Receive(std::chrono::milliseconds(300)))
      records.push_back(record);
    return records;
  }

  // Must be declared before FSyslog, whose initializer builds its path from it. Destruction runs
  // the other way round, so the socket goes before its folder.
  test::TempDir FDir;
  test::TFakeSyslog FSyslog{(FDir / "log").string()};
};

TEST_F(ClientIniSettingsTest, AFileOrPortThatIsWrongIsReportedOnceWithItsFileAndValue) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path&)> Write;
    const char* Report;
    std::int32_t Port; // of SERVER|0 as the readers had it before
    std::int32_t AgentPort;
  };
  // The length 11 is given because the bytes contain zeros, at which a plain C string would end.
  const std::string bytes("\x8f\x00\x13[\xff\x01\n\x9c=\x00\xee", 11);
  // The ports show the rule for bad values: text that is no number gives way to the default, 2106
  // or 2108, while a number out of range is reported and still passed on, so 70000 stays 70000 and
  // 0 stays 0.
  const std::vector<TCase> cases{
      {"random bytes", [&](const fs::path& AFile) { std::ofstream(AFile, std::ios::binary) << bytes; },
       " holds no settings", 2106, 2108},
      {"a port that is no number",
       [](const fs::path& AFile) {
         std::ofstream(AFile) << "[Servers]\nMax=0\n[SERVER|0]\nServername=srv\nServerPort=notaport\n";
       },
       "[SERVER|0] ServerPort=\"notaport\" in \"", 2106, 2108},
      {"a port out of range",
       [](const fs::path& AFile) {
         std::ofstream(AFile) << "[SERVER|0]\nServername=srv\nServerPort=70000\n[CLIENTPORT]\nValue=2109\n";
       },
       "[SERVER|0] ServerPort=70000 in \"", 70000, 2109},
      {"an agent port out of range",
       [](const fs::path& AFile) { std::ofstream(AFile) << "[SERVER|0]\nServername=srv\n[ClientPort]\nValue=0\n"; },
       "[CLIENTPORT] Value=0 in \"", 2106, 0},
  };
  for (const TCase& c : cases) {
    // A folder for each case gives each file a path that no earlier case has reported, so a report
    // cannot be missing because of a previous one.
    test::TempDir folder;
    const fs::path file = folder / "Client.ini";
    c.Write(file);
    // Read as the server list, the firewall and the listener read it: one report.
    for (int reader = 0; reader < 3; ++reader) {
      // A new object in each round, so a single report has to hold across readers of the file and
      // not just within one object.
      const TClientIniSettings settings(file);
      EXPECT_EQ(c.Port, settings.ReadServer("SERVER|0").GetPort()) << c.Name;
      EXPECT_EQ(c.AgentPort, settings.AgentPort()) << c.Name;
      // Reads the value of AgentPort once more by section and key, with the section in another
      // letter case; this must neither change the result nor add a report.
      EXPECT_EQ(c.AgentPort, settings.ReadPort("ClientPort", "Value", kDefaultAgentPort)) << c.Name;
    }
    const auto records = Records();
    // Stops the test on a wrong count, since the checks below read records[0].
    ASSERT_EQ(1u, records.size()) << c.Name;
    // The syslog priority is facility times 8 plus severity: user (1) and error (3) give 11.
    EXPECT_THAT(records[0], StartsWith("<11>")) << c.Name;
    EXPECT_THAT(records[0], HasSubstr(c.Report)) << c.Name;
    EXPECT_THAT(records[0], HasSubstr(file.string())) << c.Name;
  }
}

TEST_F(ClientIniSettingsTest, AFileThatCannotBeReadIsReportedAndRefusedAsBefore) {
  // A folder under the file's name exists but cannot be read as a file. Unlike withdrawn
  // permissions, this works for root too.
  fs::create_directory(FDir / "Client.ini");
  EXPECT_THROW(TClientIniSettings{FDir / "Client.ini"}, EIniFileException);
  const auto records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_THAT(records[0], HasSubstr("The settings file \"" + (FDir / "Client.ini").string() + "\" cannot be read"));
}

TEST_F(ClientIniSettingsTest, AGoodFileOrNoneIsReadWithoutAWord) {
  {
    // A missing file is no error: the values are the defaults and no report is made, which the
    // last line of the test checks.
    const TClientIniSettings none(FDir / "missing" / "Client.ini");
    EXPECT_EQ(0, none.ServerMax());
    EXPECT_EQ(kDefaultAgentPort, none.AgentPort());
  }
  const fs::path file = FDir / "Client.ini";
  // The text varies what a reader has to tolerate: spaces around a value, a section name in lower
  // case, sections out of order and one index above Max.
  std::ofstream(file) << "[Servers]\nMax=7\n[SERVER|2]\nServername= srv2 \nServerPort=2200\nMaxbandWidth=64\n"
                         "ServerId=b\n[server|0]\nServername=srv0\n[SERVER|9]\nServername=beyond\n"
                         "[CLIENTPORT]\nValue=2300\n";
  const TClientIniSettings settings(file);
  EXPECT_EQ(7, settings.ServerMax());
  // The result is in ascending order although the file lists 2 before 0, and 9 is left out because
  // Max is 7.
  EXPECT_EQ((std::vector<std::int32_t>{0, 2}), settings.ServerIndexes(settings.ServerMax()));
  const TSrvConnInfo server = settings.ReadServer("SERVER|2");
  EXPECT_EQ("srv2", server.GetServer());
  EXPECT_EQ(2200, server.GetPort());
  EXPECT_EQ(64, server.GetMaxBandWidth());
  EXPECT_EQ("b", server.GetServerId());
  // Section 0 names just its server, so the port is the default and the bandwidth limit is -1.
  EXPECT_EQ(kDefaultServerPort, settings.ReadServer("SERVER|0").GetPort());
  EXPECT_EQ(-1, settings.ReadServer("SERVER|0").GetMaxBandWidth());
  EXPECT_EQ(2300, settings.AgentPort());
  EXPECT_TRUE(Records().empty());
}

TEST_F(ClientIniSettingsTest, TheAgentPortAndTheInstallLocationAreTypedAndABadSizeIsReported) {
  const fs::path file = FDir / "Client.ini";
  // Of the two sizes one is good and one is not, so exactly one report is expected below.
  std::ofstream(file) << "[clientport]\nValue=3000\nBindAddress= 127.0.0.1 \nCheckPeerAddress=0\n"
                         "MaxPayloadSize=1000\nPayloadBudget=12abc\n[CLTDEFLOC]\nVALUE= 0 \n";
  const TClientIniSettings settings(file);
  const TClientIniAgentPort port = settings.AgentPortSection();
  EXPECT_TRUE(settings.HasAgentPortSection());
  EXPECT_EQ(3000, port.Port);
  EXPECT_EQ("127.0.0.1", port.BindAddress);
  EXPECT_FALSE(port.CheckPeerAddress);
  EXPECT_EQ(std::optional<std::uint64_t>(1000), port.MaxPayloadSize);
  // A size must be a number as a whole: "12abc" is not cut down to 12 but gives no value.
  EXPECT_EQ(std::nullopt, port.PayloadBudget);
  EXPECT_EQ(std::optional<std::string>("0"), settings.InstallLocation());
  const auto records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_THAT(records[0], HasSubstr("[ClientPort] PayloadBudget=\"12abc\" in \"" + file.string() + "\" is no size"));

  const TClientIniSettings none(FDir / "missing" / "Client.ini");
  EXPECT_FALSE(none.HasAgentPortSection());
  EXPECT_EQ(kDefaultAgentPort, none.AgentPortSection().Port);
  EXPECT_TRUE(none.AgentPortSection().CheckPeerAddress);
  EXPECT_EQ(std::nullopt, none.AgentPortSection().MaxPayloadSize);
  EXPECT_EQ(std::nullopt, none.InstallLocation());
  std::ofstream(FDir / "Settings.ini") << "[CLTDEFLOC]\n";
  // A section without the key counts as "1", whereas the missing section above gives no value at
  // all.
  EXPECT_EQ(std::optional<std::string>("1"), TClientIniSettings(FDir / "Settings.ini").InstallLocation());
}

// Users of the agent folder's file take what the service read at start, until the agent writes
// the file anew; other files, and a published file that could not be read, are read as before.
TEST_F(ClientIniSettingsTest, ThePublishedSnapshotIsWhatItsFolderReadsUntilTheFileIsWrittenAnew) {
  // The published settings are shared by the whole process. Withdrawing them in a destructor also
  // covers a failed ASSERT, which returns early and would leave them to later tests.
  struct TUnpublish {
    ~TUnpublish() { PublishAgentSettings(nullptr); }
  } unpublish;
  const fs::path file = FDir / "Client.ini";
  std::ofstream(file) << "[CLIENTPORT]\nValue=3000\n";
  const auto settings = TAgentSettings::Read(FDir.Path());
  EXPECT_EQ(FDir.Path(), settings->Paths().AgentDir);
  ASSERT_TRUE(settings->ClientIni());
  PublishAgentSettings(settings);
  // Changes the file without telling the agent, so the 3000 below can come from the snapshot
  // alone.
  std::ofstream(file) << "[CLIENTPORT]\nValue=4000\n";
  EXPECT_EQ(3000, ClientIniAt(file)->AgentPort());
  // Another spelling of the same path must find the snapshot too.
  EXPECT_EQ(3000, ClientIniAt(FDir / "." / "Client.ini")->AgentPort());
  // Refreshing a different file leaves the snapshot alone; refreshing this one, below, brings in
  // the 4000.
  RefreshPublishedClientIni(FDir / "other.ini");
  EXPECT_EQ(3000, ClientIniAt(file)->AgentPort());
  RefreshPublishedClientIni(file);
  EXPECT_EQ(4000, ClientIniAt(file)->AgentPort());
  EXPECT_EQ(4000, PublishedAgentSettings()->ClientIni()->AgentPort());

  test::TempDir other;
  std::ofstream(other / "Client.ini") << "[CLIENTPORT]\nValue=5000\n";
  // No settings are published for this folder, so its file is read directly.
  EXPECT_EQ(5000, ClientIniAt(other / "Client.ini")->AgentPort());

  fs::remove(file);
  // With a folder in the file's place the settings can still be published, but without a
  // Client.ini part. ClientIniAt then reads the path itself and throws.
  fs::create_directory(file);
  PublishAgentSettings(TAgentSettings::Read(FDir.Path()));
  EXPECT_FALSE(PublishedAgentSettings()->ClientIni());
  EXPECT_THROW(ClientIniAt(file), EIniFileException);
  PublishAgentSettings(nullptr);
  EXPECT_EQ(5000, ClientIniAt(other / "Client.ini")->AgentPort());
  // Discards the reports caused by the unreadable file; this test makes no statement about them.
  Records();
}

TEST_F(ClientIniSettingsTest, ACAFileThatIsMissingOrNoFileIsReportedOnce) {
  // One line of a certificate is enough to pass, so the check concerns the file and not the
  // certificate in it.
  std::ofstream(FDir / "ca.crt") << "-----BEGIN CERTIFICATE-----\n";
  // An empty path passes without a report.
  EXPECT_TRUE(CheckServerCAFile(""));
  EXPECT_TRUE(CheckServerCAFile((FDir / "ca.crt").string()));
  EXPECT_TRUE(Records().empty());
  // The first path does not exist and the second is a folder. Each must bring its own report, so a
  // report for one path does not silence another.
  for (const fs::path& path : {FDir / "missing.crt", FDir.Path()}) {
    EXPECT_FALSE(CheckServerCAFile(path.string()));
    // The repeated call must fail again but add no second record.
    EXPECT_FALSE(CheckServerCAFile(path.string()));
    const auto records = Records();
    ASSERT_EQ(1u, records.size()) << path;
    EXPECT_THAT(records[0], HasSubstr("The CA file \"" + path.string() + "\" of the registry value ServerCAFile"));
  }
}

} // namespace
} // namespace quil
