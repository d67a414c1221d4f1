// The request sender against the stand-in management server and openssl s_server, on a fake
// clock whose waits pass at once.

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/WaitSpread.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/Registry.h"
#include "service/communication/ClientServerRequestSender.h"
#include "tests/agentruntime/xmlcalls/CallFixtures.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/service/communication/HostileServer.h"
#include "tests/support/FakeSyslog.h"

#include <thread>

#include "agentruntime/xmlcalls/SimpleFileWriter.h"

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace quil {
// A command no call family of the stand-in server knows.
class TProbeRequest : public TRequest {
  QUIL_CLASS(TProbeRequest, TRequest, ObjectMapping{});
};
} // namespace quil

namespace {

constexpr const char* kClientId = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kMac = "00-11-22-33-44-55";
constexpr const char* kPing = "{0A0B0C0D-0000-0000-0000-000000000001}";

// AServerId matters where a test looks at the header or tells two entries apart; otherwise the
// entry goes without one.
TSrvConnInfo Local(int APort, const std::string& AServerId = "") {
  return TSrvConnInfo{"127.0.0.1", APort, -1, AServerId};
}

class RequestSenderTest : public ::testing::Test {
protected:
  // The back-off's waits are counted at their least length, unless a test spreads them.
  RequestSenderTest() {
    // Tests here write limits, TLS settings and the last server to the registry, and others check
    // the defaults. Without this clearing the outcome would depend on the order of the tests.
    ClearAgentRegistry();
    // A share of 0.0 gives the bare waits of 1, 2, 4, 8 and 16 seconds, so that tests can compare
    // them exactly.
    SetWaitSpreadForTests(0.0);
  }
  // The share is set through a free function and would outlive the fixture, so the last value a
  // test chose is withdrawn here.
  ~RequestSenderTest() override { SetWaitSpreadForTests(std::nullopt); }

  // AAnswers is the script of the server: requests take its entries in order, and a single entry
  // serves however many requests come, as the busy and the thread tests rely on.
  std::unique_ptr<TStandinServer> StartServer(const json& AAnswers, const std::vector<std::string>& AExtra = {}) {
    return std::make_unique<TStandinServer>(FDir, json{{"banner", "Quil stand-in server"}, {"answers", AAnswers}},
                                            AExtra);
  }

  // The same FWaits goes to the sender and to its TLS handlers, so back-off pauses and throttling
  // are counted in one place and a stop raised there reaches both. ACAFile may be empty when no
  // connection is to get as far as TLS.
  std::shared_ptr<TClientServerRequestSender> MakeSender(IServerListProviderPtr AList, const std::string& ACAFile,
                                                         int ABandWidth = 0,
                                                         TClientServerRequestSender::TIdleCallback AIdle = {}) {
    return std::make_shared<TClientServerRequestSender>(kClientId, kMac, std::move(AList), ABandWidth,
                                                        TSenderType::stClient, nullptr, std::move(AIdle), true, FWaits,
                                                        TrustingHandlers(ACAFile, FWaits));
  }

  // Sends one record with the single field "ping" and returns the sender's result code. The sender
  // puts its header and the session record in front, so the server sees this as its third record.
  static int Ping(TClientServerRequestSender& ASender, TUlvexBuffer& AAnswer) {
    TUlvexBuffer request(true);
    request.WriteFields(true, {"ping"});
    return ASender.SendBufferRequest(kPing, request, AAnswer);
  }

