// Where the client ID comes from, in which order, and what happens without one.

#include "agentruntime/host/WindowsEventLog.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"
#include "service/communication/ClientIdManagement.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace quil;
using namespace quil::test;

namespace {

// Client IDs are planted in an ini file, in the registry or in a scripted server's answers; the
// lookup then runs, and its result is compared with what the places hold afterwards. The three
// constants differ, so a comparison shows which source won. The fixture points the ini folder at a
// temporary directory and clears the registry keys and the remembered ID, because these outlive a
// single test in the same process. Waits pass on a fake clock, so they can be checked as recorded
// durations. Two tests run the whole resolution and read a local socket to see whether a missing
// ID was reported.
constexpr const char* kIniId = "{AAAAAAAA-0000-0000-0000-000000000001}";
constexpr const char* kRegistryId = "{BBBBBBBB-0000-0000-0000-000000000002}";
constexpr const char* kServerId = "{CCCCCCCC-0000-0000-0000-000000000003}";

// A syslog daemon's socket in a test folder.
class TFakeSyslog {
public:
  explicit TFakeSyslog(const std::string& APath) {
    FHandle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array into a zeroed struct keeps the path terminated. A
    // longer path would be cut, so the socket has to lie in a folder with a short name.
    APath.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(0, ::bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  }
  ~TFakeSyslog() { ::close(FHandle); }
  // What arrived, without waiting.
  std::string Receive() {
    char buffer[4096];
    // With nothing queued the call fails at once and the result is an empty string, which the stop
    // test relies on. One call takes one datagram.
    const ssize_t size = ::recv(FHandle, buffer, sizeof buffer, MSG_DONTWAIT);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
  }

private:
  int FHandle = -1;
};

// Gives an empty string both for a missing key and for a missing value, so "" means that no ID is
// stored.
std::string RegistryId() {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  return registry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil") ? registry.ReadStringValue("StoredClientID").value_or("")
                                                             : "";
}

void WriteRegistryId(const std::string& AId) {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
  registry.WriteString("StoredClientID", AId);
}

class ClientIdTest : public ::testing::Test {
protected:
  ClientIdTest() {
    ClearAgentRegistry();
    SetClientIdFolder(FDir.Path());
    GClientId.Clear();
  }
  // The body runs before the members are destroyed, so the global folder setting is withdrawn
  // while the temporary directory still exists.
  ~ClientIdTest() override {
    SetClientIdFolder({});
    GClientId.Clear();
  }

  // An empty AValue leaves the Value entry out altogether, which gives a file with a MAC but no
  // ID.
  void WriteIni(const std::string& AValue, const std::string& AMac = "0A-0B-0C-0D-0E-0F") {
    TMemIniFile ini(IniPath());
    if (!AValue.empty())
      ini.WriteString("ClientID", "Value", AValue);
    ini.WriteString("ClientID", "MAC", AMac);
    ini.UpdateFile();
  }
  std::string IniPath() const { return (FDir / "ClientID.ini").string(); }
  std::string IniId() const { return TMemIniFile(IniPath()).ReadString("ClientID", "Value", ""); }

  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  // Members are built in the order of declaration: the clock has to come before the override and
  // the waits that are given it.
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TempDir FDir;
  TLogCapture FLog;
};

TEST_F(ClientIdTest, ValidIdsAreBracedGuids) {
  EXPECT_TRUE(IsValidClientId(kIniId));
  // The check does not trim or repair: a leading blank, missing braces, missing dashes or the
  // non-hexadecimal G each make the text invalid.
  for (const char* text : {"", "   ", "AAAAAAAA-0000-0000-0000-000000000001", " {AAAAAAAA-0000-0000-0000-000000000001}",
                           "{AAAAAAAA-0000-0000-0000-00000000000G}", "{AAAAAAAA00000000000000000000000001}"})
    EXPECT_FALSE(IsValidClientId(text)) << text;
  const std::string name = ClientComputerName();
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(UpperCase(name), name);
}

TEST_F(ClientIdTest, TheIniFileWinsAndTheRegistryFollowsIt) {
  WriteIni(kIniId);
  WriteRegistryId(kRegistryId);
  std::string id;
  ASSERT_TRUE(GetClientId(csAllClientIdSources, id, nullptr, *FWaits));
  EXPECT_EQ(kIniId, id);
  EXPECT_EQ(kIniId, RegistryId());
  EXPECT_EQ(kIniId, GClientId.Get());
}

TEST_F(ClientIdTest, AnIdWithoutBracesSendsTheSearchToTheRegistry) {
  // These are the digits of kRegistryId without braces, so the result shows that the ini value was
  // passed over. The registry value has blanks around it and must come back trimmed.
  WriteIni("BBBBBBBB-0000-0000-0000-000000000002");
  WriteRegistryId(std::string("  ") + kRegistryId + " ");
  std::string id;
  ASSERT_TRUE(GetClientId(csAllClientIdSources, id, nullptr, *FWaits));
  EXPECT_EQ(kRegistryId, id);
  EXPECT_EQ(kRegistryId, IniId()) << "both places hold it afterwards";
  EXPECT_EQ("0A-0B-0C-0D-0E-0F", TMemIniFile(IniPath()).ReadString("ClientID", "MAC", "")) << "the rest stays";
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
    EXPECT_EQ("ClientID.ini", entry.path().filename()) << "no temporary file is left behind";
}

TEST_F(ClientIdTest, TheServerIsAskedUntilItGivesAValidIdWithTheLockFreeBetween) {
  // The file exists but holds no ID, and the registry was cleared, so the search has to go on to
  // the server. Its three answers are a code 16, an invalid ID and a valid one, which makes three
  // requests with two waits between them.
  WriteIni("");
  TStandinServer server(
      FDir,
      {{"banner", "Quil"},
       {"calls",
        {{"clientid", {{"answers", json::array({{{"code", 16}}, {{"id", "not-an-id"}}, {{"id", kServerId}}})}}}}}});
  TClientServerRequestSender sender(
      "", "0A-0B-0C-0D-0E-0F",
      std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{{"127.0.0.1", server.Port(), -1, ""}}), 0,
      TSenderType::stClient, nullptr, nullptr, true, FWaits, TrustingHandlers(server.CAFile(), FWaits));
  std::vector<bool> lockFree;
  FWaits->OnWait([&](TFakeWaits&, std::size_t) {
    // The attempt runs on a thread of its own because a mutex may not be tried again by a thread
    // that already holds it. The join makes the push_back finish before the wait goes on.
    std::thread other([&] {
      const bool free = ServerConnectorSynchronizer().try_lock();
      if (free)
        ServerConnectorSynchronizer().unlock();
      lockFree.push_back(free);
    });
    other.join();
  });
  std::string id;
  ASSERT_TRUE(GetClientId(csAllClientIdSources, id, &sender, *FWaits));
  EXPECT_EQ(kServerId, id);
  EXPECT_EQ(kServerId, IniId());
  EXPECT_EQ(kServerId, RegistryId());

