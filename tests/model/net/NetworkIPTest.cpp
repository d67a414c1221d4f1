/*
 * Pins exact results for IPv4 and IPv6 addresses, networks and ranges, and for the helpers that
 * turn addresses, bytes and socket addresses into text. Texts go in through Parse or TryParse and
 * come out through ToString, which fixes the accepted spellings and the printed form together.
 * Refused input is checked by what the caller sees: an exact message, an untouched variable or an
 * empty text. Where a helper also logs, a capture is set up before the call and its text searched
 * afterwards. The tests share no state and can run in any order.
 */
#include "model/net/NetworkIP.h"
#include "model/net/NetworkIPUtils.h"

#include "platform/rtl/SysUtils.h"
#include "tests/core/osutils/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <vector>

namespace quil {
namespace {

TEST(IPv4, NumbersOctetsAndOperators) {
  // The first octet is the highest byte: C0 is 192, A8 is 168, then 0 and 1.
  const TIPv4 address(0xC0A80001u);
  EXPECT_EQ(address.ToString(), "192.168.0.1");
  EXPECT_EQ(static_cast<std::uint32_t>(address), 0xC0A80001u);
  EXPECT_EQ(static_cast<std::int32_t>(TIPv4(255, 255, 255, 255)), -1);
  EXPECT_EQ(TIPv4(192, 168, 0, 1), address);
  EXPECT_EQ(TIPv4(std::array<std::uint8_t, 4>{192, 168, 0, 1}), address);
  EXPECT_EQ((~TIPv4(255, 255, 255, 0)).ToString(), "0.0.0.255");
  EXPECT_EQ((TIPv4(10, 0, 0, 0) | TIPv4(0, 0, 1, 2)).ToString(), "10.0.1.2");
  // The broadcast address sets the bits the mask leaves free. With 192 in the last octet these are
  // the lower six, so 77 keeps its 64 and gets 63 added, which is 127.
  EXPECT_EQ(TIPv4(192, 168, 1, 77).BroadcastAddress(TIPv4(255, 255, 255, 192)).ToString(), "192.168.1.127");
}

TEST(IPv4, ParseErrorsNameTheText) {
  EXPECT_EQ(TIPv4::Parse("010.0.0.1").ToString(), "10.0.0.1");
  for (const char* bad : {"1.2.3", "1.2.3.256", "1..2.3", "1234.1.1.1"}) {
    // Starts with a value other than zero, so that a failed parse which cleared or partly filled
    // it would show.
    TIPv4 address(1, 2, 3, 4);
    EXPECT_FALSE(TIPv4::TryParse(bad, address)) << bad;
    EXPECT_EQ(address, TIPv4(1, 2, 3, 4)) << "left as it was";
  }
  try {
    TIPv4::Parse("1.2.3");
    // Reached only if Parse did not throw; without it the test would pass silently in that case.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "1.2.3 is not a valid IPv4-Address");
  }
  EXPECT_THROW(TIPv6::Parse("1::2::3"), EConvertError);
  try {
    // The address alone would be valid, but a network takes no zone. The message quotes the whole
    // text, including the prefix.
    TIPv6Net::Parse("fe80::1%eth0/64");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "fe80::1%eth0/64 is not a valid IPv6-Net");
  }
  try {
    TIPv4Net::Parse("10.0.0.0/0");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "10.0.0.0/0 is not a valid IPv4-Net");
  }
}

TEST(IPv6, TextForms) {
  const TIPv6 mapped = TIPv6::Parse("::ffff:192.168.1.2");
  EXPECT_EQ(mapped.Groups, (std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0xFFFF, 0xC0A8, 0x0102}));
  EXPECT_EQ(mapped.ToString(), "0:0:0:0:0:FFFF:C0A8:102");
  const TIPv6 linkLocal = TIPv6::Parse("fe80::1%eth0");
  EXPECT_EQ(linkLocal.Zone, "eth0");
  EXPECT_EQ(linkLocal.ToString(), "FE80:0:0:0:0:0:0:1%eth0");
  EXPECT_EQ(TIPv6Net::Parse("2001:db8::/32").ToString(), "2001:DB8:0:0:0:0:0:0/32");
  EXPECT_EQ(TIPv4Net::Parse("10.0.0.0/8").ToString(), "10.0.0.0/8");
}