  // The clock must stay declared ahead of the override and the waits, since both are initialised
  // from it. Tests that need waits of their own build them on this clock too.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TempDir FDir;
  TLogCapture FLog;
};

// The walk is read off the recorded waits: a pause follows each failed connect, the fifth
// included, which makes 1 + 2 + 4 + 8 + 16 = 31 seconds on the fake clock before the second server
// is tried.
TEST_F(RequestSenderTest, ADeadFirstServerCostsFiveAttemptsThenTheNextAnswersAndIsPromoted) {
  auto server = StartServer(json::array({TextAnswer({"pong"})}));
  const int dead = DeadPort();
  TMemIniFile ini((FDir / "Client.ini").string());
  // Max is the highest section index and not a count: with 1, both SERVER|0 and SERVER|1 are read.
  ini.WriteInteger("Servers", "Max", 1);
  ini.WriteString("SERVER|0", "Servername", "127.0.0.1");
  ini.WriteInteger("SERVER|0", "ServerPort", dead);
  ini.WriteString("SERVER|0", "ServerId", "SRV-DEAD");
  ini.WriteString("SERVER|1", "Servername", "127.0.0.1");
  ini.WriteInteger("SERVER|1", "ServerPort", server->Port());
  ini.WriteString("SERVER|1", "ServerId", "SRV-B");
  // The provider reads the file and not this object, so the values must be on disk before
  // LoadData.
  ini.UpdateFile();
  auto list = std::make_shared<TServerListProvider_Client>((FDir / "Client.ini").string(), false);
  ASSERT_EQ(0, list->LoadData());
  auto sender = MakeSender(list, server->CAFile());
  sender->SetSessionId("SESSION-1");

  TUlvexBuffer answer(true);
  ASSERT_EQ(0, Ping(*sender, answer));
  EXPECT_EQ((std::vector<long>{1, 2, 4, 8, 16}), FWaits->Seconds()) << "five attempts at the dead server";
  ASSERT_EQ(1, answer.GetRecordCount()) << "the server's header record is dropped";
  EXPECT_EQ("pong", answer.RawBuffer[0][0].AsString);

  EXPECT_EQ("127.0.0.1", list->GetServers().front().GetServer());
  EXPECT_EQ(server->Port(), list->GetServers().front().GetPort());
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil\\Client"));
  // A missing value reads as 0, which is no port the dead server could have, so it fails the
  // comparison as well.
  EXPECT_EQ(static_cast<std::uint32_t>(dead), registry.ReadDWordValue("LastPort").value_or(0))
      << "the promotion is kept in memory only";
  EXPECT_EQ("SRV-DEAD", registry.ReadStringValue("LastServerId").value_or(""));

  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  // Record 0 is the header, record 1 holds the session, the MAC and the client id, and record 2 is
  // the caller's own.
  std::vector<std::string> header;
  for (const json& field : requests[0]["records"][0])
    header.push_back(field["text"]);
  // The third field follows the sender type: "2" for stClient here, "7" after the change to
  // stAgentInRollout below. The last field is the id of the server that was reached, not of the
  // one first in the file.
  EXPECT_EQ((std::vector<std::string>{kPing, "0", "2", "0", "4", "SRV-B"}), header);
  EXPECT_EQ("SESSION-1", requests[0]["records"][1][0]["text"]);
  EXPECT_EQ(kMac, requests[0]["records"][1][1]["text"]);
  EXPECT_EQ(kClientId, requests[0]["records"][1][2]["text"]);
  EXPECT_EQ("ping", requests[0]["records"][2][0]["text"]);

  // The next request starts with the server that answered, and in rollout mode says so.
  sender->ChangeSenderType(TSenderType::stAgentInRollout);
  TUlvexBuffer again(true);
  EXPECT_EQ(0, Ping(*sender, again));
  // Still the five waits of the first call: the promoted server answered at the first connect, so
  // the dead one was not tried again.
  EXPECT_EQ(5u, FWaits->Waits().size());
  ASSERT_EQ(2u, server->Requests().size());
  EXPECT_EQ("7", server->Requests()[1]["records"][0][2]["text"]);
}

// However often the walk fails, the system log hears of it once, with each server and why;
// a server that answers ends it, and the next failure is told again.
TEST_F(RequestSenderTest, NoServerReachedIsToldOnceWhileItLasts) {
  quil::test::TFakeSyslog syslog((FDir / "log").string());
  ASSERT_TRUE(syslog.Bound());
  // From here to the unsetenv at the end the checks are EXPECTs, which do not leave the test
  // early, so the variable is not left set for the tests that follow.
  setenv("QUIL_SYSLOG_SOCKET", syslog.Path().c_str(), 1);
  auto server = StartServer(json::array({TextAnswer({"pong"})}));
  // Uses a new sender with a list of its own. That its success ends the condition shows that the
  // condition belongs to the process and not to the sender that failed.
  const auto reach = [&] {
    TUlvexBuffer answer(true);
    auto live = std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())});
    EXPECT_EQ(0, Ping(*MakeSender(live, server->CAFile()), answer));
  };
  // Counts by the beginning of the text, because the rest names the servers and differs from case
  // to case.
  const auto held = [] {
    const std::vector<std::string> conditions = platform::HeldConditions();
    return std::count_if(conditions.begin(), conditions.end(),
                         [](const std::string& AText) { return AText.starts_with("The agent cannot reach"); });
  };
  reach(); // whatever an earlier test left
  const int dead = DeadPort();
  // Two ways to fail are needed to see a reason for each server in one record: a refused connect,
  // and a name under .invalid, a domain reserved so that it does not resolve.
  auto deadList = std::make_shared<TFixedServerList>(
      std::vector<TSrvConnInfo>{Local(dead), TSrvConnInfo{"no-such-host.invalid", 2106, -1, ""}});
  auto sender = MakeSender(deadList, server->CAFile());
  // Three whole walks fail, yet the first Receive below takes the one record and the second finds
  // nothing within 300 ms.
  for (int i = 0; i < 3; ++i) {
    TUlvexBuffer answer(true);
    EXPECT_EQ(-1, Ping(*sender, answer));
  }
  const std::string record = syslog.Receive();
  EXPECT_NE(std::string::npos, record.find("The agent cannot reach any management server: 127.0.0.1:" +
                                           std::to_string(dead) + " (Could not connect"))
      << record;
  EXPECT_NE(std::string::npos, record.find("; no-such-host.invalid:2106 (")) << record;
  EXPECT_EQ("", syslog.Receive(std::chrono::milliseconds(300)));
  EXPECT_EQ(1, held());
  reach();
  EXPECT_EQ(0, held());
  TUlvexBuffer again(true);
  // The same sender fails again after the condition was lifted, so a new record must arrive.
  EXPECT_EQ(-1, Ping(*sender, again));
  EXPECT_NE("", syslog.Receive());
  unsetenv("QUIL_SYSLOG_SOCKET");
}

