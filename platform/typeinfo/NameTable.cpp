/*
 * Builds and copies a hash table with linear probing: slots hold indexes into the item list, and
 * each item points at its spelling in one shared text. Adding rejects duplicates, grows the slots
 * if needed, then claims a free one. Lookups go through a raw slot pointer that must follow the
 * slot vector.
 */
#include "platform/typeinfo/NameTable.h"

#include <limits>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// With the initial shift of 63 a hash picks slot 0 or 1, both free, so lookups need no test for an
// empty table.
const std::uint32_t TNameTable::CNoSlots[2] = {CNone, CNone};

TNameTable::TNameTable(const TNameTable& AOther)
    : FItems(AOther.FItems), FSlotStore(AOther.FSlotStore), FShift(AOther.FShift), FMask(AOther.FMask),
      FText(AOther.FText) {
  // Taking over the other table's pointer would tie this one to slots it does not own.
  FSlots = FSlotStore.empty() ? CNoSlots : FSlotStore.data();
}

TNameTable& TNameTable::operator=(const TNameTable& AOther) {
  if (this == &AOther)
    return *this;
  FItems = AOther.FItems;
  FSlotStore = AOther.FSlotStore;
  FShift = AOther.FShift;
  FMask = AOther.FMask;
  FText = AOther.FText;
  FSlots = FSlotStore.empty() ? CNoSlots : FSlotStore.data();
  return *this;
}

// The hash covers only the length and the outer sixteen bytes, so longer names that differ in the
// middle can share it.
bool TNameTable::SameIgnoringCase(const TItem& AItem, std::string_view AName) const noexcept {
  if (AItem.Length != AName.size())
    return false;
  const char* stored = FText.data() + AItem.Offset;
  for (std::size_t i = 0; i < AName.size(); ++i)
    if (AsciiLower(stored[i]) != AsciiLower(AName[i]))
      return false;
  return true;
}

void TNameTable::Grow() {
  // at most half full, so that a name that is not there ends its probe soon
  const std::size_t capacity = FSlotStore.empty() ? 16 : FSlotStore.size() * 2;
  unsigned shift = 64;
  for (std::size_t c = capacity; c > 1; c >>= 1)
    --shift;
  std::vector<std::uint32_t> slots(capacity, CNone);
  const std::size_t mask = capacity - 1;
  for (std::uint32_t i = 0; i < FItems.size(); ++i) {
    // For 16 slots the shift is 60, which leaves the top four hash bits: 0 to 15.
    std::size_t s = FItems[i].Hash >> shift;
    while (slots[s] != CNone)
      s = (s + 1) & mask;
    slots[s] = i;
  }
  FSlotStore = std::move(slots);
  FSlots = FSlotStore.data();
  FShift = shift;
  FMask = mask;
}

bool TNameTable::Add(std::string_view AName, std::int32_t AValue) {
  if (AValue < 0)
    throw EArgumentOutOfRangeException("A name's value must not be negative");
  if (Find(AName) >= 0)
    return false;
  if (FText.size() + AName.size() > std::numeric_limits<std::uint32_t>::max() || FItems.size() + 1 >= CNone)
    throw EArgumentOutOfRangeException("The names are too many for one table");
  // Eight names fit 16 slots; the ninth gives 18 > 16 and doubles them.
  if ((FItems.size() + 1) * 2 > FSlotStore.size())
    Grow();
  const TKey key(AName);
  const auto index = static_cast<std::uint32_t>(FItems.size());
  const std::uint64_t hash = key.Hash();
  FItems.push_back({key.Head, key.Tail, hash, static_cast<std::uint32_t>(key.Length),
                    static_cast<std::uint32_t>(FText.size()), AValue});
  FText.append(AName);
  std::size_t s = hash >> FShift;
  while (FSlotStore[s] != CNone)
    s = (s + 1) & FMask;
  FSlotStore[s] = index;
  return true;
}

} // namespace quil
