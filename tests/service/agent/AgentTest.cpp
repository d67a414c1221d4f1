// The agent service's registration, job servant and start-up against the stand-in server.

#include "core/mapping/SerializerObjectMapper.h"
#include "core/osutils/ComputerInfo.h"
#include "core/serialization/Serializers.h"
#include "model/jobactions/WakeOnLanJobAction.h"
#include "model/jobs/Job.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/windows/ServiceDatabase.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "service/container/ServiceRegistryEntries.h"
#include "service/core/ClientJobServant.h"
#include "service/core/ClientMainModule.h"
#include "service/core/RegisterClientServant.h"
#include "service/core/SetupTempId.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/TestSupport.h"
#include <iostream>
#include <thread>

#include "platform/rtl/WaitSpread.h"

#include <gtest/gtest.h>

namespace quil {
namespace {

using test::json;

using quil::test::kClientId;

// The agents of this suite, in this process and staged, keep their firewall rules in the test's
// registry and leave the machine's packet filter alone.
const bool kNoPacketFilter = setenv("QUIL_NFT", "/nonexistent/nft", 1) == 0;

using quil::test::FileText;

// Fixture for tests that register an agent against a real test server in virtual time. A test
// calls StartServer with the answer it wants, builds a servant with MakeServant and runs a
// registration. It then looks at the files under FAgent, at the servant's flags and at the
// requests the server recorded. StartServer has to come first, because it sets the sender and the
// server list that MakeServant hands on.
class AgentTest : public ::testing::Test {
protected:
  // The registry outlives a single test, so it is cleared before anything reads it. FAgent is just
  // a path until its folder is created here, which also creates what lies above it.
  AgentTest() {
    test::ClearAgentRegistry();
    FWaits = std::make_shared<test::TFakeWaits>(FClock);
    std::filesystem::create_directories(FAgent);
  }

  // ARegistration becomes the server's reply to registrations, while ACalls can carry replies for
  // other calls, such as "tempid". Calling this again replaces server, list and sender, so a
  // servant made earlier still holds the previous ones. The new server is built before the
  // assignment destroys the old one, and both use FServerDir. Tests that want the old one gone
  // first reset FServer themselves.
  void StartServer(const json& ARegistration, json ACalls = json::object()) {
    ACalls["registration"] = ARegistration;
    FServer = std::make_unique<test::TStandinServer>(FServerDir, json{{"calls", ACalls}});
    FList = std::make_shared<test::TFixedServerList>(
        std::vector<TSrvConnInfo>{TSrvConnInfo{"127.0.0.1", FServer->Port(), -1, ""}});
    // The sender and its handlers get the same FWaits as the servant's wait behavior, so a test
    // that counts waits sees those of the transport too. The handlers are built from this server's
    // CA file, which is why the sender has to be made anew with each server.
    FSender = std::make_shared<TClientServerRequestSender>(kClientId, "00-11-22-33-44-55", FList, 0,
                                                           TSenderType::stClient, nullptr, nullptr, true, FWaits,
                                                           test::TrustingHandlers(FServer->CAFile(), FWaits));
  }

  // AIsTerminated is how a test stops an endless start-up registration; without it nothing ends
  // the retries. The servant made here has no update manager, so tests about parking build their
  // own.
  std::shared_ptr<TRegisterClientServant> MakeServant(std::function<bool()> AIsTerminated = nullptr) {
    auto wait = std::make_shared<TAgentRegistrationWaitBehavior>(std::move(AIsTerminated), nullptr, nullptr, FWaits);
    return std::make_shared<TRegisterClientServant>(FSender, FSender, kClientId, FAgent, false, nullptr, wait, FList,
                                                    nullptr);
  }

  // The registrations the server saw.
  std::vector<json> Registrations() {
    // Reads the server's record afresh on each call and keeps the order of arrival, so an index
    // such as [3] means the fourth registration. Requests of other families are skipped, which
    // keeps the counts in the tests independent of them.
    std::vector<json> found;
    for (const json& entry : FServer->Requests())
      if (entry.value("family", "") == "registration")
        found.push_back(entry["xml_call"]["registration"]);
    return found;
  }

