// Calls against the stand-in management server, plain and over TLS.

#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "model/wire/TempfileStream.h"
#include "tests/platform/net/Peers.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <poll.h>
#include <set>
#include <thread>

using namespace quil;
using json = nlohmann::json;

namespace {

const std::string kScript = std::string(QUIL_SOURCE_DIR) + "/tools/standin-server/standin_server.py";
constexpr std::int64_t kTenMiB = 10 * 1024 * 1024;

// Hashes the whole stream in 64 KiB chunks and returns the digest as lowercase hex, two digits per
// byte. It rewinds first and leaves the position at the end, so a caller that goes on reading has
// to set the position itself.
std::string Sha256(TStream& AStream) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  AStream.SetPosition(0);
  std::vector<std::uint8_t> chunk(65536);
  for (;;) {
    const std::int64_t n = AStream.Read(chunk.data(), static_cast<std::int64_t>(chunk.size()));
    if (n <= 0)
      break;
    EVP_DigestUpdate(ctx, chunk.data(), static_cast<std::size_t>(n));
  }
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  std::string text;
  for (unsigned i = 0; i < length; ++i)
    text += fmt::format("{:02x}", digest[i]);
  return text;
}

// Cancels the first report that lies between the start and the end.
class TCancelHalfway : public IServerRequestProgress {
public:
  void ReceiveData(const void*, std::int64_t ADone, std::int64_t ATotal, bool& AAbort) override {
    // Assigned both ways, so a report of 0 bytes or of the full total clears the flag. With a
    // total of 100, a report of 40 cancels, while 0 and 100 do not.
    AAbort = ADone > 0 && ADone < ATotal;
  }
  void SendData(const void*, std::int64_t, std::int64_t, bool&) override {}
};

// Passes one connection on to the server and counts the TLS records of application data that
// the client sends.
class TRecordCounter {
public:
  // Port 0 lets the system choose a free port, which GetPort then tells the client.
  explicit TRecordCounter(int ATarget) : FListener("127.0.0.1", 0), FTarget(ATarget), FThread([this] { Run(); }) {}
  ~TRecordCounter() {
    // The listener is interrupted before the join so that a Run still waiting for its client does
    // not hold up the destructor. The thread is no longer joinable once DataRecords has been
    // called.
    FListener.Interrupt();
    if (FThread.joinable())
      FThread.join();
  }
  int GetPort() const { return FListener.GetPort(); }
  // Once the client has gone.
  int DataRecords() {
    // The join makes the plain int fit to read without a lock, as Run has finished writing it. It
    // also limits this method to one call: joining the same thread again throws.
    FThread.join();
    return FDataRecords;
  }

private:
  void Run() {
    try {
      auto client = FListener.Accept(TTimeout(30000));
      if (!client)
        return;
      TTcpClient upstream("127.0.0.1", FTarget);
      upstream.Connect();
      // Index 0 is the client and index 1 the server, so 1 - i is the opposite end for either one.
      TTcpConnection* ends[2] = {client.get(), &upstream.Connection()};
      std::string sent;
      std::vector<char> buffer(1 << 16);
      for (;;) {
        // Bytes are relayed as they come, so TLS runs end to end between client and server, and
        // only the unencrypted record headers are readable here. If both sides stay silent for 30
        // seconds, the relay ends.
        pollfd fds[2] = {{ends[0]->Handle(), POLLIN, 0}, {ends[1]->Handle(), POLLIN, 0}};
        if (::poll(fds, 2, 30000) <= 0)
          return;
        for (int i = 0; i < 2; ++i) {
          // Any event counts, not just POLLIN: a hang-up or an error must reach ReadSome too, or
          // the loop would spin on it.
          if (fds[i].revents == 0)
            continue;
          const std::size_t n = ends[i]->ReadSome(buffer.data(), buffer.size());
          ends[1 - i]->WriteAll(buffer.data(), n);
          if (i != 0)
            continue;
          sent.append(buffer.data(), n);
          // type, version, length: 5 bytes before each record's body
          while (sent.size() >= 5) {
            // The length is big-endian: bytes 0x01 and 0x2C give 300, so the record takes 305
            // bytes with its header. The casts keep a char of 0x80 or more from being
            // sign-extended into a wrong length.
            const std::size_t length = static_cast<std::uint8_t>(sent[3]) << 8 | static_cast<std::uint8_t>(sent[4]);
            // A read can end in the middle of a record. The rest stays in the buffer until later
            // reads complete it, so a record is counted once however it was split.
            if (sent.size() < 5 + length)
              break;
            // Type 23 is application data. Under TLS 1.2 the handshake and alert records carry
            // other types, so neither connecting nor closing adds to the count.
            if (sent[0] == 23)
              ++FDataRecords;
            sent.erase(0, 5 + length);
          }
        }
      }
    } catch (const ESocketError&) {
      // either side went
    }
  }

