// The console output of a program run by hand: every entry, whatever the connections become.

#include "platform/logging/LogSinks.h"
#include "tests/platform/logging/LogFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quil {
namespace {

// Reads whatever the pipe holds now and stops at the first read that gives nothing. This needs the
// non-blocking read end made below: the write end is still open, so a blocking read would wait for
// more instead of returning -1.
std::string Drain(int AFd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(AFd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(ConsoleLogSink, StandsBesideTheConnectionsAndOutlivesTheirChange) {
  int fds[2];
  ASSERT_EQ(0, ::pipe2(fds, O_CLOEXEC | O_NONBLOCK));
  test::TLoggedBackend log("mem()");
  log.Backend.AddStandingSink(std::make_unique<TConsoleLogSink>(fds[1]));
  log.Write("first");
  log.Backend.SetConnections("");
  log.Write("without connections");
  log.Backend.SetConnections("mem()");
  log.Write("third");

  const std::string console = Drain(fds[0]);
  // The bracket closes the thread id in front of the title, so the pattern matches a whole title
  // up to its line end.
  EXPECT_NE(std::string::npos, console.find("] first\n"));
  EXPECT_NE(std::string::npos, console.find("] without connections\n"));
  EXPECT_NE(std::string::npos, console.find("] third\n"));
  EXPECT_EQ(std::string::npos, log.Backend.MemoryContents().find("first")) << "the memory output was replaced";
  ::close(fds[0]);
  // A console that is gone loses the entries and stops nothing.
  log.Write("after the reader left");
  // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default, so getting
  // past both calls is itself the check.
  log.Write("still logging");
  ::close(fds[1]);
}

TEST(ConsoleLogSink, IsAConnectionOfItsOwn) {
  ASSERT_EQ(1u, ParseLogConnections("console()").size());
  EXPECT_NE(nullptr, dynamic_cast<TConsoleLogSink*>(CreateLogSink(ParseLogConnections("console()")[0]).get()));
}

} // namespace
} // namespace quil