TEST_F(RequestSenderTest, TheConnectBackOffIsSpreadByUpToHalfOfEachWait) {
  const auto list = std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(DeadPort())});
  // A wait is lengthened by half of itself times the share. For the first wait of 1000 ms, 0.5
  // adds 1000 * 0.5 / 2 = 250 and 1.0 adds 500, giving 1250 and 1500; the later waits grow in the
  // same proportion.
  struct TCase {
    double Share;
    std::vector<long> Milliseconds;
  } cases[] = {{0.0, {1000, 2000, 4000, 8000, 16000}},
               {0.5, {1250, 2500, 5000, 10000, 20000}},
               {1.0, {1500, 3000, 6000, 12000, 24000}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Share);
    SetWaitSpreadForTests(c.Share);
    // New waits for each case, so that the list compared below holds this case's five pauses and
    // not those of the cases before.
    auto waits = std::make_shared<TFakeWaits>(FClock);
    TClientServerRequestSender sender(kClientId, kMac, list, 0, TSenderType::stClient, nullptr, nullptr, true, waits,
                                      TrustingHandlers("", waits));
    TUlvexBuffer answer(true);
    EXPECT_EQ(-1, Ping(sender, answer));
    std::vector<long> milliseconds;
    for (auto wait : waits->Waits())
      milliseconds.push_back(static_cast<long>(wait.count()));
    EXPECT_EQ(c.Milliseconds, milliseconds);
  }
}

