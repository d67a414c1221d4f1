// The launcher's push request and post-deployment mark against stand-in servers over TLS;
// every wait runs on a fake clock.

#include "launcher/LauncherServerRequests.h"
#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "core/serialization/Serializers.h"
#include "launcher/RolloutTemplatesDataCall.h"
#include "platform/PlatformPaths.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quil::launcher {
namespace {

using test::json;
using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using quil::test::kClientId;

// Drives the launcher's server requests against TLS servers on this host and checks what those
// servers received. A test adds its servers first, writes their ports to the settings file and
// then builds the requests object, which takes the first server's CA file at that moment. Waits go
// to one shared recorder on a fake clock, so a test counts seconds without spending them.
class LauncherRequests : public ::testing::Test {
protected:
  LauncherRequests() {
    // Crypted values, even empty ones, need the encryption library and its key.
    test::UseStagedKeyhold();
    test::ClearAgentRegistry();
    std::filesystem::create_directories(FLauncherDir);
  }

  // A stand-in server whose push and rollout calls answer these codes in turn.
  test::TStandinServer& AddServer(const std::vector<int>& ACodes) {
    const test::TempDir& dir = *FServerDirs.emplace_back(std::make_unique<test::TempDir>());
    // One test CA for all, so that one TLS setting trusts every server.
    if (FServerDirs.size() > 1)
      for (const char* file : {"ca.crt", "server.crt", "server.key"})
        std::filesystem::copy_file(FServerDirs.front()->Path() / file, dir / file);
    // The copied certificates have to be in place before the server is built on its directory. A
    // code list may be shorter than the number of calls: {16} stays busy through all five tries,
    // {16, 0} is busy once and then succeeds.
    FServers.push_back(std::make_unique<test::TStandinServer>(
        dir, json{{"calls", {{"agentpush", {{"codes", ACodes}}}, {"rollout", {{"codes", ACodes}}}}}}));
    return *FServers.back();
  }

  void WriteSettings(const std::string& AText) { std::ofstream(FRoot / "Settings.ini") << AText; }

  // "Settings.ini" naming the servers in order; a port of 0 stands for one where nothing listens.
  void WriteServers(const std::vector<int>& APorts, bool AWithServerIds = true) {
    // Max is the highest index, not the count: three ports give Max=2. The list needs at least one
    // port, since size() - 1 wraps around for an empty one.
    std::string text = "[Servers]\nMax=" + std::to_string(APorts.size() - 1) + "\n";
    for (std::size_t i = 0; i < APorts.size(); ++i) {
      text += "[SERVER|" + std::to_string(i) +
              "]\nServername=127.0.0.1\nServerPort=" + std::to_string(APorts[i] ? APorts[i] : test::DeadPort()) + "\n";
      // The index becomes the last digit of the ID, so server 0 ends in F90 and server 1 in F91;
      // the ID keeps its GUID length for indexes up to 9.
      if (AWithServerIds)
        text += "ServerId={0B7D5C3A-2E19-4F68-9A47-5C3D2B1A0F9" + std::to_string(i) + "}\n";
    }
    WriteSettings(text);
  }

  TLauncherServerRequests Requests() {
    TLauncherRequestOptions options;
    // The settings file lies in FRoot, the parent of this directory, so the launcher has to look
    // one level above its own path.
    options.AppPath = FLauncherDir;
    options.Waits = FWaits;
    // The handlers and the launcher share one FWaits, so a wait made by either layer lands in the
    // same list and changes the totals.
    options.IOHandlers = test::TrustingHandlers(FServers.empty() ? std::string() : FServers[0]->CAFile(), FWaits);
    // With each random wait fixed at seven seconds the totals are predictable: five busy answers
    // give 5 * 7 = 35 steps.
    options.RandomSeconds = [] { return 7; };
    options.ComputerName = [] { return "WORKSTATION-0042-LONGNAME"; };
    return TLauncherServerRequests(options);
  }

  static std::vector<json> Calls(const test::TStandinServer& AServer, const std::string& AFamily) {
    std::vector<json> calls;
    for (const json& entry : AServer.Requests())
      if (entry.value("family", "") == AFamily)
        calls.push_back(entry);
    return calls;
  }

