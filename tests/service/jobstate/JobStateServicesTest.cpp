// The registered pipe server and notifier, wired as the service wires them.

#include "service/jobstate/JobStateServices.h"

#include "platform/rtl/TextEncoding.h"
#include "platform/windows/NamedPipes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quil;

namespace {

// Plays one client against the registered pipe server and notifier, over real sockets. The client
// sends its name to the connector pipe, gets the name of a pipe of its own, opens that and reads
// the welcome and the queue lists from it. Connect and Receive are the raw socket side, and
// WireText builds the text format that both directions use. The handlers must be wired before the
// server starts, and the client opens its own pipe before it closes the connector.
int Connect(const std::string& APipe) {
  int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy() writes no terminator; the zeroed structure and the byte held back provide it.
  platform::PipeSocketPath(APipe).string().copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(0, ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address));
  return handle;
}

std::string Receive(int AHandle, std::size_t ASize) {
  std::string bytes;
  // A stream may deliver a message in pieces, so reading goes on until the size is reached. The
  // result is shorter when the stream ends or nothing comes for 10 s.
  while (bytes.size() < ASize) {
    pollfd fd{AHandle, POLLIN, 0};
    if (::poll(&fd, 1, 10000) <= 0)
      break;
    char buffer[512];
    // The limit keeps the bytes of a following message in the socket for the next call.
    ssize_t got = ::recv(AHandle, buffer, std::min(sizeof buffer, ASize - bytes.size()), 0);
    if (got <= 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string WireText(const std::string& AText) {
  std::string utf16 = Utf8ToUtf16LE(AText);
  // The length counts bytes, not characters: "Tray" gives 8, and with the length itself 12 bytes
  // on the wire.
  std::int32_t n = static_cast<std::int32_t>(utf16.size());
  return std::string(reinterpret_cast<const char*>(&n), 4) + utf16;
}

TEST(JobStateServices, ANewClientIsGreetedAndGetsTheQueueAndShutdownReachesTheHandler) {
  TContainer container;
  RegisterJobStatePipeServices(container, nullptr);
  container.Build();
  auto server = container.Resolve<TPipeServer>();
  auto notifier = std::dynamic_pointer_cast<TJobStateNotifier>(container.Resolve<IJobStateNotifier>());
  ASSERT_TRUE(server && notifier);
  // A second resolve must give the same server, or handlers would be wired to one object while
  // another one runs.
  EXPECT_EQ(server, container.Resolve<TPipeServer>());
  std::atomic<int> shutdowns{0};
  WireJobStatePipe(*server, notifier, [&] { ++shutdowns; });
  ASSERT_TRUE(server->Start());

  int connector = Connect("QuilClientJobStateNotifierConnector");
  const std::string name = WireText("Tray");
  ASSERT_EQ(ssize_t(name.size()), ::send(connector, name.data(), name.size(), 0));
  std::int32_t length = 0;
  const std::string lengthBytes = Receive(connector, 4);
  ASSERT_EQ(4u, lengthBytes.size());
  std::memcpy(&length, lengthBytes.data(), 4);
  const std::string pipeName = Utf16LEToUtf8(Receive(connector, static_cast<std::size_t>(length)));
  ASSERT_TRUE(pipeName.starts_with("QuilClientJobStateNotifierTray0-")) << pipeName;
  int own = Connect(pipeName);
  ::close(connector);

  // The welcome, then the queue twice (from the providers, then the table), both empty.
  std::int32_t three = 3, zero = 0, five = 5;
  // Message number 0 as four zero bytes, then the text with its length.
  const std::string welcome = std::string(4, '\0') + WireText(JobStateWelcomeText);
  const std::string emptyQueue =
      std::string(reinterpret_cast<const char*>(&three), 4) + std::string(reinterpret_cast<const char*>(&zero), 4);
  // Each empty list is 8 bytes, number 3 and length 0. Reading everything in one go checks the
  // order too.
  EXPECT_EQ(welcome + emptyQueue + emptyQueue, Receive(own, welcome.size() + 2 * emptyQueue.size()));

  const std::string shutdown = std::string(reinterpret_cast<const char*>(&five), 4) + WireText("");
  ASSERT_EQ(ssize_t(shutdown.size()), ::send(own, shutdown.data(), shutdown.size(), 0));
  // The handler runs apart from this thread, so the count is polled for up to 10 s.
  for (int i = 0; i < 1000 && shutdowns == 0; ++i)
    ::usleep(10000);
  EXPECT_EQ(1, shutdowns.load());
  // The handler refers to the local counter, so the server is stopped while that still exists.
  server->Stop();
  ::close(own);
}

} // namespace