TEST(IPv4Range, CountsAndEnumerates) {
  const struct {
    TIPv4 First, Last;
    // 64 bits, because the whole address space has 4294967296 addresses, one more than 32 bits can
    // hold.
    std::int64_t Count;
  } cases[] = {
      {TIPv4(10, 0, 0, 250), TIPv4(10, 0, 1, 4), 11},
      {TIPv4(127, 255, 255, 255), TIPv4(128, 0, 0, 1), 3},
      {TIPv4(255, 255, 255, 254), TIPv4(255, 255, 255, 255), 2},
      {TIPv4(10, 0, 0, 5), TIPv4(10, 0, 0, 1), 0},
      {TIPv4(0u), TIPv4(0xFFFFFFFFu), std::int64_t{1} << 32},
  };
  // This loop only asks for the count; listing the last range would produce over four billion
  // texts.
  for (const auto& c : cases)
    EXPECT_EQ(TIPv4Range::Create(c.First, c.Last).GetCount(), c.Count) << c.First.ToString();

  // The enumerator's own protocol, up to the last address of all.
  auto enumerator = TIPv4Range::Create(TIPv4(255, 255, 255, 254), TIPv4(255, 255, 255, 255)).GetEnumerator();
  std::vector<std::string> seen;
  while (enumerator.MoveNext())
    seen.push_back(enumerator.Current().ToString());
  EXPECT_EQ(seen, (std::vector<std::string>{"255.255.255.254", "255.255.255.255"}));
  EXPECT_FALSE(enumerator.MoveNext());
  auto empty = TIPv4Range::Create(TIPv4(10, 0, 0, 5), TIPv4(10, 0, 0, 1)).GetEnumerator();
  EXPECT_FALSE(empty.MoveNext());
  EXPECT_TRUE(TIPv4Range::Create(TIPv4(10, 0, 0, 5), TIPv4(10, 0, 0, 1)).ToStringArray().empty());
}

TEST(IPUtils, ByteTextsStayInsideTheArray) {
  const std::uint8_t bytes[] = {0x00, 0x1A, 0x2B};
  EXPECT_EQ(GetMACAddress(bytes, 3), "00-1A-2B");
  EXPECT_EQ(GetMACAddress(bytes, 2), "00-1A");
  // The length asked for may exceed the array; the text then ends with the last byte there is.
  EXPECT_EQ(GetMACAddress(bytes, 6), "00-1A-2B");
  EXPECT_EQ(GetMACAddress({}, 6), "");
  EXPECT_EQ(GetDHCPv6ClientDUID(bytes, 3), "00:1A:2B");
  EXPECT_EQ(GetDHCPv6ClientDUID(bytes, 100), "00:1A:2B");

  // Set up after the calls above, so the log searched below comes from the next two calls only.
  test::TLogCapture capture;
  EXPECT_EQ(GetMACAddress(bytes, 0), "");
  EXPECT_EQ(GetDHCPv6ClientDUID(bytes, 2), "00:1A");
  const std::string log = capture.Text();
  EXPECT_NE(log.find("AArrayLength was 0"), std::string::npos);
  EXPECT_NE(log.find("DHCP IPv6 client DUID"), std::string::npos);
  EXPECT_NE(log.find("GetDHCPv6ClientDUID"), std::string::npos);
}

TEST(IPUtils, NetAddressAndVersion) {
  EXPECT_EQ(CalculateIPv4NetAddress("192.168.1.20", "255.255.255.0"), "192.168.1.0");
  // Of a quoted list only the first address counts. Its third octet, 2, masked with 240 gives 0,
  // hence 10.1.0.0.
  EXPECT_EQ(CalculateIPv4NetAddress("\"10.1.2.3\",\"10.9.9.9\"", "255.255.240.0"), "10.1.0.0");
  EXPECT_EQ(CalculateIPv4NetAddress("", "255.0.0.0"), "");
  EXPECT_EQ(CalculateIPv4NetAddress("10.0.0.1", ""), "");
  // An IPv6 address, or a mask with only three octets, gives an empty text and no exception.
  EXPECT_EQ(CalculateIPv4NetAddress("fe80::1", "255.0.0.0"), "");
  EXPECT_EQ(CalculateIPv4NetAddress("10.0.0.1", "255.0.0"), "");

  test::TLogCapture capture;
  EXPECT_EQ(GetIPVersion("10.0.0.1"), TIPVersion::IPv4);
  // An IPv4 address mapped into IPv6 counts as IPv4, despite the colons.
  EXPECT_EQ(GetIPVersion("::ffff:10.0.0.1"), TIPVersion::IPv4);
  EXPECT_EQ(GetIPVersion("fe80::1"), TIPVersion::IPv6);
  EXPECT_EQ(GetIPVersion("localhost"), TIPVersion::UnknownIPVersion);
  const std::string log = capture.Text();
  EXPECT_NE(log.find("IP address \"fe80::1\" is IP protocol version"), std::string::npos);
  EXPECT_NE(log.find("UnknownIPVersion"), std::string::npos);
}

