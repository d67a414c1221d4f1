/*
 * Drives the named pipe host and client, which talk over Unix sockets, in two ways. Where the
 * exact bytes matter, socat plays the peer and xxd converts to and from hex; elsewhere a
 * TNamedPipeConnection sits at the other end. A host goes through Setup, WaitForConnection, reads
 * or writes, and TearDown, after which Setup may start it again. The tests use different pipe
 * names, so one can't meet the sockets of another.
 */
#include "core/osutils/Pipes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/NamedPipes.h"
#include "tests/core/osutils/ShellOutput.h"
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quil {
namespace {

std::string Shell(const std::string& ACommand) {
  return test::ShellOutput(ACommand);
}

std::string SocketOf(const std::string& AName) {
  return platform::PipeSocketPath(AName).string();
}

// The bytes a peer receives from the host, as xxd prints them (plain hex, no line breaks).
std::string HexSentBy(TNamedPipeHost& AHost, const std::function<void(TNamedPipeHost&)>& AWrite) {
  test::TempDir dir;
  const auto out = (dir / "received.bin").string();
  std::thread peer([&] { Shell("socat -u UNIX-CONNECT:" + SocketOf(AHost.GetName()) + " CREATE:" + out); });
  // The assertions that stop a test return without a value, which a function returning a string
  // can't do, so this one only records the failure.
  EXPECT_TRUE(AHost.WaitForConnection(10000));
  AWrite(AHost);
  // The peer copies until the connection closes. Joining its thread before this call would wait
  // for an end that never comes.
  AHost.TearDown();
  peer.join();
  std::string hex = Shell("xxd -p " + out + " | tr -d '\\n'");
  return hex;
}

// Has socat send the bytes of AHex to the host and lets the host read them.
void ReceiveFromPeer(TNamedPipeHost& AHost, const std::string& AHex,
                     const std::function<void(TNamedPipeHost&)>& ARead) {
  test::TempDir dir;
  const auto bin = (dir / "send.bin").string();
  // The stream is closed at the end of this statement, so xxd finds the complete text in the next
  // one.
  std::ofstream(dir / "send.hex") << AHex;
  Shell("xxd -r -p " + (dir / "send.hex").string() + " " + bin);
  // The peer runs in its own thread because sending and reading have to overlap: content larger
  // than the socket's buffer passes only while the host reads.
  std::thread peer([&] { Shell("socat -u OPEN:" + bin + " UNIX-CONNECT:" + SocketOf(AHost.GetName())); });
  ASSERT_TRUE(AHost.WaitForConnection(10000));
  ARead(AHost);
  peer.join();
}

TEST(NamedPipe, TypedWritesHaveTheLittleEndianUtf16Format) {
  TNamedPipeHost host("Quil.Format");
  ASSERT_TRUE(host.Setup());
  std::string hex = HexSentBy(host, [](TNamedPipeHost& AHost) {
    EXPECT_TRUE(AHost.WriteString(""));
    EXPECT_TRUE(AHost.WriteString("AB"));
    EXPECT_TRUE(AHost.WriteString("Grüße €"));
    EXPECT_TRUE(AHost.WriteInteger(-2));
    EXPECT_TRUE(AHost.WriteInt64(0x0102030405060708));
  });
  // A string is its length in bytes, as 32 bits, followed by UTF-16 text without a terminator.
  // "AB" has 2 units and so length 4; "Grüße €" has 7 units and so length 14, or 0e. An empty
  // string is the length alone. Numbers go low byte first, so -2 is feffffff.
  EXPECT_EQ(hex, "00000000"
                 "0400000041004200"
                 "0e000000470072"
                 "00fc00df0065002000ac20"
                 "feffffff"
                 "0807060504030201");
}

TEST(NamedPipe, TypedReadsAcceptWhatAPeerSends) {
  TNamedPipeHost host("Quil.Reads");
  ASSERT_TRUE(host.Setup());
  ReceiveFromPeer(host,
                  "0e000000470072"
                  "00fc00df0065002000ac20"
                  "00000000"
                  "feffffff"
                  "0807060504030201",
                  [](TNamedPipeHost& AHost) {
                    // Both strings start out filled, so reading the empty one has to clear it and
                    // can't pass by doing nothing.
                    std::string text = "x", empty = "x";
                    std::int32_t number = 0;
                    std::int64_t big = 0;
                    EXPECT_TRUE(AHost.ReadString(text));
                    EXPECT_EQ(text, "Grüße €");
                    EXPECT_TRUE(AHost.ReadString(empty));
                    EXPECT_EQ(empty, "");
                    EXPECT_TRUE(AHost.ReadInteger(number));
                    EXPECT_EQ(number, -2);
                    EXPECT_TRUE(AHost.ReadInt64(big));
                    EXPECT_EQ(big, 0x0102030405060708);
                    // The peer sent just these four values. A read past them must answer false
                    // instead of waiting or inventing a number.
                    EXPECT_FALSE(AHost.ReadInteger(number)) << "the peer has closed";
                  });
}

std::string Hex(std::string_view ABytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned because a negative char would shift to a negative index. The
  // byte 0xfc gives digits 15 and 12, so "fc".
  for (unsigned char c : ABytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The period of 251 doesn't divide the usual block sizes, so a lost or swapped block shows. The
// byte at 4096 is 80, for example, and not 0 as at the start.
std::string Pattern(std::size_t ASize) {
  std::string bytes(ASize, '\0');
  for (std::size_t i = 0; i < ASize; ++i)
    bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

TEST(NamedPipe, StreamsCrossAsSizeAndContent) {
  // The size is one byte above 64 KiB, or 0x10001, which as 64 bits with the low byte first is
  // 0100010000000000. The content therefore can't fit into one block of 64 KiB.
  const std::string content = Pattern(65537);
  TNamedPipeHost host("Quil.Streams");
  ASSERT_TRUE(host.Setup());
  std::string hex = HexSentBy(host, [&](TNamedPipeHost& AHost) {
    TMemoryStream stream, empty;
    stream.WriteBuffer(content);
    // WriteStream sends from the current position on. Without the reset, the position would still
    // be at the end after the write.
    stream.SetPosition(0);
    EXPECT_TRUE(AHost.WriteStream(stream));
    EXPECT_TRUE(AHost.WriteStream(empty));
  });
  EXPECT_EQ(hex, "0100010000000000" + Hex(content) + "0000000000000000");

  ASSERT_TRUE(host.Setup());
  ReceiveFromPeer(host, "0100010000000000" + Hex(content) + "0000000000000000" + "ffffffffffffffff",
                  [&](TNamedPipeHost& AHost) {
                    TMemoryStream received, unchanged;
                    // An announced size of zero is a successful read that leaves the target stream
                    // as it is, so "abc" must still be there.
                    unchanged.WriteBuffer("abc");
                    EXPECT_TRUE(AHost.ReadStream(received));
                    EXPECT_TRUE(received.Bytes() == content);
                    EXPECT_TRUE(AHost.ReadStream(unchanged));
                    EXPECT_EQ(unchanged.Bytes(), "abc");
                    // The last eight ff bytes are the size -1, which must be refused before it is
                    // used as an amount to read.
                    TMemoryStream negative;
                    EXPECT_FALSE(AHost.ReadStream(negative)) << "a negative size";
                  });
}

// The length comes from the peer and has to be checked before it is used. An odd one can't be
// whole UTF-16 units, and ffffff7f announces 2147483647 bytes. In the last two cases the peer
// closes too soon: after 2 of 10 announced bytes, and after 2 of the length's own 4.
TEST(NamedPipe, HostileStringLengthsAnswerFalseAndTheHostGoesOn) {
  struct TCase {
    const char* What;
    const char* Hex;
  } cases[] = {
      {"odd length", "03000000410042"}, {"negative length", "ffffffff41004200"}, {"huge length", "ffffff7f41004200"},
      {"early close", "0a0000004100"},  {"close inside the length", "0400"},
  };
  TNamedPipeHost host("Quil.Hostile");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(host.Setup());
    ReceiveFromPeer(host, c.Hex, [](TNamedPipeHost& AHost) {
      // The variable starts with a known text so that a failed read can be seen to leave it
      // untouched.
      std::string value = "unchanged";
      EXPECT_FALSE(AHost.ReadString(value));
      EXPECT_EQ(value, "unchanged");
    });
    // The failed connection has to be ended before the next round can call Setup on the same host.
    host.TearDown();
  }
  ASSERT_TRUE(host.Setup());
  // The same host object now serves a proper peer, which shows that the five failures left no
  // state behind.
  ReceiveFromPeer(host, "0400000041004200", [](TNamedPipeHost& AHost) {
    std::string value;
    EXPECT_TRUE(AHost.ReadString(value));
    EXPECT_EQ(value, "AB");
  });
}

TEST(NamedPipe, APeerThatNeverReadsStallsTheWriteUntilTheTimeOut) {
  TNamedPipeHost host("Quil.Stall");
  host.SetTimeOut(100);
  ASSERT_TRUE(host.Setup());
  TNamedPipeConnection idle("Quil.Stall");
  ASSERT_TRUE(idle.Connect());
  ASSERT_TRUE(host.WaitForConnection(5000));
  // 16 MiB is far more than a socket normally buffers, so the write can't finish while the idle
  // client doesn't read. It has to give up after the 100 ms set above.
  std::string big(16 * 1024 * 1024, 'x');
  EXPECT_FALSE(host.WriteBuffer(big.data(), static_cast<std::int64_t>(big.size())));
  host.TearDown();

  ASSERT_TRUE(host.Setup());
  TNamedPipeConnection next("Quil.Stall");
  ASSERT_TRUE(next.Connect());
  ASSERT_TRUE(host.WaitForConnection(5000));
  EXPECT_TRUE(host.WriteString("still here"));
  std::string value;
  EXPECT_TRUE(next.ReadString(value));
  EXPECT_EQ(value, "still here");
}

TEST(NamedPipe, HostAndClientTalkBothWays) {
  TNamedPipeHost host("Quil.Chat");
  EXPECT_FALSE(host.IsActive());
  ASSERT_TRUE(host.Setup());
  // A time-out of 0 only asks for the present state, so the test doesn't wait for a client that
  // isn't there.
  EXPECT_FALSE(host.WaitForConnection(0)) << "no client yet";

  TNamedPipeConnection client("quil.chat"); // names ignore case
  ASSERT_TRUE(client.Connect());
  // Connect succeeds before the host has accepted, so the client is already waiting and a time-out
  // of 0 is enough.
  ASSERT_TRUE(host.WaitForConnection(0));
  EXPECT_TRUE(host.GetIsConnected());
  EXPECT_FALSE(host.GetHasData());

  ASSERT_TRUE(client.WriteString("client-7"));
  EXPECT_TRUE(host.WaitForData(5000));
  std::string name;
  ASSERT_TRUE(host.ReadString(name));
  EXPECT_EQ(name, "client-7");
  ASSERT_TRUE(host.WriteInteger(42));
  std::int32_t answer = 0;
  ASSERT_TRUE(client.ReadInteger(answer));
  EXPECT_EQ(answer, 42);

  TMemoryStream partly, received;
  partly.WriteBuffer("skipped|sent");
  // "skipped|" is 8 characters long, so 4 bytes remain. The announced size has to be 4 as well;
  // announcing the full 12 would leave the reader waiting for 8 bytes that never come.
  partly.SetPosition(8);
  ASSERT_TRUE(host.WriteStream(partly));
  ASSERT_TRUE(client.ReadStream(received));
  EXPECT_EQ(received.Bytes(), "sent") << "what is announced is what follows";

  char byte = 0;
  // A request for no bytes answers false, so callers must not take a zero length for a successful
  // read.
  EXPECT_FALSE(client.ReadBuffer(&byte, 0));
  client.Disconnect();
  EXPECT_FALSE(host.WaitForData(0)) << "the other end has gone";
  EXPECT_FALSE(host.GetIsConnected());
}

TEST(NamedPipe, MaxInstancesIsFixedWhileActiveAndBufferSizeIsNot) {
  TNamedPipeHost host("Quil.Props");
  ASSERT_TRUE(host.Setup());
  // The maximum is a property of the pipe that Setup has created, so it can change only while the
  // host is inactive. The buffer size can be changed at any time, as the lines below show.
  try {
    host.SetMaxInstances(4);
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not modify MaxInstances while pipe is active");
  }
  EXPECT_EQ(host.GetMaxInstances(), 1);
  host.SetBufferSize(4096);
  EXPECT_EQ(host.GetBufferSize(), 4096);

  TNamedPipeHost second("Quil.Props");
  EXPECT_FALSE(second.Setup()) << "one instance only";
  host.TearDown();
  // The refused host can be set up without being rebuilt, once the first has given its place back.
  EXPECT_TRUE(second.Setup());
}

TEST(NamedPipe, InstancesShareANameUpToTheirMaximum) {
  TNamedPipeHost first("Quil.Shared"), second("Quil.Shared"), third("Quil.Shared");
  // The hosts are separate objects, and each needs the maximum of 2 set before its Setup.
  for (auto* host : {&first, &second, &third})
    host->SetMaxInstances(2);
  ASSERT_TRUE(first.Setup());
  ASSERT_TRUE(second.Setup());
  EXPECT_FALSE(third.Setup()) << "both instances are taken";

  TNamedPipeConnection a("Quil.Shared"), b("Quil.Shared");
  ASSERT_TRUE(a.Connect());
  ASSERT_TRUE(b.Connect());
  ASSERT_TRUE(first.WaitForConnection(5000));
  ASSERT_TRUE(second.WaitForConnection(5000));
  ASSERT_TRUE(first.WriteInteger(1));
  ASSERT_TRUE(second.WriteInteger(2));
  std::int32_t x = 0, y = 0;
  ASSERT_TRUE(a.ReadInteger(x));
  ASSERT_TRUE(b.ReadInteger(y));
  // Which client lands on which host is left open. The sum is 3 only if one got the 1 and the
  // other the 2.
  EXPECT_EQ(x + y, 3) << "each client has its own instance";

  const auto socket = platform::PipeSocketPath("Quil.Shared");
  // The instances share one socket file, so only the last to be torn down may remove it. Removing
  // it here would cut off new clients from the second host.
  first.TearDown();
  EXPECT_TRUE(std::filesystem::exists(socket)) << "the other instance still serves";
  second.TearDown();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST(NamedPipe, ASocketLeftByAnEndedProcessIsReplaced) {
  TNamedPipeHost host("Quil.Stale");
  ASSERT_TRUE(host.Setup());
  host.TearDown();
  // What a killed server leaves: the socket file with nobody listening.
  const auto socket = platform::PipeSocketPath("Quil.Stale");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  // Closing a Unix socket doesn't remove the file it was bound to. A new bind on that path would
  // fail, so Setup has to recognise the leftover and clear it first.
  ASSERT_TRUE(std::filesystem::exists(socket));

  ASSERT_TRUE(host.Setup());
  TNamedPipeConnection client("Quil.Stale");
  EXPECT_TRUE(client.Connect());
}

TEST(NamedPipe, NamesStayInsideThePipeFolder) {
  const auto dir = platform::PipeSocketPath("x").parent_path();
  // The names try to climb out of the folder, hold separators, are empty or are long. The results
  // must stay direct children of the folder, at most 64 characters long and without a leading dot.
  for (const char* name : {"../../etc/passwd", "..", "a/b", "", "\\\\.\\pipe\\x",
                           "very-long-name-very-long-name-very-long-name-very-long-name-xyz"}) {
    auto path = platform::PipeSocketPath(name);
    EXPECT_EQ(path.parent_path(), dir) << name;
    EXPECT_LE(path.filename().string().size(), 64u) << name;
    EXPECT_NE(path.filename().string().front(), '.') << name;
  }
  // Replacing the slash with an underscore alone would make these two names share a socket, so the
  // path has to keep them apart. Names differing only in case, by contrast, must share one.
  EXPECT_NE(platform::PipeSocketPath("a/b"), platform::PipeSocketPath("a_b"));
  EXPECT_EQ(platform::PipeSocketPath("Quil.Agent"), platform::PipeSocketPath("QUIL.AGENT"));
}

// The exit code tells how far the child came: 2 if it couldn't change user, 3 if it couldn't
// connect, 1 if it was served a number, and 0 if it connected but received nothing. Only 0 is the
// wanted result.
QUIL_CHILD_MAIN(pipe_client_as_nobody) {
  // The group goes first, because a process that has given up root may no longer change its group.
  if (::setgid(65534) != 0 || ::setuid(65534) != 0)
    return 2;
  int handle = platform::PipeConnect(AArgs.at(0), 5000);
  if (handle < 0)
    return 3;
  std::int32_t value = 0;
  bool served = platform::PipeReceiveAll(handle, &value, sizeof(value), 5000);
  platform::PipeDisconnect(handle);
  return served ? 1 : 0;
}

TEST(NamedPipe, RootOnlyHostDropsOtherUsers) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  ::chmod(test::TestRoot().c_str(), 0755);
  TNamedPipeHost host("Quil.RootOnly");
  host.SetRootClientsOnly(true);
  ASSERT_TRUE(host.Setup());
  auto child = test::SpawnChild("pipe_client_as_nobody", {"Quil.RootOnly"});
  EXPECT_FALSE(host.WaitForConnection(10000));
  EXPECT_EQ(child.Wait(), 0) << "the client is connected, then dropped";

  // The same host goes on listening after dropping a client, so root gets in without another
  // Setup.
  TNamedPipeConnection root("Quil.RootOnly");
  ASSERT_TRUE(root.Connect());
  EXPECT_TRUE(host.WaitForConnection(5000));
}

} // namespace
} // namespace quil
