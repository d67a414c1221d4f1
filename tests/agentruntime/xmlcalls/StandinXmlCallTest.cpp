// XML server calls against the stand-in management server, over the road a sender takes: the
// call document and the request's streams as stream fields of the first record, the result
// code, the answer document back into the call, further streams to the file writer.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "agentruntime/xmlcalls/SimpleFileWriter.h"
#include "core/conversion/UlvexResultCodes.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "tests/agentruntime/xmlcalls/CallFixtures.h"
#include "tests/platform/net/Peers.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

using json = nlohmann::json;
using test::FileText;
// The source path is compiled in, so the tests do not depend on the working directory.
const std::string kScript = std::string(QUIL_SOURCE_DIR) + "/tools/standin-server/standin_server.py";

// Runs a scripted server process for each test and sends calls to it over a real local connection.
// Start must come before Send, since it writes the scenario and learns the port.
class StandinXmlCall : public ::testing::Test {
protected:
  // May be called again within a test: the new server replaces the old one, and later calls go to
  // the new port.
  void Start(const json& AAnswer) {
    const json LScenario{{"banner", "Quil stand-in server"}, {"answers", json::array({AAnswer})}};
    std::ofstream(FDir / "scenario.json") << LScenario.dump();
    std::filesystem::create_directories(FDir / "blobs");
    FServer = std::make_unique<test::TPeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", kScript, "--scenario", (FDir / "scenario.json").string(), "--log",
                                 (FDir / "requests.log").string(), "--blob-dir", (FDir / "blobs").string()});
    // The prefix has 10 characters; the rest of the line is the port the server picked.
    FPort = std::stoi(FServer->WaitForLine("LISTENING ").substr(10));
  }

  // One call; the result code of the exchange, the answer read into the call.
  int Send(TServerCommandXMLCall& ACall, IStreamAnswerReader& AReader) {
    auto LDocument = TSendXMLServerCall::WriteTextRequest(&ACall);
    if (!LDocument)
      return ResultCodes::InternalError;
    // the streams stay the call's
    TUlvexBuffer LRequest(false);
    LRequest.WriteFields(true, {ACall.GetFunctionCode()});
    LRequest.WriteStreamField(false, LDocument.get());
    // The references follow the document in index order, so the first attachment is field 2, after
    // the function code and the document.
    for (int i = 0; i < ACall.GetRequest()->GetBinaryReferenceCount(); ++i)
      LRequest.WriteStreamField(false, ACall.GetRequest()->GetBinaryReference(i));

    TTcpClient LClient("127.0.0.1", FPort);
    LClient.SetReadTimeout(TTimeout(30000));
    LClient.Connect();
    TSocketCommunicationConnection LConnection(&LClient);
    // The greeting must be taken off the connection first, or it would be read in place of the
    // result code.
    EXPECT_EQ("Quil stand-in server", LConnection.ReadLn());
    TStreamBasedProtocol LProtocol;
    LProtocol.Write(LConnection, LRequest.RawBuffer);
    const int LCode = ReadServerResultCode(LConnection);
    ACall.SetErrorCode(LCode);
    // After a failure code no answer is read, and the buffers of the call stay as they were.
    if (LCode != 0)
      return LCode;
    TUlvexBuffer LAnswer(true);
    LProtocol.Read(LConnection, LAnswer.RawBuffer);
    // Counts the further streams from 0. The document is met at -1, so of three blobs the second
    // becomes part 0 and the third part 1.
    int LPart = -1;
    for (const TData& LField : LAnswer.RawBuffer.at(0)) {
      // Other fields are passed over without using up a part number.
      if (LField.DataType != TDataType::dtBlob)
        continue;
      if (LPart < 0)
        TSendXMLServerCall::ReadAnswerRequest(LField.AsBlob.get(), &ACall);
      else
        AReader.ReadStreamAnswer(&ACall, *LField.AsBlob, LPart);
      ++LPart;
    }
    // Not simply the server's code: reading the document may have replaced a 0 by an error.
    return ACall.GetErrorCode();
  }

  // Reads the first line only, so it describes the first request this server received.
  json Logged() {
    std::ifstream in(FDir / "requests.log");
    std::string LLine;
    std::getline(in, LLine);
    return json::parse(LLine);
  }

  test::TempDir FDir;
  std::unique_ptr<test::TPeerProcess> FServer;
  int FPort = 0;
};