  ~LauncherRequests() override { test::DropKeyhold(); }

  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<test::TFakeWaits> FWaits = std::make_shared<test::TFakeWaits>(FClock);
  test::TempDir FRoot;
  std::filesystem::path FLauncherDir = FRoot / "Installer";
  // Declared before FServers, so the servers are destroyed first and their directories outlive
  // them.
  std::vector<std::unique_ptr<test::TempDir>> FServerDirs;
  std::vector<std::unique_ptr<test::TStandinServer>> FServers;
  test::TLogCapture FLog;
};

// A success ends the walk through the list, so the third server hears nothing. Both sends use the
// same object, because the second has to be turned away by the mark that the first one left.
TEST_F(LauncherRequests, ABusyServerIsAskedFiveTimesThenTheNextOneAndOnlyOncePerRun) {
  auto& busy = AddServer({16});
  auto& good = AddServer({0});
  auto& unused = AddServer({0});
  WriteServers({busy.Port(), good.Port(), unused.Port()});
  auto requests = Requests();
  (void)requests.SendPushRequest(true);

  EXPECT_EQ(5u, Calls(busy, "agentpush").size());
  // A random wait after each busy answer, in steps of one second.
  EXPECT_EQ(std::vector<long>(35, 1), FWaits->Seconds());
  const auto pushes = Calls(good, "agentpush");
  ASSERT_EQ(1u, pushes.size());
  const json values = pushes[0]["records"][2][1]["document"]["values"];
  // The target is the computer name cut to 15 characters, the NetBIOS limit; the full name given
  // by the fixture has 25.
  EXPECT_EQ(json::array({"WORKSTATION-004"}), values["Targets"]);
  EXPECT_EQ("True", values["ForceNewClientId"]);
  EXPECT_EQ("False", values["OnlyRunningPCs"]);
  EXPECT_TRUE(Calls(unused, "agentpush").empty());

  (void)requests.SendPushRequest(true);
  EXPECT_THAT(FLog.Text(), HasSubstr("Push was already requested, not sending again."));
  EXPECT_EQ(5u, Calls(busy, "agentpush").size());
  EXPECT_EQ(1u, Calls(good, "agentpush").size());
}

// Code 3 does not count as busy: that server gets one request, and the walk goes on past the port
// where nothing listens to the third entry.
TEST_F(LauncherRequests, AnErrorOrADeadServerMovesOnAtOnce) {
  auto& failing = AddServer({3});
  auto& good = AddServer({0});
  WriteServers({failing.Port(), 0, good.Port()});
  {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil\\Client", true));
    registry.WriteString("LastServer", "agent.example");
  }
  auto requests = Requests();
  (void)requests.SendPushRequest(false);
  // The agent's own backup of its last server stays.
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil\\Client"));
  EXPECT_EQ("agent.example", registry.ReadString("LastServer"));
  // Neither the dead server's request nor the failing one's walks on to another server.
  EXPECT_EQ(1u, Calls(failing, "agentpush").size());
  EXPECT_EQ(1u, Calls(good, "agentpush").size());
  EXPECT_TRUE(requests.PushAlreadyRequested());
}

TEST_F(LauncherRequests, NoCompleteServerEntryMeansNoRequest) {
  // A listening server gives the check after the loop its meaning: in the case without IDs the
  // port is real, so a request sent by mistake would arrive and be counted.
  auto& server = AddServer({0});
  struct TCase {
    const char* Name;
    std::function<void()> Write;
  };
  // The s suffix on the garbled text keeps its full length, so the zero byte at its start does not
  // end the string. In the last case host and ID are filled in, and the port 99999 lies above the
  // highest TCP port, 65535.
  const std::vector<TCase> cases{
      {"without server IDs", [&] { WriteServers({server.Port()}, false); }},
      {"missing", [&] { std::filesystem::remove(FRoot / "Settings.ini"); }},
      {"garbled", [&] { WriteSettings("\x00\xff[SERVER|0\nServername\x01=\n=\n[[ServerId"s); }},
      {"port out of range",
       [&] { WriteSettings("[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort=99999\nServerId=x\n"); }},
  };
  for (const TCase& c : cases) {
    c.Write();
    auto requests = Requests();
    std::vector<TServerConfig> list;
    EXPECT_FALSE(requests.TryReadServerConfig(list)) << c.Name;
    (void)requests.SendPushRequest(false);
    // The mark records the attempt, not a delivery: it is set even though there was no server to
    // send to.
    EXPECT_TRUE(requests.PushAlreadyRequested()) << c.Name;
  }
  EXPECT_TRUE(Calls(server, "agentpush").empty());
  EXPECT_THAT(FLog.Text(), HasSubstr("does not exist."));
}

// Unlike the push, this call goes to the host and port it is given and does not walk the list, so
// a server that stays busy ends in its own code 16.
TEST_F(LauncherRequests, ThePostDeploymentMarkCarriesTheStepAndBusyAnswersAreRetriedInOneLayer) {
  auto& busy = AddServer({16});
  auto& good = AddServer({16, 0});
  WriteServers({busy.Port(), good.Port()});
  auto requests = Requests();
  EXPECT_EQ(16, requests.MarkClientForPostDeployment("127.0.0.1", busy.Port(), kClientId).Code());
  EXPECT_EQ(5u, Calls(busy, "rollout").size());
  // The launcher's random wait after each busy answer, none of the sender's own.
  EXPECT_EQ(std::vector<long>(35, 1), FWaits->Seconds());
  // One busy answer and then success adds a single random wait of seven steps, 35 + 7 = 42.
  EXPECT_EQ(0, requests.MarkClientForPostDeployment("127.0.0.1", good.Port(), kClientId).Code());
  EXPECT_EQ(std::vector<long>(42, 1), FWaits->Seconds());
  const auto marks = Calls(good, "rollout");
  ASSERT_EQ(2u, marks.size());
  EXPECT_EQ("ChangeRolloutStatus", marks[1]["xml_call"]["action"]);
  EXPECT_EQ(kClientId, marks[1]["xml_call"]["values"]["ClientId"]);
  EXPECT_EQ("rsPostDeployment", marks[1]["xml_call"]["values"]["RolloutStep"]);
}

TEST_F(LauncherRequests, TheRandomWaitEndsAtItsDeadlineOnTheSteadyClockAcrossMidnight) {
  // Ten seconds before midnight. The one-second round ends at 23:59:51 and the thirty-second round
  // then runs to 00:00:21 of the next year, so a deadline kept as a time of day would go wrong.
  FClock->Set(EncodeDateTime(2024, 12, 31, 23, 59, 50, 0));
  TLauncherRequestOptions options;
  options.Waits = FWaits;
  for (int seconds : {1, 30}) {
    options.RandomSeconds = [seconds] { return seconds; };
    const auto before = FWaits->Waits().size();
    TLauncherServerRequests(options).WaitRandomTime();
    EXPECT_EQ(static_cast<std::size_t>(seconds), FWaits->Waits().size() - before);
  }
  // A stop ends the wait at once.
  FWaits->RequestStop();
  options.RandomSeconds = [] { return 30; };
  TLauncherServerRequests(options).WaitRandomTime();
  // These are the 1 + 30 waits from the loop and none from the last call, which began with the
  // stop already requested.
  EXPECT_EQ(31u, FWaits->Waits().size());
}

TEST_F(LauncherRequests, SecretsOfTheDeploymentCallStayEncryptedAndOutOfTheLog) {
  TRolloutTemplatesDataCall call;
  call.CreateBuffersForAction("LinkRolloutTemplateToClients");
  auto* request = call.Request<TLinkRolloutTemplateToClients_Request>();
  ASSERT_NE(nullptr, request);
  request->GetRolloutTemplate().SetLockInputPassword("Lock-Secret-1");
  request->GetRolloutTemplate().GetProductKey().SetKey("KEY-SECRET-2");
  // A plain value serves as a counter-check: finding it in the text shows that the request was
  // really written, so the absence of the passwords means something.
  request->SetWOLPort(9);
  const auto document = TSendXMLServerCall::WriteTextRequest(&call);
  ASSERT_NE(nullptr, document) << FLog.Text();
  const std::string text(document->Bytes());
  EXPECT_THAT(text, HasSubstr("<WOLPort>9</WOLPort>"));
  EXPECT_THAT(text, Not(HasSubstr("Lock-Secret-1")));
  EXPECT_THAT(text, Not(HasSubstr("KEY-SECRET-2")));
  // The element is there, so the password was written in another form and not simply dropped.
  EXPECT_THAT(text, HasSubstr("<LockInputPassword>"));
  const std::string log = FLog.Text();
  EXPECT_THAT(log, Not(HasSubstr("Lock-Secret-1")));
  EXPECT_THAT(log, Not(HasSubstr("KEY-SECRET-2")));
}

TEST_F(LauncherRequests, EveryActionOfTheDeploymentCallHasItsBuffers) {
  for (const char* action :
       {"ChangeRolloutStatus", "LinkRolloutTemplateToClients", "LoadClientRolloutConfigDetails", "LoadOsdStatus",
        "LoadRolloutJobLogDetails", "LoadRolloutTemplates", "LoadRolloutTemplatesDetails", "ReportRolloutJobExecState",
        "SaveRolloutTemplates", "LoadBootImageCompatibility", "LoadComputerNameByMac", "LoadDomainJoinCredentials"}) {
    TRolloutTemplatesDataCall call;
    call.CreateBuffersForAction(action);
    ASSERT_NE(nullptr, call.GetRequest()) << action;
    EXPECT_EQ(action, call.GetRequest()->GetAction());
    EXPECT_EQ(action, call.GetAnswer()->GetAction());
    // No field has been set, so this also covers writing a request with its default values.
    EXPECT_NE(nullptr, TSendXMLServerCall::WriteTextRequest(&call)) << action;
  }
}

// Answers as a server writes them with the document serializer and the object mapper: the
// answer's own element holds the answer object under its class name; readable layout, tabs and
// CR LF. Its reader is tolerant: an element nobody asks for is skipped, a missing one keeps the
// default, and the order of the values does not matter.
TEST_F(LauncherRequests, TheDeploymentCallReadsAnswersWithUnknownAndMissingElements) {
  // ABeforeAction becomes a sibling of the action and AValues goes inside the answer object, so an
  // unknown element can be placed at either level.
  const auto document = [](const std::string& ABeforeAction, const std::string& AValues) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RolloutTemplatesDataCall>\r\n" + ABeforeAction +
           "\t<Action>LoadComputerNameByMac</Action>\r\n\t<LoadComputerNameByMac_Answer>\r\n"
           "\t\t<TLoadComputerNameByMac_Answer>\r\n" +
           AValues +
           "\t\t</TLoadComputerNameByMac_Answer>\r\n\t</LoadComputerNameByMac_Answer>\r\n</"
           "RolloutTemplatesDataCall>\r\n";
  };
  struct TCase {
    const char* What;
    std::string Document;
    const char* ClientId;
    const char* Name;
    bool Exists;
  };
  // An escaped ampersand reads back as a plain one, an absent name as an empty string and an
  // absent flag as false. The second case also puts the name before the ID and gives the unknown
  // element a child, so a whole subtree has to be skipped.
  const TCase cases[] = {
      {"all values",
       document("", "\t\t\t<ComputerClientId>C-1</ComputerClientId>\r\n"
                    "\t\t\t<ComputerName>PC &amp; 7</ComputerName>\r\n"
                    "\t\t\t<ComputerNameExist>true</ComputerNameExist>\r\n"),
       "C-1", "PC & 7", true},
      {"an unknown element first and the flag missing",
       document("", "\t\t\t<SiteName>\r\n\t\t\t\t<Value>north</Value>\r\n\t\t\t</SiteName>\r\n"
                    "\t\t\t<ComputerName>PC-8</ComputerName>\r\n\t\t\t<ComputerClientId>C-2</ComputerClientId>\r\n"),
       "C-2", "PC-8", false},
      {"an unknown element beside the action, names missing",
       document("\t<ServerVersion>12.1</ServerVersion>\r\n", "\t\t\t<ComputerNameExist>true</ComputerNameExist>\r\n"),
       "", "", true},
  };
  for (const TCase& c : cases) {
    TRolloutTemplatesDataCall call;
    call.CreateBuffersForAction("LoadComputerNameByMac");
    TMemoryStream stream;
    stream.WriteBuffer(c.Document);
    // Writing leaves the position at the end; without the rewind the reader would find nothing.
    stream.SetPosition(0);
    TSendXMLServerCall::ReadAnswerRequest(&stream, &call);
    EXPECT_EQ(0, call.GetErrorCode()) << c.What;
    const auto& answer = *call.Answer<TLoadComputerNameByMac_Answer>();
    EXPECT_EQ(c.ClientId, answer.GetComputerClientId()) << c.What;
    EXPECT_EQ(c.Name, answer.GetComputerName()) << c.What;
    EXPECT_EQ(c.Exists, answer.GetComputerNameExist()) << c.What;
  }
}

TEST_F(LauncherRequests, ThePostDeploymentMarkAcceptsAnAnswerWithAnElementItDoesNotKnow) {
  // AddServer passes codes only, so this server is built by hand to put an extra value into its
  // answer. It is the first one, so no certificates are copied.
  const test::TempDir& dir = *FServerDirs.emplace_back(std::make_unique<test::TempDir>());
  FServers.push_back(std::make_unique<test::TStandinServer>(
      dir,
      json{{"calls",
            {{"rollout", {{"codes", {0}}, {"answer_values", {{"StatusChangedAt", "2026-12-17T10:00:00.000Z"}}}}}}}}));
  WriteServers({FServers.back()->Port()});
  EXPECT_EQ(0, Requests().MarkClientForPostDeployment("127.0.0.1", FServers.back()->Port(), kClientId).Code());
  EXPECT_EQ(1u, Calls(*FServers.back(), "rollout").size());
}

} // namespace
} // namespace quil::launcher
