#pragma once
// Enumerations with identifiers, and sets over them with the Delphi bit numbering: member of
// ordinal n is bit n, so stored set values keep their numbers.
//
//   QUIL_ENUM(TElementAction, std::uint8_t, eaNone, eaMove, eaEdit);
//
// declares `enum class TElementAction : std::uint8_t { eaNone, eaMove, eaEdit }` at namespace
// scope, plus QuilEnumCount() and QuilEnumInfo() for it (found by argument-dependent lookup).
// Members are numbered from 0 without gaps; the description is built on first use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace quil {

class TEnumInfo;

namespace rec {

// Number of comma-separated identifiers in the stringized member list.
constexpr std::size_t CountEnumIdents(std::string_view AText) noexcept {
  std::size_t count = 0;
  bool inIdent = false;
  for (char c : AText) {
    if (c == ',') {
      inIdent = false;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && !inIdent) {
      inIdent = true;
      ++count;
    }
  }
  return count;
}

// Members must be plain identifiers: explicit values would break the bit numbering of sets.
constexpr bool EnumIdentsArePlain(std::string_view AText) noexcept {
  for (char c : AText) {
    if (!(c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '_' || (c >= 'a' && c <= 'z') ||
          (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// The description of one QUIL_ENUM type, made on first use. TEnumInfo is complete only in
// TypeInfo.h; holding it here lets a header declare enumerations with this header alone.
class TEnumInfoHolder {
public:
  TEnumInfoHolder(const char* AName, const char* AIdentifiers, int AStorageSize);
  ~TEnumInfoHolder();
  TEnumInfoHolder(const TEnumInfoHolder&) = delete;
  TEnumInfoHolder& operator=(const TEnumInfoHolder&) = delete;
  const TEnumInfo& Get() const noexcept { return *FInfo; }

private:
  const TEnumInfo* FInfo;
};

} // namespace rec

// An enumeration declared with QUIL_ENUM.
template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires(E e) {
  { QuilEnumCount(e) } -> std::convertible_to<std::size_t>;
  { QuilEnumInfo(e) } -> std::convertible_to<const TEnumInfo&>;
};

template <class E>
constexpr std::size_t EnumCount() noexcept {
  return QuilEnumCount(E{});
}

// A Delphi set: bit n stands for the member of ordinal n.
template <class E>
class EnumSet {
public:
  static constexpr std::size_t Size = QuilEnumCount(E{});
  static constexpr std::size_t WordCount = (Size + 63) / 64;
  // Storage size of the Delphi set type in bytes (one byte up to 8 members, ...).
  static constexpr std::size_t StorageSize = Size <= 8 ? 1 : Size <= 16 ? 2 : Size <= 32 ? 4 : (Size + 7) / 8;

  constexpr EnumSet() noexcept = default;
  constexpr EnumSet(std::initializer_list<E> AMembers) noexcept {
    for (E m : AMembers)
      Include(m);
  }

  static constexpr EnumSet All() noexcept {
    EnumSet set;
    for (std::size_t i = 0; i < Size; ++i)
      set.Include(static_cast<E>(i));
    return set;
  }
  // Bit n = member of ordinal n; bits without a member are dropped.
  static constexpr EnumSet FromBits(std::uint64_t ABits) noexcept {
    EnumSet set;
    set.FWords[0] = ABits & LowMask();
    return set;
  }
  constexpr std::uint64_t ToBits() const noexcept requires(Size <= 64) { return FWords[0]; }

  constexpr void Include(E AMember) noexcept {
    const auto o = Ord(AMember);
    if (o < Size)
      FWords[o / 64] |= (std::uint64_t{1} << (o % 64));
  }
  constexpr void Exclude(E AMember) noexcept {
    const auto o = Ord(AMember);
    if (o < Size)
      FWords[o / 64] &= ~(std::uint64_t{1} << (o % 64));
  }
  constexpr bool Contains(E AMember) const noexcept {
    const auto o = Ord(AMember);
    return o < Size && (FWords[o / 64] >> (o % 64)) & 1u;
  }
  constexpr bool Empty() const noexcept {
    for (auto w : FWords)
      if (w)
        return false;
    return true;
  }
  constexpr std::size_t Count() const noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < Size; ++i)
      n += Contains(static_cast<E>(i)) ? 1 : 0;
    return n;
  }
  constexpr void Clear() noexcept { FWords = {}; }

  // Members in ascending ordinal order.
  template <class F>
  constexpr void ForEach(F&& AFunc) const {
    for (std::size_t i = 0; i < Size; ++i)
      if (Contains(static_cast<E>(i)))
        AFunc(static_cast<E>(i));
  }

  friend constexpr bool operator==(const EnumSet&, const EnumSet&) noexcept = default;
  friend constexpr EnumSet operator+(EnumSet A, const EnumSet& B) noexcept {
    for (std::size_t i = 0; i < WordCount; ++i)
      A.FWords[i] |= B.FWords[i];
    return A;
  }
  friend constexpr EnumSet operator*(EnumSet A, const EnumSet& B) noexcept {
    for (std::size_t i = 0; i < WordCount; ++i)
      A.FWords[i] &= B.FWords[i];
    return A;
  }
  friend constexpr EnumSet operator-(EnumSet A, const EnumSet& B) noexcept {
    for (std::size_t i = 0; i < WordCount; ++i)
      A.FWords[i] &= ~B.FWords[i];
    return A;
  }
  EnumSet& operator+=(const EnumSet& B) noexcept { return *this = *this + B; }
  EnumSet& operator-=(const EnumSet& B) noexcept { return *this = *this - B; }
  EnumSet& operator*=(const EnumSet& B) noexcept { return *this = *this * B; }

private:
  static constexpr std::size_t Ord(E AMember) noexcept { return static_cast<std::size_t>(AMember); }
  static constexpr std::uint64_t LowMask() noexcept {
    return Size >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << Size) - 1);
  }
  std::array<std::uint64_t, WordCount> FWords{};
};

template <class T>
struct IsEnumSet : std::false_type {};
template <class E>
struct IsEnumSet<EnumSet<E>> : std::true_type {};

} // namespace quil

#define QUIL_ENUM(NAME, UNDERLYING, ...)                                                                               \
  enum class NAME : UNDERLYING { __VA_ARGS__ };                                                                        \
  static_assert(::quil::rec::EnumIdentsArePlain(#__VA_ARGS__),                                                         \
                "QUIL_ENUM members are plain identifiers numbered from 0");                                            \
  [[maybe_unused]] constexpr std::size_t QuilEnumCount(NAME) noexcept {                                                \
    return ::quil::rec::CountEnumIdents(#__VA_ARGS__);                                                                 \
  }                                                                                                                    \
  inline const ::quil::TEnumInfo& QuilEnumInfo(NAME) {                                                                 \
    static const ::quil::rec::TEnumInfoHolder Info(#NAME, #__VA_ARGS__, sizeof(UNDERLYING));                           \
    return Info.Get();                                                                                                 \
  }