TEST(IPUtils, IPv6Texts) {
  const std::pair<const char*, const char*> expand[] = {
      {"fe80::1", "fe80:0000:0000:0000:0000:0000:0000:0001"},
      {"::", "0000:0000:0000:0000:0000:0000:0000:0000"},
      {"FE80::aBc:1%eth0", "FE80:0000:0000:0000:0000:0000:0aBc:0001%eth0"},
      {"1:2:3:4:5:6:7:8", "0001:0002:0003:0004:0005:0006:0007:0008"},
      {"::ffff:1.2.3.4", "0000:0000:0000:0000:0000:ffff:1.2.3.4"},
      {"1::2::3", "1::2::3"},
      {"1:2:3", "1:2:3"},
  };
  for (const auto& [text, expected] : expand)
    EXPECT_EQ(ExpandIPv6Address(text), expected) << text;
  EXPECT_TRUE(IsIPAddressLinkLocalIPv6("fe80::1"));
  EXPECT_TRUE(IsIPAddressLinkLocalIPv6("FE80:0:0:0:1:2:3:4%2"));
  // Starting with fe80 is not enough: a second group other than zero makes the answer false.
  EXPECT_FALSE(IsIPAddressLinkLocalIPv6("fe80:1::1"));
  EXPECT_FALSE(IsIPAddressLinkLocalIPv6("2001:db8::1"));
  EXPECT_FALSE(IsIPAddressLinkLocalIPv6("fe80"));
  // Colons become dashes and the % before the zone becomes an s, as Windows needs for addresses in
  // UNC paths.
  EXPECT_EQ(FormatIPv6LiteralAddress("fe80::1%4"), "fe80--1s4.ipv6-literal.net");
  EXPECT_TRUE(IsIPv4AddressValid(""));
  EXPECT_TRUE(IsIPv4AddressValid("010.0.0.1"));
  EXPECT_FALSE(IsIPv4AddressValid("1.2.3.256"));
}

TEST(IPUtils, SocketAddressTexts) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  inet_pton(AF_INET, "192.168.1.2", &in.sin_addr);
  SOCKET_ADDRESS address{reinterpret_cast<const sockaddr*>(&in), sizeof in};
  EXPECT_EQ(SOCKET_ADDRESSToString(address), "192.168.1.2");
  // The address holds a pointer to this structure, so the new port is seen without building it
  // again. A port of zero, as above, is left out of the text.
  in.sin_port = htons(2108);
  EXPECT_EQ(SOCKET_ADDRESSToString(address), "192.168.1.2:2108");

  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1", &in6.sin6_addr);
  in6.sin6_scope_id = 3;
  address = {reinterpret_cast<const sockaddr*>(&in6), sizeof in6};
  EXPECT_EQ(SOCKET_ADDRESSToString(address), "fe80::1%3");
  in6.sin6_port = htons(80);
  // The brackets separate the port from the colons of the address.
  EXPECT_EQ(SOCKET_ADDRESSToString(address), "[fe80::1%3]:80");

  // Too short for its family, no address, another family.
  address.iSockaddrLength = sizeof(sockaddr_in);
  // A sockaddr_in is shorter than a sockaddr_in6, so the length no longer fits the family and the
  // text is empty.
  EXPECT_EQ(SOCKET_ADDRESSToString(address), "");
  EXPECT_EQ(SOCKET_ADDRESSToString(SOCKET_ADDRESS{}), "");
  sockaddr_storage unixAddress{};
  unixAddress.ss_family = AF_UNIX;
  EXPECT_EQ(SOCKET_ADDRESSToString({reinterpret_cast<const sockaddr*>(&unixAddress), sizeof unixAddress}), "");
}

} // namespace
} // namespace quil
