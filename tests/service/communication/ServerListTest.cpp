// The server list read from Client.ini, its mappings, the registry backup and promotion.

#include "agentruntime/host/AgentSettings.h"
#include "platform/rtl/IniFiles.h"
#include "platform/windows/Registry.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/communication/ServerListProvider.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// Renders each server as host:port in list order, such as "alpha:2106", so that a single
// comparison checks both which servers were kept and how they are ordered.
std::vector<std::string> Names(TCustomServerListProvider& AList) {
  std::vector<std::string> names;
  for (const TSrvConnInfo& server : AList.GetServers())
    names.push_back(server.GetServer() + ":" + std::to_string(server.GetPort()));
  return names;
}

// Stores a backup under the key and value names that the provider falls back to. The ASSERT
// returns from this helper alone, so after a failure the calling test goes on without a backup.
void WriteBackup(const std::string& AServer, int APort, const std::string& AServerId) {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil\\Client", true));
  registry.WriteString("LastServer", AServer);
  registry.WriteInteger("LastPort", APort);
  registry.WriteString("LastServerId", AServerId);
}

class ServerListTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so the registry is cleared before every one. A
  // successful load stores its first server there, and the next test would otherwise find it as
  // its backup.
  ServerListTest() { ClearAgentRegistry(); }

  std::shared_ptr<TServerListProvider_Client> Load(const std::string& AIniText,
                                                   std::vector<std::string> ALocal = {"192.168.7.20", "10.0.0.5"},
                                                   int* AResult = nullptr) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadData reads it.
    std::ofstream(FDir / "Client.ini") << AIniText;
    // The address callback holds its own copy of ALocal, because the returned list outlives this
    // call and may be loaded again.
    auto list = std::make_shared<TServerListProvider_Client>((FDir / "Client.ini").string(), false,
                                                             [ALocal] { return ALocal; });
    const int result = list->LoadData();
    if (AResult != nullptr)
      *AResult = result;
    return list;
  }

  TempDir FDir;
  TLogCapture FLog;
};

// Max is the highest index, not the count: Max=1 covers SERVER|0 and SERVER|1. The second section
// spells its keys differently to show that their case does not matter, and it leaves out the
// bandwidth to show the default.
const char* kTwoServers = "[Servers]\nMax=1\n"
                          "[SERVER|0]\nServername=alpha\nServerPort=2106\nServerId=A\nMaxbandWidth=64000\n"
                          "[SERVER|1]\nservername=beta\nSERVERPORT=3000\nServerId=B\n";