// The shutdown registration runs in the grace of a stop: the stop raised for every other thread
// does not end it, and each server gets one connect without a pause.
TEST_F(RequestSenderTest, InTheGraceOfAStopEachServerGetsOneConnectAndTheAnswerComes) {
  auto server = StartServer(json::array({TextAnswer({"pong"})}));
  // The real stop signal takes the place of the fake waits, because the grace belongs to it. The
  // stop is raised before the sender exists.
  auto stop = std::make_shared<TServiceStopSignal>();
  stop->RequestStop();
  TClientServerRequestSender sender(
      kClientId, kMac,
      std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(DeadPort()), Local(server->Port())}), 0,
      TSenderType::stClient, nullptr, nullptr, true, stop, TrustingHandlers(server->CAFile(), stop));
  TUlvexBuffer answer(true);
  EXPECT_EQ(29, Ping(sender, answer)) << "stopped without a grace";
  EXPECT_TRUE(server->Requests().empty());

  // The grace is bound to this object and must be alive during the Ping. The same sender that just
  // gave 29 now passes the dead server after one refused connect and gets its answer from the
  // second.
  const TServiceStopSignal::TGrace grace(*stop, std::chrono::seconds(20));
  TUlvexBuffer granted(true);
  ASSERT_EQ(0, Ping(sender, granted));
  EXPECT_EQ("pong", granted.RawBuffer[0][0].AsString);
  EXPECT_EQ(std::string::npos, FLog.Text().find("Will try again")) << "no pause after the refused connect";
}

// A busy server answers with code 16, which is handed to the caller once the attempts are used up.
// A buffer request makes five attempts with a wait after each, while a command goes out once and
// returns the 16 straight away.
TEST_F(RequestSenderTest, BusyIsRetriedFiveTimesForBufferRequestsAndNotForCommands) {
  auto server = StartServer(json::array({{{"fault", "busy"}}}));
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                           server->CAFile());
  TUlvexBuffer answer(true);
  EXPECT_EQ(16, Ping(*sender, answer));
  EXPECT_EQ(5u, server->Requests().size());
  const auto waits = FWaits->Seconds();
  ASSERT_EQ(5u, waits.size()) << "a wait after each busy answer, the fifth too";
  // The length of a busy wait is checked as a range from 2 to 9 seconds, unlike the connect
  // back-off, whose lengths are exact at a share of 0.0.
  for (long seconds : waits) {
    EXPECT_GE(seconds, 2);
    EXPECT_LE(seconds, 9);
  }

  TProbeRequest request;
  TResponse response;
  EXPECT_EQ(16, sender->ExecuteCommand(request, response));
  // The counts run on from the buffer request: 5 + 1 requests, and no wait added to the first
  // five.
  EXPECT_EQ(6u, server->Requests().size()) << "a data-transfer command is sent once";
  EXPECT_EQ(5u, FWaits->Waits().size());
}

TEST_F(RequestSenderTest, AGarbageResultCodeGivesMinusOneAndEndsTheWalk) {
  auto server = StartServer(json::array({{{"fault", "garbage_code"}}}));
  // Both entries lead to the same server under different ids, so going on to the second would show
  // as a second request.
  auto sender = MakeSender(std::make_shared<TFixedServerList>(
                               std::vector<TSrvConnInfo>{Local(server->Port(), "A"), Local(server->Port(), "B")}),
                           server->CAFile());
  TUlvexBuffer answer(true);
  EXPECT_EQ(-1, Ping(*sender, answer));
  EXPECT_EQ(0, answer.GetRecordCount());
  EXPECT_EQ(1u, server->Requests().size()) << "a server that answered counts as reached";
  EXPECT_NE(std::string::npos, FLog.Text().find("Failed to read Resultcode"));
}

