// One table of address, network and range texts, read by our types and by Python's ipaddress
// module. Two rules of ours are stricter or looser than Python's, and the Python side states
// them: octets may carry leading zeros (Python refuses them), and a zone consists of ASCII
// letters and digits (Python takes any text). Networks need "/" and a prefix length of at
// least 1, so Python reads them as interfaces behind the same check.

#include "core/conversion/ConvertFunctions.h"
#include "model/net/NetworkIP.h"
#include "model/net/NetworkIPUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quil {
namespace {

// Reads rows of kind, tab and text, and prints exactly one line for each, so answers are matched
// to rows by position. The ok lines must equal the texts built by OurAnswer character for
// character. The errors ipaddress raises for bad texts derive from ValueError and become "bad"; an
// unknown kind raises SystemExit, which is not caught, so the process ends with a failure status.
// The [:-1] drops the empty piece after the last newline.
constexpr const char* PythonReader = R"PY(
import ipaddress, sys

def strip_zeros(dotted, max_digits):
    parts = dotted.split('.')
    if len(parts) == 4 and all(p.isascii() and p.isdigit() and len(p) <= max_digits for p in parts):
        return '.'.join(p.lstrip('0') or '0' for p in parts)
    return dotted

def v6_text(text):
    addr, sep, zone = text.partition('%')
    if sep and zone and not (zone.isascii() and zone.isalnum()):
        raise ValueError('zone')
    head, _, tail = addr.rpartition(':')
    if '.' in tail:
        addr = head + ':' + strip_zeros(tail, 3)
    return addr + sep + zone

def v6_out(a):
    groups = ' '.join(str(int(a) >> (16 * (7 - i)) & 0xFFFF) for i in range(8))
    return 'ok ' + groups + ' ' + (a.scope_id or '-')

def prefix(text, limit):
    addr, sep, length = text.partition('/')
    if not sep or not (length.isascii() and length.isdigit()) or not 1 <= int(length) <= limit:
        raise ValueError('prefix')
    return addr, int(length)

def read(kind, text):
    if kind == 'v4':
        return 'ok %d' % int(ipaddress.IPv4Address(strip_zeros(text, 3)))
    if kind == 'v4dotted':
        return 'ok %d' % int(ipaddress.IPv4Address(strip_zeros(text, 99)))
    if kind == 'v6':
        return v6_out(ipaddress.IPv6Address(v6_text(text)))
    if kind == 'n4':
        addr, length = prefix(text, 32)
        i = ipaddress.IPv4Interface('%s/%d' % (strip_zeros(addr, 3), length))
        return 'ok %d %d %d' % (int(i.ip), length, int(i.network.broadcast_address))
    if kind == 'n6':
        addr, length = prefix(text, 128)
        if '%' in addr:
            raise ValueError('zone')
        i = ipaddress.IPv6Interface('%s/%d' % (v6_text(addr), length))
        return v6_out(i.ip) + ' %d' % length
    if kind == 'r4':
        first, last = (int(ipaddress.IPv4Address(t)) for t in text.split(' '))
        return 'ok ' + ','.join(str(ipaddress.IPv4Address(n)) for n in range(first, last + 1))
    raise SystemExit('unknown kind ' + kind)

for line in sys.stdin.read().split('\n')[:-1]:
    kind, _, text = line.partition('\t')
    try:
        print(read(kind, text))
    except ValueError:
        print('bad')
)PY";

// Kind selects the reader on both sides, so a new kind needs a branch in the script and in
// OurAnswer. Text must not contain a newline, as a row travels as one line.
struct TRow {
  std::string Kind;
  std::string Text;
};