TEST_F(ServerListTest, ServersAndMappingsAsTheFileGivesThem) {
  struct TCase {
    const char* Name;
    std::string Mappings;
    std::vector<std::string> Expected;
  } cases[] = {
      {"no mappings", "", {"alpha:2106", "beta:3000"}},
      {"a mapping of a local network",
       "[Mappings]\nMax=0\n[Mapping|0]\nNetworkAddress=192.168.7.0\nNetworkMask=255.255.255.0\nPreferredServer=SERVER|"
       "1\n",
       {"beta:3000"}},
      {"a mask of 0.0.0.0 is ignored",
       "[Mappings]\nMax=0\n[Mapping|0]\nNetworkAddress=192.168.7.0\nNetworkMask=0.0.0.0\nPreferredServer=SERVER|1\n",
       {"alpha:2106", "beta:3000"}},
      {"a network without local addresses",
       "[Mappings]\nMax=0\n[Mapping|0]\nNetworkAddress=172.16.0.0\nNetworkMask=255.255.0.0\nPreferredServer=SERVER|1\n",
       {"alpha:2106", "beta:3000"}},
      {"two matching mappings in mapping order",
       "[Mappings]\nMax=1\n[Mapping|0]\nNetworkAddress=10.0.0.0\nNetworkMask=255.0.0.0\nPreferredServer=SERVER|1\n"
       "[Mapping|1]\nNetworkAddress=192.168.0.0\nNetworkMask=255.255.0.0\nPreferredServer=SERVER|0\n",
       {"beta:3000", "alpha:2106"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case loads again in the same fixture. The backup left by the case before plays no part,
    // since alpha is a usable first server.
    auto list = Load(kTwoServers + c.Mappings);
    EXPECT_EQ(c.Expected, Names(*list));
  }
  EXPECT_NE(std::string::npos, FLog.Text().find("0.0.0.0 as NetworkAddress or NetworkMask will be ignored!"));
  auto list = Load(kTwoServers);
  EXPECT_EQ(64000, list->GetServers()[0].GetMaxBandWidth());
  // Without a MaxbandWidth entry the server reports -1, which keeps "not given" apart from a real
  // value.
  EXPECT_EQ(-1, list->GetServers()[1].GetMaxBandWidth());
  EXPECT_EQ("B", list->GetServers()[1].GetServerId());
}

// Max=3 covers four sections: one without a host, one with a port above 65535, one with port 0 and
// one good entry. A bad entry drops out by itself and the ones after it are still read.
TEST_F(ServerListTest, EntriesWithoutHostOrWithABadPortAreSkipped) {
  auto list = Load("[Servers]\nMax=3\n[SERVER|0]\nServerPort=2106\n[SERVER|1]\nServername=gamma\nServerPort=70000\n"
                   "[SERVER|2]\nServername=delta\nServerPort=0\n[SERVER|3]\nServername=epsilon\nServerPort=4000\n");
  EXPECT_EQ((std::vector<std::string>{"epsilon:4000"}), Names(*list));
  EXPECT_NE(std::string::npos, FLog.Text().find("[SERVER|1] has the port 70000 outside 1 to 65535"));
}

TEST_F(ServerListTest, LocalhostOrNothingFallsBackToTheRegistryBackup) {
  int result = 0;
  // With an empty file and an empty registry the load reports a failure, yet the list still holds
  // localhost:2106, so a caller has to look at the result and not at whether the list is empty.
  auto none = Load("", {}, &result);
  EXPECT_EQ((std::vector<std::string>{"localhost:2106"}), Names(*none));
  EXPECT_NE(0, result) << "without a backup the load failed";
  EXPECT_NE(std::string::npos, FLog.Text().find("Unable to restore backup data"));

  WriteBackup("backup.example", 2106, "BK");
  // LOCALHOST in capitals counts as localhost. Neither section gives a port, so beta comes out
  // with the default 2106.
  auto list = Load("[Servers]\nMax=1\n[SERVER|0]\nServername=LOCALHOST\n[SERVER|1]\nServername=beta\n", {}, &result);
  EXPECT_EQ(0, result);
  // The backup takes the place of the localhost entry while beta keeps its position. The extra
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"backup.example:2106", "beta:2106"}), Names(*list));
  EXPECT_EQ("BK", list->GetServers()[0].GetServerId());
  // The same empty file as at the start now yields the backup in place of localhost.
  auto empty = Load("", {});
  EXPECT_EQ((std::vector<std::string>{"backup.example:2106"}), Names(*empty));

  // A good file's first server becomes the backup.
  Load(kTwoServers, {});
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil\\Client"));
  // The values of the load replace backup.example and BK, which were written above.
  EXPECT_EQ("alpha", registry.ReadStringValue("LastServer").value_or(""));
  EXPECT_EQ("A", registry.ReadStringValue("LastServerId").value_or(""));
}

// While settings are published, the provider takes Client.ini from that snapshot and not from the
// disk. The file therefore has to be written before the settings are read and published, and
// changed only afterwards.
TEST_F(ServerListTest, ReadsTheServiceSnapshotUntilTheSettingsAreRefreshed) {
  const std::filesystem::path file = FDir / "Client.ini";
  std::ofstream(file) << kTwoServers;
  PublishAgentSettings(TAgentSettings::Read(FDir.Path()));
  // Withdraws the published settings however the test ends, including the early return of a failed
  // ASSERT. Otherwise later tests in this process could read this snapshot in place of their own
  // files.
  struct TUnpublish {
    ~TUnpublish() { PublishAgentSettings(nullptr); }
  } unpublish;
  std::ofstream(file) << "[Servers]\nMax=0\n[SERVER|0]\nServername=gamma\nServerPort=4000\n";
  auto list =
      std::make_shared<TServerListProvider_Client>(file.string(), false, [] { return std::vector<std::string>{}; });
  ASSERT_EQ(0, list->LoadData());
  EXPECT_EQ((std::vector<std::string>{"alpha:2106", "beta:3000"}), Names(*list));
  // Only this call brings the new file into the snapshot. The second load on the same list then
  // replaces the old servers and does not append to them.
  RefreshPublishedClientIni(file);
  ASSERT_EQ(0, list->LoadData());
  EXPECT_EQ((std::vector<std::string>{"gamma:4000"}), Names(*list));
}