TEST_F(RequestSenderTest, ARequestFromTheIdleCallbackIsRefusedWithMinusThree) {
  json slow = TextAnswer({"late"});
  slow["fault"] = "delay";
  // The delay is real time, long enough for the idle callback to run while the answer is
  // outstanding.
  slow["delay_ms"] = 1500;
  auto server = StartServer(json::array({slow}));
  std::vector<int> inner;
  // Declared before it is assigned because the callback refers to the variable by reference. The
  // callback first runs during the Ping below, when the sender is in place.
  std::shared_ptr<TClientServerRequestSender> sender;
  sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                      server->CAFile(), 0, [&] {
                        // The callback can run many times during the delay; one nested request is
                        // enough, and its result is what ends the nesting. It is refused rather
                        // than queued, whereas calls from other threads take turns.
                        if (inner.empty()) {
                          TUlvexBuffer nested(true);
                          inner.push_back(Ping(*sender, nested));
                        }
                      });
  TUlvexBuffer answer(true);
  EXPECT_EQ(0, Ping(*sender, answer));
  EXPECT_EQ((std::vector<int>{-3}), inner);
  EXPECT_EQ(1u, server->Requests().size()) << "the refused request makes no traffic";
}

TEST_F(RequestSenderTest, AStopDuringTheRetryWaitsEndsTheCallWith29AtOnce) {
  auto server = StartServer(json::array({{{"fault", "busy"}}}));
  auto sender = MakeSender(
      std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(DeadPort()), Local(server->Port())}),
      server->CAFile());
  // Waits are numbered from 1, so the stop falls into the 2-second pause after the second failed
  // connect, and two recorded waits are the whole walk.
  FWaits->OnWait([](TFakeWaits& AWaits, std::size_t ANumber) {
    if (ANumber == 2)
      AWaits.RequestStop();
  });
  TUlvexBuffer answer(true);
  EXPECT_EQ(29, Ping(*sender, answer));
  EXPECT_EQ(2u, FWaits->Waits().size());
  EXPECT_TRUE(server->Requests().empty()) << "no further server after a stop";

  // A stop while the busy server is waited for.
  auto busy = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                         server->CAFile());
  // FWaits has already been stopped by the first half and would end any call at once, so this half
  // needs waits that are still running.
  auto waits = std::make_shared<TFakeWaits>(FClock);
  waits->OnWait([](TFakeWaits& AWaits, std::size_t) { AWaits.RequestStop(); });
  auto stopping = std::make_shared<TClientServerRequestSender>(
      kClientId, kMac, std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}), 0,
      TSenderType::stClient, nullptr, nullptr, true, waits, TrustingHandlers(server->CAFile(), waits));
  // The single request got a busy answer, but the stop in the wait after it decides: the result is
  // 29 and not the 16 of the server.
  EXPECT_EQ(29, Ping(*stopping, answer));
  EXPECT_EQ(1u, server->Requests().size());
  EXPECT_EQ(1u, waits->Waits().size());
}

TEST_F(RequestSenderTest, AStopWhileTheServerThinksEndsTheCallWith29) {
  json slow = TextAnswer({"late"});
  slow["fault"] = "delay";
  slow["delay_ms"] = 60000;
  auto server = StartServer(json::array({slow}));
  // The idle callback raises the stop while the answer is still up to a minute of real time away,
  // so the call has to break off its read to return 29.
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                           server->CAFile(), 0, [this] { FWaits->RequestStop(); });
  TUlvexBuffer answer(true);
  EXPECT_EQ(29, Ping(*sender, answer));
  EXPECT_EQ(0, answer.GetRecordCount());
}

