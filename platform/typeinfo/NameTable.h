#pragma once
// Names found ignoring ASCII case in constant time, each with a value of its own: the
// identifiers of an enumeration, the names a record's values are stored under.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

class TNameTable {
public:
  // Where the next name of a run of names asked for in the order they were added is tried
  // first, before it is hashed: the elements of a record stand in the order of its properties.
  struct TCursor {
    std::size_t Next = 0;
  };

  TNameTable() noexcept = default;
  TNameTable(const TNameTable& AOther);
  TNameTable& operator=(const TNameTable& AOther);

  // Adds AName with AValue (not negative); false, and nothing changes, when a name equal
  // ignoring case is there already: the first one keeps its value.
  bool Add(std::string_view AName, std::int32_t AValue);
  // The value of the name equal to AName ignoring case; -1 when there is none.
  [[gnu::always_inline]] std::int32_t Find(std::string_view AName) const noexcept {
    const std::uint32_t i = IndexOf(TKey(AName), AName);
    return i == CNone ? -1 : FItems[i].Value;
  }
  [[gnu::always_inline]] std::int32_t Find(std::string_view AName, TCursor& ACursor) const noexcept {
    const TKey key(AName);
    if (ACursor.Next < FItems.size()) {
      const TItem& item = FItems[ACursor.Next];
      if (SameSpelling(item, key, AName)) {
        ++ACursor.Next;
        return item.Value;
      }
    }
    const std::uint32_t i = IndexOf(key, AName);
    if (i == CNone)
      return -1;
    ACursor.Next = i + 1;
    return FItems[i].Value;
  }
  // As Find(AName, ACursor) for a name that ends with a zero byte: the name at the cursor is
  // compared without measuring AName first.
  [[gnu::always_inline]] std::int32_t FindTerminated(const char* AName, TCursor& ACursor) const noexcept {
    if (ACursor.Next < FItems.size()) {
      const TItem& item = FItems[ACursor.Next];
      const char* stored = FText.data() + item.Offset;
      std::uint32_t i = 0;
      while (i < item.Length && AName[i] != '\0' && AName[i] == stored[i])
        ++i;
      if (i == item.Length && AName[i] == '\0') {
        ++ACursor.Next;
        return item.Value;
      }
    }
    return Find(std::string_view(AName, std::strlen(AName)), ACursor);
  }
  std::size_t Count() const noexcept { return FItems.size(); }
  bool Empty() const noexcept { return FItems.empty(); }

private:
  static constexpr std::uint32_t CNone = ~std::uint32_t{0};
  // A name's first and last eight bytes (overlapping in short names, so that together they hold
  // every byte of a name up to sixteen), and a hash that equal names ignoring ASCII case share:
  // every byte has its case bit set before it is mixed.
  struct TKey {
    std::uint64_t Head = 0;
    std::uint64_t Tail = 0;
    std::size_t Length;
    explicit TKey(std::string_view AName) noexcept : Length(AName.size()) {
      const char* p = AName.data();
      const std::size_t n = AName.size();
      if (n >= 8) {
        std::memcpy(&Head, p, 8);
        std::memcpy(&Tail, p + n - 8, 8);
      } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        Head = a;
        Tail = b;
      } else if (n > 0) {
        Head = static_cast<unsigned char>(p[0]) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
               static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
      }
    }
    std::uint64_t Hash() const noexcept {
      constexpr std::uint64_t CFold = 0x2020202020202020ull;
      std::uint64_t h = ((Head | CFold) * 0x9E3779B97F4A7C15ull) ^ ((Tail | CFold) + Length) * 0xC2B2AE3D27D4EB4Full;
      h ^= h >> 31;
      return h * 0xD6E8FEB86659FD93ull;
    }
  };
  struct TItem {
    std::uint64_t Head;
    std::uint64_t Tail;
    std::uint64_t Hash;
    std::uint32_t Length;
    std::uint32_t Offset;
    std::int32_t Value;
  };

  // Spelt as added.
  bool SameSpelling(const TItem& AItem, const TKey& AKey, std::string_view AName) const noexcept {
    return AItem.Length == AKey.Length && AItem.Head == AKey.Head && AItem.Tail == AKey.Tail &&
           (AKey.Length <= 16 || std::memcmp(FText.data() + AItem.Offset + 8, AName.data() + 8, AKey.Length - 16) == 0);
  }
  std::uint32_t IndexOf(const TKey& AKey, std::string_view AName) const noexcept {
    const std::uint64_t hash = AKey.Hash();
    for (std::size_t s = hash >> FShift;; s = (s + 1) & FMask) {
      const std::uint32_t i = FSlots[s];
      if (i == CNone)
        return CNone;
      const TItem& item = FItems[i];
      if (item.Hash == hash && (SameSpelling(item, AKey, AName) || SameIgnoringCase(item, AName)))
        return i;
    }
  }
  bool SameIgnoringCase(const TItem& AItem, std::string_view AName) const noexcept;
  void Grow();

  // An empty table probes free slots.
  static const std::uint32_t CNoSlots[2];
  std::vector<TItem> FItems;
  std::vector<std::uint32_t> FSlotStore;
  const std::uint32_t* FSlots = CNoSlots;
  unsigned FShift = 63;
  std::size_t FMask = 1;
  // the names one after the other
  std::string FText;
};

} // namespace quil
