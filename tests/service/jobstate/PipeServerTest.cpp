// The job-state pipe server against raw socket clients: the handshake, the byte format, the
// slot limit, cut-offs and who may announce a shutdown.

#include "platform/rtl/TextEncoding.h"
#include "platform/windows/NamedPipes.h"
#include "service/jobstate/PipeServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace quil;
using namespace std::chrono_literals;

namespace {

const std::string kSession = "QuilClientJobStateNotifier";

std::string Int32(std::int32_t AValue) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &AValue, 4);
  return bytes;
}
std::string Str(const std::string& AText) {
  std::string utf16 = Utf8ToUtf16LE(AText);
  return Int32(static_cast<std::int32_t>(utf16.size())) + utf16;
}
std::string Msg(std::int32_t AId, const std::string& AText) { return Int32(AId) + Str(AText); }

class TRawClient {
public:
  explicit TRawClient(const std::string& APipe) {
    FHandle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    platform::PipeSocketPath(APipe).string().copy(address.sun_path, sizeof address.sun_path - 1);
    Connected = ::connect(FHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TRawClient() { Close(); }
  void Close() {
    if (FHandle >= 0)
      ::close(FHandle);
    FHandle = -1;
  }
  void Send(const std::string& ABytes) { ASSERT_EQ(ssize_t(ABytes.size()), ::send(FHandle, ABytes.data(), ABytes.size(), MSG_NOSIGNAL)); }
  // Exactly ASize bytes, or fewer when the stream ended or nothing came for 10 s.
  std::string Receive(std::size_t ASize) {
    std::string bytes;
    while (bytes.size() < ASize) {
      pollfd fd{FHandle, POLLIN, 0};
      if (::poll(&fd, 1, 10000) <= 0)
        break;
      char buffer[4096];
      ssize_t got = ::recv(FHandle, buffer, std::min(sizeof buffer, ASize - bytes.size()), 0);
      if (got <= 0)
        break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  bool SeesEnd() {
    pollfd fd{FHandle, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0)
      return false;
    char c;
    return ::recv(FHandle, &c, 1, 0) == 0;
  }
  bool Connected = false;

private:
  int FHandle = -1;
};

// A program's full handshake: connector, name, its own pipe, connector closed.
struct TJobStateClient {
  explicit TJobStateClient(const std::string& AName) : Connector(kSession + "Connector") {
    Connector.Send(Str(AName));
    std::string length = Connector.Receive(4);
    if (length.size() != 4)
      return;
    std::int32_t n;
    std::memcpy(&n, length.data(), 4);
    PipeName = Utf16LEToUtf8(Connector.Receive(static_cast<std::size_t>(n)));
    Own = std::make_unique<TRawClient>(PipeName);
    Connector.Close();
  }
  TRawClient Connector;
  std::string PipeName;
  std::unique_ptr<TRawClient> Own;
};

class PipeServerTest : public ::testing::Test {
protected:
  PipeServerTest() : Server(kSession, nullptr) {
    Server.SetClock([this] {
      std::lock_guard guard(ClockLock);
      return FakeNow;
    });
    Server.SetOnConnect([this](std::uint8_t ASlot) { Record("connect " + std::to_string(ASlot)); });
    Server.SetOnDisconnect([this](std::uint8_t ASlot) { Record("disconnect " + std::to_string(ASlot)); });
    Server.SetOnDataReceived([this](std::uint8_t AId, std::uint8_t ASlot, const std::string& AText) {
      Record("data " + std::to_string(AId) + " " + std::to_string(ASlot) + " " + AText);
    });
    EXPECT_TRUE(Server.Start());
  }
  ~PipeServerTest() override { Server.Stop(); }

  void Record(const std::string& AEvent) {
    std::lock_guard guard(EventLock);
    Events.push_back(AEvent);
    EventSeen.notify_all();
  }
  bool WaitFor(const std::string& AEvent) {
    std::unique_lock guard(EventLock);
    return EventSeen.wait_for(guard, 10s, [&] { return std::find(Events.begin(), Events.end(), AEvent) != Events.end(); });
  }
  int Count(const std::string& AEvent) {
    std::lock_guard guard(EventLock);
    return static_cast<int>(std::count(Events.begin(), Events.end(), AEvent));
  }
  void Advance(std::chrono::milliseconds AStep) {
    std::lock_guard guard(ClockLock);
    FakeNow += AStep;
  }

  std::mutex ClockLock;
  std::chrono::steady_clock::time_point FakeNow{};
  std::mutex EventLock;
  std::condition_variable EventSeen;
  std::vector<std::string> Events;
  TPipeServer Server;
};

TEST_F(PipeServerTest, HandshakeGivesTheFirstClientSlotZeroAndDeliversInOrder) {
  TJobStateClient tray("Tray");
  EXPECT_EQ("QuilClientJobStateNotifierTray0", tray.PipeName);
  ASSERT_TRUE(tray.Own && tray.Own->Connected);
  ASSERT_TRUE(WaitFor("connect 0"));
  EXPECT_EQ("Tray", Server.GetClientName(0));
  EXPECT_TRUE(Server.IsClientConnected(0));

  Server.SendData(0, 7, "nobody there"); // a free slot: dropped
  Server.SendBroadCast(1, "{JOB}");
  Server.SendBroadCast(4, "");
  const std::string expected = Msg(1, "{JOB}") + Int32(4) + Int32(0);
  EXPECT_EQ(expected, tray.Own->Receive(expected.size()));

  Server.SendData(0, 0, "You connected to the QuilClientService");
  const std::string welcome = Msg(0, "You connected to the QuilClientService");
  EXPECT_EQ(welcome, tray.Own->Receive(welcome.size()));
}

TEST_F(PipeServerTest, ClientMessagesReachTheEventAndUnknownIdsAreDropped) {
  TJobStateClient tray("Tray");
  ASSERT_TRUE(WaitFor("connect 0"));
  tray.Own->Send(Msg(261, "low byte 5") + Msg(3, "x") + Msg(5, "shutdown"));
  ASSERT_TRUE(WaitFor("data 5 0 shutdown"));
  EXPECT_EQ(1, Count("data 3 0 x"));
  EXPECT_EQ(0, Count("data 5 0 low byte 5"));
}

TEST_F(PipeServerTest, ADisconnectIsReportedOnceAndTheSlotIsReused) {
  {
    TJobStateClient first("First");
    ASSERT_TRUE(WaitFor("connect 0"));
  }
  ASSERT_TRUE(WaitFor("disconnect 0"));
  TJobStateClient second("Second");
  EXPECT_EQ("QuilClientJobStateNotifierSecond0", second.PipeName);
  ASSERT_TRUE(WaitFor("connect 0"));
  EXPECT_EQ(1, Count("disconnect 0"));
}

TEST_F(PipeServerTest, TheTwoHundredFiftySeventhClientGetsNoSlot) {
  std::vector<std::unique_ptr<TJobStateClient>> clients;
  for (int i = 0; i < TPipeServer::SlotCount; ++i) {
    clients.push_back(std::make_unique<TJobStateClient>("C" + std::to_string(i)));
    ASSERT_TRUE(clients.back()->Own) << i;
  }
  ASSERT_TRUE(WaitFor("connect 255"));
  EXPECT_EQ(256, Server.GetClientCount());
  TRawClient refused(kSession + "Connector");
  refused.Send(Str("Late"));
  EXPECT_TRUE(refused.SeesEnd());
  Server.SendBroadCast(2, "J");
  const std::string expected = Msg(2, "J");
  EXPECT_EQ(expected, clients[255]->Own->Receive(expected.size()));
}

TEST_F(PipeServerTest, NamesThatCannotBePipeNamesAreTurnedAway) {
  for (const std::string& name : std::vector<std::string>{"../x", "a b", std::string(33, 'a'), ""}) {
    TRawClient client(kSession + "Connector");
    client.Send(Str(name));
    EXPECT_TRUE(client.SeesEnd()) << name;
  }
  EXPECT_EQ(0, Server.GetClientCount());
}

TEST_F(PipeServerTest, AHalfMessageIsCutOffWhileOthersAreServed) {
  TJobStateClient half("Half");
  ASSERT_TRUE(WaitFor("connect 0"));
  TJobStateClient other("Other");
  ASSERT_TRUE(WaitFor("connect 1"));
  half.Own->Send(Msg(3, "whole").substr(0, 9));
  other.Own->Send(Msg(3, "served"));
  ASSERT_TRUE(WaitFor("data 3 1 served"));
  Advance(5s);
  ASSERT_TRUE(WaitFor("disconnect 0"));
  EXPECT_TRUE(half.Own->SeesEnd());
  EXPECT_TRUE(Server.IsClientConnected(1));
}

TEST_F(PipeServerTest, AClientThatNeverOpensItsPipeLosesTheSlot) {
  TRawClient connector(kSession + "Connector");
  connector.Send(Str("Slow"));
  ASSERT_EQ(4u + 2 * std::string("QuilClientJobStateNotifierSlow0").size(), connector.Receive(66).size());
  Advance(5s);
  EXPECT_TRUE(connector.SeesEnd());
  TJobStateClient next("Next");
  EXPECT_EQ("QuilClientJobStateNotifierNext0", next.PipeName);
}

TEST_F(PipeServerTest, OnlyRootMayAnnounceTheShutdown) {
  // ASCII texts only: the child's codecs may not be readable once it is nobody. The run folder
  // must be reachable for the unprivileged child.
  ::chmod(std::getenv("QUIL_TEST_ROOT"), 0755);
  ::chmod(std::getenv("QUIL_RUN"), 0755);
  const std::string script =
      "import os,socket,struct\n"
      "def s(t):\n b=bytes(x for c in t.encode() for x in (c,0)); return struct.pack('<i',len(b))+b\n"
      "os.setgid(65534); os.setuid(65534)\n"
      "def rd(c,n):\n d=b''\n while len(d)<n:\n  x=c.recv(n-len(d))\n  if not x: raise SystemExit(3)\n  d+=x\n return d\n"
      "c=socket.socket(socket.AF_UNIX); c.connect(os.environ['CONNECTOR']); c.sendall(s('Nobody'))\n"
      "n=struct.unpack('<i',rd(c,4))[0]; name=rd(c,n)[::2].decode()\n"
      "p=socket.socket(socket.AF_UNIX); p.connect(os.path.join(os.path.dirname(os.environ['CONNECTOR']),name.lower())); c.close()\n"
      "p.sendall(struct.pack('<i',5)+s('down')+struct.pack('<i',3)+s('after'))\n"
      "import time; time.sleep(0.5)\n";
  setenv("CONNECTOR", platform::PipeSocketPath(kSession + "Connector").c_str(), 1);
  setenv("SCRIPT", script.c_str(), 1);
  ASSERT_EQ(0, std::system("python3 -c \"$SCRIPT\""));
  ASSERT_TRUE(WaitFor("data 3 0 after"));
  EXPECT_EQ(0, Count("data 5 0 down"));
}

} // namespace