TEST_F(ServerListTest, PromotionMovesAServerToTheHeadOnlyWhenItIsNotThere) {
  auto list = Load(kTwoServers);
  FLog.Text();
  // The host is compared without regard to case, so ALPHA is already at the head: the call returns
  // false, and nothing is logged.
  EXPECT_FALSE(list->PromoteServerToPrimaryServer("ALPHA", 2106));
  EXPECT_EQ(std::string::npos, FLog.Text().find("New primary server"));
  // The promoted server moves to the front and the others keep their order behind it.
  EXPECT_TRUE(list->PromoteServerToPrimaryServer("beta", 3000));
  EXPECT_EQ((std::vector<std::string>{"beta:3000", "alpha:2106"}), Names(*list));
  EXPECT_TRUE(list->PromoteServerToPrimaryServer("gamma", 5000)) << "an unknown server is added first";
  EXPECT_EQ((std::vector<std::string>{"gamma:5000", "beta:3000", "alpha:2106"}), Names(*list));
  EXPECT_NE(std::string::npos, FLog.Text().find("New primary server"));

  // A promotion changes the order in memory only; the backup stays the server of the load.
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil\\Client"));
  EXPECT_EQ("alpha", registry.ReadStringValue("LastServer").value_or(""));
  EXPECT_EQ(2106u, registry.ReadDWordValue("LastPort").value_or(0));
}

// A refused count makes the whole group count as absent. Without mappings both servers stay,
// although Mapping|0 would have chosen beta; without servers the list falls back to localhost.
TEST_F(ServerListTest, CountsAboveTheLimitAreRefusedAtOnceWithOneError) {
  const std::string mapping =
      "[Mapping|0]\nNetworkAddress=192.168.7.0\nNetworkMask=255.255.255.0\nPreferredServer=SERVER|1\n";
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Expected;
  } cases[] = {
      {"the largest mapping count",
       kTwoServers + std::string("[Mappings]\nMax=2147483647\n") + mapping,
       {"alpha:2106", "beta:3000"}},
      {"ten million mappings",
       kTwoServers + std::string("[Mappings]\nMax=10000000\n") + mapping,
       {"alpha:2106", "beta:3000"}},
      {"the largest server count",
       "[Servers]\nMax=2147483647\n[SERVER|0]\nServername=alpha\n[SERVER|1]\nServername=beta\n",
       {"localhost:2106"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Needed for each case, not just each test: the first two cases store alpha as the backup, and
    // the last one would then give alpha:2106 where it expects localhost:2106.
    ClearAgentRegistry();
    // The captured log keeps growing, so the length before the load marks where this case's own
    // text begins.
    const std::size_t before = FLog.Text().size();
    auto list = Load(c.Text);
    EXPECT_EQ(c.Expected, Names(*list));
    const std::string log = FLog.Text().substr(before);
    const auto first = log.find("is above the limit of 4096 and is refused");
    // An ASSERT, because the next search starts at first + 1, which would wrap round to 0 if
    // nothing had been found.
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, log.find("is above the limit", first + 1));
    EXPECT_EQ(std::string::npos, log.find("0.0.0.0 as NetworkAddress")) << "no mapping is walked";
  }
  // The limit itself is a count like any other.
  auto list = Load(kTwoServers + std::string("[Mappings]\nMax=4096\n") + mapping);
  // Sections 1 to 4096 do not exist and add nothing, so Mapping|0 alone decides.
  EXPECT_EQ((std::vector<std::string>{"beta:3000"}), Names(*list));
}

