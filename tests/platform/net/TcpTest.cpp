/*
 * Exercises TCP connections, the client, the server and the bandwidth throttle within the process,
 * then runs the client's TLS side against openssl s_server child processes. The plain tests pair
 * two connections over a local socket or let a server and a client meet on a port the system
 * picks. The TLS tests share a fixture: it makes two sets of certificates, StartServer launches a
 * server and records its port, and Client builds a client for that port, so the server has to be
 * started first. Read time-outs on most connections turn a lost byte into a failure instead of a
 * hang.
 */
#include "platform/net/Tcp.h"
#include "platform/rtl/Clock.h"
#include "tests/platform/net/Peers.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <tuple>

using namespace quil;

namespace {

// ReadExact either fills the whole buffer or throws, so the text has exactly ACount characters and
// a short transfer shows as an exception, not as a shorter string.
std::string ReadText(TTcpConnection& AConnection, std::size_t ACount) {
  std::string text(ACount, '\0');
  AConnection.ReadExact(text.data(), ACount);
  return text;
}

// Connected ends of a local stream socket pair.
struct TSocketPair {
  // The two descriptors are connected from the start, so no listener, port or accept is involved.
  // Each connection takes over its descriptor and closes it when destroyed.
  TSocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair");
    A = std::make_unique<TTcpConnection>(fds[0]);
    B = std::make_unique<TTcpConnection>(fds[1]);
  }
  // Held by pointer so that a test can close one end alone: resetting B is how the tests below
  // make A see a lost peer.
  std::unique_ptr<TTcpConnection> A;
  std::unique_ptr<TTcpConnection> B;
};

} // namespace

// Port 0 lets the system choose, and GetPort then reports the port that was really bound. The
// whole exchange runs in one thread with one round trip per address family.
TEST(TcpClient, TalksToAServerOnAFreePortOverIPv4AndIPv6) {
  for (const auto& [host, version] :
       {std::pair{"127.0.0.1", TSocketIPVersion::IPv4}, std::pair{"::1", TSocketIPVersion::IPv6}}) {
    SCOPED_TRACE(host);
    TTcpServer server(host, 0);
    ASSERT_GT(server.GetPort(), 0);
    TTcpClient client(host, server.GetPort());
    client.SetIPVersion(version);
    client.SetReadTimeout(TTimeout(10000));
    // Connect returns although Accept has not been called yet: the kernel completes the TCP
    // handshake for a listening socket and queues the connection until Accept takes it.
    client.Connect();
    auto peer = server.Accept(TTimeout(10000));
    ASSERT_TRUE(peer);
    client.Connection().WriteAll("ping", 4);
    EXPECT_EQ("ping", ReadText(*peer, 4));
    peer->WriteAll("pong", 4);
    EXPECT_EQ("pong", ReadText(client.Connection(), 4));
  }
}

TEST(TcpClient, ReportsRefusedConnectionsAndUnknownHosts) {
  int port;
  {
    // The server lives only long enough to learn a port number. Once this block closes it nobody
    // listens there, and the connect below is refused at once instead of timing out.
    TTcpServer server("127.0.0.1", 0);
    port = server.GetPort();
  }
  TTcpClient client("127.0.0.1", port);
  EXPECT_THROW(client.Connect(), ESocketError);
  EXPECT_FALSE(client.Connected());
  // The top-level domain .invalid is reserved and does not resolve, so this one fails at the name
  // lookup, before there is an address to connect to.
  TTcpClient nowhere("no-such-host.invalid", 2106);
  EXPECT_THROW(nowhere.Connect(), ESocketError);
  // Asking for the connection of a client that has none throws the same error class, so callers
  // never get a null reference to use.
  EXPECT_THROW(nowhere.Connection(), ESocketError);
}

TEST(TcpServer, InterruptEndsAWaitWithoutTimeOutAndEveryLaterOne) {
  TTcpServer server("127.0.0.1", 0);
  bool ended = false;
  // The interrupt may come before or after this thread enters Accept. Both orders must end the
  // wait, which works because the interrupt is a lasting state of the server and not a single
  // wake-up. The join makes it valid to read the plain bool afterwards.
  std::thread waiter([&] { ended = server.Accept() == nullptr; });
  server.Interrupt();
  waiter.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(nullptr, server.Accept());
}

