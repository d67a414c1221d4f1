/*
 * Checks how a common IP version is chosen for two hosts, how addresses are written and recognised
 * as loopback, and what happens with a host that cannot be resolved. The choice is tested with
 * fixed host data, so it does not depend on the network of the machine. The other tests use the
 * real host classes, and the last one also applies the result to a TCP client.
 */
#include "model/wire/HostProtocol.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Whether a family is present follows from its address not being empty. The local flags are taken
// as given and not derived from the address.
class TFixedHostInfo : public IHostInfo {
public:
  TFixedHostInfo(std::string AIPv4, bool AIPv4Local, std::string AIPv6, bool AIPv6Local)
      : FIPv4(std::move(AIPv4)), FIPv6(std::move(AIPv6)), FIPv4Local(AIPv4Local), FIPv6Local(AIPv6Local) {}
  std::string GetPrimaryIPv4() override { return FIPv4; }
  std::string GetPrimaryIPv6() override { return FIPv6; }
  bool GetPrimaryIPv4IsLocal() override { return FIPv4Local; }
  bool GetPrimaryIPv6IsLocal() override { return FIPv6Local; }
  std::string GetHost() override { return "fixed"; }
  bool HasPrimaryIPv4() override { return !FIPv4.empty(); }
  bool HasPrimaryIPv6() override { return !FIPv6.empty(); }

private:
  std::string FIPv4, FIPv6;
  bool FIPv4Local, FIPv6Local;
};

} // namespace

// The preference decides when both sides have both families, and otherwise the shared family is
// taken. A host with just a loopback address cannot reach another machine, so the fourth case
// finds nothing, but it can reach a loopback target.
TEST(HostProtocol, ChoosesTheProtocolBothSidesCanUse) {
  TFixedHostInfo dual("10.0.0.5", false, "FD00:0000:0000:0000:0000:0000:0000:0005", false);
  TFixedHostInfo v4Only("10.0.0.9", false, "", false);
  TFixedHostInfo loopbackOnly("127.0.0.1", true, "", false);
  TFixedHostInfo loopbackTarget("127.0.0.1", true, "", false);
  struct TCase {
    IHostInfo* Self;
    IHostInfo* Target;
    THostProtocolType Preference;
    bool Found;
    THostProtocolType Expected;
  } cases[] = {
      {&dual, &dual, THostProtocolType::hpIPv6, true, THostProtocolType::hpIPv6},
      {&dual, &dual, THostProtocolType::hpIPv4, true, THostProtocolType::hpIPv4},
      {&dual, &v4Only, THostProtocolType::hpIPv6, true, THostProtocolType::hpIPv4},
      {&loopbackOnly, &v4Only, THostProtocolType::hpIPv4, false, THostProtocolType::hpIPv4},
      {&loopbackOnly, &loopbackTarget, THostProtocolType::hpIPv4, true, THostProtocolType::hpIPv4},
  };
  for (const TCase& c : cases) {
    THostProtocolType protocol = THostProtocolType::hpIPv4;
    EXPECT_EQ(c.Found, THostProtocol::Choose(*c.Self, *c.Target, c.Preference, protocol));
    // The result is checked only when one was found; the expected value in the fourth case is
    // there to fill the row.
    if (c.Found) {
      EXPECT_EQ(c.Expected, protocol);
    }
  }
}

// IPv6 addresses are written out as eight groups of four digits, so "::1" gets its zeros and equal
// addresses have equal text.
TEST(HostInfo, WritesAddressesInTheirFixedFormsAndKnowsTheLoopback) {
  THostInfo v4("127.0.0.1");
  EXPECT_EQ("127.0.0.1", v4.GetPrimaryIPv4());
  EXPECT_TRUE(v4.GetPrimaryIPv4IsLocal());
  EXPECT_FALSE(v4.HasPrimaryIPv6());
  THostInfo v6("::1");
  EXPECT_EQ("0000:0000:0000:0000:0000:0000:0000:0001", v6.GetPrimaryIPv6());
  EXPECT_TRUE(v6.GetPrimaryIPv6IsLocal());
  THostInfo mapped("::ffff:127.0.0.1");
  mapped.HasPrimaryIPv6();
  EXPECT_FALSE(mapped.GetPrimaryIPv6IsLocal()) << "only ::1 itself is the IPv6 loopback";
  THostInfo self("");
  EXPECT_TRUE(self.HasPrimaryIPv4());
}

// The top-level name "invalid" is reserved and never resolves. TryResolve answers with false,
// while Resolve throws and names the host.
TEST(HostProtocol, AnUnknownHostIsNotAvailable) {
  THostProtocol protocol(THostProtocolType::hpIPv4);
  THostProtocolType found;
  EXPECT_FALSE(protocol.TryResolve("no-such-host.invalid", found));
  try {
    protocol.Resolve("no-such-host.invalid");
    FAIL();
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ("Host no-such-host.invalid is not available or does not support a compatible Protocol", e.what());
  }
  IHostProtocolPtr shared;
  TTcpClient client("no-such-host.invalid", 2106);
  // Set to IPv6 first, so that the IPv4 seen at the end must come from EnsureIPVersion.
  client.SetIPVersion(TSocketIPVersion::IPv6);
  EnsureIPVersion(shared, client);
  EXPECT_TRUE(shared);
  EXPECT_EQ(TSocketIPVersion::IPv6, client.GetIPVersion()) << "left as it was";
  client.SetHost("127.0.0.1");
  // The protocol object created by the first call is used again, and the earlier failure does not
  // stop it from resolving the new host.
  EnsureIPVersion(shared, client);
  EXPECT_EQ(TSocketIPVersion::IPv4, client.GetIPVersion());
}