// Python's answer for each row, one line each.
std::vector<std::string> AskPython(const std::vector<TRow>& ARows) {
  test::TempDir dir;
  // The temporary stream is destroyed at the end of the statement, so the script is written out
  // and closed before Python starts.
  std::ofstream(dir / "reader.py") << PythonReader;
  {
    // The block closes the input file before the command reads it. Binary mode passes the bytes on
    // unchanged, which matters for the row with non-ASCII bytes.
    std::ofstream input(dir / "input.txt", std::ios::binary);
    for (const auto& row : ARows)
      input << row.Kind << '\t' << row.Text << '\n';
  }
  const std::string command = fmt::format("/usr/bin/python3 '{}' < '{}' > '{}'", (dir / "reader.py").string(),
                                          (dir / "input.txt").string(), (dir / "output.txt").string());
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream output(dir / "output.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(output, line);)
    lines.push_back(line);
  EXPECT_EQ(lines.size(), ARows.size());
  // After a failed run there may be too few lines. Filling up with empty ones keeps the caller's
  // index inside the vector, and those rows then show up as mismatches.
  lines.resize(ARows.size());
  return lines;
}

// The counterpart of v6_out in the script: groups in decimal, then the zone or "-". For
// fe80::1%eth0 it gives "ok 65152 0 0 0 0 0 0 1 eth0".
std::string V6Out(const TIPv6& AAddress) {
  std::string out = "ok";
  for (const auto group : AAddress.Groups)
    out += " " + std::to_string(group);
  return out + " " + (AAddress.Zone.empty() ? "-" : AAddress.Zone);
}

// Gives our result in the script's format. On the way, most branches also check related functions
// against each other, so a failure can come from here and not only from the comparison with
// Python.
std::string OurAnswer(const TRow& ARow) {
  if (ARow.Kind == "v4") {
    TIPv4 address;
    const bool ok = TIPv4::TryParse(ARow.Text, address);
    // The two functions differ on one input: the empty text counts as valid here, but TryParse
    // refuses it.
    EXPECT_EQ(IsIPv4AddressValid(ARow.Text), ok || ARow.Text.empty()) << ARow.Text;
    return ok ? fmt::format("ok {}", address.ToCardinal()) : "bad";
  }
  if (ARow.Kind == "v4dotted") {
    std::string digits;
    if (!TryConvertDottedDecimalIP(ARow.Text, digits))
      return "bad";
    EXPECT_EQ(digits.size(), 12u) << ARow.Text;
    const TIPv4 address(static_cast<std::uint8_t>(std::stoi(digits.substr(0, 3))),
                        static_cast<std::uint8_t>(std::stoi(digits.substr(3, 3))),
                        static_cast<std::uint8_t>(std::stoi(digits.substr(6, 3))),
                        static_cast<std::uint8_t>(std::stoi(digits.substr(9, 3))));
    EXPECT_EQ(ConvertZeroFilledIP(digits), address.ToString());
    return fmt::format("ok {}", address.ToCardinal());
  }
  if (ARow.Kind == "v6") {
    TIPv6 address;
    if (!TIPv6::TryParse(ARow.Text, address))
      return "bad";
    TIPv6 again;
    // The printed form must read back as an equal address, so ToString may change the spelling but
    // not the value.
    EXPECT_TRUE(TIPv6::TryParse(address.ToString(), again) && again == address) << ARow.Text;
    return V6Out(address);
  }
  if (ARow.Kind == "n4") {
    TIPv4Net net;
    if (!TIPv4Net::TryParse(ARow.Text, net))
      return "bad";
    const TIPv4 mask(net.PrefixLength == 0 ? 0u : ~std::uint32_t{0} << (32 - net.PrefixLength));
    EXPECT_EQ(TIPv4Net::Parse(net.ToString()), net);
    // The address keeps its host bits, here 77, and is not cut down to the network. The script's
    // i.ip does the same.
    return fmt::format("ok {} {} {}", net.Address.ToCardinal(), net.PrefixLength,
                       net.Address.BroadcastAddress(mask).ToCardinal());
  }
  if (ARow.Kind == "n6") {
    TIPv6Net net;
    if (!TIPv6Net::TryParse(ARow.Text, net))
      return "bad";
    EXPECT_EQ(TIPv6Net::Parse(net.ToString()), net);
    return V6Out(net.Address) + " " + std::to_string(net.PrefixLength);
  }
  // What remains is r4, two addresses with one blank between them. Parse throws on a bad text, so
  // the table may hold only valid addresses for this kind.
  const std::size_t blank = ARow.Text.find(' ');
  const auto range =
      TIPv4Range::Create(TIPv4::Parse(ARow.Text.substr(0, blank)), TIPv4::Parse(ARow.Text.substr(blank + 1)));
  const auto texts = range.ToStringArray();
  EXPECT_EQ(static_cast<std::int64_t>(texts.size()), range.GetCount()) << ARow.Text;
  std::string joined;
  for (const auto& text : texts)
    joined += (joined.empty() ? "" : ",") + text;
  // A range whose last address lies before its first gives "ok " with nothing after the blank, as
  // the script does.
  return "ok " + joined;
}

TEST(IPAgainstPython, SharedTable) {
  std::vector<TRow> rows;
  for (const char* text :
       {"192.168.0.1", "0.0.0.0",    "255.255.255.255", "010.0.0.1", "00.0.0.000", "1.2.3",     "1.2.3.256",
        "1..2.3",      "1234.1.1.1", "1.2.3.0255",      "1.2.3.4.",  ".1.2.3",     "1.2.3.4.5", "",
        " 1.2.3.4",    "1.2.3.4 ",   "+1.2.3.4",        "-1.2.3.4",  "1.2.3.-0",   "1.2.3.0x1", "$A.0.0.1",
        "a.b.c.d",     "1,2,3,4",    "\xd9\xa3.1.1.1",  "999.1.1.1", "1.2.3.4/8"}) {
    rows.push_back({"v4", text});
    rows.push_back({"v4dotted", text});
  }
  // A dotted tail stands for two groups, so exactly six must precede it when there is no "::". And
  // "::" must stand for at least one group: 1:2:3:4:5:6:7:: is accepted, 1:2:3:4::5:6:7:8 is not.
  for (const char* text : {"::1",
                           "::",
                           "1::",
                           "fe80::1%eth0",
                           "fe80::1%",
                           "fe80::1%eth-0",
                           "fe80::1%1%2",
                           "::%eth0",
                           "::ffff:192.168.1.2",
                           "::ffff:010.1.1.1",
                           "::ffff:1.2.3.256",
                           "::1.2.3.4",
                           "1.2.3.4::",
                           "::1.2.3.4:5",
                           "1:2:3:4:5:6:1.2.3.4",
                           "1:2:3:4:5:1.2.3.4",
                           "1:2:3:4:5:6:7:1.2.3.4",
                           "1::2::3",
                           "1:2:3:4:5:6:7:8",
                           "1:2:3:4:5:6:7:8:9",
                           "1:2:3:4:5:6:7",
                           "1:2:3:4::5:6:7:8",
                           "1:2:3:4:5:6:7::",
                           "::2:3:4:5:6:7:8",
                           ":1:2:3:4:5:6:7",
                           "1:2:3:4:5:6:7:",
                           ":::",
                           "1:::2",
                           "12345::",
                           "g::1",
                           "FE80::ABCD",
                           "fe80:0:0:0:0:0:0:0001",
                           "00000::1",
                           "1:2",
                           "",
                           ":",
                           "2001:db8::1%",
                           "2001:DB8:0:0:8:800:200C:417A"})
    rows.push_back({"v6", text});
  // A leading zero in the length is accepted, so /08 is 8, while /0, a sign, a blank or a dotted
  // mask is refused.
  for (const char* text : {"10.0.0.0/8", "10.0.0.0/0", "10.0.0.0", "10.0.0.1/32", "10.0.0.1/33", "10.0.0.1/08",
                           "10.0.0.1/", "10.0.0.1/8/9", "10.0.0.1/255.0.0.0", "10.0.0.1/ 8", "10.0.0.1/-8", "/8",
                           "300.0.0.0/8", "192.168.1.77/26", "010.0.0.1/24", "0.0.0.0/1"})
    rows.push_back({"n4", text});
  for (const char* text : {"fe80::/64", "::/0", "::1/128", "::1/129", "fe80::1%eth0/64", "2001:db8::/32", "2001:db8::/",
                           "2001:db8::", "1::2::3/64", "::ffff:1.2.3.4/96", "::/1", "fe80::/064"})
    rows.push_back({"n6", text});
  // The ranges cross an octet border, the middle of the number space where a signed 32-bit value
  // would turn negative, and the highest address, where a counter would wrap to 0.
  for (const char* text : {"10.0.0.250 10.0.1.4", "127.255.255.255 128.0.0.1", "255.255.255.254 255.255.255.255",
                           "10.0.0.5 10.0.0.1", "0.0.0.0 0.0.0.0", "1.2.3.4 1.2.4.4"})
    rows.push_back({"r4", text});

  // A single Python process answers the whole table.
  const auto expected = AskPython(rows);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(OurAnswer(rows[i]), expected[i]) << rows[i].Kind << " \"" << rows[i].Text << "\"";
}

} // namespace
} // namespace quil