  const auto waits = FWaits->Waits();
  ASSERT_EQ(2u, waits.size()) << "the sender's busy wait, then the lookup's own";
  EXPECT_GE(waits[0], std::chrono::seconds(2));
  EXPECT_EQ(std::chrono::milliseconds(15000), waits[1]);
  EXPECT_EQ((std::vector<bool>{true, true}), lockFree);

  const auto requests = server.Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ(kGetClientIdFunctionCode, requests[0]["records"][0][0]["text"]);
  EXPECT_EQ(ClientComputerName(), requests[0]["records"][2][1]["text"]);
  EXPECT_EQ("0A-0B-0C-0D-0E-0F", requests[0]["records"][2][2]["text"]);
}

TEST_F(ClientIdTest, AStopEndsTheEndlessSearch) {
  auto waits = std::make_shared<TFakeWaits>(FClock);
  // The stop arrives inside the first wait, which then returns false, so exactly one wait is
  // recorded.
  waits->OnWait([](TFakeWaits& AWaits, std::size_t) { AWaits.RequestStop(); });
  const std::string socket = (FDir / "log").string();
  TFakeSyslog daemon(socket);
  TWindowsEventLog eventLog("QuilClientService", "", socket);
  std::string id;
  EXPECT_EQ(TClientIdResolution::crStopped,
            ResolveClientId(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{}), 0, TSenderType::stClient,
                            id, eventLog, waits));
  EXPECT_EQ(1u, waits->Waits().size());
  EXPECT_EQ("", daemon.Receive()) << "a stop is no missing client ID";
}

TEST_F(ClientIdTest, AMissingIdIsReportedToTheEventLog) {
  // A directory in place of the ini file makes the lookup fail for good. With the same empty
  // server list but no such directory, the test above keeps searching until it is stopped.
  std::filesystem::create_directory(FDir / "ClientID.ini");
  const std::string socket = (FDir / "log").string();
  TFakeSyslog daemon(socket);
  TWindowsEventLog eventLog("QuilClientService", "", socket);
  std::string id;
  EXPECT_EQ(TClientIdResolution::crFailed,
            ResolveClientId(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{}), 0, TSenderType::stClient,
                            id, eventLog, FWaits));
  EXPECT_NE(std::string::npos, daemon.Receive().find("Quil Agent got an invalid ClientID: \"\", unable to continue."));
  EXPECT_NE(std::string::npos,
            FLog.Text().find("Non recoverable error because GetClientID was unable to report a valid ClientID."));
  EXPECT_EQ(1359, kInvalidClientIdExitCode);
}

TEST_F(ClientIdTest, AnInvalidIdIsStoredNowhere) {
  StoreClientId("{not}");
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_EQ("", RegistryId());
  EXPECT_NE(std::string::npos, FLog.Text().find("Invalid ClientId: \"{not}\""));
  // The starting text proves that the call empties its argument when there is no file, instead of
  // leaving it alone.
  std::string mac = "x";
  GetMacFromIni(mac);
  EXPECT_EQ("", mac);
}

// Each start stores what it found: the same ID and MAC again leave the file as it was.
TEST_F(ClientIdTest, StoringWhatIsStoredAlreadyWritesNothing) {
  // Saving puts a new file in place of the old one, so a changed inode number reveals a write even
  // if the content is the same. Zero stands for a missing file.
  const auto inode = [&] {
    struct stat st {};
    return ::stat(IniPath().c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  StoreClientId(kIniId);
  StorePrimaryMac("02-00-00-00-00-01");
  const ino_t first = inode();
  // Without this check two missing files would compare as equal, 0 and 0, and the test would pass.
  ASSERT_NE(ino_t{0}, first);
  StoreClientId(kIniId);
  StorePrimaryMac("02-00-00-00-00-01");
  EXPECT_EQ(first, inode()) << "a file saved again is a new file";
  // A different MAC has to change the inode, which shows that the comparison can notice a save at
  // all. The ID must survive that save.
  StorePrimaryMac("02-00-00-00-00-02");
  EXPECT_NE(first, inode());
  std::string mac;
  GetMacFromIni(mac);
  EXPECT_EQ("02-00-00-00-00-02", mac);
  EXPECT_EQ(kIniId, TMemIniFile(IniPath()).ReadString("ClientID", "Value", ""));
  EXPECT_EQ(kIniId, RegistryId());
}

} // namespace