// A banner that trickles in a byte at a time ends at the call's deadline, or at once at a stop.
TEST_F(RequestSenderTest, ATrickledBannerEndsAtTheCallsDeadlineOrAtAStop) {
  {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil\\Limits", true));
    // The limit is written down so that the test does not depend on a default; the 61 seconds
    // added to the clock below are just beyond it.
    registry.WriteInteger("ServerCallTimeoutSeconds", 60);
  }
  struct TCase {
    const char* Name;
    int Result;
    const char* Logged;
  } cases[] = {{"deadline", -1, "deadline"}, {"stop", 29, "Transmission has been terminated"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The server appends to a log in its directory and Count reads the whole of it. With a shared
    // directory the second case would find two accepts and an old handshake, which would also set
    // off the trigger too early.
    TempDir dir;
    // A byte every 50 ms keeps data coming, so a timeout that starts afresh with each byte would
    // not end the call.
    THostileServer server(dir, "trickle", 0.05);
    auto waits = std::make_shared<TFakeWaits>(FClock);
    auto sender = std::make_shared<TClientServerRequestSender>(
        kClientId, kMac, std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server.Port())}), 0,
        TSenderType::stClient, nullptr, nullptr, true, waits, TrustingHandlers(server.CAFile(), waits));
    // Ping blocks this thread until the deadline or the stop, so the event has to come from
    // another one. The thread refers to locals of this pass and must be joined before they go.
    std::thread trigger([&] {
      // Once the banner has begun, the clock passes the deadline or the service stops.
      while (server.Count("handshake") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Real time for a few bytes of the banner to arrive, so that the call is ended in the middle
      // of reading and not during the handshake.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (std::string(c.Name) == "deadline")
        FClock->Advance(std::chrono::seconds(61));
      else
        waits->RequestStop();
    });
    TUlvexBuffer answer(true);
    EXPECT_EQ(c.Result, Ping(*sender, answer));
    trigger.join();
    EXPECT_EQ(1, server.Count("accept")) << "no second attempt after the deadline or the stop";
    EXPECT_NE(std::string::npos, FLog.Text().find(c.Logged));
  }
}

TEST_F(RequestSenderTest, AnEmptyListGivesMinusOneWithoutConnecting) {
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{}), "");
  TUlvexBuffer answer(true);
  EXPECT_EQ(-1, Ping(*sender, answer));
  EXPECT_TRUE(FWaits->Waits().empty());
  EXPECT_EQ("", sender->GetCurrentServerName());
  // With no current server the port falls back to 2106 while the name stays empty; callers can
  // tell the case by the null connection info.
  EXPECT_EQ(2106, sender->GetCurrentServerPort());
  EXPECT_EQ(nullptr, sender->GetServerConnectionInfo());
}

TEST_F(RequestSenderTest, TheBeforeSendEventCanStopARequest) {
  auto server = StartServer(json::array({TextAnswer({"pong"})}));
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                           server->CAFile());
  std::vector<int> after;
  // The handler vetoes the request by clearing AAllow, and the sender then returns -1 without any
  // traffic.
  auto before = sender->GetBeforeSend().Subscribe([](TObject*, TObject*, bool& AAllow) { AAllow = false; });
  auto afterSend = sender->GetAfterSend().Subscribe([&](TObject*, int ACode) { after.push_back(ACode); });
  TUlvexBuffer answer(true);
  EXPECT_EQ(-1, Ping(*sender, answer));
  before.Unsubscribe();
  EXPECT_EQ(0, Ping(*sender, answer));
  // The after-send event is raised for the vetoed request too, with its -1, so a subscriber cannot
  // take it as proof that something was sent.
  EXPECT_EQ((std::vector<int>{-1, 0}), after);
  EXPECT_EQ(1u, server->Requests().size());
}

TEST_F(RequestSenderTest, TheBandwidthLimitThrottlesThroughTheWaits) {
  auto server = StartServer(json::array({TextAnswer({"ok"})}));
  // The bandwidth is given in bits a second: 8000 / 8 = 1000 bytes.
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                           server->CAFile(), 8000);
  TUlvexBuffer request(true);
  auto blob = std::make_unique<TMemoryStream>();
  // The size alone matters to the throttle; the content of the stream is not looked at.
  blob->SetSize(20000);
  request.WriteStreamField(true, std::move(blob));
  TUlvexBuffer answer(true);
  ASSERT_EQ(0, sender->SendBufferRequest(kPing, request, answer));
  // Throttling pauses go through the fake waits, so their sum stands for the transfer time and the
  // test itself does not take 20 seconds. The bounds leave room for the header records and for
  // rounding.
  std::chrono::milliseconds total{0};
  for (auto wait : FWaits->Waits())
    total += wait;
  // 1000 bytes a second: the 20 000 bytes of the stream alone take 20 s.
  EXPECT_GE(total, std::chrono::milliseconds(19000));
  EXPECT_LE(total, std::chrono::milliseconds(40000));
}

