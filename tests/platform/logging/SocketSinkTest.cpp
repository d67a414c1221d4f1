#include "SocatPeer.h"
#include "platform/PlatformPaths.h"
#include "platform/logging/LogBackend.h"
#include "platform/logging/LogSinks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace quil;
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
  TLogBackend backend("app");
  backend.SetEnabled(true);
  backend.SetConnections(TcpConnection(port));
  TLogSession session(&backend, "quilclientservice");

  session.Send(TLogLevel::Message, TLogEntryType::Message, "nobody listens yet");
  backend.Flush();

  {
    TSocatPeer viewer(Listen(port));
    session.Send(TLogLevel::Message, TLogEntryType::Message, "first entry");
    backend.Flush();
    ASSERT_TRUE(viewer.WaitForText("first entry\n"));
    EXPECT_NE(std::string::npos, viewer.Received().find(" message quilclientservice ["));
    EXPECT_EQ(std::string::npos, viewer.Received().find("nobody listens yet"));
  }

  TSocatPeer restarted(Listen(port));
  session.Send(TLogLevel::Message, TLogEntryType::Message, "after the restart");
  backend.Flush();
  ASSERT_TRUE(restarted.WaitForText("after the restart\n"));
}

TEST(SocketLogSink, FeedsTheLocalViewerSocket) {
  TSocatPeer viewer("UNIX-LISTEN:" + LogViewerSocketPath().string());
  TLogBackend backend("app");
  backend.SetEnabled(true);
  backend.SetConnections("pipe(reconnect=\"true\")");
  TLogSession session(&backend, "s");
  session.Send(TLogLevel::Error, TLogEntryType::Error, "over the pipe");
  backend.Flush();
  ASSERT_TRUE(viewer.WaitForText("over the pipe\n"));
}

TEST(SocketLogSink, RefusesAViewerSocketInAFolderOthersMayChange) {
  quil::test::TempDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  setenv("QUIL_RUN", dir.Path().c_str(), 1);
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  LogViewerSocketPath().string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_EQ(0, ::listen(listener, 8));

  TLogBackend backend("app");
  backend.SetEnabled(true);
  backend.SetConnections("pipe()");
  TLogSession session(&backend, "s");
  session.Send(TLogLevel::Error, TLogEntryType::Error, "secret");
  backend.Flush();
  // A connect to a Unix socket is queued before it returns; none is there.
  EXPECT_EQ(-1, ::accept(listener, nullptr, nullptr));
  ::chmod(dir.Path().c_str(), 0755);
  session.Send(TLogLevel::Error, TLogEntryType::Error, "now trusted");
  backend.Flush();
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

  TLogBackend backend("app", 64);
  backend.SetEnabled(true);
  backend.SetConnections(TcpConnection(ntohs(address.sin_port)));
  TLogSession session(&backend, "s");
  const std::string title(4096, 'z');
  int sent = 0;
  while (backend.DroppedCount() == 0 && sent < 1000000) {
    session.Send(TLogLevel::Message, TLogEntryType::Message, title);
    ++sent;
  }
  EXPECT_GT(backend.DroppedCount(), 0u) << "the oldest entries made room";
  ::close(listener); // resets the waiting connection, so the writer ends quickly
}
