// Server instances of one pipe name sharing their listening socket.

#include "platform/windows/NamedPipes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::platform {
namespace {

// The kernel reports SO_ACCEPTCONN as nonzero only for a socket that listens. A closed number
// makes getsockopt fail, and so does one that now belongs to a regular file, so both read as
// false.
bool IsListeningSocket(int AHandle) {
  int listening = 0;
  socklen_t size = sizeof(listening);
  return ::getsockopt(AHandle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

// A client reaches the pipe and one of the instances takes it.
void ExpectServed(const char* AName, int AInstance) {
  // Connect and accept run on one thread, so the connect has to succeed before anyone takes it;
  // the pending connection then waits until PipeAccept picks it up through the given instance.
  const int client = PipeConnect(AName, 2000);
  ASSERT_GE(client, 0);
  const int server = PipeAccept(AInstance, 2000);
  EXPECT_GE(server, 0);
  PipeDisconnect(server);
  PipeDisconnect(client);
}

TEST(NamedPipes, ClosingOneInstanceLeavesTheOthersTheirSocketAndTouchesNothingElse) {
  const char* name = "instances-share-a-socket";
  const int first = PipeCreateInstance(name, 3);
  const int second = PipeCreateInstance(name, 3);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  PipeCloseInstance(first);
  // a file opened now may well get the closed instance's number
  const int unrelated = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(unrelated, 0);
  const int third = PipeCreateInstance(name, 3);
  ASSERT_GE(third, 0);
  EXPECT_TRUE(IsListeningSocket(third));
  EXPECT_TRUE(IsListeningSocket(second));
  ExpectServed(name, third);
  ExpectServed(name, second);

  PipeCloseInstance(second);
  PipeCloseInstance(third);
  struct stat st {};
  EXPECT_EQ(::fstat(unrelated, &st), 0) << "the last close closed a descriptor of another file";
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(::lstat(PipeSocketPath(name).c_str(), &st), 0) << "the socket file goes with the last instance";
  ::close(unrelated);

  const int again = PipeCreateInstance(name, 1);
  ASSERT_GE(again, 0) << "the name is free again";
  // The second argument caps the instances open under the name. With a cap of 1 and the instance
  // above still open, another create must return a negative number.
  EXPECT_LT(PipeCreateInstance(name, 1), 0) << "one instance allowed";
  PipeCloseInstance(again);
}

} // namespace
} // namespace quil::platform
