/*
 * Shares equal texts through an open-addressing hash table, so that repeated Intern calls can
 * return the same string object. The key is computed over UTF-16 units decoded from the UTF-8
 * text, and linear probing finds the bucket. The synced pool puts a lock around the same steps,
 * and the multi-thread pool spreads texts over two pools by their first unit.
 */
#include "core/data/UlvexCoreStringPool.h"

namespace quil {

namespace {
// Decodes UTF-8 into UTF-16 code units for the hash; a malformed byte counts as U+FFFD.
template <class F>
void ForEachUtf16Unit(std::string_view AText, F&& AFunc) {
  std::size_t i = 0;
  const auto n = AText.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(AText[i]);
    std::uint32_t cp;
    std::size_t len;
    if (b < 0x80)
      cp = b, len = 1;
    else if ((b & 0xE0) == 0xC0)
      cp = b & 0x1F, len = 2;
    else if ((b & 0xF0) == 0xE0)
      cp = b & 0x0F, len = 3;
    else if ((b & 0xF8) == 0xF0)
      cp = b & 0x07, len = 4;
    else
      cp = 0xFFFD, len = 1;
    if (len > 1) {
      // A sequence cut off by the end of the text counts as one malformed byte; its remaining
      // bytes are then decoded on their own.
      if (i + len > n) {
        cp = 0xFFFD, len = 1;
      } else {
        for (std::size_t k = 1; k < len; ++k) {
          const auto c = static_cast<unsigned char>(AText[i + k]);
          if ((c & 0xC0) != 0x80) {
            cp = 0xFFFD, len = 1;
            break;
          }
          cp = (cp << 6) | (c & 0x3F);
        }
      }
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      cp -= 0x10000;
      AFunc(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      AFunc(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      AFunc(static_cast<std::uint16_t>(cp > 0xFFFF ? 0xFFFD : cp));
    }
    i += len;
  }
}

std::uint16_t FirstUtf16Unit(std::string_view AText) noexcept {
  std::uint16_t first = 0;
  bool done = false;
  // Four bytes hold the longest sequence, so the rest of the text cannot affect the first unit.
  ForEachUtf16Unit(AText.substr(0, 4), [&](std::uint16_t u) {
    if (!done)
      first = u, done = true;
  });
  return first;
}
} // namespace

std::uint32_t TSimpleStringPool::KeyOf(std::string_view AText) noexcept {
  std::uint32_t units = 0;
  ForEachUtf16Unit(AText, [&](std::uint16_t) { ++units; });
  // Seeding with the unit count needs a pass of its own. For "a", (1 ^ 97) * 16777619 =
  // 1610651424, and the shift gives key 25166428, which is bucket 28 of 32.
  std::uint32_t h = units;
  ForEachUtf16Unit(AText, [&](std::uint16_t c) { h = (h ^ c) * 16777619u; });
  return h >> 6;
}

TSharedString TSimpleStringPool::Intern(std::string_view AText) {
  if (AText.empty())
    return nullptr;
  // Growing replaces FBuckets and the mask, so it must happen before the index and the bucket
  // reference are taken.
  if (FGrowth == 0)
    Grow();
  const auto key = KeyOf(AText);
  auto i = static_cast<std::size_t>(key & static_cast<std::uint32_t>(FCapacity - 1));
  for (;;) {
    auto& b = FBuckets[i];
    // Different texts can share a key, so the text itself decides.
    if (b.Hash == key && b.Value && *b.Value == AText)
      return b.Value;
    if (b.Hash == 0) {
      // a text whose key is 0 lands in a bucket that still reads as empty: it may be
      // overwritten later and is then simply not shared
      b.Hash = key;
      b.Value = std::make_shared<const std::string>(AText);
      ++FCount;
      --FGrowth;
      return b.Value;
    }
    i = (i + 1) & static_cast<std::size_t>(FCapacity - 1);
  }
}

void TSimpleStringPool::Grow() {
  const std::int32_t capacity = FCapacity == 0 ? 32 : FCapacity * 2;
  std::vector<TStringBucket> newJob(static_cast<std::size_t>(capacity));
  for (auto& b : FBuckets) {
    if (b.Hash == 0)
      continue;
    // The larger mask can move an entry, so each is probed in anew from its stored key without
    // hashing the text again.
    auto i = static_cast<std::size_t>(b.Hash & static_cast<std::uint32_t>(capacity - 1));
    while (newJob[i].Hash != 0)
      i = (i + 1) & static_cast<std::size_t>(capacity - 1);
    newJob[i] = std::move(b);
  }
  FBuckets = std::move(newJob);
  FCapacity = capacity;
  // Insertions left before the next growth: 24 at capacity 32, then 48 - 24 = 24 at 64. The spare
  // quarter leaves empty buckets for probing to stop at.
  FGrowth = capacity * 3 / 4 - FCount;
}

void TSimpleStringPool::Clear() {
  FBuckets.clear();
  // Zero growth makes the next Intern allocate again; strings already handed out live on through
  // their shared pointers.
  FCount = FGrowth = FCapacity = 0;
}

TSharedString TSyncedStringPool::Intern(std::string_view AText) {
  std::lock_guard guard(FLock);
  return TSimpleStringPool::Intern(AText);
}

void TSyncedStringPool::Clear() {
  std::lock_guard guard(FLock);
  TSimpleStringPool::Clear();
}

int TMultiThreadStringPool::PoolIndex(std::string_view AText) noexcept {
  // Depends on the text alone, so equal texts meet in one pool: "a" (97) goes to 1, "b" (98) to 0.
  return AText.empty() ? 0 : FirstUtf16Unit(AText) & 1;
}

TSharedString TMultiThreadStringPool::Intern(std::string_view AText) {
  return FPools[PoolIndex(AText)].Intern(AText);
}

void TMultiThreadStringPool::Clear() {
  FPools[0].Clear();
  FPools[1].Clear();
}

} // namespace quil