TEST_F(StandinXmlCall, RoundTripWithFurtherStreamsIntoFiles) {
  // The echo entry names record 0, field 2 of the request, which is the attachment. It comes back
  // as the third blob and so becomes part 1, "sub\two.bin".
  Start({{"code", 0},
         {"records",
          {{{{"xml", {{"values", json::array({json::array({"Status", "o'k & <fine>"}), json::array({"Size", "5"})})}}}},
            {{"blob_text", "first part"}},
            {{"echo", {0, 2}}}}}}});
  test::TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction("Download");
  LCall.Request().FileName = "Gr\xC3\xBC\xC3\x9F"
                             "e & <more>";
  LCall.Request().Count = 3;
  TMemoryStream LAttachment;
  LAttachment.WriteBuffer(std::string_view("attached bytes"));
  // The call only refers to the stream, so it has to live until Send has returned.
  LCall.Request().AddBinaryReference(&LAttachment);

  // The backslash is taken as a folder separator, and the missing folder is created.
  std::vector<std::string> LNames{"one.bin", "sub\\two.bin"};
  TSimpleFileWriter LWriter(LNames, (FDir / "target").string(), false);
  ASSERT_EQ(0, Send(LCall, LWriter));
  EXPECT_EQ("o'k & <fine>", LCall.Answer().Status);
  EXPECT_EQ(5, LCall.Answer().Size);
  EXPECT_EQ("first part", FileText(FDir / "target" / "one.bin"));
  EXPECT_EQ("attached bytes", FileText(FDir / "target" / "sub" / "two.bin"));

  const json LCallLogged = Logged()["xml_call"];
  EXPECT_EQ("ManageFileRepoCall", LCallLogged["root"]);
  EXPECT_EQ("Download", LCallLogged["action"]);
  EXPECT_EQ("Gr\xC3\xBC\xC3\x9F"
            "e & <more>",
            LCallLogged["values"]["FileName"])
      << "the server reads what we meant";
  EXPECT_EQ("3", LCallLogged["values"]["Count"]);
}

// The answer brings more streams than names, and lacks its root element.
TEST_F(StandinXmlCall, HostileAnswerIsRefused) {
  Start({{"code", 0},
         {"records",
          {{{{"xml", {{"omit_root", true}, {"values", json::array({json::array({"Status", "ok"})})}}}},
            {{"blob_text", "named"}},
            {{"blob_text", "unnamed"}}}}}});
  test::TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction("Download");
  std::vector<std::string> LNames{"kept.bin"};
  TSimpleFileWriter LWriter(LNames, (FDir / "target").string(), false);
  // The server reported 0; the error comes from the document without a root. The streams behind it
  // are still passed on, so the named one is written.
  EXPECT_EQ(ResultCodes::InternalError, Send(LCall, LWriter));
  EXPECT_EQ("untouched", LCall.Answer().Status);
  EXPECT_EQ("named", FileText(FDir / "target" / "kept.bin"));
  // The second stream had no name and must leave no file behind.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(FDir / "target"), {}));

  // names that would leave the target folder are refused before anything is written
  Start({{"code", 0}, {"records", {{{{"xml", json::object()}}, {{"blob_text", "escape"}}}}}});
  test::TManageFileRepoCall LSecond;
  LSecond.CreateBuffersForAction("Download");
  std::vector<std::string> LEscaping{"../escaped.bin"};
  TSimpleFileWriter LEscapingWriter(LEscaping, (FDir / "target").string(), false);
  // The writer's exception passes through Send to the caller and does not become a result code.
  EXPECT_THROW(Send(LSecond, LEscapingWriter), ESimpleFileWriterError);
  EXPECT_FALSE(std::filesystem::exists(FDir / "escaped.bin"));
}

} // namespace
} // namespace quil