  TTcpServer FListener;
  int FTarget;
  int FDataRecords = 0;
  // Declared last because members are built in this order: the thread starts at once and uses the
  // listener, the target and the counter.
  std::thread FThread;
};

// The parameter chooses the transport: true for TLS, false for a plain socket. A test calls Start
// first, then Connect for each connection, and reads the server's log through Logged.
class StandinServerTest : public ::testing::TestWithParam<bool> {
protected:
  bool Tls() const { return GetParam(); }

  // The server on a free port, answering the connections in order with AAnswers.
  void Start(const json& AAnswers, bool AExpectSizeBlock = false, const std::vector<std::string>& AExtra = {}) {
    const json scenario{
        {"banner", "Quil stand-in server"}, {"expect_size_block", AExpectSizeBlock}, {"answers", AAnswers}};
    // The temporary stream closes at the end of this statement, so the scenario is completely on
    // disk before the server is started.
    std::ofstream(FDir / "scenario.json") << scenario.dump();
    std::filesystem::create_directories(FDir / "blobs");
    std::vector<std::string> args{"/usr/bin/python3",
                                  kScript,
                                  "--scenario",
                                  (FDir / "scenario.json").string(),
                                  "--log",
                                  (FDir / "requests.log").string(),
                                  "--blob-dir",
                                  (FDir / "blobs").string()};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    if (Tls()) {
      // The certificates must exist before the process starts with their paths. Connect later
      // verifies the server against ca.crt from the same directory.
      quil::test::MakeCertificates(FDir.Path());
      args.insert(args.end(), {"--cert", (FDir / "server.crt").string(), "--key", (FDir / "server.key").string()});
    }
    FServer = std::make_unique<quil::test::TPeerProcess>(args);
    // Waiting for this line keeps a test from connecting before the port is known. The prefix is
    // 10 characters long, so "LISTENING 40123" yields 40123.
    FPort = std::stoi(FServer->WaitForLine("LISTENING ").substr(10));
  }

  // Connects and reads the banner.
  std::unique_ptr<TTcpClient> Connect(TTimeout AReadTimeout = TTimeout(30000), int APort = 0) {
    // A port of 0 means the server itself; another value leads through a relay such as
    // TRecordCounter.
    auto client = std::make_unique<TTcpClient>("127.0.0.1", APort != 0 ? APort : FPort);
    client->SetReadTimeout(AReadTimeout);
    if (Tls())
      client->SetTls(ServerTlsSettings(quil::test::kAgentCipherList, (FDir / "ca.crt").string(), true));
    client->Connect();
    TSocketCommunicationConnection connection(client.get());
    // The banner has to be consumed here, or Call would take its bytes for a result code. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ("Quil stand-in server", connection.ReadLn());
    return client;
  }

  // One call: the request out, the result code and (for code 0) the answer in.
  int Call(TTcpClient& AClient, const TBuffer& ARequest, TBuffer& AAnswer) {
    TSocketCommunicationConnection connection(&AClient);
    FProtocol.Write(connection, ARequest);
    const int code = ReadServerResultCode(connection);
    // With any other code nothing more is read and AAnswer stays as the caller passed it.
    if (code == 0)
      FProtocol.Read(connection, AAnswer);
    return code;
  }

  // Parses the log as one JSON object per line, in the order written. A half-written line makes
  // the parse throw, so call it once the requests in question are known to be logged.
  std::vector<json> Logged() {
    std::vector<json> entries;
    std::ifstream in(FDir / "requests.log");
    for (std::string line; std::getline(in, line);)
      entries.push_back(json::parse(line));
    return entries;
  }

  // Declared before FServer and therefore destroyed after it: the directory outlives the process
  // that keeps its log and blobs there.
  quil::test::TempDir FDir;
  std::unique_ptr<quil::test::TPeerProcess> FServer;
  int FPort = 0;
  // Shared by the calls of one test, so a setting or listener given to it holds for the later
  // calls too.
  TStreamBasedProtocol FProtocol;
};

} // namespace

