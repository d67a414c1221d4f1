// Lookups against a resolver that never answers: a child of this binary in network and mount
// namespaces of its own, whose only name server is a UDP socket that reads nothing back, with
// the resolver's own give-up at its longest (150 s). Every case must end long before that.

#include "platform/net/NameLookup.h"
#include "platform/net/HostAddresses.h"
#include "platform/net/Tcp.h"
#include "platform/rtl/StopSignal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quil {
namespace {

constexpr const char* kSilentName = "server.quil-lookup.test";
constexpr const char* kHostsName = "hosts-entry.quil-lookup.test";

struct EHookStop : std::runtime_error {
  EHookStop() : std::runtime_error("hook") {}
};

// The child's own network with a name server that takes queries and never answers, and its own
// resolver files.
class TSilentResolver {
public:
  TSilentResolver() {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      throw std::runtime_error(std::string("namespaces: ") + std::strerror(errno));
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (::ioctl(control, SIOCGIFFLAGS, &loopback) != 0)
      throw std::runtime_error("loopback");
    loopback.ifr_flags |= IFF_UP;
    if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0)
      throw std::runtime_error("loopback");
    ::close(control);
    FServer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FServer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("name server socket");
    Overlay("/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
    Overlay("/etc/hosts", std::string("127.0.0.9 ") + kHostsName + "\n");
  }

  // Takes the next query within ATimeout; false when none came.
  bool TakeQuery(int ATimeoutMs = 60000) const {
    pollfd fd{FServer, POLLIN, 0};
    if (::poll(&fd, 1, ATimeoutMs) != 1)
      return false;
    char datagram[512];
    return ::recv(FServer, datagram, sizeof datagram, 0) > 0;
  }
  // Throws away the queries of lookups given up before.
  void Drain() const {
    while (TakeQuery(0)) {
    }
  }

private:
  void Overlay(const char* ATarget, const std::string& AText) {
    const auto file = FFiles.Path() / std::filesystem::path(ATarget).filename();
    std::ofstream(file) << AText;
    if (::mount(file.c_str(), ATarget, nullptr, MS_BIND, nullptr) != 0)
      throw std::runtime_error(std::string("overlay ") + ATarget);
  }

  test::TempDir FFiles;
  int FServer = -1;
};

addrinfo StreamHints() {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  return hints;
}

int Failures = 0;
void Check(bool AHolds, const std::string& AWhat) {
  if (!AHolds) {
    std::cerr << "FAILED: " << AWhat << std::endl;
    ++Failures;
  }
}

QUIL_CHILD_MAIN(LookupsAgainstASilentResolver) {
  TSilentResolver resolver;
  TAddressInfo list;

  // Answers the resolver can give without its name server still come.
  Check(LookUpAddresses(kHostsName, nullptr, StreamHints(), list) == 0 && list, "a name of the hosts file");
  Check(LookUpAddresses("192.0.2.7", "80", StreamHints(), list) == 0 && list, "an address in numbers");

  Check(LookUpAddresses(kSilentName, nullptr, StreamHints(), list, {.Timeout = TTimeout(300)}) == EAI_AGAIN && !list,
        "the deadline ends the lookup");
  Check(platform::ResolveHost(kSilentName, TTimeout(300)).empty(), "ResolveHost within its deadline");

  // The stop raised while the name server holds the query.
  {
    resolver.Drain();
    std::thread stopper([&] {
      Check(resolver.TakeQuery(), "the stopped lookup asked the name server");
      ServiceStopSignal()->RequestStop();
    });
    Check(LookUpAddresses(kSilentName, nullptr, StreamHints(), list) == EAI_CANCELED, "the stop ends the lookup");
    stopper.join();
    Check(LookUpAddresses("192.0.2.7", nullptr, StreamHints(), list) == 0, "numbers need no resolver at a stop");
    Check(LookUpAddresses(kSilentName, nullptr, StreamHints(), list) == EAI_CANCELED, "no lookup starts after a stop");
    Check(LookUpAddresses(kHostsName, nullptr, StreamHints(), list) == EAI_CANCELED, "nor for the hosts file");
    // The shutdown's last exchange resolves under its grace.
    {
      const TServiceStopSignal::TGrace grace(*ServiceStopSignal(), TTimeout(60000));
      Check(LookUpAddresses(kHostsName, nullptr, StreamHints(), list) == 0, "a grace lets a lookup run");
    }
    ServiceStopSignal()->Reset();
  }

  // The connect's time-out and its wait hook, also through a scope far below the client.
  {
    TTcpClient client(kSilentName, 80);
    client.SetConnectTimeout(TTimeout(300));
    bool timedOut = false;
    try {
      client.Connect();
    } catch (const EConnectTimeout&) {
      timedOut = true;
    }
    Check(timedOut, "the connect time-out covers the lookup");

    bool hooked = false;
    std::atomic<bool> asked{false};
    resolver.Drain();
    std::thread watcher([&] { asked = resolver.TakeQuery(); });
    client.SetConnectTimeout(kNoTimeout);
    client.SetWaitHook([&] {
      if (asked)
        throw EHookStop();
    });
    try {
      client.Connect();
    } catch (const EHookStop&) {
      hooked = true;
    }
    watcher.join();
    Check(hooked, "the wait hook ends the connect's lookup");

    const TLookupHookScope scope([] { throw EHookStop(); });
    hooked = false;
    try {
      platform::ResolveHost(kSilentName);
    } catch (const EHookStop&) {
      hooked = true;
    }
    Check(hooked, "a scope's hook ends a lookup below it");
  }

  // Given-up lookups the resolver still holds are counted; beyond the bound a lookup without a
  // deadline fails at once instead of joining them.
  for (std::size_t i = 0; i < kMaxAbandonedLookups; ++i) {
    resolver.Drain();
    try {
      // given up once its query is out, so the resolver holds it
      LookUpAddresses(kSilentName, nullptr, StreamHints(), list, {.Hook = [&] {
                        if (resolver.TakeQuery(0))
                          throw EHookStop();
                      }});
    } catch (const EHookStop&) {
    }
  }
  Check(LookUpAddresses(kSilentName, nullptr, StreamHints(), list) == EAI_AGAIN, "hanging lookups are bounded");
  Check(LookUpAddresses(kHostsName, nullptr, StreamHints(), list) == EAI_AGAIN, "also for names the files know");
  // The process ends with the resolver's threads still waiting.
  std::cout.flush();
  _exit(Failures == 0 ? 0 : 1);
}

TEST(NameLookup, ASilentResolverHoldsNoLookupPastItsStopDeadlineOrHook) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: network and mount namespaces";
  test::ChildProcess child = test::SpawnChild("LookupsAgainstASilentResolver");
  // Far below the resolver's own 150 s per lookup.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 900 && ended == 0; ++i) {
    ended = ::waitpid(child.Pid, &status, WNOHANG);
    if (ended == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (ended == 0) {
    child.Kill(SIGKILL);
    child.Wait();
    FAIL() << "a lookup hung";
  }
  child.Pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
} // namespace quil
