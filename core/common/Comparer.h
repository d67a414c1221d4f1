#pragma once
// Equality by identity, for containers that must tell apart distinct items with equal IDs.

#include <cstddef>
#include <functional>
#include <memory>

namespace quil {

template <class T>
class TIdentityComparer {
public:
  static std::shared_ptr<TIdentityComparer> Default() { return std::make_shared<TIdentityComparer>(); }

  bool Equals(const T* ALeft, const T* ARight) const noexcept { return ALeft == ARight; }
  std::size_t GetHashCode(const T* AValue) const noexcept { return std::hash<const T*>{}(AValue); }

  // The same answers in the form unordered containers take.
  bool operator()(const T* ALeft, const T* ARight) const noexcept { return Equals(ALeft, ARight); }
  std::size_t operator()(const T* AValue) const noexcept { return GetHashCode(AValue); }
};

} // namespace quil