TEST_F(ServerListTest, AStopWhileConnectingPromotesNobody) {
  // The waits run on a fake clock, so the back-off pauses of the sender cost no real time.
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride clockOverride{clock};
  auto waits = std::make_shared<TFakeWaits>(clock);
  const int first = DeadPort(), second = DeadPort();
  auto list = std::make_shared<TFixedServerList>(
      std::vector<TSrvConnInfo>{{"127.0.0.1", first, -1, ""}, {"127.0.0.1", second, -1, ""}});
  // five waits at the first server, then the stop during the second one's retry
  waits->OnWait([](TFakeWaits& AWaits, std::size_t ANumber) {
    // Five waits belong to the first server, so the sixth is the first pause at the second one.
    if (ANumber == 6)
      AWaits.RequestStop();
  });
  TClientServerRequestSender sender("{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55", list, 0,
                                    TSenderType::stClient, nullptr, nullptr, true, waits, TrustingHandlers("", waits));
  TUlvexBuffer request(true), answer(true);
  request.WriteFields(true, {"ping"});
  EXPECT_EQ(29, sender.SendBufferRequest("{0A0B0C0D-0000-0000-0000-000000000001}", request, answer));
  // Exactly six waits means that no further try or pause followed the stop. The unchanged order
  // below shows that the second server was not moved to the head either.
  EXPECT_EQ(6u, waits->Waits().size());
  EXPECT_EQ((std::vector<std::string>{"127.0.0.1:" + std::to_string(first), "127.0.0.1:" + std::to_string(second)}),
            Names(*list));
}

// Section and key names are matched without regard to case. An empty port is as bad as a missing
// one, and a complete SERVER|1 does not make up for a missing SERVER|0.
TEST(ClientIniValidatorTest, ServerZeroNeedsNameAndPort) {
  TClientIniValidator validator;
  EXPECT_TRUE(validator.IsClientIniValid(TMemIniFile::FromText("[server|0]\nServerName= a \nServerPort=1\n")));
  EXPECT_FALSE(validator.IsClientIniValid(TMemIniFile::FromText("[SERVER|0]\nServername=a\nServerPort=\n")));
  EXPECT_FALSE(validator.IsClientIniValid(TMemIniFile::FromText("[SERVER|1]\nServername=a\nServerPort=1\n")));
}

// The value lies one level above the Client key that holds the backup. The second read finds the
// new number, so the first result of 0 is not kept.
TEST(ClientBandwidthTest, ReadFromTheRegistryOrZero) {
  ClearAgentRegistry();
  EXPECT_EQ(0, ReadClientBandwidth());
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
  registry.WriteInteger("MaxBitsPerSeconds_Client", 256000);
  EXPECT_EQ(256000, ReadClientBandwidth());
}

// The single byte FC in the file is no valid UTF-8; it is read as a code page character and handed
// out as the two bytes C3 BC.
TEST(IniFileTest, KeepsOtherValuesAndReadsCodePageFiles) {
  TempDir dir;
  std::ofstream(dir / "a.ini") << "; comment\r\n[ClientID]\r\nMAC=00-11\r\n[Other]\r\nName=M\xFC"
                                  "ller\r\n";
  TMemIniFile ini((dir / "a.ini").string());
  EXPECT_EQ("M\xC3\xBCller", ini.ReadString("other", "NAME", ""));
  // The line break in the value is written as a space. Written as it is, it would end the line and
  // turn Injected=1 into an entry of its own.
  ini.WriteString("ClientID", "Value", "{X}\nInjected=1");
  ini.UpdateFile();
  // A second object reads the file afresh, so the checks see what UpdateFile wrote and not what
  // the first object holds in memory.
  TMemIniFile again((dir / "a.ini").string());
  EXPECT_EQ("00-11", again.ReadString("ClientID", "MAC", ""));
  EXPECT_EQ("{X} Injected=1", again.ReadString("ClientID", "Value", ""));
  EXPECT_FALSE(again.ValueExists("ClientID", "Injected"));
  // A directory of that name exists but cannot be read as a file, which has to raise an error and
  // not pass for an empty ini file.
  std::filesystem::create_directory(dir / "dir.ini");
  EXPECT_THROW(TMemIniFile((dir / "dir.ini").string()), EIniFileException);
}

} // namespace