TEST(TcpConnection, TimesOutAndSeesTheClosedPeer) {
  TSocketPair pair;
  // Nothing has been sent yet, so the 20 ms run out in full; the zero time-out further down only
  // polls.
  pair.A->SetReadTimeout(TTimeout(20));
  char byte;
  EXPECT_THROW(pair.A->ReadExact(&byte, 1), EReadTimeout);
  EXPECT_FALSE(pair.A->HasBufferedData());
  EXPECT_FALSE(pair.A->WaitReadable(TTimeout(0)));

  pair.B->WriteAll("x", 1);
  EXPECT_TRUE(pair.A->WaitReadable(TTimeout(10000)));
  EXPECT_TRUE(pair.A->HasBufferedData());
  // The check must neither throw while the peer is alive nor consume the waiting byte: the same
  // 'x' is read after the close below.
  pair.A->CheckForDisconnect();

  // The order matters here: the byte sent before the close is delivered first, and only the next
  // read reports the closed peer. The write at the end has to give the same exception, not a
  // SIGPIPE.
  pair.B.reset();
  EXPECT_EQ('x', static_cast<char>(pair.A->ReadByte())) << "what came before the close is still read";
  EXPECT_THROW(pair.A->ReadExact(&byte, 1), EConnectionClosed);
  EXPECT_THROW(pair.A->CheckForDisconnect(), EConnectionClosed);
  EXPECT_THROW(pair.A->WriteAll("y", 1), EConnectionClosed);
}

TEST(TcpConnection, LargeTransfersArriveWholeWhileBothSidesWork) {
  TSocketPair pair;
  // Over 5 MiB is far more than a socket buffer usually takes, so one WriteAll needs many partial
  // sends and one ReadExact many partial reads. The odd 17 bytes leave a remainder after the round
  // blocks.
  std::string data(5 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 31 % 253);
  // Writing needs a thread of its own: without a reader at work the sender would block on a full
  // socket buffer and the read below would not be reached.
  std::thread writer([&] { pair.B->WriteAll(data.data(), data.size()); });
  pair.A->SetReadTimeout(TTimeout(30000));
  const std::string received = ReadText(*pair.A, data.size());
  writer.join();
  // Compared as a bool so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(received == data);
}

// At 1000 bytes a second 500 bytes take 500 ms, so the first two calls wait 500 ms each. After
// 2000 ms of idle time the next 1000 bytes, worth 1000 ms, are already covered and cause no third
// wait.
TEST(BandwidthThrottle, WaitsTheTimeTheBytesMayTakeAtTheLimit) {
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride use(clock);
  std::vector<std::chrono::nanoseconds> waits;
  // The wait function stands in for sleeping: it records the wait and moves the fake clock by it,
  // so the throttle sees the time pass while the test takes none.
  TBandwidthThrottle throttle(1000, [&](std::chrono::nanoseconds AWait) {
    waits.push_back(AWait);
    clock->Advance(std::chrono::duration_cast<std::chrono::milliseconds>(AWait));
  });
  throttle.Transferred(500);
  throttle.Transferred(500);
  clock->Advance(std::chrono::milliseconds(2000));
  throttle.Transferred(1000);
  ASSERT_EQ(2u, waits.size()) << "after a pause the bytes are within the limit";
  EXPECT_EQ(std::chrono::milliseconds(500), waits[0]);
  EXPECT_EQ(std::chrono::milliseconds(500), waits[1]);

  // A limit of 0 means no limit: even 1 GiB in one call must not reach the wait function.
  TBandwidthThrottle unlimited(0, [&](std::chrono::nanoseconds) { FAIL() << "no limit, no wait"; });
  unlimited.Transferred(1 << 30);
}

