// The status reporter and the membership check against the stand-in management server.

#include "service/container/ClientMemberOfContainerSpecification.h"
#include "service/container/ClientStatusReporter.h"
#include "tests/platform/net/Peers.h"
#include "tests/service/container/StandinSender.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quil;
using json = nlohmann::json;

namespace {

const std::string kScript = std::string(QUIL_SOURCE_DIR) + "/tools/standin-server/standin_server.py";

// Each test runs its own server process. Start must come first, because it fills FServer and
// FSender; the test then hands FSender to the class under test and reads Logged to see what really
// went over the wire.
class ServerServices : public ::testing::Test {
protected:
  void Start(const json& ACalls) {
    const json LScenario{
        {"banner", "Quil stand-in server"}, {"answers", json::array({{{"code", 7}}})}, {"calls", ACalls}};
    // The temporary stream is closed at the end of this statement, so the scenario is complete on
    // disk before the server process is given its path.
    std::ofstream(FDir / "scenario.json") << LScenario.dump();
    std::filesystem::create_directories(FDir / "blobs");
    FServer = std::make_unique<test::TPeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", kScript, "--scenario", (FDir / "scenario.json").string(), "--log",
                                 (FDir / "requests.log").string(), "--blob-dir", (FDir / "blobs").string()});
    // Waiting for this line keeps the sender from connecting before the server listens. The prefix
    // is 10 characters long, so "LISTENING 40123" yields port 40123.
    FSender = std::make_shared<test::TStandinSender>(std::stoi(FServer->WaitForLine("LISTENING ").substr(10)));
  }

  // Reads one JSON document per line, so an entry's index is its place in the log. A log that does
  // not exist gives an empty list.
  std::vector<json> Logged() {
    std::vector<json> LEntries;
    std::ifstream LIn(FDir / "requests.log");
    for (std::string LLine; std::getline(LIn, LLine);)
      LEntries.push_back(json::parse(LLine));
    return LEntries;
  }

  test::TempDir FDir;
  test::TempDir FAgent;
  std::unique_ptr<test::TPeerProcess> FServer;
  std::shared_ptr<test::TStandinSender> FSender;
};

TEST_F(ServerServices, StatusReportsCarryClassClientAndTextAndSkipBlankOrUninstalling) {
  Start(json::object());
  TClientStatusReporter LReporter(
      FSender, [] { return std::string("{CLIENT-7}"); }, FAgent.Path());
  LReporter.ReportStatus("Downloading update 5.4");
  LReporter.ReportStatus("   ");
  // The marker is an empty file, so its presence alone counts. The reporter already exists at this
  // point, which shows that the folder is looked at for each report and not just at construction.
  std::ofstream(FAgent / "Markunins.dat") << "";
  LReporter.ReportStatus("Installing");

  const auto LLog = Logged();
  ASSERT_EQ(1u, LLog.size()) << "blank texts and an agent marked for uninstallation send nothing";
  EXPECT_EQ("status", LLog[0]["family"]);
  // TStandinSender puts two header records before the request, the first beginning with the
  // function code. The reporter's own fields are therefore in record 2.
  const json& LRecords = LLog[0]["records"];
  EXPECT_EQ("{2F3F868C-8824-4B4E-A4A8-49DA115A484D}", LRecords[0][0]["text"]);
  ASSERT_EQ(3u, LRecords[2].size());
  EXPECT_EQ("TClientStatusReporter", LRecords[2][0]["text"]);
  EXPECT_EQ("{CLIENT-7}", LRecords[2][1]["text"]);
  EXPECT_EQ("Downloading update 5.4", LRecords[2][2]["text"]);
}

TEST_F(ServerServices, MembershipIsTheServersAnswerAndFalseOnAFailedCall) {
  Start({{"containermembership", {{"members", {{"client-1", {"{C2}", "{C3}"}}}}}}});
  TClientMemberOfContainerSpecification LCheck(FSender);
  // One match among the containers asked for is enough, and "{c2}" matches the scenario's "{C2}"
  // despite its case.
  EXPECT_TRUE(LCheck.IsSatisfiedBy("client-1", {"{C1}", "{c2}"}, true));
  EXPECT_FALSE(LCheck.IsSatisfiedBy("client-1", {"{C1}"}, false));
  EXPECT_FALSE(LCheck.IsSatisfiedBy("client-2", {"{C2}"}, false));
  const auto LLog = Logged();
  // Each check made its own request, including those answered with false.
  ASSERT_EQ(3u, LLog.size());
  EXPECT_EQ("containermembership", LLog[0]["family"]);
  EXPECT_EQ("CheckIfClientIsInContainer", LLog[0]["records"][2][0]["text"]);
}

TEST_F(ServerServices, MembershipIsFalseWhenTheServerFails) {
  // The members would satisfy the check, so the false answer can come only from code 16.
  Start({{"containermembership", {{"code", 16}, {"members", {{"client-1", {"{C2}"}}}}}}});
  TClientMemberOfContainerSpecification LCheck(FSender);
  EXPECT_FALSE(LCheck.IsSatisfiedBy("client-1", {"{C2}"}, true));
  TClientMemberOfContainerSpecification LUnreachable(std::make_shared<test::TStandinSender>(1));
  EXPECT_FALSE(LUnreachable.IsSatisfiedBy("client-1", {"{C2}"}, true)) << "a connection error is a false answer";
}

} // namespace
