/*
 * Pairs a value with a flag: setting or assigning a value raises the flag and clearing lowers it,
 * while readers either demand a value or accept a default.
 */
#pragma once
// A value with a has-value flag.

#include <type_traits>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace quil {

template <class T>
class Nullable {
public:
  using ValueType = T;

  constexpr Nullable() = default;
  constexpr Nullable(T AValue) : FValue(std::move(AValue)), FHasValue(true) {}

  constexpr bool HasValue() const noexcept { return FHasValue; }
  // Raises EInvalidOperation when there is no value.
  const T& Value() const {
    if (!FHasValue)
      throw EInvalidOperation("Nullable type has no value");
    return FValue;
  }
  constexpr T GetValueOrDefault(T ADefault = T{}) const { return FHasValue ? FValue : ADefault; }
  void SetValue(T AValue) {
    FValue = std::move(AValue);
    FHasValue = true;
  }
  void Clear() {
    // The old value is overwritten as well, so its content does not linger behind the lowered
    // flag.
    FValue = T{};
    FHasValue = false;
  }
  Nullable& operator=(T AValue) {
    SetValue(std::move(AValue));
    return *this;
  }
  friend bool operator==(const Nullable& A, const Nullable& B) {
    // Two empty ones are equal without comparing values; an empty one differs from one that holds
    // 0.
    return A.FHasValue == B.FHasValue && (!A.FHasValue || A.FValue == B.FValue);
  }

private:
  T FValue{};
  bool FHasValue = false;
};

template <class T>
struct IsNullable : std::false_type {};
template <class T>
struct IsNullable<Nullable<T>> : std::true_type {};

} // namespace quil