TEST(TcpConnection, PassesEveryTransferToTheThrottle) {
  // Adds up what it is told, so the totals hold however many pieces the connection splits a
  // transfer into. The test keeps its own shared pointers to read them afterwards.
  struct TCounter : IBandwidthThrottle {
    void Transferred(std::size_t ABytes) override { Bytes += ABytes; }
    std::size_t Bytes = 0;
  };
  TSocketPair pair;
  auto sent = std::make_shared<TCounter>();
  auto received = std::make_shared<TCounter>();
  pair.A->SetThrottle(sent);
  pair.B->SetThrottle(received);
  pair.A->WriteAll("twelve bytes", 12);
  EXPECT_EQ("twelve bytes", ReadText(*pair.B, 12));
  EXPECT_EQ(12u, sent->Bytes);
  EXPECT_EQ(12u, received->Bytes);
}

// Held writes leave together: not before Flush or the next read, in order however large, and
// a discard or a closed peer sends nothing.
TEST(TcpConnection, HeldWritesLeaveAtFlushOrBeforeAReadAndADiscardDropsThem) {
  TSocketPair pair;
  pair.A->SetReadTimeout(TTimeout(20000));
  pair.B->SetReadTimeout(TTimeout(20000));

  pair.A->HoldWrites();
  pair.A->WriteAll("dropped", 7);
  // The discard also ends the hold, which is why the "x" after it arrives without a Flush.
  pair.A->DiscardHeldWrites();
  pair.A->WriteAll("x", 1);
  EXPECT_EQ("x", ReadText(*pair.B, 1)) << "after a discard a write goes out at once";

  pair.A->HoldWrites();
  pair.A->WriteAll("hel", 3);
  pair.A->WriteAll("lo", 2);
  // Both pieces are still on A's side. After the Flush they arrive as one run of 5 bytes in the
  // order they were written.
  EXPECT_FALSE(pair.B->HasBufferedData());
  pair.A->Flush();
  EXPECT_EQ("hello", ReadText(*pair.B, 5));

  // pieces around and above the buffer's size keep their order
  std::string large(200 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 7 % 251);
  // The pieces add up to 4 + 204800 + 4 + 61440 + 3 = 266251 bytes, and the varied pattern in the
  // large one makes a swapped or repeated part visible.
  const std::string expected = "head" + large + "tail" + std::string(60 * 1024, 'z') + "end";
  std::string received;
  // The reader has to run during the writes, because the large pieces may not wait for a Flush and
  // could fill the socket buffer.
  std::thread reader([&] { received = ReadText(*pair.B, expected.size()); });
  pair.A->HoldWrites();
  pair.A->WriteAll("head", 4);
  pair.A->WriteAll(large.data(), large.size());
  pair.A->WriteAll("tail", 4);
  const std::string zs(60 * 1024, 'z');
  pair.A->WriteAll(zs.data(), zs.size());
  pair.A->WriteAll("end", 3);
  // a read sends what is held before it waits for the answer
  std::thread answer([&] {
    // B answers only after it has received all the bytes, including the small "end". If A's read
    // did not send the held rest first, both sides would wait for each other until the time-outs.
    reader.join();
    pair.B->WriteAll("ok", 2);
  });
  EXPECT_EQ("ok", ReadText(*pair.A, 2));
  answer.join();
  EXPECT_TRUE(received == expected);

  pair.A->HoldWrites();
  pair.A->WriteAll("late", 4);
  // The held bytes have not touched the socket, so the loss of the peer comes to light in Flush
  // and not in WriteAll.
  pair.B.reset();
  EXPECT_THROW(pair.A->Flush(), EConnectionClosed);
}

// ---- TLS against openssl s_server ---------------------------------------------------------

namespace {

// Gives each test a fresh folder with certificates and remembers the port of the server started
// last. The server belongs to the test through the returned pointer; resetting it ends the
// process.
class TlsTest : public ::testing::Test {
protected:
  // Clients trust the CA without a prefix. The "other-" set has the same host names but another
  // CA, so a refusal of its server certificate can only come from the trust and not from the name.
  void SetUp() override {
    quil::test::MakeCertificates(FDir.Path());
    quil::test::MakeCertificates(FDir.Path(), "other-");
  }