TEST_F(RequestSenderTest, TlsSettingsComeFromTheRegistryWithAnExplicitOptOut) {
  // The registry was cleared by the fixture, so this is the default: the peer is verified unless a
  // value says otherwise.
  EXPECT_TRUE(ReadServerTlsOptions().VerifyPeer);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
  registry.WriteString("ServerCAFile", "/etc/quil/ca.pem");
  registry.WriteInteger("DoNotVerifyServerCertificate", 1);
  // Read afresh after the writes; the result of the first call does not stick.
  const TServerTlsOptions options = ReadServerTlsOptions();
  EXPECT_EQ("/etc/quil/ca.pem", options.CAFile);
  EXPECT_FALSE(options.VerifyPeer);
}

TEST_F(RequestSenderTest, AnXmlCallTravelsBehindTheHeaderAndItsAnswerIsRead) {
  // The first field becomes the answer object, with "42" converted to a number; the blob behind it
  // goes to the file writer and ends up in part0.bin.
  const json answerRecord =
      json::array({{{"xml", {{"values", json::array({json::array({"Status", "done"}), json::array({"Size", "42"})})}}}},
                   {{"blob_text", "first part"}}});
  // The first entry answers the Download, behind a header record of its own. The second reports
  // success but carries no XML document, for the second call below.
  auto server = StartServer(json::array(
      {{{"code", 0}, {"records", json::array({json::array({{{"text", "0"}}}), answerRecord})}}, TextAnswer({})}));
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                           server->CAFile());
  TManageFileRepoCall call;
  call.CreateBuffersForAction("Download");
  call.Request().FileName = "a.txt";
  std::vector<std::string> files{(FDir / "part0.bin").string()};
  auto writer = std::make_shared<TSimpleFileWriter>(files, "", false);
  EXPECT_EQ(0, sender->SendCall(call, writer));
  EXPECT_EQ("done", call.Answer().Status);
  EXPECT_EQ(42, call.Answer().Size);
  EXPECT_EQ("first part", FileText(FDir / "part0.bin"));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  // An XML call puts its name into the first header field, where a buffer request has its id.
  EXPECT_EQ("ManageFileRepo", requests[0]["records"][0][0]["text"]);
  EXPECT_EQ("Download", requests[0]["xml_call"]["action"]);
  EXPECT_EQ("a.txt", requests[0]["xml_call"]["values"]["FileName"]);

  // A success without the answer document is none.
  TManageFileRepoCall second;
  second.CreateBuffersForAction("Download");
  // The server's code says success, but a call that expects a document cannot be complete without
  // one, so the sender makes it -1 and stores the same code in the call. The answer object keeps
  // the text it had.
  EXPECT_EQ(-1, sender->SendCall(second));
  EXPECT_EQ(-1, second.GetErrorCode());
  EXPECT_EQ("untouched", second.Answer().Status);
}

TEST_F(RequestSenderTest, TheStatusCallIsAnsweredByItsFamily) {
  // The script would spoil any request answered from it, so the 0 below shows that the status call
  // is recognised by its id and answered apart from the script.
  auto server = StartServer(json::array({{{"fault", "garbage_code"}}}));
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                           server->CAFile());
  TUlvexBuffer request(true);
  request.WriteFields(true, {"TClientStatusReporter", kClientId, "Installing"});
  TUlvexBuffer answer(true);
  EXPECT_EQ(0, sender->SendBufferRequest("{2F3F868C-8824-4B4E-A4A8-49DA115A484D}", request, answer));
  ASSERT_EQ(1u, server->Requests().size());
  EXPECT_EQ("status", server->Requests()[0]["family"]);
  // Field 2 of the caller's record, which follows the header and the session record.
  EXPECT_EQ("Installing", server->Requests()[0]["records"][2][2]["text"]);
}

