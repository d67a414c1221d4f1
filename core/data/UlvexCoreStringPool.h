#pragma once
// Interning of strings read from many records: equal texts end up as one shared instance.
// The shared instance is a std::shared_ptr<const std::string>; StringIntern(std::string&)
// also runs the lookup, but a std::string keeps its own buffer, so callers that want the
// memory saving hold the shared form returned by Intern().

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

using TSharedString = std::shared_ptr<const std::string>;

class TStringPool {
public:
  virtual ~TStringPool() = default;
  // The pooled instance equal to AText (exact comparison); an empty text gives none.
  virtual TSharedString Intern(std::string_view AText) = 0;
  virtual void StringIntern(std::string& S) {
    if (auto p = Intern(S))
      S = *p;
  }
  virtual void Clear() = 0;
};

// Open addressing with linear probing; power-of-two capacity, load factor three quarters.
// Not thread-safe.
class TSimpleStringPool : public TStringPool {
public:
  TSharedString Intern(std::string_view AText) override;
  void Clear() override;
  std::int32_t Count() const noexcept { return FCount; }
  std::int32_t Capacity() const noexcept { return FCapacity; }
  // The bucket key of a text: a hash over its UTF-16 code units, shifted right by 6 bits.
  static std::uint32_t KeyOf(std::string_view AText) noexcept;

private:
  struct TStringBucket {
    std::uint32_t Hash = 0; // 0 marks an empty bucket
    TSharedString Value;
  };
  void Grow();
  std::vector<TStringBucket> FBuckets;
  std::int32_t FCount = 0;
  std::int32_t FGrowth = 0;
  std::int32_t FCapacity = 0;
};

class TSyncedStringPool : public TSimpleStringPool {
public:
  TSharedString Intern(std::string_view AText) override;
  void Clear() override;

private:
  std::mutex FLock;
};

// Two locked pools chosen by the lowest bit of the first UTF-16 code unit, so that threads
// interning texts that start with an even and an odd character do not wait for each other.
class TMultiThreadStringPool : public TStringPool {
public:
  TSharedString Intern(std::string_view AText) override;
  void Clear() override;
  static int PoolIndex(std::string_view AText) noexcept;
  const TSyncedStringPool& Pool(int AIndex) const { return FPools[AIndex]; }

private:
  TSyncedStringPool FPools[2];
};

} // namespace quil
