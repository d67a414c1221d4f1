// The primary MAC address inside a network namespace of its own with two virtual adapters of
// known hardware and IP addresses. Needs root (ip netns); skipped with a message otherwise.

#include "service/communication/PrimaryMacResolver.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

using namespace quil;
using namespace quil::test;

namespace {

constexpr const char* kMacA = "02-00-00-00-00-A0";
constexpr const char* kMacB = "02-00-00-00-00-B0";

bool Run(const std::string& ACommand) {
  return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& ACommand) {
  std::string text;
  if (std::FILE* pipe = ::popen(ACommand.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      text += buffer;
    ::pclose(pipe);
  }
  return text;
}

// A network namespace with the adapters qa0 (10.77.1.1/24) and qb0 (10.77.2.1/24), removed
// with the object.
class TNetNamespace {
public:
  TNetNamespace() : FName("quil-mac-" + std::to_string(::getpid())) {
    if (!Run("ip netns add " + FName)) {
      FWhy = "cannot create a network namespace (needs root and ip netns)";
      return;
    }
    FCreated = true;
    const std::string in = "ip -n " + FName + " ";
    // Dummy adapters where the kernel has them, else a veth pair.
    const bool dummy = Run(in + "link add qa0 address 02:00:00:00:00:a0 type dummy") &&
                       Run(in + "link add qb0 address 02:00:00:00:00:b0 type dummy");
    if (!dummy) {
      Run(in + "link del qa0");
      if (!Run(in + "link add qa0 address 02:00:00:00:00:a0 type veth peer name qb0 address 02:00:00:00:00:b0")) {
        FWhy = "neither dummy nor veth adapters can be made";
        return;
      }
    }
    FReady = Run(in + "addr add 10.77.1.1/24 dev qa0") && Run(in + "addr add 10.77.2.1/24 dev qb0") &&
             Run(in + "link set lo up") && Run(in + "link set qa0 up") && Run(in + "link set qb0 up");
    if (!FReady)
      FWhy = "the adapters cannot be configured";
  }
  ~TNetNamespace() {
    if (FCreated)
      Run("ip netns del " + FName);
  }
  TNetNamespace(const TNetNamespace&) = delete;
  TNetNamespace& operator=(const TNetNamespace&) = delete;

  bool Ready() const { return FReady; }
  const std::string& Why() const { return FWhy; }
  const std::string& Name() const { return FName; }
  // The MAC of the adapter with the higher interface index.
  std::string LastMac() const {
    auto index = [&](const char* AName) {
      return std::atoi(Output("ip -n " + FName + " -o link show dev " + AName).c_str());
    };
    return index("qa0") > index("qb0") ? kMacA : kMacB;
  }

private:
  std::string FName;
  std::string FWhy;
  bool FCreated = false;
  bool FReady = false;
};

// In the namespace AArgs[0]: a listener on AArgs[1] (none when "-"), or a server address
// without a route; writes the MAC found (or "scan:" and the scan's) and the waits to AArgs[2].
QUIL_CHILD_MAIN(ResolvePrimaryMac) {
  const int handle = ::open(("/var/run/netns/" + AArgs[0]).c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0 || ::setns(handle, CLONE_NEWNET) != 0)
    return 2;
  ::close(handle);
  std::unique_ptr<TTcpServer> listener;
  TSrvConnInfo server{"10.99.0.1", 2106, -1, ""};
  if (AArgs[1] != "-") {
    listener = std::make_unique<TTcpServer>(AArgs[1], 0);
    server = TSrvConnInfo{AArgs[1], listener->GetPort(), -1, ""};
  }
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride clockOverride(clock);
  auto waits = std::make_shared<TFakeWaits>(clock);
  int idle = 0;
  TPrimaryMacResolver resolver(
      std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{server}), [&] { ++idle; }, waits);
  std::string mac;
  if (!resolver.TryResolve(mac))
    mac = "scan:" + ScanPrimaryMac();
  std::string waited;
  for (long seconds : waits->Seconds())
    waited += std::to_string(seconds) + " ";
  std::ofstream(AArgs[2]) << mac << "\n" << waited << "\n" << idle << "\n";
  return 0;
}

class PrimaryMacTest : public ::testing::Test {
protected:
  std::vector<std::string> Resolve(const std::string& AListen) {
    const std::string out = (FDir / "result.txt").string();
    EXPECT_EQ(0, RunChild("ResolvePrimaryMac", {FNamespace.Name(), AListen, out}));
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    lines.resize(3);
    return lines;
  }

  TNetNamespace FNamespace;
  TempDir FDir;
};

TEST_F(PrimaryMacTest, TheAdapterOfTheRouteToTheServerIsChosen) {
  if (!FNamespace.Ready())
    GTEST_SKIP() << FNamespace.Why();
  EXPECT_EQ(kMacB, Resolve("10.77.2.1")[0]);
  const auto lines = Resolve("10.77.1.1");
  EXPECT_EQ(kMacA, lines[0]);
  EXPECT_EQ("", lines[1]) << "no waits when the first attempt gets through";
  EXPECT_EQ("1", lines[2]) << "the idle procedure runs before the attempt";
}

TEST_F(PrimaryMacTest, WithoutARouteTheAdapterScanDecides) {
  if (!FNamespace.Ready())
    GTEST_SKIP() << FNamespace.Why();
  const auto lines = Resolve("-");
  EXPECT_EQ("scan:" + FNamespace.LastMac(), lines[0]);
  EXPECT_EQ("1 2 4 8 ", lines[1]) << "four attempts per server";
  EXPECT_EQ("4", lines[2]);
}

TEST(PrimaryMacResolverTest, NeedsAServerList) {
  EXPECT_THROW(TPrimaryMacResolver(nullptr, nullptr), EArgumentNilException);
}

} // namespace
