/*
 * Checks ping answers on loopback, silence from targets that cannot answer, the logging of
 * failures and the use of one service by several threads. Cases that need a special network run in
 * a network namespace made for the test: the fixture creates it, the test configures it from
 * outside, and a child process then enters it and runs one mode. The child reports through its
 * exit code, 0 for success, and prints the reason for a failure to stderr.
 */
#include "model/net/PingService.h"

#include "tests/core/osutils/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace quil {
namespace {

// A target that no one answers: on a link whose far end holds no address.
constexpr const char* SilentTarget = "10.9.9.2";
constexpr int ShortTimeout = 300;

bool IcmpDatagramSocketAllowed(int AFamily) {
  // The two protocol constants belong to different enum types, so both are turned into int to give
  // the conditional one type. On Linux the kernel refuses this socket unless the group of the
  // process lies within net.ipv4.ping_group_range.
  const int fd = ::socket(AFamily, SOCK_DGRAM, AFamily == AF_INET ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6});
  if (fd >= 0)
    ::close(fd);
  return fd >= 0;
}

bool CanPing() {
  return geteuid() == 0 || (IcmpDatagramSocketAllowed(AF_INET) && IcmpDatagramSocketAllowed(AF_INET6));
}

int Fail(const char* AWhat) {
  std::fprintf(stderr, "%s\n", AWhat);
  return 1;
}

// Runs in the network namespace named by the first argument; the second says what to check.
QUIL_CHILD_MAIN(PingInNamespace) {
  // The namespace has to be entered before the service and any thread exist: setns moves just the
  // calling thread, and threads started later inherit its namespace.
  const int ns = ::open(("/run/netns/" + AArgs.at(0)).c_str(), O_RDONLY | O_CLOEXEC);
  if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0)
    return Fail("cannot enter the namespace");
  ::close(ns);
  const std::string& mode = AArgs.at(1);
  TPingService service;
  // In a new namespace even the loopback interface is down, so the local addresses must fail like
  // the remote ones. A target that does answer is printed as the failure.
  if (mode == "unrouted") {
    for (const char* target : {"192.0.2.1", "127.0.0.1", "::1", "2001:db8::1"})
      if (service.Ping(target, ShortTimeout))
        return Fail(target);
    return 0;
  }
  if (mode == "raw" || mode == "datagram") {
    // Makes sure the sysctl setting took effect. Without this check the pings could succeed over
    // the other kind of socket and the test would prove nothing about the one it names.
    if (IcmpDatagramSocketAllowed(AF_INET) != (mode == "datagram"))
      return Fail("the namespace does not offer the socket kind under test");
    if (!service.Ping("127.0.0.1", 2000) || !service.Ping("::1", 2000))
      return Fail("loopback did not answer");
    return 0;
  }
  if (mode == "foreign-replies") {
    // Echo replies of another pinger, from another source and with another identifier, reach
    // every raw ICMP socket while ours waits; none of them may count as our answer.
    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, asked{0};
    std::thread other([&] {
      TPingService neighbour;
      while (!done) {
        // The answer is counted before the attempt, so a reader that sees the third attempt also
        // sees whether it was answered.
        answered += neighbour.Ping("127.0.0.1", 1000) ? 1 : 0;
        ++asked;
      }
    });
    // Waits until the neighbour's replies are known to flow, as silence would otherwise prove
    // nothing. Three unanswered attempts end the wait.
    while (answered == 0 && asked < 3)
      std::this_thread::yield();
    if (answered == 0) {
      // The thread must be joined on this path too, since destroying a joinable std::thread
      // terminates the process.
      done = true;
      other.join();
      return Fail("loopback did not answer");
    }
    const bool silentAnswered = service.Ping(SilentTarget, ShortTimeout);
    // Set after our ping has returned, so the neighbour keeps producing replies during the whole
    // wait.
    done = true;
    other.join();
    return silentAnswered ? Fail("a foreign reply was taken") : 0;
  }
  return Fail("unknown mode");
}

