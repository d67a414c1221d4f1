#pragma once
// Format texts with a list of mixed-type arguments, as the system's code writes them:
// "%s", "%d", "%.3d", "%x", "%.2f", "%-10s", "%*d", "%1:s", "%%".

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quil {

// One format argument. It refers to the caller's text without copying it, so it lives only as
// long as the call it is passed to.
class TVarRec {
public:
  enum class TKind : uint8_t { Integer, Unsigned, Float, Boolean, Char, String, Pointer };

  TVarRec(bool AValue) noexcept : FKind(TKind::Boolean) { FValue.Boolean = AValue; }
  TVarRec(char AValue) noexcept : FKind(TKind::Char) { FValue.Char = AValue; }
  template <std::signed_integral T>
  requires(!std::same_as<T, char>) TVarRec(T AValue)
  noexcept : FKind(TKind::Integer) { FValue.Integer = AValue; }
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TVarRec(T AValue)
  noexcept : FKind(TKind::Unsigned) { FValue.Unsigned = AValue; }
  template <std::floating_point T>
  TVarRec(T AValue) noexcept : FKind(TKind::Float) {
    FValue.Float = static_cast<long double>(AValue);
  }
  TVarRec(const char* AValue) noexcept : FKind(TKind::String) {
    FText = AValue != nullptr ? std::string_view(AValue) : std::string_view();
  }
  TVarRec(std::string_view AValue) noexcept : FKind(TKind::String), FText(AValue) {}
  TVarRec(const std::string& AValue) noexcept : FKind(TKind::String), FText(AValue) {}
  TVarRec(const void* AValue) noexcept : FKind(TKind::Pointer) { FValue.Pointer = AValue; }
  TVarRec(std::nullptr_t) noexcept : FKind(TKind::Pointer) { FValue.Pointer = nullptr; }

  TKind Kind() const noexcept { return FKind; }
  int64_t AsInteger() const noexcept { return FValue.Integer; }
  uint64_t AsUnsigned() const noexcept { return FValue.Unsigned; }
  long double AsFloat() const noexcept { return FValue.Float; }
  bool AsBoolean() const noexcept { return FValue.Boolean; }
  char AsChar() const noexcept { return FValue.Char; }
  std::string_view AsString() const noexcept { return FText; }
  const void* AsPointer() const noexcept { return FValue.Pointer; }

private:
  TKind FKind;
  union {
    int64_t Integer;
    uint64_t Unsigned;
    long double Float;
    bool Boolean;
    char Char;
    const void* Pointer;
  } FValue{};
  std::string_view FText;
};

using TVarRecs = std::span<const TVarRec>;

template <typename T>
concept VarRecArgument = std::is_constructible_v<TVarRec, const T&>;

// Formats AFormat with AArgs. A directive that does not fit its argument, a missing argument
// and an unknown directive raise EConvertError "Format '<format>' invalid or incompatible with
// argument". Numbers use '.' as decimal and ',' as thousands separator, whatever the locale.
std::string UlvexFormat(std::string_view AFormat, TVarRecs AArgs);

template <VarRecArgument... TArgs>
std::string UlvexFormat(std::string_view AFormat, const TArgs&... AArgs) {
  const TVarRec args[] = {TVarRec(AArgs)..., TVarRec(nullptr)};
  return UlvexFormat(AFormat, TVarRecs(args, sizeof...(TArgs)));
}

// Like UlvexFormat, but never raises: a format that does not fit its arguments yields the
// format text itself, so that a wrong logging statement still shows what it meant to say.
std::string UlvexFormatSafe(std::string_view AFormat, TVarRecs AArgs);

} // namespace quil