TEST_P(StandinServerTest, ATenMebibyteStreamMakesARoundTripIntoATemporaryFile) {
  // The echo pair is record and field: {0, 2} sends back the third field of the request's first
  // record, which is the blob.
  Start(
      json::array({{{"code", 0}, {"size_block", true}, {"records", {{{{"text", "\u00C4rger"}}, {{"echo", {0, 2}}}}}}}}),
      true);
  auto blob = std::make_unique<TMemoryStream>();
  blob->SetSize(kTenMiB);
  // The pattern repeats every 251 bytes, which does not divide a power-of-two chunk size, so
  // chunks that were swapped or lost would change the hash. At i = 36 the value is 252 % 251 = 1.
  for (std::int64_t i = 0; i < kTenMiB; ++i)
    blob->Memory()[i] = static_cast<std::uint8_t>(i * 7 % 251);
  // Hashed now because the blob is moved into the request below.
  const std::string sent = Sha256(*blob);
  TUlvexBuffer request(true);
  request.WriteFields(true, {"GetJobs", "\xC3\x84rger"});
  // False adds the field to the current record; true, as in the line above, begins a new one.
  request.WriteStreamField(false, std::move(blob));
  // Must agree with the true passed to Start, which tells the server to expect the size block.
  FProtocol.SetIncludeBufferSize(true);

  auto client = Connect();
  TUlvexBuffer answer(true);
  ASSERT_EQ(0, Call(*client, request.RawBuffer, answer.RawBuffer));
  ASSERT_EQ(1, answer.GetRecordCount());
  ASSERT_EQ(2u, answer.RawBuffer[0].size());
  EXPECT_EQ("\xC3\x84rger", answer.RawBuffer[0][0].AsString);
  // The cast checks that a blob of this size arrives in a temporary file and not in memory. The
  // pointer is borrowed from the answer, which still owns the stream.
  auto* file = dynamic_cast<TTempFileStream*>(answer.RawBuffer[0][1].AsBlob.get());
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(kTenMiB, file->GetSize());
  EXPECT_EQ(sent, Sha256(*file));

  const auto log = Logged();
  ASSERT_EQ(1u, log.size());
  const json& records = log[0]["records"];
  // The size block counts text as two bytes per character, not as UTF-8: 7 characters of GetJobs
  // and 5 of the second field make 24, plus 10485760 for the blob, 10485784 in all.
  EXPECT_EQ(2 * (7 + 5) + kTenMiB, log[0]["size_block"].get<std::int64_t>());
  EXPECT_EQ("GetJobs", records[0][0]["text"]);
  EXPECT_EQ("\xC3\x84rger", records[0][1]["text"]) << "the server decodes the text as we meant it";
  EXPECT_EQ(kTenMiB, records[0][2]["size"].get<std::int64_t>());
  EXPECT_EQ(sent, records[0][2]["sha256"]);
}

TEST_P(StandinServerTest, CancellingFromAProgressListenerAbortsTheExchange) {
  // The answer is large so that progress is reported between its start and its end, which is what
  // the listener needs to cancel.
  Start(json::array({{{"code", 0}, {"size_block", true}, {"records", {{{{"blob_size", kTenMiB}}}}}}}));
  FProtocol.RegisterActivityListener(std::make_shared<TCancelHalfway>());
  auto client = Connect();
  TUlvexBuffer request(true);
  request.WriteFields(true, {"Download"});
  TUlvexBuffer answer(true);
  try {
    Call(*client, request.RawBuffer, answer.RawBuffer);
    // Reached only if Call returns normally. An exception of another type is not caught below and
    // fails the test as well.
    FAIL() << "the exchange went on";
  } catch (const ECommunicationAbort& e) {
    EXPECT_STREQ("Command call has been canceled", e.what());
  }
}