TEST(PingService, LoopbackAnswers) {
  if (!CanPing())
    GTEST_SKIP() << "ICMP needs root or net.ipv4.ping_group_range";
  TPingService service;
  EXPECT_TRUE(service.Ping("127.0.0.1", 2000));
  EXPECT_TRUE(service.Ping("::1", 2000));
  EXPECT_TRUE(service.Ping("localhost", 2000));
}

// An empty target must not let an exception escape: the caller gets false and the log names the
// method. This needs no ping permission, hence no skip.
TEST(PingService, FailuresAnswerFalseAndAreLogged) {
  test::TLogCapture capture;
  TPingService service;
  EXPECT_FALSE(service.Ping("", 100));
  EXPECT_NE(capture.Text().find("Exception in TPingService.Ping()"), std::string::npos);
}

// Four threads share one service and ping five times each, alternating between IPv4 and IPv6, so 4
// * 5 = 20 answers are due. A reply handed to the wrong caller or lost would lower the count.
TEST(PingService, ConcurrentCallersAllGetTheirAnswer) {
  if (!CanPing())
    GTEST_SKIP() << "ICMP needs root or net.ipv4.ping_group_range";
  TPingService service;
  std::atomic<int> answered{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      for (int j = 0; j < 5; ++j)
        answered += service.Ping(j % 2 == 0 ? "127.0.0.1" : "::1", 2000) ? 1 : 0;
    });
  for (auto& caller : callers)
    caller.join();
  EXPECT_EQ(answered, 20);
}

// A network namespace of its own, removed at the end of the test.
class PingInNamespace : public ::testing::Test {
protected:
  // TearDown runs even after a skip or a failed assertion here, so FCreated is set just when the
  // namespace really exists.
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "network namespaces need root";
    // The process id and the test name keep test runs that overlap from using the same namespace.
    FName =
        "quil-ping-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(Ip("netns add " + FName), 0);
    FCreated = true;
  }
  void TearDown() override {
    if (FCreated) {
      EXPECT_EQ(Ip("netns del " + FName), 0);
    }
  }
  // Gives the status of std::system, which is 0 when the command succeeded. The output is
  // discarded, so a failing set-up step shows only as a non-zero value.
  int Ip(const std::string& AArgs) { return std::system(("ip " + AArgs + " >/dev/null 2>&1").c_str()); }
  int InNamespace(const std::string& ACommand) { return Ip("netns exec " + FName + " " + ACommand); }
  int Run(const std::string& AMode) { return test::RunChild("PingInNamespace", {FName, AMode}); }

  std::string FName;
  bool FCreated = false;
};

TEST_F(PingInNamespace, NothingAnswersWithoutRoutes) {
  EXPECT_EQ(Run("unrouted"), 0);
}

TEST_F(PingInNamespace, RawSocketWhereDatagramSocketsAreNotAllowed) {
  // A lower bound above the upper one makes the range empty, so not even root's group may open
  // datagram sockets and the raw kind is left.
  ASSERT_EQ(InNamespace("sysctl -qw net.ipv4.ping_group_range='1 0'"), 0);
  ASSERT_EQ(InNamespace("ip link set lo up"), 0);
  EXPECT_EQ(Run("raw"), 0);
}

TEST_F(PingInNamespace, DatagramSocketWhereAllowed) {
  ASSERT_EQ(InNamespace("sysctl -qw net.ipv4.ping_group_range='0 2147483647'"), 0);
  ASSERT_EQ(InNamespace("ip link set lo up"), 0);
  EXPECT_EQ(Run("datagram"), 0);
}

TEST_F(PingInNamespace, RepliesToOthersAreNotTaken) {
  ASSERT_EQ(InNamespace("sysctl -qw net.ipv4.ping_group_range='1 0'"), 0);
  ASSERT_EQ(InNamespace("ip link set lo up"), 0);
  ASSERT_EQ(InNamespace("ip link add v0 type veth peer name v1"), 0);
  ASSERT_EQ(InNamespace("ip addr add 10.9.9.1/24 dev v0"), 0);
  ASSERT_EQ(InNamespace("ip link set v0 up"), 0);
  ASSERT_EQ(InNamespace("ip link set v1 up"), 0);
  EXPECT_EQ(Run("foreign-replies"), 0);
}

} // namespace
} // namespace quil