TEST_F(RequestSenderTest, ThreadsSharingOneSenderTakeTurns) {
  auto server = StartServer(json::array({TextAnswer({"pong"})}));
  auto sender = MakeSender(std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(server->Port())}),
                           server->CAFile());
  // The start value -100 marks a thread that stored no result, and -200 below a call that returned
  // but brought the wrong answer. The threads write different elements, so the vector needs no
  // lock.
  std::vector<int> results(8, -100);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] {
      TUlvexBuffer answer(true);
      results[i] = Ping(*sender, answer);
      if (answer.GetRecordCount() != 1 || answer.RawBuffer[0][0].AsString != "pong")
        results[i] = -200;
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(std::vector<int>(8, 0), results);
  EXPECT_EQ(8u, server->Requests().size());
}

// ---- TLS peers --------------------------------------------------------------------------

class SenderTlsTest : public RequestSenderTest {
protected:
  void SetUp() override {
    RequestSenderTest::SetUp();
    // Two sets of certificates from separate authorities: the test's client trusts the ca.crt of
    // the first, so a server with the "other-" set cannot be verified.
    MakeCertificates(FDir.Path());
    MakeCertificates(FDir.Path(), "other-");
  }

  std::unique_ptr<TPeerProcess> StartSServer(const std::vector<std::string>& AOptions, const std::string& APrefix) {
    // The port has to be known before the start because it goes into the command line; an unused
    // one is picked.
    FPort = DeadPort();
    std::vector<std::string> args{"openssl", "s_server",
                                  "-accept", "127.0.0.1:" + std::to_string(FPort),
                                  "-cert",   (FDir / (APrefix + "server.crt")).string(),
                                  "-key",    (FDir / (APrefix + "server.key")).string()};
    args.insert(args.end(), AOptions.begin(), AOptions.end());
    auto server = std::make_unique<TPeerProcess>(args);
    // Connecting before the server listens would be refused and give the same -1 and five waits as
    // a failed handshake, so the start is awaited.
    server->WaitForLine("ACCEPT");
    return server;
  }

  int FPort = 0;
};

TEST_F(SenderTlsTest, ATls13OnlyServerAndAServerOfAnotherCAAreRefused) {
  // Each case has one reason to fail: the TLS 1.3 server shows a certificate the client trusts,
  // and the server of the other CA speaks TLS 1.2, which the client accepts.
  struct TCase {
    const char* Name;
    std::vector<std::string> Options;
    const char* Prefix;
  } cases[] = {{"TLS 1.3 only", {"-tls1_3"}, ""}, {"another CA", {"-tls1_2"}, "other-"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto server = StartSServer(c.Options, c.Prefix);
    auto waits = std::make_shared<TFakeWaits>(FClock);
    TClientServerRequestSender sender(
        kClientId, kMac, std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{Local(FPort)}), 0,
        TSenderType::stClient, nullptr, nullptr, true, waits, TrustingHandlers((FDir / "ca.crt").string(), waits));
    TUlvexBuffer answer(true);
    EXPECT_EQ(-1, Ping(sender, answer));
    // A failed handshake is retried with the same five attempts as a refused connect.
    EXPECT_EQ(5u, waits->Waits().size());
  }
  // The log tells a failed handshake from a refused connect, which the result and the waits do
  // not.
  EXPECT_NE(std::string::npos, FLog.Text().find("TLS handshake with 127.0.0.1"));
}

} // namespace

// Stands outside the namespaces and names the class in full, which is why TProbeRequest is in quil
// and not in the unnamed namespace with the tests.
QUIL_DEFINE_CLASSES(quil::TProbeRequest);

// The call fixture's description, once in this test program.
QUIL_DEFINE_CLASSES(quil::test::TManageFileRepoCall);