TEST_P(StandinServerTest, EachScriptedFaultGivesItsCleanError) {
  const json halfRecord = {{{{"text", "part"}}, {{"blob_size", 1 << 20}}}};
  // Each connection takes the next answer, so this list and the cases below must keep the same
  // order and length.
  Start(json::array({
      {{"fault", "busy"}},
      {{"fault", "garbage_code"}},
      {{"fault", "delay"}, {"delay_ms", 60000}},
      {{"fault", "half_answer"}, {"size_block", true}, {"records", halfRecord}},
      {{"fault", "drop"}},
      {{"fault", "huge_length"}, {"records", {{{{"text", "x"}}}}}},
      {{"fault", "negative_count"}},
      {{"code", 0}, {"records", {{{{"text", "fine"}}}}}},
  }));
  TUlvexBuffer request(true);
  request.WriteFields(true, {"Ping"});
  struct TCase {
    const char* Name;
    TTimeout ReadTimeout;
    std::function<void(TTcpClient&)> Check;
  } cases[] = {
      {"busy", TTimeout(30000),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         EXPECT_EQ(16, Call(AClient, request.RawBuffer, answer));
       }},
      {"garbage code", TTimeout(30000),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         EXPECT_EQ(-1, Call(AClient, request.RawBuffer, answer));
       }},
      {"delay", TTimeout(300),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         // The client waits 300 ms against a delay of 60000 ms, so the timeout comes long before
         // any answer could.
         EXPECT_THROW(Call(AClient, request.RawBuffer, answer), EReadTimeout);
       }},
      {"half answer", TTimeout(30000),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         EXPECT_THROW(Call(AClient, request.RawBuffer, answer), EConnectionClosed);
       }},
      {"drop", TTimeout(30000),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         EXPECT_THROW(Call(AClient, request.RawBuffer, answer), EConnectionClosed);
       }},
      {"huge length", TTimeout(30000),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         EXPECT_THROW(Call(AClient, request.RawBuffer, answer), EStreamLengthError);
       }},
      {"negative count", TTimeout(30000),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         EXPECT_THROW(Call(AClient, request.RawBuffer, answer), EStreamBasedProtocolError);
       }},
      {"and then a good answer", TTimeout(30000),
       [&](TTcpClient& AClient) {
         TBuffer answer;
         // Runs last to show that the server still answers normally after the seven faults.
         EXPECT_EQ(0, Call(AClient, request.RawBuffer, answer));
         ASSERT_EQ(1u, answer.size());
         EXPECT_EQ("fine", answer[0][0].AsString);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new connection per case moves the server on to its next answer and carries nothing over
    // from the broken exchange before.
    auto client = Connect(c.ReadTimeout);
    c.Check(*client);
  }
  EXPECT_EQ(8u, Logged().size()) << "every request was decoded";
}