  // s_server on a free port; ready once it says ACCEPT.
  // APort 0: a free port.
  std::unique_ptr<quil::test::TPeerProcess> StartServer(const std::vector<std::string>& AOptions,
                                                        const std::string& APrefix = "", int APort = 0) {
    FPort = APort;
    if (FPort == 0) {
      // Binding port 0 finds a free port; the probe closes at the end of this block so that
      // s_server can bind the same number.
      TTcpServer probe("127.0.0.1", 0);
      FPort = probe.GetPort();
    }
    std::vector<std::string> args{"openssl",
                                  "s_server",
                                  "-rev",
                                  "-accept",
                                  "127.0.0.1:" + std::to_string(FPort),
                                  "-cert",
                                  (FDir / (APrefix + "server.crt")).string(),
                                  "-key",
                                  (FDir / (APrefix + "server.key")).string()};
    // The caller's options go last, after the fixed arguments, and choose things such as the
    // protocol version and the ciphers.
    args.insert(args.end(), AOptions.begin(), AOptions.end());
    auto server = std::make_unique<quil::test::TPeerProcess>(args);
    // Before this line the port is not open yet, and an early connect would be refused.
    server->WaitForLine("ACCEPT");
    return server;
  }

  // Takes the port from FPort at the time of the call, so a client made before a later StartServer
  // keeps pointing to the earlier port.
  TTcpClient Client(const std::string& AHost = "127.0.0.1") {
    TTcpClient client(AHost, FPort);
    client.SetReadTimeout(TTimeout(20000));
    TTlsSettings tls;
    tls.Enabled = true;
    tls.CipherList = quil::test::kAgentCipherList;
    tls.CAFile = (FDir / "ca.crt").string();
    client.SetTls(tls);
    return client;
  }

  quil::test::TempDir FDir;
  int FPort = 0;
};

} // namespace

TEST_F(TlsTest, AServerOfTls12WithTheAgentsCipherListAcceptsUs) {
  auto server = StartServer({"-tls1_2", "-cipher", quil::test::kAgentCipherList});
  // The server certificate names both: the address is matched against its IP entry, localhost
  // against its DNS entry.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    TTcpClient client = Client(host);
    client.SetIPVersion(TSocketIPVersion::IPv4);
    client.Connect();
    EXPECT_EQ("TLSv1.2", client.Connection().TlsProtocol());
    EXPECT_NE(std::string::npos, std::string(quil::test::kAgentCipherList).find(client.Connection().TlsCipher()));
    client.Connection().WriteAll("abc\n", 4);
    client.Disconnect();
  }
}

// A later call to the same server resumes the session of the first, but only under the same
// settings, and a server that cannot resume it is checked again in full.
TEST_F(TlsTest, ALaterConnectionResumesTheSessionOnlyWithTheSameSettingsAndServer) {
  // Makes one complete connection per call, since a session can only be resumed by a later
  // connection, and reports whether this one was.
  const auto resumed = [](TTcpClient& AClient) {
    AClient.Connect();
    const bool result = AClient.Connection().TlsResumed();
    AClient.Disconnect();
    return result;
  };
  auto server = StartServer({"-tls1_2"});
  TTcpClient client = Client();
  EXPECT_FALSE(resumed(client));
  EXPECT_TRUE(resumed(client));
  EXPECT_TRUE(resumed(client));

  // another CA file: its own context, which never saw the session
  std::filesystem::copy_file(FDir / "ca.crt", FDir / "copy-ca.crt");
  // The copy has the same content under another path, and still the first connection is a full
  // handshake: settings count as equal by the file's name, not by what it holds.
  TTcpClient copied = Client();
  TTlsSettings tls = copied.GetTls();
  tls.CAFile = (FDir / "copy-ca.crt").string();
  copied.SetTls(tls);
  EXPECT_FALSE(resumed(copied));

  // a new server on the same port with a certificate of another CA
  server.reset();
  // FPort is passed on so that the address stays the one the client has a session for. The new
  // process does not know that session, so a full handshake follows, and its certificate fails
  // against the client's CA.
  server = StartServer({"-tls1_2"}, "other-", FPort);
  EXPECT_THROW(client.Connect(), ETlsError);
}