  // Declaration order matters from here on: FClockOverride is initialised from FClock, and FAgent
  // from FRoot. Destruction runs the other way, so the sender and the server go before the folders
  // they work in are removed.
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<test::TFakeWaits> FWaits;
  test::TempDir FServerDir;
  test::TempDir FRoot;
  std::filesystem::path FAgent = FRoot / "agent";
  // Empty until StartServer runs, as are FList and FSender; Registrations dereferences it without
  // a check.
  std::unique_ptr<test::TStandinServer> FServer;
  IServerListProviderPtr FList;
  std::shared_ptr<TClientServerRequestSender> FSender;
};

TEST_F(AgentTest, TheAnswerIsAdoptedAndTheFlagsTaken) {
  // The text comes back byte for byte from "Client.ini": the answer names the file "settings.ini",
  // but the agent stores it under its own name and leaves no file with the name that was sent.
  const std::string settings = "[Servers]\nMax=0\n[SERVER|0]\nServername=server.example\nServerPort=2106\n";
  StartServer({{"answer",
                {{"IsRetired", true},
                 {"IsInRollout", true},
                 {"NewClientId", "{00000000-1111-2222-3333-444444444444}"},
                 {"ClientConfig", {{"ConnectionReadTimeout", 77}, {"PortRangeStart", 20000}, {"PortRangeEnd", 20010}}},
                 {"files", json::array({{{"name", "settings.ini"}, {"text", settings}},
                                        {{"name", "RepoMesh.xml"}, {"text", "<Repositories/>"}}})}}}});
  auto servant = MakeServant();
  servant->RegisterStartUp();
  EXPECT_TRUE(servant->IsRetired());
  EXPECT_TRUE(servant->IsInRollout());
  EXPECT_EQ("{00000000-1111-2222-3333-444444444444}", servant->GetNewGeneratedClientId());
  // The timeout's count is divided by 1000 to compare in seconds, so the 77 of the answer has to
  // show up as a count of 77000.
  EXPECT_EQ(77, FSender->GetReadTimeout().count() / 1000);
  EXPECT_EQ(settings, FileText(FAgent / "Client.ini"));
  EXPECT_FALSE(std::filesystem::exists(FAgent / "settings.ini"));
  EXPECT_EQ("<Repositories/>", FileText(FAgent / "RepoMesh.xml"));
  EXPECT_NE(std::string::npos, FileText(FAgent / "ClientConfiguration.xml").find("<ConnectionReadTimeout>77<"));
  const std::string ports = FileText(FAgent / "CommunicatorPorts" / "Ports.ini");
  EXPECT_NE(std::string::npos, ports.find("StartRange=20000"));
  EXPECT_NE(std::string::npos, ports.find("EndRange=20010"));

  const auto registrations = Registrations();
  ASSERT_EQ(1u, registrations.size());
  EXPECT_EQ(kClientId, registrations[0]["Id"]);
  EXPECT_EQ("asStartup", registrations[0]["AgentStatus"]);
  EXPECT_EQ("ctService", registrations[0]["ClientType"]);
  EXPECT_EQ(GetComputerSID(), registrations[0]["ComputerSid"]);
  EXPECT_FALSE(registrations[0].contains("IpAddress")) << "the address fields stay on the agent";
  EXPECT_FALSE(registrations[0].contains("MacAddress"));
}

// A registration precedes every job's start, and its answer mostly brings what the files hold.
TEST_F(AgentTest, AnAnswerRewritesOnlyTheFilesItChanges) {
  const auto config = FAgent / "ClientConfiguration.xml", ports = FAgent / "CommunicatorPorts" / "Ports.ini",
             repos = FAgent / "RepoMesh.xml";
  // Every call uses a new server and a new servant. A file that is left alone is therefore left
  // alone because of what is on disk, not because a servant remembers the previous answer.
  const auto registerWith = [&](const std::string& ARepos, int APortRangeEnd) {
    StartServer({{"answer",
                  {{"ClientConfig", {{"PortRangeStart", 20000}, {"PortRangeEnd", APortRangeEnd}}},
                   {"files", json::array({{{"name", "RepoMesh.xml"}, {"text", ARepos}}})}}}});
    MakeServant()->RegisterStartUp();
  };
  // An hour back is far enough that a rewrite, which stamps the current time, cannot produce the
  // same value. This makes the plain comparison in kept enough to tell a kept file from a saved
  // one.
  const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto age = [&] {
    for (const auto& file : {config, ports, repos})
      std::filesystem::last_write_time(file, before);
  };
  const auto kept = [&](const std::filesystem::path& AFile) {
    return std::filesystem::last_write_time(AFile) == before;
  };

  registerWith("<Repositories/>", 20010);
  age();
  // A mode the save would not leave counts as a change too.
  std::filesystem::permissions(config, std::filesystem::perms(0600));
  // Against the first answer just the end of the range moves, from 20010 to 20020. The port file
  // has to be written and the repository list must not be. The configuration file is judged by its
  // mode: it was put to 0600 above, and a save brings it back to 0644.
  registerWith("<Repositories/>", 20020);
  EXPECT_TRUE(kept(repos));
  EXPECT_FALSE(kept(ports));
  EXPECT_NE(std::string::npos, FileText(ports).find("EndRange=20020"));
  EXPECT_EQ(std::filesystem::perms(0644), std::filesystem::status(config).permissions());

  // The port file was rewritten by the second registration, so all three times are set back again.
  // The third answer repeats the range 20020 and changes the repository list alone, which reverses
  // the expectations.
  age();
  registerWith("<Repositories><Repository/></Repositories>", 20020);
  EXPECT_TRUE(kept(ports));
  EXPECT_TRUE(kept(config));
  EXPECT_EQ("<Repositories><Repository/></Repositories>", FileText(repos));
}

// Every registration grants everybody access to the port folder and file: once their rights
// are those the grant left, it is not made again, but rights changed since are granted anew.
TEST_F(AgentTest, ThePortFilesRightsAreGrantedAgainOnlyWhenTheyChanged) {
  // The grants are made by a plugin library. The test's agent folder starts out empty, so the
  // library is copied from the stage folder before the first registration needs it.
  const auto sys = FAgent / "Plugins" / "Sys";
  std::filesystem::create_directories(sys);
  std::filesystem::copy_file(std::filesystem::path(QUIL_STAGE_DIR_FOR_TESTS) / "Plugins" / "Sys" / "libGrantAll.so",
                             sys / "libGrantAll.so");
  const auto folder = FAgent / "CommunicatorPorts";
  StartServer({{"answer", {{"ClientConfig", {{"PortRangeStart", 20000}, {"PortRangeEnd", 20010}}}}}});
  auto servant = MakeServant();
  // The grants the loader made, as it logs each.
  const auto grants = [&] {
    // A new capture for every registration, so that the count covers this call's grants and none
    // from earlier ones.
    test::TLogCapture log;
    bool updateNeeded = false;
    EXPECT_TRUE(servant->RegisterClient(TAgentStatus::asRunning, updateNeeded, 0));
    const std::string text = log.Text();
    std::size_t count = 0;
    // Counts the occurrences of the argument's name in the log, one per grant. Searching on from
    // at + 1 moves past the occurrence just found; searching from at would find it for ever.
    for (std::size_t at = text.find("ADirOrFileName"); at != std::string::npos;
         at = text.find("ADirOrFileName", at + 1))
      ++count;
    return count;
  };
  const auto mode = [](const std::filesystem::path& APath) { return std::filesystem::status(APath).permissions(); };
  EXPECT_EQ(2u, grants()) << "the folder and the file";
  ASSERT_EQ(std::filesystem::perms(0755), mode(folder));
  EXPECT_EQ(0u, grants());

  // Taking the folder from 0755 to 0700 makes its rights differ from those the grant left. One
  // grant follows and not two, because the port file's rights were not touched.
  std::filesystem::permissions(folder, std::filesystem::perms(0700));
  EXPECT_EQ(1u, grants());
  EXPECT_EQ(std::filesystem::perms(0755), mode(folder));
  // A file saved anew with the rights the grant gives needs none.
  std::filesystem::remove(folder / "Ports.ini");
  // The registration has to write the removed file again, and the save leaves it at 0644. That is
  // what a grant would leave too, so the count stays 0 although the file is new.
  EXPECT_EQ(0u, grants());
  EXPECT_EQ(std::filesystem::perms(0644), mode(folder / "Ports.ini"));
}

// The answer as servers one version apart write it: the values inside the answer class's element
// or straight in the action's element, with members the agent does not know and without ones
// it knows. What is missing keeps its default.
TEST_F(AgentTest, AnswersOfTheXmlSerializerAreReadWhateverTheyAddOrLeaveOut) {
  // ReadTimeout is the value expected in seconds: 77 where the answer carries a settings record,
  // and the default 3600 where the record is left out.
  struct TCase {
    const char* What;
    json Answer;
    int ReadTimeout;
  };
  const json flags = {{"IsRetired", true}, {"NewClientId", "{00000000-1111-2222-3333-444444444444}"}};
  // Lays the case's own members over the common ones. update replaces whole top-level members, so
  // a case that passed its own "ClientConfig" would lose the 77 rather than add to it.
  auto with = [&](json AExtra) {
    json answer = flags;
    answer["ClientConfig"] = {{"ConnectionReadTimeout", 77}};
    answer.update(AExtra);
    return answer;
  };
  const std::vector<TCase> cases{
      {"inside the answer class's element", with({{"form", "alias"}}), 77},
      {"straight in the action's element", with({{"form", "direct"}}), 77},
      {"elements the agent does not know",
       with({{"extra", {{"ServerOnlyFlag", "true"}, {"IsRetiredSince", "2026-01-01T00:00:00.000Z"}}},
             {"ClientConfigExtra", {{"NewServerSetting", "5"}}},
             {"ClientConfigOmit", json::array({"IsTrayIconVisible", "PortRangeStart"})}}),
       77},
      {"no settings record", with({{"omit", json::array({"ClientConfig", "Configuration", "ReceivedFiles"})}}), 3600},
      {"values only, direct", with({{"form", "direct"}, {"omit", json::array({"ClientConfig"})}}), 3600},
  };
  for (const TCase& c : cases) {
    FServer.reset();
    StartServer({{"answer", c.Answer}});
    // 1 is neither of the expected values. A result of 3600 thus shows that the registration
    // applied the default, and not that the sender was simply left as it was.
    FSender->SetConnectionReadTimeOut(1);
    auto servant = MakeServant();
    // Starts as true, so the false expected below must have been written by the call itself.
    bool updateNeeded = true;
    ASSERT_TRUE(servant->RegisterClient(TAgentStatus::asRunning, updateNeeded, 0)) << c.What;
    EXPECT_FALSE(updateNeeded) << c.What;
    EXPECT_TRUE(servant->IsRetired()) << c.What;
    EXPECT_EQ("{00000000-1111-2222-3333-444444444444}", servant->GetNewGeneratedClientId()) << c.What;
    EXPECT_EQ(c.ReadTimeout, FSender->GetReadTimeout().count() / 1000) << c.What;
  }
}

TEST_F(AgentTest, FilesTheAnswerMayNotCarryAreRefusedAndNothingIsWritten) {
  // The agent's program file exists beforehand, so an overwrite would show in its text as well as
  // a new file would show by its presence.
  test::WriteFileWithMode(FAgent / "QuilClientService", "own code", 0755);
  // The names cover climbing out of the folder, an absolute path, program and plugin files, the
  // stored settings under their own name, and a backslash path. From FRoot/agent, both
  // "../escaped.txt" and "sub/../../escaped.txt" lead to FRoot/escaped.txt, so one check in the
  // loop covers the two.
  for (const std::string name :
       {"../escaped.txt", "/tmp/escaped-quil.txt", "sub/../../escaped.txt", "QuilClientService", "libSquash.so",
        "Plugins/Managers/ServerWritten.mgp", "Client.ini", "Updates\\Updates.xml"}) {
    StartServer({{"answer", {{"files", json::array({{{"name", name}, {"text", "bad"}}})}}}});
    auto servant = MakeServant();
    bool updateNeeded = false;
    // The refused file is logged and left out; the rest of the answer still counts.
    EXPECT_TRUE(servant->RegisterClient(TAgentStatus::asRunning, updateNeeded, 0)) << name;
    EXPECT_FALSE(std::filesystem::exists(FRoot / "escaped.txt")) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/escaped-quil.txt"));
  EXPECT_EQ("own code", FileText(FAgent / "QuilClientService"));
  // Checked once after the loop, which is enough because no case removes anything: a file written
  // by any of them would still be there. "Plugins" and "Updates" stand for the folders that the
  // longer names would have needed.
  for (const char* written : {"libSquash.so", "Plugins", "Client.ini", "Updates"})
    EXPECT_FALSE(std::filesystem::exists(FAgent / written)) << written;
}

// The answer's files are bounded as the settings file is read; files beyond the bounds are
// refused together, the stored ones stay as they were and the rest of the answer still counts.
TEST_F(AgentTest, TheAnswersFilesAreRefusedTogetherWhenTooLargeTooManyOrTwice) {
  // The two texts differ in the server's name alone and both are usable settings. Which one ends
  // up in "Client.ini" depends on the bounds and not on the content.
  const std::string stored = "[Servers]\nMax=0\n[SERVER|0]\nServername=old.example\nServerPort=2106\n";
  const std::string settings = "[Servers]\nMax=0\n[SERVER|0]\nServername=new.example\nServerPort=2106\n";
  const auto file = [](const std::string& AName, std::string AText) {
    return json{{"name", AName}, {"text", std::move(AText)}};
  };
  // 4 << 20 is 4194304 bytes. The cases lie on both sides of the edge: a repository list of
  // exactly this size is taken, one byte more is refused.
  const std::size_t limit = 4 << 20;
  // The list opens with a settings file that would be taken on its own. If "Client.ini" keeps the
  // old text, the whole set was refused and not just the entries beyond the bound.
  json many = json::array({file("settings.ini", settings)});
  for (int i = 0; i < 20000; ++i)
    many.push_back(file("settings.ini", "[Servers]\nMax=" + std::to_string(i) + "\n"));
  struct TCase {
    const char* What;
    json Files;
    bool Taken;
  };
  const TCase cases[] = {
      {"20000 file fields", many, false},
      {"a repository list above 4 MiB",
       json::array({file("settings.ini", settings), file("RepoMesh.xml", std::string(limit + 1, 'x'))}), false},
      {"a settings file twice", json::array({file("settings.ini", settings), file("settings.ini", settings)}), false},
      {"a repository list of 4 MiB",
       json::array({file("settings.ini", settings), file("RepoMesh.xml", std::string(limit, 'x'))}), true},
  };
  // Both stored files are put back before each case, since a case that is taken replaces them. In
  // the refused cases the good settings file has to be dropped along with the offending entry, so
  // one Taken flag decides what is expected of both files.
  for (const TCase& c : cases) {
    std::ofstream(FAgent / "Client.ini", std::ios::trunc) << stored;
    std::ofstream(FAgent / "RepoMesh.xml", std::ios::trunc) << "<Repositories/>";
    FServer.reset();
    StartServer({{"answer", {{"IsRetired", true}, {"files", c.Files}}}});
    auto servant = MakeServant();
    bool updateNeeded = false;
    ASSERT_TRUE(servant->RegisterClient(TAgentStatus::asRunning, updateNeeded, 0)) << c.What;
    EXPECT_TRUE(servant->IsRetired()) << c.What;
    EXPECT_EQ(c.Taken ? settings : stored, FileText(FAgent / "Client.ini")) << c.What;
    // Comparing sizes is enough here: the stored list has 15 bytes and the one sent has 4194304.
    // It also keeps a failure from printing 4 MiB of text.
    EXPECT_EQ(c.Taken ? limit : std::string("<Repositories/>").size(),
              std::filesystem::file_size(FAgent / "RepoMesh.xml"))
        << c.What;
    EXPECT_FALSE(std::filesystem::exists(FAgent / "settings.ini")) << c.What;
  }
}

// The value holds the settings file back when it is a DWORD other than 0, tried here with 1. A
// DWORD 0, the string "1" and an absent value let the answer's file replace the stored one.
TEST_F(AgentTest, DoNotOverwriteClientIniCountsOnlyAsDword) {
  const std::string settings = "[Servers]\nMax=0\n[SERVER|0]\nServername=new.example\nServerPort=2106\n";
  struct TCase {
    const char* Type;
    bool Replaced;
  };
  for (const TCase& c : {TCase{"dword1", false}, TCase{"dword0", true}, TCase{"string1", true}, TCase{"none", true}}) {
    // The value of the previous turn has to go, or "string1" and "none" would meet a leftover
    // DWORD.
    test::ClearAgentRegistry();
    {
      // The inner block ends the key's use before the registration reads the value. For "none" no
      // branch matches, so the key exists without the value.
      TRegistry registry(HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Ulvex\\Quil\\Client", true));
      if (std::string(c.Type) == "dword1")
        registry.WriteInteger("DoNotOverwriteClientIni", 1);
      else if (std::string(c.Type) == "dword0")
        registry.WriteInteger("DoNotOverwriteClientIni", 0);
      else if (std::string(c.Type) == "string1")
        registry.WriteString("DoNotOverwriteClientIni", "1");
    }
    std::ofstream(FAgent / "Client.ini") << "[Servers]\nMax=0\n";
    StartServer({{"answer", {{"files", json::array({{{"name", "settings.ini"}, {"text", settings}}})}}}});
    auto servant = MakeServant();
    bool updateNeeded = false;
    ASSERT_TRUE(servant->RegisterClient(TAgentStatus::asRunning, updateNeeded, 0)) << c.Type;
    // Replaced or not, the answer's file must not remain under the name it was sent with; the next
    // check covers that for both outcomes.
    EXPECT_EQ(c.Replaced, FileText(FAgent / "Client.ini") == settings) << c.Type;
    EXPECT_FALSE(std::filesystem::exists(FAgent / "settings.ini")) << c.Type;
  }
}

// A settings file replaces "Client.ini" only when every value a reader takes from it is usable.
TEST_F(AgentTest, AnInvalidSettingsFileNeverReplacesClientIni) {
  const std::string kept = "[Servers]\nMax=0\n[SERVER|0]\nServername=old.example\nServerPort=2106\n";
  // Max is the highest index read, so Max=1 covers SERVER|0 and SERVER|1. An absent SERVER|1 does
  // no harm, as the accepted cases show.
  const auto server = [](const std::string& AName, const std::string& APort) {
    return "[Servers]\nMax=1\n[SERVER|0]\nServername=" + AName + "\nServerPort=" + APort + "\n";
  };
  struct TCase {
    std::string Settings;
    bool Replaced;
  };
  const TCase cases[] = {
      {"[Servers]\n", false},
      {server("new.example", "99999999999"), false},
      {server("new.example", "0"), false},
      {server("new.example", "port"), false},
      {server("new.example", "2106") + "[ClientPort]\nValue=-5\n", false},
      {server("new.example;rm", "2106"), false},
      {server("new example", "2106"), false},
      {server("-new.example", "2106"), false},
      {server("300.1.2.3", "2106"), false},
      {server("new.example", "2106") + "[SERVER|1]\nServername=b;c\nServerPort=2106\n", false},
      {"[Servers]\nMax=99999\n[SERVER|0]\nServername=new.example\nServerPort=2106\n", false},
      {"[Servers]\nMax=-1\n[SERVER|0]\nServername=new.example\nServerPort=2106\n", false},
      {server("new.example", "2106") + "[ClientPort]\nValue=2108\n", true},
      {server("10.0.0.7", "65535"), true},
      {server("fe80::1", "1"), true},
      {server("[::1]", "2106"), true},
      {server("SRV_01.corp.example.", "2106"), true},
      {server("new.example", "2106") + "[SERVER|7]\nServername=beyond;max\n", true},
  };
  for (const TCase& c : cases) {
    // Starts each case from the old settings, since an accepted case has replaced them. The
    // registration itself succeeds in all cases; a rejected settings file does not fail it.
    std::ofstream(FAgent / "Client.ini", std::ios::trunc) << kept;
    FServer.reset();
    StartServer({{"answer", {{"files", json::array({{{"name", "settings.ini"}, {"text", c.Settings}}})}}}});
    auto servant = MakeServant();
    bool updateNeeded = false;
    ASSERT_TRUE(servant->RegisterClient(TAgentStatus::asRunning, updateNeeded, 0)) << c.Settings;
    EXPECT_EQ(c.Replaced ? c.Settings : kept, FileText(FAgent / "Client.ini")) << c.Settings;
    EXPECT_FALSE(std::filesystem::exists(FAgent / "settings.ini")) << c.Settings;
  }
}

TEST_F(AgentTest, FailedStartUpWaitsTwoThenFiveMinutesEachUpToHalfLongerAndAStopEndsIt) {
  // The whole half of the spread, so that the waits have one length.
  struct TFullSpread {
    // With a spread of 1.0 the waits take their full extra half: 2 minutes become 180 seconds and
    // 5 minutes become 450.
    TFullSpread() { SetWaitSpreadForTests(1.0); }
    ~TFullSpread() { SetWaitSpreadForTests(std::nullopt); }
  } spread;
  StartServer({{"fail", true}});
  std::atomic<bool> stop{false};
  std::vector<double> failedAt;
  auto servant = MakeServant([&] { return stop.load(); });
  // Runs on the waits the code makes, in virtual time, so minutes of waiting pass without delay.
  // The stop is set during the wait after the third failed registration, and the servant sees it
  // through the function given to MakeServant.
  FWaits->OnWait([&](test::TFakeWaits&, std::size_t) {
    // Three registration waits are enough: then the service stops.
    if (Registrations().size() >= 3)
      stop = true;
  });
  servant->RegisterStartUp();
  EXPECT_EQ(3u, Registrations().size());
  // The whole-second waits are the registration's steps: 180 of the first wait (two minutes
  // and half of it), then 450, then the one step in which the service stops.
  long steps = 0;
  // FWaits also records waits that are not steps of the registration. Just those of exactly one
  // second are counted.
  for (long seconds : FWaits->Seconds())
    steps += seconds == 1 ? 1 : 0;
  // The sum is 180 + 450 + 1 = 631 steps. The upper bound of 633 leaves room for two more
  // one-second waits, far less than another retry would add.
  EXPECT_GE(steps, 180 + 450 + 1);
  EXPECT_LE(steps, 180 + 450 + 3);
}

// The autumn hour, or a clock set back by hand, comes in the middle of a registration wait.
TEST_F(AgentTest, AClockSetBackDoesNotLengthenTheStartUpWait) {
  struct TFullSpread {
    TFullSpread() { SetWaitSpreadForTests(1.0); }
    // Puts the usual spread back when the test leaves, including the early return of a failed
    // ASSERT_TRUE, so that later tests do not run with the fixed one.
    ~TFullSpread() { SetWaitSpreadForTests(std::nullopt); }
  } spread;
  StartServer({{"fail", true}});
  std::atomic<bool> stop{false};
  std::size_t waits = 0;
  bool setBack = false;
  auto servant = MakeServant([&] { return stop.load(); });
  FWaits->OnWait([&](test::TFakeWaits&, std::size_t) {
    // The second registration shows that the first wait is over, so the test stops there. This is
    // checked before the count, so the clock is not touched once the stop is set.
    if (Registrations().size() >= 2) {
      stop = true;
      return;
    }
    // A minute into the first wait.
    if (++waits == 60) {
      setBack = true;
      // The clock counts in days, so 1.0 / 24 is one hour.
      FClock->Set(FClock->Now() - 1.0 / 24);
    }
  });
  servant->RegisterStartUp();
  ASSERT_TRUE(setBack);
  EXPECT_EQ(2u, Registrations().size());
  long steps = 0;
  for (long seconds : FWaits->Seconds())
    steps += seconds == 1 ? 1 : 0;
  // A wait measured by the wall clock would need about 3600 steps more, some 3780 in all. Measured
  // in elapsed time it stays near 180, whatever the clock says.
  EXPECT_LE(steps, 180 + 3) << "the set-back hour was waited for";
}

TEST_F(AgentTest, RunningRegistrationsWithinASecondSendOneAndShutdownSendsOnce) {
  // This reply is tied to the status "asRunning", so the shutdown registration further down does
  // not get it.
  StartServer({{"answers", {{"asRunning", {{"IsUpdateNeeded", true}}}}}});
  auto servant = MakeServant();
  bool updateNeeded = false;
  EXPECT_TRUE(servant->RegisterRunning(updateNeeded, -1));
  EXPECT_TRUE(updateNeeded);
  // The fake clock has not moved since the first call, so this one falls within the same second.
  // It reports success without sending, and it does not repeat the update flag, which the first
  // caller has already received.
  EXPECT_TRUE(servant->RegisterRunning(updateNeeded, -1));
  EXPECT_FALSE(updateNeeded) << "the second call only answers the first result";
  EXPECT_EQ(1u, Registrations().size());
  FClock->Advance(std::chrono::seconds(2));
  EXPECT_TRUE(servant->RegisterRunning(updateNeeded, -1));
  EXPECT_EQ(2u, Registrations().size());
  // The clock set back an hour, as in autumn: the second counts in elapsed time.
  FClock->Set(FClock->Now() - 1.0 / 24);
  // By the wall clock this moment lies 3598 seconds before the last registration, yet 2 seconds
  // have passed. Code that compared wall clock times would see no second gone by and send nothing.
  FClock->Advance(std::chrono::seconds(2));
  EXPECT_TRUE(servant->RegisterRunning(updateNeeded, -1));
  EXPECT_EQ(3u, Registrations().size());

  EXPECT_TRUE(servant->RegisterShutdown());
  ASSERT_EQ(4u, Registrations().size());
  EXPECT_EQ("asShutdown", Registrations()[3]["AgentStatus"]);
  // The file is empty: its presence is the mark, not its content.
  std::ofstream(FAgent / "Markunins.dat") << "";
  EXPECT_FALSE(servant->RegisterShutdown());
  EXPECT_EQ(4u, Registrations().size()) << "an agent marked for uninstallation sends nothing";
}

TEST_F(AgentTest, TheSetupsTemporaryIdIsSentOnlyAsOneLineAndItsFolderGoesOnceTheServerTookIt) {
  // FolderGone is expected both as the function's result and as the state on disk. Code is what
  // the server replies: with 16 the id has been sent but not accepted, so the folder stays and the
  // id is not lost.
  struct TCase {
    const char* Content;
    int Code;
    const char* Sent; // the TempId the server saw, "" for none
    bool FolderGone;
  };
  for (const TCase& c : {TCase{"SETUP-1\n", 0, "SETUP-1", true}, TCase{"SETUP-2\r\n", 0, "SETUP-2", true},
                         TCase{"SETUP-3", 0, "SETUP-3", true}, TCase{"SETUP-4\n", 16, "SETUP-4", false},
                         TCase{"a\nb\n", 0, "", false}, TCase{"\n", 0, "", false}, TCase{"", 0, "", false}}) {
    FServer.reset();
    // The servers of all cases log into the same folder. Without this, a case that sends nothing
    // would find the id of the case before it.
    std::filesystem::remove(FServerDir.Path() / "requests.log");
    StartServer(json::object(), {{"tempid", {{"code", c.Code}}}});
    const auto folder = FRoot / "QuilClientSetupInfo";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "TempId.dat", std::ios::binary) << c.Content;
    EXPECT_EQ(c.FolderGone, SendSetupTempId(*FSender, kClientId, folder)) << c.Content;
    EXPECT_EQ(c.FolderGone, !std::filesystem::exists(folder)) << c.Content;
    std::string sent;
    for (const json& entry : FServer->Requests())
      if (entry.value("family", "") == "tempid")
        sent = entry["records"][2][1]["document"]["values"].value("TempId", "?");
    EXPECT_EQ(c.Sent, sent) << c.Content;
    // Where the id was not taken the folder is still there, so it is removed for the next case.
    std::filesystem::remove_all(folder);
  }
}

// Records what registration asks of the update manager; the test ends parking passes.
class TParkingRecorder final : public IClientUpdateManager {
public:
  // Turns one call into a line of text, for example "full 7.0 full-md5, patches 6.1.6 6.1.8". A
  // null AFull is written as "-". The patches belong to this call and end with it, so their
  // versions are noted here. The event is not raised, which leaves the end of the pass to the
  // test.
  void ParkUpdates(bool ANewFull, const TFullUpdateInfo* AFull, std::vector<std::unique_ptr<TPatch>> AList) override {
    std::lock_guard lock(FLock);
    std::string call = ANewFull ? "full " : "no full ";
    call += AFull ? AFull->GetVersion() + " " + AFull->GetClientMD5() : "-";
    call += ", patches";
    for (const auto& patch : AList)
      call += " " + patch->GetVersion();
    Calls.push_back(call);
  }
  bool StartUpdate(bool) override { return false; }
  void SetForExternalsFullInstalled(bool) override {}
  TNotifyEvent& GetOnFinishedParking() override { return FParked; }
  // Returns a copy made under the lock, so a test can compare it while another thread may still
  // add a call.
  std::vector<std::string> Taken() {
    std::lock_guard lock(FLock);
    return Calls;
  }
  std::mutex FLock;
  std::vector<std::string> Calls;
  TNotifyEvent FParked;
};

// Builds patch 6.1.ALevel. Whom it is for shows in the checksum it carries: one for the agent's
// files or one for the console's, never both.
std::unique_ptr<TPatch> StorePatch(int ALevel, TUpdateStatus AStatus, bool AForAgent) {
  auto patch = std::make_unique<TPatch>();
  patch->SetMajorVersion(6);
  patch->SetMinorVersion(1);
  patch->SetPatchLevel(ALevel);
  patch->SetStatus(AStatus);
  if (AForAgent)
    patch->SetClientMD5("md5-" + std::to_string(ALevel));
  else
    patch->SetConsoleMD5("console-" + std::to_string(ALevel));
  return patch;
}

// Adds one patch to a store file and saves it. The result of loading is dropped on purpose, so a
// file that cannot be loaded does not end the helper. The ASSERT macros need a void function and
// leave just this helper, not the test that calls it.
void AddToStore(const std::filesystem::path& AFile, std::unique_ptr<TPatch> APatch) {
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)store->LoadFromFile(AFile.string());
  ASSERT_TRUE(store->AddPatch(APatch));
  ASSERT_TRUE(store->SaveToFile(AFile.string()));
}

TEST_F(AgentTest, AnAnswerWithoutUpdateParksWhatTheAgentLacksAndAFinishedPassIsReported) {
  const auto agentStore = FAgent / "Updates" / "Updates.xml";
  const auto serverStore = FAgent / "Updates" / "UpdatesOfServer.xml";
  {
    // The agent's own state is release 6.1 with patches 1 to 5 installed. The registration reads
    // it from this file, hence the "6", "5" and "5" checked below.
    auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
    store->GetInstalledFullUpdateInfo().SetMajorVersion(6);
    store->GetInstalledFullUpdateInfo().SetMinorVersion(1);
    for (int level = 1; level <= 5; ++level) {
      auto patch = StorePatch(level, TUpdateStatus::usInstalled, true);
      ASSERT_TRUE(store->AddPatch(patch));
    }
    ASSERT_TRUE(store->SaveToFile(agentStore.string()));
  }
  {
    // Above the agent's 5: 6 and 8 published for the agent, 7 only for the console, 9 waiting.
    auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
    // Patch 4 is published for the agent as well, but it lies below the level 5 the agent already
    // has, so it must not be offered for parking.
    const std::tuple<int, TUpdateStatus, bool> offered[] = {{4, TUpdateStatus::usPublished, true},
                                                            {6, TUpdateStatus::usPublished, true},
                                                            {7, TUpdateStatus::usPublished, false},
                                                            {8, TUpdateStatus::usPublished, true},
                                                            {9, TUpdateStatus::usWaiting, true}};
    for (const auto& [level, status, forAgent] : offered) {
      auto patch = StorePatch(level, status, forAgent);
      ASSERT_TRUE(store->AddPatch(patch));
    }
    // The minor version is not set, which is why the expected text says 7.0.
    store->GetPublishedFullUpdateInfo().SetMajorVersion(7);
    store->GetPublishedFullUpdateInfo().SetClientMD5("full-md5");
    ASSERT_TRUE(store->SaveToFile(serverStore.string()));
  }
  StartServer({{"answer", {{"CanParkNewMajorRelease", true}}}});
  auto manager = std::make_shared<TParkingRecorder>();
  auto wait = std::make_shared<TAgentRegistrationWaitBehavior>(nullptr, nullptr, nullptr, FWaits);
  // Built by hand because MakeServant passes no update manager, and the manager is what this test
  // watches.
  auto servant = std::make_shared<TRegisterClientServant>(FSender, FSender, kClientId, FAgent, false, manager, wait,
                                                          FList, nullptr);
  servant->RegisterStartUp();
  EXPECT_EQ(std::vector<std::string>{"full 7.0 full-md5, patches 6.1.6 6.1.8"}, manager->Taken());
  ASSERT_EQ(1u, Registrations().size());
  EXPECT_EQ("6", Registrations()[0]["InstalledMajorVersion"]);
  EXPECT_EQ("5", Registrations()[0]["InstalledPatchLevel"]);
  EXPECT_EQ("5", Registrations()[0]["ParkedPatchLevel"]);

  // A pass parked patch 6: the new state goes to the server, whose answer is processed again.
  AddToStore(agentStore, StorePatch(6, TUpdateStatus::usPublished, true));
  manager->FParked.Invoke(nullptr);
  // The follow-up registration has to be finished before the requests are counted; checking right
  // after the event could come too early.
  servant->WaitForParkingFollowUp();
  ASSERT_EQ(2u, Registrations().size());
  EXPECT_EQ("asRunning", Registrations()[1]["AgentStatus"]);
  EXPECT_EQ("6", Registrations()[1]["ParkedPatchLevel"]);
  EXPECT_EQ("full 7.0 full-md5, patches 6.1.8", manager->Taken().back());
  // A job that asks for a registration as it starts, within the second, sends nothing again.
  bool updateNeeded = true;
  // The follow-up counts as a running registration for the one-second rule, and the fake clock has
  // not moved since. updateNeeded starts as true to show that the call resets it.
  EXPECT_TRUE(servant->RegisterRunning(updateNeeded, -1));
  EXPECT_FALSE(updateNeeded);
  EXPECT_EQ(2u, Registrations().size());

  // A pass that parked nothing, as when a download keeps failing, is not reported again.
  manager->FParked.Invoke(nullptr);
  servant->WaitForParkingFollowUp();
  EXPECT_EQ(2u, Registrations().size());
}

TEST_F(AgentTest, ANewReleaseWithoutFullUpdateInformationParksOnlyThePatches) {
  // The answer allows the new release, but this test writes no store files. The flag thus reaches
  // the manager with a null release and an empty patch list.
  StartServer({{"answer", {{"CanParkNewMajorRelease", true}}}});
  auto manager = std::make_shared<TParkingRecorder>();
  auto servant = std::make_shared<TRegisterClientServant>(FSender, FSender, kClientId, FAgent, false, manager, nullptr,
                                                          FList, nullptr);
  servant->RegisterStartUp();
  EXPECT_EQ(std::vector<std::string>{"full -, patches"}, manager->Taken())
      << "the manager gets the flag without information and parks nothing full";
}

// Registration under the test's control: the two flags decide the answers and Calls tells how
// often a job start asked for one. RegisterRunning reports success, so a refusal in the test comes
// from the flags and not from a failed registration.
class TFakeRegistration final : public IRegisterClientServant {
public:
  TNotifyEvent& GetOnAfterRegisterClient() override { return FEvent; }
  void RegisterStartUp() override {}
  bool RegisterRunning(bool& AUpdateNeeded, int) override {
    ++Calls;
    AUpdateNeeded = UpdateNeeded;
    return true;
  }
  bool RegisterShutdown() override { return false; }
  void ReadClientInfos() override {}
  bool IsRetired() override { return Retired; }
  bool IsInRollout() override { return false; }
  bool IsUpdating() override { return false; }
  std::string GetNewGeneratedClientId() override { return {}; }
  TNotifyEvent FEvent;
  int Calls = 0;
  bool UpdateNeeded = false, Retired = false;
};

// The content id and the need to register first are what the cases vary. The action is the same
// for all jobs and has no part in the expectations.
std::unique_ptr<TJob> JobWith(const std::string& AContentId, bool ARequireRegister) {
  auto job = std::make_unique<TJob>();
  job->SetJobAction(std::make_unique<TWakeOnLanJobAction>());
  job->SetContentId(AContentId);
  job->SetRequireRegisterClient(ARequireRegister);
  return job;
}

TEST(ClientJobServant, RebootShutdownAndRestartGateTheJobStart) {
  auto registration = std::make_shared<TFakeRegistration>();
  TClientJobServant servant(registration);
  int allowed = 0, denied = 0;
  auto s1 = servant.GetOnJobStartAllowed().Subscribe([&](TObject*) { ++allowed; });
  auto s2 = servant.GetOnJobStartDenied().Subscribe([&](TObject*) { ++denied; });
  const std::string scanner = "{11111111-2222-3333-4444-555555555555}";

  // A pending reboot holds back an ordinary job, while a job with the other content id may still
  // start. That one start is the first of the three allowed events counted at the end.
  servant.SetRebootRequested(true);
  EXPECT_FALSE(servant.IsJobStartAllowed(*JobWith(scanner, false)));
  EXPECT_TRUE(servant.IsJobStartAllowed(*JobWith("{ecf04294-6db5-4e45-8bcc-83cc03297116}", false)));
  servant.SetRebootRequested(false);

  // A shutdown in progress is stricter than a pending reboot: even the agent's restart task is
  // refused.
  servant.SetIsSystemShutdownInProgress(true);
  EXPECT_FALSE(servant.IsJobStartAllowed(*JobWith(kRestartAgentTaskId, false)));
  servant.SetIsSystemShutdownInProgress(false);

  // Allowing the restart task also records the request, and allowing the machine's reboot
  // afterwards withdraws it, since the reboot restarts the agent too.
  EXPECT_TRUE(servant.IsJobStartAllowed(*JobWith(kRestartAgentTaskId, false)));
  EXPECT_TRUE(servant.IsRestartRequested());
  EXPECT_TRUE(servant.IsJobStartAllowed(*JobWith(kRebootMachineActionId, false)));
  EXPECT_FALSE(servant.IsRestartRequested());
  // Two jobs have been refused by now, one for the reboot and one for the shutdown, yet the denied
  // event has not been raised. It comes with the refusals after a registration, below.
  EXPECT_EQ(0, denied);

  registration->Retired = true;
  EXPECT_FALSE(servant.IsJobStartAllowed(*JobWith(scanner, true)));
  EXPECT_EQ(1, denied);
  // A count of 1 shows that none of the earlier jobs, which do not require it, caused a
  // registration. The servant asks first and then looks at the flags the answer brought.
  EXPECT_EQ(1, registration->Calls);
  registration->Retired = false;
  registration->UpdateNeeded = true;
  EXPECT_FALSE(servant.IsJobStartAllowed(*JobWith(scanner, true)));
  EXPECT_EQ(2, denied);
  EXPECT_EQ(3, allowed);
}

// The program itself: a SIGTERM while the start-up registration cannot reach the server stops
// it; the status file ends at "stopped".
TEST_F(AgentTest, SigtermDuringEndlessRegistrationStopsTheService) {
  StartServer({{"fail", true}});
  const std::filesystem::path program = test::SourcePath("").parent_path();
  const std::filesystem::path stage = std::filesystem::path(QUIL_STAGE_DIR_FOR_TESTS);
  const std::filesystem::path agent = FRoot / "staged";
  // The program runs from its own copy of the stage folder, so the files written next to it stay
  // out of the stage that other tests use.
  std::filesystem::copy(stage, agent, std::filesystem::copy_options::recursive);
  std::ofstream(agent / "ClientID.ini") << "[ClientID]\nValue=" << kClientId << "\n";
  std::ofstream(agent / "Client.ini") << "[Servers]\nMax=0\n[SERVER|0]\nServername=127.0.0.1\nServerPort="
                                      << FServer->Port() << "\n";
  {
    // The child process reads the registry on its own, so the CA file has to be stored before it
    // starts; otherwise it would not accept the test server's certificate.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Ulvex\\Quil", true));
    registry.WriteString("ServerCAFile", FServer->CAFile());
  }
  auto child = platform::StartProcess({(agent / "QuilClientService").string(), "/debug"});
  ASSERT_TRUE(child.Started());
  const std::filesystem::path status = platform::RunDir() / "QuilClient.status";
  // Running, and the registration tried at least once.
  for (int i = 0; i < 600 && (FileText(status).find("State=running") == std::string::npos || Registrations().empty());
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(std::string::npos, FileText(status).find("State=running"));
  ASSERT_FALSE(Registrations().empty());
  ASSERT_TRUE(child.Terminate());
  // Waiting for the exit comes before the status file is read, so the state found there is the
  // last one the process wrote.
  EXPECT_EQ(0, child.Wait());
  EXPECT_NE(std::string::npos, FileText(status).find("State=stopped"));
  EXPECT_FALSE(std::filesystem::exists(agent / "Ready.dat"));
}

// The key's subtree as text: every key, and every value with its type and data.
void DumpKey(const std::string& AKey, std::string& AText) {
  // A key that cannot be opened adds nothing, not even its name, so a key that is absent and one
  // that is empty give different texts. Each level of the recursion opens its own handle.
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly(AKey))
    return;
  AText += AKey + "\n";
  for (const std::string& name : registry.GetValueNames()) {
    // The type is written next to the data so that a DWORD 1 and a string "1" differ in the text.
    // The readers are tried in turn; a value that none of them takes shows with its type and no
    // data.
    AText += "  " + name + " type " + std::to_string(registry.GetValueType(name).value_or(0)) + " = ";
    if (auto text = registry.ReadStringValue(name))
      AText += *text;
    else if (auto number = registry.ReadDWordValue(name))
      AText += std::to_string(*number);
    else if (auto list = registry.ReadMultiStringValue(name))
      for (const std::string& item : *list)
        AText += item + "|";
    AText += "\n";
  }
  // Subkeys follow their parent's values, with the full path as heading, so equal value names
  // under different keys cannot be confused.
  for (const std::string& sub : registry.GetKeyNames())
    DumpKey(AKey + "\\" + sub, AText);
}

// Every index from 0 to Max counts, and an entry that is absent, nameless or has an unusable port
// gives 2106. With Max=2, SERVER|0 gives 443, the absent SERVER|1 gives 2106 and the 70000 of
// SERVER|2 gives 2106 again: {443, 2106}. Ports are listed once, in order of appearance. Max=-1
// leaves no index and so no port, and a Max of two thousand million has to finish as well.
TEST(AgentFirewall, ThePortsOfClientIni) {
  struct TCase {
    const char* Ini;
    std::uint16_t AgentPort;
    std::vector<std::uint16_t> ServerPorts;
  } cases[] = {
      {"", 2108, {2106}},
      {"[Servers]\nMax=2\n[SERVER|0]\nServername=a\nServerPort=443\n[SERVER|2]\nServername=b\nServerPort=70000\n"
       "[ClientPort]\nValue=70000\n",
       2108,
       {443, 2106}},
      {"[Servers]\nMax=2000000000\n[SERVER|0]\nServername=a\nServerPort=2107\n[CLIENTPORT]\nValue=3000\n",
       3000,
       {2107, 2106}},
      {"[Servers]\nMax=1\n[SERVER|0]\nServername=a\nServerPort=5\n[SERVER|1]\nServername=b\nServerPort=5\n"
       "[SERVER|7]\nServername=c\nServerPort=9\n",
       2108,
       {5}},
      {"[Servers]\nMax=-1\n", 2108, {}},
      // port 0 is no port, and a nameless entry is no server
      {"[Servers]\nMax=1\n[SERVER|0]\nServerPort=443\n[SERVER|1]\nServername=b\nServerPort=0\n[ClientPort]\nValue=0\n",
       2108,
       {2106}},
  };
  test::TempDir dir;
  for (const TCase& c : cases) {
    std::ofstream(dir / "Client.ini", std::ios::trunc) << c.Ini;
    std::uint16_t agentPort = 0;
    // Starts with a port that no case expects, so the function has to replace the list and not
    // append to it. The case with Max=-1 shows that it empties it too.
    std::vector<std::uint16_t> serverPorts{1};
    ASSERT_TRUE(ReadAgentPorts(dir / "Client.ini", agentPort, serverPorts)) << c.Ini;
    EXPECT_EQ(c.AgentPort, agentPort) << c.Ini;
    EXPECT_EQ(c.ServerPorts, serverPorts) << c.Ini;
  }
}

TEST(AgentFirewall, TheRulesReachTheStoreOnceAndWithoutThePacketFilterOnlyAWarning) {
  test::TLogCapture log;
  test::TempDir dir;
  std::ofstream(dir / "Client.ini")
      << "[Servers]\nMax=1\n[SERVER|0]\nServername=a\nServerPort=2106\n[SERVER|1]\nServername=b\nServerPort=443\n";
  const std::string key = "\\Software\\QuilTest\\AgentFirewall";
  auto policy = std::make_shared<TFwPolicy>(key, "/nonexistent/nft");
  ConfigureFirewall(dir / "Client.ini", policy);
  // A second policy object on the same key acts as the next start of the agent: it knows the rules
  // just from the store, and finding them there is what keeps them from being added twice.
  ConfigureFirewall(dir / "Client.ini", std::make_shared<TFwPolicy>(key, "/nonexistent/nft"));
  const auto rules = policy->Rules();
  ASSERT_EQ(3u, rules.size()) << "a second start adds nothing";
  EXPECT_EQ("Quil Agent (TCP)", rules[0].Name);
  EXPECT_EQ(NET_FW_RULE_DIR_IN, rules[0].Direction);
  EXPECT_EQ("2108", rules[0].LocalPorts);
  // The remote ports are the server ports of "Client.ini" in their order, joined by a comma.
  EXPECT_EQ("2106,443", rules[1].RemotePorts);
  EXPECT_EQ("Quil Agent Parley (TCP)", rules[2].Name);
  EXPECT_EQ("2106,443", rules[2].RemotePorts);
  EXPECT_NE(std::string::npos, log.Text().find("Firewall rules are kept but not active"));
  EXPECT_EQ(std::string::npos, log.Text().find("firewall rule for agent failed"));
}

TEST(AgentFirewall, EachStartWritesThePacketFilterOnceWithEveryStoredRule) {
  test::TempDir dir;
  std::ofstream(dir / "Client.ini") << "[Servers]\nMax=1\n[SERVER|0]\nServername=a\nServerPort=2106\n";
  // A packet filter that keeps each table it is given, one file per write.
  const std::filesystem::path tool = dir / "nft";
  // The script writes its input to a file named after itself plus the number of such files so far.
  // The first write finds none and makes nft.0, the second makes nft.1. The shell works out the
  // name before it creates the file, so a write does not count itself.
  std::ofstream(tool) << "#!/bin/sh\ncat > \"$0.$(ls \"$0\".* 2>/dev/null | wc -l)\"\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  const std::string key = "\\Software\\QuilTest\\AgentFirewallWrites";
  // The prefix includes the dot, so the script "nft" is not counted as a write.
  const auto writes = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      count += entry.path().filename().string().starts_with("nft.") ? 1 : 0;
    return count;
  };
  ConfigureFirewall(dir / "Client.ini", std::make_shared<TFwPolicy>(key, tool.string()));
  EXPECT_EQ(1, writes()) << "three rules added, one write";
  // After a reboot the store holds the rules and the packet filter nothing.
  ConfigureFirewall(dir / "Client.ini", std::make_shared<TFwPolicy>(key, tool.string()));
  ASSERT_EQ(2, writes()) << "nothing added, the table written all the same";
  // nft.1 is the table of the second start, which added no rule. A rule found in it therefore came
  // from the store. The assertion before makes sure the file exists.
  std::ifstream last(dir / "nft.1");
  const std::string table((std::istreambuf_iterator<char>(last)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, table.find("Quil Agent Parley")) << table;
}

TEST(ServiceProgram, InstallThenUninstallLeavesTheServiceDatabaseAsBefore) {
  const std::filesystem::path program = std::filesystem::path(QUIL_STAGE_DIR_FOR_TESTS) / "QuilClientService";
  {
    // Another service's entry, which neither step may touch.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    // Tcpip is also the service the agent depends on, so installing refers to this entry, and the
    // comparison at the end shows that it was left as it was.
    ASSERT_TRUE(registry.OpenKey(std::string(platform::kServicesKey) + "\\Tcpip", true));
    registry.WriteString("DisplayName", "TCP/IP");
    registry.WriteInteger("Start", 1);
  }
  std::string before;
  // Taken after the foreign entry is written and before the installation, so the text includes
  // that entry and nothing of the agent's.
  DumpKey(platform::kServicesKey, before);
  EXPECT_FALSE(platform::ServiceEntryExists("QuilClient"));
  auto install = platform::StartProcess({program.string(), "/INSTALL", "/SILENT"});
  // Waiting for the exit code also makes sure the program has finished with the database before
  // the entry is read.
  ASSERT_EQ(0, install.Wait());
  auto entry = platform::ReadServiceEntry("QuilClient");
  ASSERT_TRUE(entry);
  EXPECT_EQ("Quil Client", entry->DisplayName);
  EXPECT_EQ(std::vector<std::string>{"Tcpip"}, entry->Dependencies);
  EXPECT_EQ(AgentServiceDescription, entry->Description);
  auto uninstall = platform::StartProcess({program.string(), "/uninstall"});
  ASSERT_EQ(0, uninstall.Wait());
  EXPECT_FALSE(platform::ServiceEntryExists("QuilClient"));
  std::string after;
  DumpKey(platform::kServicesKey, after);
  // Comparing the whole subtree finds more than a leftover entry: a changed value, a changed type
  // or a stray subkey under any service would show as well.
  EXPECT_EQ(before, after);
}

} // namespace
} // namespace quil