// A fleet's connections are served side by side: one held by a slow answer keeps nobody
// waiting, and every request of many at once is logged on a line of its own.
TEST_P(StandinServerTest, ConnectionsAreServedAtOnceAndEachRequestIsLoggedWhole) {
  constexpr int kClients = 32;
  // Ten minutes is far longer than the test should run, so the first connection stays unanswered
  // throughout. The second answer, the last in the list, serves all 32 clients that follow.
  json answers = json::array({{{"fault", "delay"}, {"delay_ms", 600000}}});
  answers.push_back({{"code", 0}, {"records", {{{{"echo", {0, 1}}}}}}});
  Start(answers);
  auto held = Connect();
  TUlvexBuffer first(true);
  first.WriteFields(true, {"Held"});
  {
    TSocketCommunicationConnection connection(held.get());
    // Only the request is written. Reading the result code here would block on the delayed answer.
    FProtocol.Write(connection, first.RawBuffer);
  }
  // The held request takes the first (delayed) answer only if it is logged before the others
  // arrive; on a busy machine its thread may come late.
  const auto heldLogged = [&] {
    // Looks at the raw text for a line end instead of using Logged, which would throw on a line
    // still being written.
    std::ifstream in(FDir / "requests.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find('\n') != std::string::npos;
  };
  // Gives up after 6000 waits of 10 ms, about a minute.
  for (int tries = 0; !heldLogged() && tries < 6000; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(heldLogged());
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> answered(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      try {
        // Each thread has its own protocol object, so none of them share state through FProtocol.
        TStreamBasedProtocol protocol;
        auto client = Connect();
        TUlvexBuffer request(true);
        request.WriteFields(true, {"Ping"});
        auto blob = std::make_unique<TMemoryStream>();
        // The size identifies the client: 4096 for the first, 4127 for the last. An answer that
        // reached the wrong client shows up as a wrong number.
        blob->SetSize(4096 + i);
        request.WriteStreamField(false, std::move(blob));
        TSocketCommunicationConnection connection(client.get());
        protocol.Write(connection, request.RawBuffer);
        TBuffer answer;
        if (ReadServerResultCode(connection) == 0)
          protocol.Read(connection, answer);
        // An unexpected result code or answer shape leaves the string empty, which fails the
        // comparison after the join.
        if (answer.size() == 1 && answer[0].size() == 1 && answer[0][0].AsBlob)
          answered[static_cast<std::size_t>(i)] = std::to_string(answer[0][0].AsBlob->GetSize());
      } catch (const std::exception& e) {
        // An exception leaving a thread would end the whole test program, so its text is stored
        // and appears in the failed comparison.
        answered[static_cast<std::size_t>(i)] = e.what();
      }
    });
  for (auto& client : clients)
    client.join();
  for (int i = 0; i < kClients; ++i)
    EXPECT_EQ(std::to_string(4096 + i), answered[static_cast<std::size_t>(i)]) << "client " << i;
  const auto log = Logged();
  ASSERT_EQ(static_cast<std::size_t>(kClients + 1), log.size());
  // A set, so a size logged twice in place of another leaves fewer than 32 entries.
  std::set<std::int64_t> sizes;
  for (const json& entry : log)
    if (entry["records"][0][0]["text"] == "Ping")
      sizes.insert(entry["records"][0][1]["size"].get<std::int64_t>());
  EXPECT_EQ(static_cast<std::size_t>(kClients), sizes.size());
  EXPECT_EQ("Held", log[0]["records"][0][0]["text"]) << "logged while its answer is still held";
}

// The answers log holds the answers that went out whole: not a dropped or a cut one.
TEST_P(StandinServerTest, TheAnswersLogKeepsOnlyAnswersSentWhole) {
  Start(json::array({{{"code", 0}, {"records", {{{{"text", "fine"}}}}}},
                     {{"fault", "drop"}},
                     {{"fault", "half_answer"}, {"records", {{{{"blob_size", 1 << 20}}}}}}}),
        false, {"--answers-log", (FDir / "answers.log").string()});
  TUlvexBuffer request(true);
  request.WriteFields(true, {"Ping"});
  // The connections run one after another, so connection 0 gets the good answer, 1 the drop and 2
  // the cut.
  for (int i = 0; i < 3; ++i) {
    auto client = Connect();
    TBuffer answer;
    try {
      Call(*client, request.RawBuffer, answer);
    } catch (const std::exception&) {
      // the dropped and the cut answer
    }
  }
  ASSERT_EQ(3u, Logged().size());
  // The mark follows the answer on the server's side: looked for until it is there.
  std::vector<int> answered;
  // Tries up to 400 times, 25 ms apart, so about ten seconds, and stops at the first entry found.
  for (int i = 0; i < 400 && answered.empty(); ++i) {
    std::ifstream in(FDir / "answers.log");
    for (std::string line; std::getline(in, line);)
      answered.push_back(json::parse(line)["connection"].get<int>());
    if (answered.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // One element with the value 0, not an empty vector: connections are numbered from 0.
  EXPECT_EQ(std::vector<int>{0}, answered);
}

// Records are what TLS shows.
class StandinServerTlsTest : public StandinServerTest {};

// A request of many small fields leaves in one TLS record, and the server reads it as sent.
TEST_P(StandinServerTlsTest, ARequestOfSmallFieldsLeavesInOneRecord) {
  Start(json::array({{{"code", 0}, {"records", {{{{"text", "fine"}}}}}}}));
  TUlvexBuffer request(true);
  request.WriteFields(true, {"GetJobs", "one", "two", "three"});
  request.WriteFields(true, {"four", "five"});
  auto blob = std::make_unique<TMemoryStream>();
  blob->WriteBuffer("blob", 4);
  request.WriteStreamField(false, std::move(blob));
  // Sits between client and server, which is why Connect below is given its port instead of FPort.
  TRecordCounter counter(FPort);
  {
    // The inner block closes the client before DataRecords joins the relay thread, which would
    // otherwise wait for its poll to time out.
    auto client = Connect(TTimeout(30000), counter.GetPort());
    TBuffer answer;
    ASSERT_EQ(0, Call(*client, request.RawBuffer, answer));
    ASSERT_EQ(1u, answer.size());
    EXPECT_EQ("fine", answer[0][0].AsString);
  }
  EXPECT_EQ(1, counter.DataRecords());
  const auto log = Logged();
  ASSERT_EQ(1u, log.size());
  const json& records = log[0]["records"];
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("three", records[0][3]["text"]);
  // The second WriteFields call began a new record, and the blob followed as its third field.
  EXPECT_EQ("five", records[1][1]["text"]);
  EXPECT_EQ(4, records[1][2]["size"].get<std::int64_t>());
}

// Runs each test of the fixture twice, with names ending in Plain or Tls.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, StandinServerTest, ::testing::Bool(),
                         [](const auto& AInfo) { return AInfo.param ? "Tls" : "Plain"; });
// The derived fixture is a suite of its own, so only its own test runs here and the base tests are
// not repeated.
INSTANTIATE_TEST_SUITE_P(Tls, StandinServerTlsTest, ::testing::Values(true));