// The client does not go above TLS 1.2, so the two sides share no version. The failure has to
// leave the client unconnected.
TEST_F(TlsTest, RefusesATls13OnlyServer) {
  auto server = StartServer({"-tls1_3"});
  TTcpClient client = Client();
  EXPECT_THROW(client.Connect(), ETlsError);
  EXPECT_FALSE(client.Connected());
}

TEST_F(TlsTest, RefusesACertificateFromAnotherCAOrForAnotherName) {
  auto server = StartServer({"-tls1_2"}, "other-");
  TTcpClient client = Client();
  try {
    client.Connect();
    FAIL() << "a certificate of another CA was accepted";
  } catch (const ETlsError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("certificate")) << e.what();
  }
  server.reset();

  // Now the CA is the right one and only the name differs: HostName replaces the address as the
  // name to check, and the certificate lists just localhost and 127.0.0.1.
  server = StartServer({"-tls1_2"});
  TTcpClient named = Client();
  TTlsSettings tls = named.GetTls();
  tls.HostName = "server.example";
  named.SetTls(tls);
  EXPECT_THROW(named.Connect(), ETlsError) << "the certificate does not name server.example";
}

// A CA file is the only trust: the system's (here a bundle named by SSL_CERT_FILE) is trusted
// only without one, and a certificate that neither holds is refused. The bundle is read once
// per process, so the connections run in a process of their own.
TEST_F(TlsTest, ACAFileIsTheOnlyTrustAndTheSystemsBundleServesWithoutOne) {
  // In this style the child starts the test program anew and runs this test from SetUp up to the
  // statement, so no earlier test has read the bundle in that process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  quil::test::MakeCertificates(FDir.Path(), "third-");
  // The three values are the server's certificate set, whether the client names a CA file, and
  // whether it should connect. The system's bundle holds the "other-" CA: that server is refused
  // with a CA file and accepted without one, the unprefixed one the other way round, and "third-"
  // is refused both times.
  EXPECT_EXIT(
      {
        ::setenv("SSL_CERT_FILE", (FDir / "other-ca.crt").c_str(), 1);
        int failures = 0;
        int bit = 1;
        for (const auto& [prefix, withCAFile, trusted] :
             std::vector<std::tuple<std::string, bool, bool>>{{"other-", true, false},
                                                              {"", true, true},
                                                              {"third-", true, false},
                                                              {"other-", false, true},
                                                              {"", false, false},
                                                              {"third-", false, false}}) {
          auto server = StartServer({"-tls1_2"}, prefix);
          TTcpClient client = Client();
          if (!withCAFile) {
            TTlsSettings tls = client.GetTls();
            tls.CAFile.clear();
            client.SetTls(tls);
          }
          bool accepted = true;
          try {
            client.Connect();
          } catch (const ETlsError&) {
            accepted = false;
          }
          // Runs after a refused connect as well, so disconnecting a client that is not connected
          // has to be harmless.
          client.Disconnect();
          // Each case owns one bit of the exit code, so the code tells which ones went wrong: if
          // only the third and the fifth fail it is 4 + 16 = 20. Six cases reach at most 63, which
          // fits the 8 bits of an exit status.
          if (accepted != trusted)
            failures |= bit;
          bit <<= 1;
        }
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// A context made ahead serves the connections with the same settings; one that cannot be made
// is said so, and the connection then gives the reason.
TEST_F(TlsTest, AContextMadeAheadServesTheConnectionAndABadCAFileIsToldAtConnect) {
  auto server = StartServer({"-tls1_2"});
  TTcpClient client = Client();
  // Uses the very settings of the client, because only equal settings lead to the same context.
  EXPECT_TRUE(PrepareTlsClient(client.GetTls()));
  client.Connect();
  EXPECT_EQ("TLSv1.2", client.Connection().TlsProtocol());
  client.Disconnect();

  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the next lines load it.
  std::ofstream(FDir / "broken-ca.crt") << "not a certificate";
  TTlsSettings tls = client.GetTls();
  tls.CAFile = (FDir / "broken-ca.crt").string();
  // Preparing reports the failure as false and does not throw. The connect with the same settings
  // then raises the error, whose text has to name the file.
  EXPECT_FALSE(PrepareTlsClient(tls));
  client.SetTls(tls);
  try {
    client.Connect();
    FAIL() << "a broken CA file was accepted";
  } catch (const ETlsError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("broken-ca.crt")) << e.what();
  }
}

// The server's certificate comes from the CA the client does not trust, so connecting at all shows
// that the check is off. The second connection must warn again, even though the settings are the
// same.
TEST_F(TlsTest, WithoutVerificationEveryConnectionWarns) {
  auto server = StartServer({"-tls1_2"}, "other-");
  std::vector<std::string> warnings;
  TTcpClient client = Client();
  TTlsSettings tls = client.GetTls();
  tls.VerifyPeer = false;
  tls.OnWarning = [&](const std::string& AText) { warnings.push_back(AText); };
  client.SetTls(tls);
  client.Connect();
  client.Disconnect();
  client.Connect();
  ASSERT_EQ(2u, warnings.size());
  EXPECT_EQ("TLS certificate verification is turned off for 127.0.0.1:" + std::to_string(FPort), warnings[0]);
}

// With SIGPIPE at its default a write to a lost TLS peer would end the process; it must be an
// error of the write, and the close after it must not raise the signal either.
TEST_F(TlsTest, AWriteToALostPeerIsAnErrorNotASignal) {
  struct sigaction previous {};
  struct sigaction fallback {};
  // The handling of SIGPIPE belongs to the whole process, so the old action is saved here and put
  // back at the end for the tests that follow.
  fallback.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &fallback, &previous);
  auto server = StartServer({"-tls1_2"});
  TTcpClient client = Client();
  client.Connect();
  server.reset();
  const std::string block(16 * 1024, 'x');
  bool failed = false;
  // The first writes after the server's end can still succeed, as the kernel accepts them before
  // it learns of the loss. The loop therefore goes on until one fails, with short pauses, and
  // gives up after 2000 blocks, about 31 MiB.
  for (int i = 0; i < 2000 && !failed; ++i) {
    try {
      client.Connection().WriteAll(block.data(), block.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } catch (const EConnectionClosed&) {
      failed = true;
    }
  }
  // Has to come before the old action is restored: closing TLS may write to the socket once more,
  // and SIGPIPE would still end the process here.
  client.Disconnect();
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_TRUE(failed) << "writes to a server that is gone kept succeeding";
}

// A hook that raises ends every wait on the socket: a handshake with a server that never
// answers, and a read that would wait without a time-out; the hook runs while they wait.
TEST(TcpClient, TheWaitHookEndsAHandshakeAndAReadThatWouldNeverEnd) {
  struct TStop {};
  // Never accepts. The TCP connect succeeds through the listen queue, but nobody answers the TLS
  // greeting, so the client stays in the handshake.
  TTcpServer server("127.0.0.1", 0);
  std::atomic<int> calls{0};
  auto hook = [&] {
    // Three calls return and the fourth throws. TStop has no base class, so it reaches the test
    // only if the code in between lets foreign exceptions through unchanged.
    if (++calls > 3)
      throw TStop{};
  };
  TTcpClient client("127.0.0.1", server.GetPort());
  client.SetConnectTimeout(kNoTimeout);
  TTlsSettings tls;
  tls.Enabled = true;
  tls.VerifyPeer = false;
  client.SetTls(tls);
  client.SetWaitHook(hook);
  EXPECT_THROW(client.Connect(), TStop) << "the silent server never ends the handshake";
  EXPECT_FALSE(client.Connected());

  calls = 0;
  TSocketPair pair;
  pair.A->SetWaitHook(hook);
  char byte;
  EXPECT_THROW(pair.A->ReadExact(&byte, 1), TStop);
  // Exactly four calls: the wait ended with the first throw and did not call the hook again.
  EXPECT_EQ(4, calls.load());
}
