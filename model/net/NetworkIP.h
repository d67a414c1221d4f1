#pragma once
// Value types for IPv4 and IPv6 addresses, networks and IPv4 ranges.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// Four octets in network order: the first octet is the most significant byte.
struct TIPv4 {
  std::array<std::uint8_t, 4> Octets{};

  constexpr TIPv4() noexcept = default;
  constexpr explicit TIPv4(const std::array<std::uint8_t, 4>& AOctets) noexcept : Octets(AOctets) {}
  constexpr TIPv4(std::uint8_t A, std::uint8_t B, std::uint8_t C, std::uint8_t D) noexcept : Octets{A, B, C, D} {}
  constexpr TIPv4(std::uint32_t AValue) noexcept
      : Octets{static_cast<std::uint8_t>(AValue >> 24), static_cast<std::uint8_t>(AValue >> 16),
               static_cast<std::uint8_t>(AValue >> 8), static_cast<std::uint8_t>(AValue)} {}

  constexpr std::uint32_t ToCardinal() const noexcept {
    return (std::uint32_t{Octets[0]} << 24) | (std::uint32_t{Octets[1]} << 16) | (std::uint32_t{Octets[2]} << 8) |
           std::uint32_t{Octets[3]};
  }
  constexpr explicit operator std::uint32_t() const noexcept { return ToCardinal(); }
  constexpr explicit operator std::int32_t() const noexcept { return static_cast<std::int32_t>(ToCardinal()); }

  constexpr TIPv4 operator~() const noexcept { return TIPv4(~ToCardinal()); }
  constexpr TIPv4 operator|(const TIPv4& AOther) const noexcept { return TIPv4(ToCardinal() | AOther.ToCardinal()); }
  constexpr bool operator==(const TIPv4&) const noexcept = default;

  // "%d.%d.%d.%d".
  std::string ToString() const;
  // Exactly four "."-separated parts of one to three decimal digits, each 0 to 255.
  static bool TryParse(std::string_view AText, TIPv4& AAddress) noexcept;
  // Raises EConvertError "<text> is not a valid IPv4-Address".
  static TIPv4 Parse(std::string_view AText);

  // The address or-ed with the inverted netmask.
  constexpr TIPv4 BroadcastAddress(const TIPv4& ANetmask) const noexcept { return *this | ~ANetmask; }
};

// Eight 16-bit groups, first group first, and a zone ("eth0"; empty when none).
struct TIPv6 {
  std::array<std::uint16_t, 8> Groups{};
  std::string Zone;

  bool operator==(const TIPv6&) const = default;

  // The groups in upper-case hexadecimal without leading zeros and without "::", then "%" and
  // the zone when there is one.
  std::string ToString() const;
  // The full, compressed ("::") and IPv4-tailed forms with an optional zone of ASCII letters
  // and digits.
  static bool TryParse(std::string_view AText, TIPv6& AAddress);
  // Raises EConvertError "<text> is not a valid IPv6-Address".
  static TIPv6 Parse(std::string_view AText);
};

struct TIPv4Net {
  TIPv4 Address;
  std::uint8_t PrefixLength = 32; // 1 to 32

  bool operator==(const TIPv4Net&) const = default;

  // "address/prefix".
  std::string ToString() const;
  // An address, "/" and a decimal prefix length of 1 to 32.
  static bool TryParse(std::string_view AText, TIPv4Net& ANet) noexcept;
  // Raises EConvertError "<text> is not a valid IPv4-Net".
  static TIPv4Net Parse(std::string_view AText);
};

struct TIPv6Net {
  TIPv6 Address;                   // never with a zone
  std::uint8_t PrefixLength = 128; // 1 to 128

  bool operator==(const TIPv6Net&) const = default;

  std::string ToString() const;
  // An address without zone, "/" and a decimal prefix length of 1 to 128.
  static bool TryParse(std::string_view AText, TIPv6Net& ANet);
  // Raises EConvertError "<text> is not a valid IPv6-Net".
  static TIPv6Net Parse(std::string_view AText);
};

// Walks a range in ascending order. Kept in 64 bits so that a range ending at
// 255.255.255.255 ends.
class TIPv4Enumerator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = TIPv4;
  using difference_type = std::ptrdiff_t;
  using pointer = const TIPv4*;
  using reference = TIPv4;

  constexpr TIPv4Enumerator(std::uint64_t ACurrent, std::uint64_t ALast) noexcept : FLast(ALast), FCurrent(ACurrent) {}

  // The enumerator's own protocol: MoveNext before the first Current.
  constexpr bool MoveNext() noexcept {
    if (FStarted && FCurrent <= FLast)
      ++FCurrent;
    FStarted = true;
    return FCurrent <= FLast;
  }
  constexpr TIPv4 Current() const noexcept { return TIPv4(static_cast<std::uint32_t>(FCurrent)); }

  constexpr TIPv4 operator*() const noexcept { return Current(); }
  constexpr TIPv4Enumerator& operator++() noexcept {
    ++FCurrent;
    return *this;
  }
  constexpr bool operator==(const TIPv4Enumerator& AOther) const noexcept { return FCurrent == AOther.FCurrent; }

private:
  std::uint64_t FLast;
  std::uint64_t FCurrent;
  bool FStarted = false;
};

struct TIPv4Range {
  TIPv4 First;
  TIPv4 Last;

  static constexpr TIPv4Range Create(const TIPv4& AFirst, const TIPv4& ALast) noexcept {
    return TIPv4Range{AFirst, ALast};
  }

  // Addresses from first to last inclusive; 0 when last is below first.
  constexpr std::int64_t GetCount() const noexcept {
    const std::uint32_t first = First.ToCardinal(), last = Last.ToCardinal();
    return last < first ? 0 : std::int64_t{last} - std::int64_t{first} + 1;
  }
  constexpr TIPv4Enumerator GetEnumerator() const noexcept {
    return TIPv4Enumerator(First.ToCardinal(), Last.ToCardinal());
  }
  constexpr TIPv4Enumerator begin() const noexcept { return GetEnumerator(); }
  constexpr TIPv4Enumerator end() const noexcept {
    const std::uint64_t first = First.ToCardinal();
    const std::uint64_t stop = std::max<std::uint64_t>(first, std::uint64_t{Last.ToCardinal()} + 1);
    return TIPv4Enumerator(stop, Last.ToCardinal());
  }
  // One dotted text per address, in order.
  std::vector<std::string> ToStringArray() const;
};

} // namespace quil
