#include "LogFixture.h"
#include "SocatPeer.h"
#include "platform/PlatformPaths.h"
#include "platform/logging/LogBackend.h"
#include "platform/logging/LogSinks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace quil;
using quil::test::TLoggedBackend;
using quil::test::TSocatPeer;

namespace {

std::string TcpConnection(int APort) {
  return "tcp(host=\"127.0.0.1\", port=\"" + std::to_string(APort) + "\", reconnect=\"true\")";
}

std::string Listen(int APort) {
  return "TCP4-LISTEN:" + std::to_string(APort) + ",bind=127.0.0.1,reuseaddr";
}

} // namespace

TEST(SocketLogSink, FeedsATcpViewerAndReconnectsAfterItsRestart) {
  int port = TSocatPeer::FreePort();
  TLoggedBackend logged(TcpConnection(port), "quilclientservice");
  logged.Write("nobody listens yet");

  {
    TSocatPeer viewer(Listen(port));
    logged.Write("first entry");
    ASSERT_TRUE(viewer.WaitForText("first entry\n"));
    EXPECT_NE(std::string::npos, viewer.Received().find(" message quilclientservice ["));
    EXPECT_EQ(std::string::npos, viewer.Received().find("nobody listens yet"));
  }

  TSocatPeer restarted(Listen(port));
  logged.Write("after the restart");
  ASSERT_TRUE(restarted.WaitForText("after the restart\n"));
}

TEST(SocketLogSink, FeedsTheLocalViewerSocket) {
  TSocatPeer viewer("UNIX-LISTEN:" + LogViewerSocketPath().string());
  TLoggedBackend logged("pipe(reconnect=\"true\")");
  logged.Write("over the pipe", TLogLevel::Error);
  ASSERT_TRUE(viewer.WaitForText("over the pipe\n"));
}

TEST(SocketLogSink, RefusesAViewerSocketInAFolderOthersMayChange) {
  quil::test::TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  quil::test::EnvironmentOverride run("QUIL_RUN", dir.Path().c_str());
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  LogViewerSocketPath().string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, ::listen(listener, 8));

  TLoggedBackend logged("pipe()");
  logged.Write("secret");
  // A connect to a Unix socket is queued before it returns; none is there.
  EXPECT_EQ(-1, ::accept(listener, nullptr, nullptr));
  ::chmod(dir.Path().c_str(), 0755);
  logged.Write("now trusted");
  int accepted = ::accept(listener, nullptr, nullptr);
  EXPECT_GE(accepted, 0);
  ::close(accepted);
  ::close(listener);
}

TEST(SocketLogSink, AViewerThatStopsReadingNeverHoldsUpTheCallers) {
  // A listener that never accepts: the connection sits in its backlog, the socket buffers
  // fill, and the writer thread blocks in send while callers go on.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, ::listen(listener, 1));
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  // The memory output beside it shows what the writer wrote once it could go on.
  TLoggedBackend logged(TcpConnection(ntohs(address.sin_port)) + ", mem()", "s", 64);
  const std::string title(4096, 'z');
  for (int sent = 0; logged.Backend.DroppedCount() == 0 && sent < 1000000; ++sent)
    logged.Log(title);
  EXPECT_GT(logged.Backend.DroppedCount(), 0u) << "the oldest entries made room";
  ::close(listener); // resets the waiting connection, so the writer goes on at once
  // The log shows the gap where the entries went missing.
  logged.Write("after the gap");
  EXPECT_NE(std::string::npos,
            logged.Backend.MemoryContents().find(" log entries dropped: the outputs could not keep up\n"));
}
