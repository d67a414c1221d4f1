#pragma once
// The declaration form of records and other described classes: one line per property.
//
//   class TMacAddressFilter : public TQuilData {
//     QUIL_RECORD(TMacAddressFilter, TQuilData, ObjectMapping{});
//     QUIL_PROPERTY(bool,        Active,      false, Mapping{});
//     QUIL_PROPERTY(std::string, AddressMask, {},    Mapping{});
//   public:
//     ...
//   };
//
// Each property line declares the field FName (initialised with the default), GetName(), and
// per form SetName(), and adds the property to the class description in declaration order.
// docs/records.md describes every form. The macros leave the access at private, the default
// of a class.
//
// A property line compiles to little of its own: its description is one entry built from
// member pointers, read and written by accessors shared per value type (the common ones
// compiled once, in the platform library), never a class or lambda per property.

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Variant.h"
#include "platform/typeinfo/TypeInfo.h"

// What builds a class's description runs once per class: clang compiles it unoptimised, and
// the helpers it calls stay shared instead of being inlined into every property's builder.
// Each property's part of the description is a member template over the class (QuilD), so
// that only the file compiling the description analyses it. GCC 12 fails with an internal
// error on enumerators that `using enum` brings into a class when a member template uses
// them, so GCC keeps plain members over QuilSelf.
#if defined(__clang__)
#define QUIL_DETAIL_DESCRIBER [[gnu::cold, gnu::noinline, clang::optnone]]
#define QUIL_DETAIL_DESCRIBE_TEMPLATE template <class QuilD = QuilSelf>
#define QUIL_DETAIL_SELF QuilD
#else
#define QUIL_DETAIL_DESCRIBER [[gnu::cold]]
#define QUIL_DETAIL_DESCRIBE_TEMPLATE
#define QUIL_DETAIL_SELF QuilSelf
#endif

namespace quil {

namespace rec {

template <int N>
struct Slot : Slot<N - 1> {};
template <>
struct Slot<0> {};
template <int N>
struct Index {
  static constexpr int value = N;
};
// Each property line declares QuilCounter(Slot<its index + 1>); a class's property count is
// found once, where its description is compiled, by overload resolution over
// Slot<0>..Slot<kMaxProperties> (the deepest declared slot wins).
inline constexpr int kMaxProperties = 128;

// Setter policies, written among a property's attributes.
struct TPolicyTag {};
// Written directly: the setter stores the value and marks nothing.
struct TDirectTag : TPolicyTag {};
// Text compared ignoring case before it is stored.
struct TIgnoreCaseTag : TPolicyTag {};
// The double is a date-time, a date or a time of day.
template <TFloatType K>
struct TDateKindTag : TPolicyTag {
  static constexpr TFloatType Kind = K;
};

template <class T>
struct TDateKindOf {
  static constexpr int value = -1;
};
template <TFloatType K>
struct TDateKindOf<TDateKindTag<K>> {
  static constexpr int value = static_cast<int>(K);
};

template <class... Ts>
struct TypeList {};
template <class... Ts>
TypeList<std::decay_t<Ts>...> Types(Ts&&...); // unevaluated only

// What the policies among a property's attributes say, as constants.
template <class L>
struct TTags;
template <class... Ts>
struct TTags<TypeList<Ts...>> {
  static constexpr bool Direct = (std::is_same_v<Ts, TDirectTag> || ...);
  static constexpr bool IgnoreCase = (std::is_same_v<Ts, TIgnoreCaseTag> || ...);
  static constexpr int DateTags = (0 + ... + (TDateKindOf<Ts>::value >= 0 ? 1 : 0));
  static_assert(DateTags <= 1, "one date tag per property");
  // The date kind (a TFloatType), or -1.
  static constexpr int DateKind = (-1 + ... + (TDateKindOf<Ts>::value + 1));
};

// Policies of their own (SetterPolicies.h) adjust the value before it is compared
// (static void Adjust(T&)) or compare it in their own way (static bool Same(const T&, const T&)).
template <class P, class T>
concept AdjustingPolicy = requires(T& v) {
  P::Adjust(v);
};
template <class P, class T>
concept ComparingPolicy = requires(const T& a, const T& b) {
  P::Same(a, b);
};

template <class L, class T>
struct TPolicies;
template <class... Ps, class T>
struct TPolicies<TypeList<Ps...>, T> {
  static constexpr bool Adjusts = (AdjustingPolicy<Ps, T> || ...);
  static constexpr bool Compares = (ComparingPolicy<Ps, T> || ...);
  static constexpr bool Any = Adjusts || Compares;
  static void Adjust(T& AValue) { (AdjustBy<Ps>(AValue), ...); }
  static bool Same(const T& A, const T& B) { return (SameBy<Ps>(A, B) && ...); }

private:
  template <class P>
  static void AdjustBy(T& AValue) {
    if constexpr (AdjustingPolicy<P, T>)
      P::Adjust(AValue);
  }
  template <class P>
  static bool SameBy(const T& A, const T& B) {
    if constexpr (ComparingPolicy<P, T>)
      return P::Same(A, B);
    else
      return true;
  }
};

template <class T>
inline constexpr bool PassByValue = std::is_scalar_v<T> || IsEnumSet<T>::value ||
                                    (IsNullable<T>::value && std::is_trivially_copyable_v<T>);
template <class T>
using GetterType = std::conditional_t<PassByValue<T>, T, const T&>;
template <class T>
using ParamType = std::conditional_t<PassByValue<T>, T, const T&>;

// Member pointers seen from the root class: one accessor type serves every class.
template <class T>
using TFieldPtr = T TObject::*;
template <class T>
using TGetterPtr = GetterType<T> (TObject::*)() const;
template <class T>
using TSetterPtr = void (TObject::*)(ParamType<T>);
using TMarkPtr = void (TObject::*)();

// The "mark edited" step of generated setters: records offer QuilMarkEdited(); other
// described classes just store.
template <class Self>
void MarkEdited(Self& ASelf) {
  if constexpr (requires { ASelf.QuilMarkEdited(); })
    ASelf.QuilMarkEdited();
}
template <class Self>
TMarkPtr MarkerOf() {
  if constexpr (requires { &Self::QuilMarkEdited; })
    return static_cast<TMarkPtr>(static_cast<void (Self::*)()>(&Self::QuilMarkEdited));
  else
    return nullptr;
}

// Compare and store; whether the value changed.
bool StoreText(std::string& AField, const std::string& AValue, bool AIgnoreCase);
bool StoreText(std::string& AField, std::string&& AValue, bool AIgnoreCase);
template <bool IgnoreCase, class T>
bool Store(T& AField, ParamType<T> AValue) {
  if constexpr (IgnoreCase) {
    static_assert(std::is_same_v<T, std::string>, "IgnoreCase applies to text properties");
    return StoreText(AField, AValue, true);
  } else {
    if (AField == AValue)
      return false;
    AField = AValue;
    return true;
  }
}

// The generated setter's store: the policies adjust and compare first; whether it changed.
template <class L, class T>
bool StoreByPolicies(T& AField, ParamType<T> AValue) {
  using P = TPolicies<L, T>;
  if constexpr (P::Adjusts) {
    T value(AValue);
    P::Adjust(value);
    if constexpr (P::Compares) {
      if (P::Same(AField, value))
        return false;
      AField = std::move(value);
      return true;
    } else {
      return Store<TTags<L>::IgnoreCase, T>(AField, value);
    }
  } else if constexpr (P::Compares) {
    if (P::Same(AField, AValue))
      return false;
    AField = AValue;
    return true;
  } else {
    return Store<TTags<L>::IgnoreCase, T>(AField, AValue);
  }
}

// Value types that are neither numbers nor texts (currency, variant) tell the accessor how
// they read and write as ordinals, floats and texts by specialising this (ValueTypes.h).
template <class V>
struct TValueCodec {
  static constexpr bool Custom = false;
};

template <class Self, class T>
TFieldPtr<T> FieldOf(T Self::*AField) {
  return static_cast<TFieldPtr<T>>(AField);
}
// A hand-written getter returns the value or, for texts and other class types, may return
// a reference to it.
template <class T>
using TValueGetterPtr = T (TObject::*)() const;
template <class T>
struct TGetter {
  TGetterPtr<T> Ref = nullptr;
  TValueGetterPtr<T> Value = nullptr;
  TGetter() = default;
  TGetter(std::nullptr_t) {}
  TGetter(TGetterPtr<T> ARef, TValueGetterPtr<T> AValue) : Ref(ARef), Value(AValue) {}
  explicit operator bool() const noexcept { return Ref || Value; }
};
template <class T, class Self>
TGetter<T> GetterOf(GetterType<T> (Self::*AGetter)() const) {
  return {static_cast<TGetterPtr<T>>(AGetter), nullptr};
}
template <class T, class Self>
requires(!PassByValue<T>) TGetter<T> GetterOf(T (Self::*AGetter)() const) {
  return {nullptr, static_cast<TValueGetterPtr<T>>(AGetter)};
}
template <class T, class Self>
TSetterPtr<T> SetterOf(void (Self::*ASetter)(ParamType<T>)) {
  return static_cast<TSetterPtr<T>>(ASetter);
}
// The generated setter, for the accessor of a property whose policies adjust or compare (so
// that values read from documents pass them too); none otherwise, so the setter is compiled
// only where it is called. AAddress answers the setter's address when called.
template <class T, class L, class Self, class F>
TSetterPtr<T> PolicySetter(F AAddress) {
  if constexpr (TPolicies<L, T>::Any)
    return SetterOf<T, Self>(AAddress(static_cast<Self*>(nullptr)));
  else
    return nullptr;
}

[[noreturn]] void RaiseOrdinalOutOfRange(const TTypeInfo& AType, std::int64_t AValue);
[[noreturn]] void RaiseReadOnly();
[[noreturn]] void RaiseNotA(const TObject& AValue, const TClassInfo& AClass);

template <class V>
inline constexpr bool IsOrdinalValue = std::is_integral_v<V> || std::is_enum_v<V>;

template <class V>
V OrdinalTo(std::int64_t AValue) {
  if constexpr (std::is_same_v<V, bool>) {
    return AValue != 0;
  } else if constexpr (std::is_enum_v<V>) {
    if (!QuilEnumInfo(V{}).InRange(AValue))
      RaiseOrdinalOutOfRange(TypeInfoOf<V>(), AValue);
    return static_cast<V>(AValue);
  } else {
    // the range of the built-in description of V, which every set of a number asks for
    using L = std::numeric_limits<V>;
    const bool inRange = std::is_signed_v<V> ? AValue >= static_cast<std::int64_t>(L::min()) &&
                                                   AValue <= static_cast<std::int64_t>(L::max())
                                             : AValue >= 0 && static_cast<std::uint64_t>(AValue) <= L::max();
    if (!inRange)
      RaiseOrdinalOutOfRange(TypeInfoOf<V>(), AValue);
    return static_cast<V>(AValue);
  }
}

template <class T>
struct TPlain {
  using ValueType = T;
};

// Simple values (ordinals, floats, text, sets, nullables of those), held in a field, reached
// through hand-written accessors, or both. Without a setter, a writable property stores into
// its field like the generated setter: compare, store, mark (unless AMark is none).
// The members are defined outside the class, so the common instantiations below are compiled
// once and not in every file that describes a record.
template <class T>
class TValueAccess final : public TPropertyAccessor {
  static constexpr bool KNullable = IsNullable<T>::value;
  using V = typename std::conditional_t<KNullable, T, TPlain<T>>::ValueType;

public:
  TValueAccess(TFieldPtr<T> AField, TGetter<T> AGetter, TSetterPtr<T> ASetter, bool AWritable, bool AIgnoreCase,
               TMarkPtr AMark) noexcept
      : FField(AField), FGetter(AGetter), FSetter(ASetter), FMark(AMark), FWritable(AWritable || ASetter),
        FIgnoreCase(AIgnoreCase) {}

  bool CanRead() const noexcept override;
  bool CanWrite() const noexcept override;
  std::int64_t GetOrdinal(const TObject& AInstance) const override;
  void SetOrdinal(TObject& AInstance, std::int64_t AValue) const override;
  double GetFloat(const TObject& AInstance) const override;
  void SetFloat(TObject& AInstance, double AValue) const override;
  std::string GetString(const TObject& AInstance) const override;
  void SetString(TObject& AInstance, std::string&& AValue) const override;
  std::uint64_t GetSetBits(const TObject& AInstance) const override;
  void SetSetBits(TObject& AInstance, std::uint64_t AValue) const override;
  bool IsNull(const TObject& AInstance) const override;
  void SetNull(TObject& AInstance) const override;
  TVariant GetVariant(const TObject& AInstance) const override;
  void SetVariant(TObject& AInstance, TVariant&& AValue) const override;
  bool HasField() const noexcept override;
  void CopyField(TObject& ADest, const TObject& ASource) const override;
  bool FieldEquals(const TObject& A, const TObject& B) const override;

private:
  T Get(const TObject& AInstance) const;
  V Value(const TObject& AInstance) const;
  void Write(TObject& AInstance, T&& AValue) const;
  void Put(TObject& AInstance, V&& AValue) const;

  TFieldPtr<T> FField;
  TGetter<T> FGetter;
  TSetterPtr<T> FSetter;
  TMarkPtr FMark;
  bool FWritable;
  bool FIgnoreCase;
};

template <class T>
bool TValueAccess<T>::CanRead() const noexcept {
  return true;
}
template <class T>
bool TValueAccess<T>::CanWrite() const noexcept {
  return FWritable;
}
template <class T>
std::int64_t TValueAccess<T>::GetOrdinal(const TObject& AInstance) const {
  if constexpr (TValueCodec<V>::Custom)
    return TValueCodec<V>::ToOrdinal(Value(AInstance));
  else if constexpr (IsOrdinalValue<V>)
    return static_cast<std::int64_t>(Value(AInstance));
  else
    return TPropertyAccessor::GetOrdinal(AInstance);
}
template <class T>
void TValueAccess<T>::SetOrdinal(TObject& AInstance, std::int64_t AValue) const {
  if constexpr (TValueCodec<V>::Custom)
    Put(AInstance, TValueCodec<V>::FromOrdinal(AValue));
  else if constexpr (IsOrdinalValue<V>)
    Put(AInstance, OrdinalTo<V>(AValue));
  else
    TPropertyAccessor::SetOrdinal(AInstance, AValue);
}
template <class T>
double TValueAccess<T>::GetFloat(const TObject& AInstance) const {
  if constexpr (TValueCodec<V>::Custom)
    return TValueCodec<V>::ToFloat(Value(AInstance));
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<double>(Value(AInstance));
  else
    return TPropertyAccessor::GetFloat(AInstance);
}
template <class T>
void TValueAccess<T>::SetFloat(TObject& AInstance, double AValue) const {
  if constexpr (TValueCodec<V>::Custom)
    Put(AInstance, TValueCodec<V>::FromFloat(AValue));
  else if constexpr (std::is_floating_point_v<V>)
    Put(AInstance, static_cast<V>(AValue));
  else
    TPropertyAccessor::SetFloat(AInstance, AValue);
}
template <class T>
std::string TValueAccess<T>::GetString(const TObject& AInstance) const {
  if constexpr (TValueCodec<V>::Custom)
    return TValueCodec<V>::ToString(Value(AInstance));
  else if constexpr (std::is_same_v<V, std::string>)
    return Value(AInstance);
  else
    return TPropertyAccessor::GetString(AInstance);
}
template <class T>
void TValueAccess<T>::SetString(TObject& AInstance, std::string&& AValue) const {
  if constexpr (TValueCodec<V>::Custom)
    Put(AInstance, TValueCodec<V>::FromString(AValue));
  else if constexpr (std::is_same_v<V, std::string>)
    Put(AInstance, std::move(AValue));
  else
    TPropertyAccessor::SetString(AInstance, std::move(AValue));
}
template <class T>
std::uint64_t TValueAccess<T>::GetSetBits(const TObject& AInstance) const {
  if constexpr (IsEnumSet<V>::value)
    return Value(AInstance).ToBits();
  else
    return TPropertyAccessor::GetSetBits(AInstance);
}
template <class T>
void TValueAccess<T>::SetSetBits(TObject& AInstance, std::uint64_t AValue) const {
  if constexpr (IsEnumSet<V>::value)
    Put(AInstance, V::FromBits(AValue));
  else
    TPropertyAccessor::SetSetBits(AInstance, AValue);
}
template <class T>
bool TValueAccess<T>::IsNull(const TObject& AInstance) const {
  if constexpr (KNullable)
    return FGetter ? !Get(AInstance).HasValue() : !(AInstance.*FField).HasValue();
  else
    return false;
}
template <class T>
void TValueAccess<T>::SetNull(TObject& AInstance) const {
  if constexpr (KNullable) {
    if (FWritable)
      return Write(AInstance, T{});
  }
  TPropertyAccessor::SetNull(AInstance);
}
template <class T>
TVariant TValueAccess<T>::GetVariant(const TObject& AInstance) const {
  if constexpr (std::is_same_v<V, TVariant>)
    return Value(AInstance);
  else
    return TPropertyAccessor::GetVariant(AInstance);
}
template <class T>
void TValueAccess<T>::SetVariant(TObject& AInstance, TVariant&& AValue) const {
  if constexpr (std::is_same_v<V, TVariant>)
    Put(AInstance, std::move(AValue));
  else
    TPropertyAccessor::SetVariant(AInstance, std::move(AValue));
}
template <class T>
bool TValueAccess<T>::HasField() const noexcept {
  return FField != nullptr;
}
template <class T>
void TValueAccess<T>::CopyField(TObject& ADest, const TObject& ASource) const {
  if (!FField)
    return TPropertyAccessor::CopyField(ADest, ASource);
  ADest.*FField = ASource.*FField;
}
template <class T>
bool TValueAccess<T>::FieldEquals(const TObject& A, const TObject& B) const {
  if (FField)
    return A.*FField == B.*FField;
  return Get(A) == Get(B);
}
template <class T>
T TValueAccess<T>::Get(const TObject& AInstance) const {
  if (FGetter.Ref)
    return (AInstance.*FGetter.Ref)();
  if (FGetter.Value)
    return (AInstance.*FGetter.Value)();
  return AInstance.*FField;
}
template <class T>
auto TValueAccess<T>::Value(const TObject& AInstance) const -> V {
  if (!FGetter) {
    if constexpr (KNullable)
      return (AInstance.*FField).GetValueOrDefault();
    else
      return AInstance.*FField;
  }
  if constexpr (KNullable)
    return Get(AInstance).GetValueOrDefault();
  else
    return Get(AInstance);
}
// Values arrive as temporaries (converted or read), so the field takes them over.
template <class T>
void TValueAccess<T>::Write(TObject& AInstance, T&& AValue) const {
  if (FSetter)
    return (AInstance.*FSetter)(AValue);
  if (!FWritable || !FField)
    RaiseReadOnly();
  T& field = AInstance.*FField;
  bool changed;
  if constexpr (std::is_same_v<T, std::string>) {
    changed = StoreText(field, std::move(AValue), FIgnoreCase);
  } else {
    changed = !(field == AValue);
    if (changed)
      field = std::move(AValue);
  }
  if (changed && FMark)
    (AInstance.*FMark)();
}
template <class T>
void TValueAccess<T>::Put(TObject& AInstance, V&& AValue) const {
  if constexpr (KNullable)
    Write(AInstance, T(std::move(AValue)));
  else
    Write(AInstance, std::move(AValue));
}

// The accessors of the common value types are compiled once, in the platform library.
// clang-format off
#define QUIL_DETAIL_COMMON_VALUE_TYPES(X)                                                        \
  X(bool) X(std::int8_t) X(std::uint8_t) X(std::int16_t) X(std::uint16_t) X(std::int32_t)       \
  X(std::uint32_t) X(std::int64_t) X(std::uint64_t) X(double) X(std::string)                    \
  X(Nullable<bool>) X(Nullable<std::int32_t>) X(Nullable<std::int64_t>) X(Nullable<double>)      \
  X(Nullable<std::string>)
// clang-format on
#define QUIL_DETAIL_EXTERN_VALUE_ACCESS(T) extern template class TValueAccess<T>;
QUIL_DETAIL_COMMON_VALUE_TYPES(QUIL_DETAIL_EXTERN_VALUE_ACCESS)
#undef QUIL_DETAIL_EXTERN_VALUE_ACCESS

// The items of a std::vector<V> of simple values.
template <class V>
class TVectorAccess final : public TValueListAccess {
  using L = std::vector<V>;
  static const L& List(const void* p) { return *static_cast<const L*>(p); }
  static L& List(void* p) { return *static_cast<L*>(p); }
  [[noreturn]] static void Mismatch() { throw EInvalidOperation("The list holds values of another kind"); }

public:
  std::size_t Count(const void* AList) const override { return List(AList).size(); }
  void Clear(void* AList) const override { List(AList).clear(); }
  std::int64_t GetOrdinal(const void* AList, std::size_t AIndex) const override {
    if constexpr (IsOrdinalValue<V>)
      return static_cast<std::int64_t>(List(AList).at(AIndex));
    else
      Mismatch();
  }
  double GetFloat(const void* AList, std::size_t AIndex) const override {
    if constexpr (std::is_floating_point_v<V>)
      return List(AList).at(AIndex);
    else
      Mismatch();
  }
  std::string GetString(const void* AList, std::size_t AIndex) const override {
    if constexpr (std::is_same_v<V, std::string>)
      return List(AList).at(AIndex);
    else
      Mismatch();
  }
  void AddOrdinal(void* AList, std::int64_t AValue) const override {
    if constexpr (IsOrdinalValue<V>)
      List(AList).push_back(OrdinalTo<V>(AValue));
    else
      Mismatch();
  }
  void AddFloat(void* AList, double AValue) const override {
    if constexpr (std::is_floating_point_v<V>)
      List(AList).push_back(static_cast<V>(AValue));
    else
      Mismatch();
  }
  void AddString(void* AList, std::string AValue) const override {
    if constexpr (std::is_same_v<V, std::string>)
      List(AList).push_back(std::move(AValue));
    else
      Mismatch();
  }
};

template <class V>
requires(std::is_arithmetic_v<V> || std::is_same_v<V, std::string> ||
         DescribedEnum<V>) struct TypeInfoTraits<std::vector<V>> {
  static const TTypeInfo& Get() {
    static const TVectorAccess<V> Access;
    static const TListInfo Info("TList<" + TypeInfoOf<V>().Name() + ">", TypeInfoOf<V>(), &Access);
    return Info;
  }
};

// An object held in place for the record's lifetime (a list, a string list, a stream or a
// nested object), filled where it stands: its field, or a hand-written getter.
template <class T>
class TInPlaceAccess final : public TPropertyAccessor {
public:
  using TGetter = T& (TObject::*)();
  TInPlaceAccess(TFieldPtr<T> AField, TGetter AGetter) noexcept : FField(AField), FGetter(AGetter) {}
  bool CanRead() const noexcept override { return true; }
  bool CanWrite() const noexcept override { return false; }
  void* GetReference(const TObject& AInstance) const override { return static_cast<void*>(&Held(AInstance)); }
  TObject* GetObject(const TObject& AInstance) const override {
    if constexpr (std::is_base_of_v<TObject, T>)
      return &Held(AInstance);
    else
      return TPropertyAccessor::GetObject(AInstance);
  }

private:
  T& Held(const TObject& AInstance) const {
    auto& instance = const_cast<TObject&>(AInstance);
    return FGetter ? (instance.*FGetter)() : instance.*FField;
  }
  TFieldPtr<T> FField;
  TGetter FGetter;
};

// An owned object that may be replaced or be none: its field, or hand-written accessors.
template <class C>
class TOwnedAccess final : public TPropertyAccessor {
public:
  using TGetter = C* (TObject::*)() const;
  using TSetter = void (TObject::*)(std::unique_ptr<C>);
  TOwnedAccess(TFieldPtr<std::unique_ptr<C>> AField, TGetter AGetter, TSetter ASetter) noexcept
      : FField(AField), FGetter(AGetter), FSetter(ASetter) {}
  bool CanRead() const noexcept override { return true; }
  bool CanWrite() const noexcept override { return FSetter || FField; }
  TObject* GetObject(const TObject& AInstance) const override {
    return FGetter ? (AInstance.*FGetter)() : (AInstance.*FField).get();
  }
  void* GetReference(const TObject& AInstance) const override { return GetObject(AInstance); }
  void SetObject(TObject& AInstance, std::unique_ptr<TObject> AValue) const override {
    if (!CanWrite())
      return TPropertyAccessor::SetObject(AInstance, std::move(AValue));
    if (AValue && !AValue->InheritsFrom(C::StaticClassInfo()))
      RaiseNotA(*AValue, C::StaticClassInfo());
    std::unique_ptr<C> held(static_cast<C*>(AValue.release()));
    if (FSetter)
      (AInstance.*FSetter)(std::move(held));
    else
      AInstance.*FField = std::move(held);
  }

private:
  TFieldPtr<std::unique_ptr<C>> FField;
  TGetter FGetter;
  TSetter FSetter;
};

// The type description of a value property: its C++ type's, unless a date tag says otherwise.
template <class T, int DateKind>
const TTypeInfo& ValueTypeInfo() {
  if constexpr (DateKind < 0) {
    return TypeInfoOf<T>();
  } else if constexpr (std::is_same_v<T, double>) {
    return FloatTypeInfo(static_cast<TFloatType>(DateKind));
  } else {
    static_assert(std::is_same_v<T, Nullable<double>>, "date tags apply to TDateTime properties");
    return NullableDateTypeInfo(static_cast<TFloatType>(DateKind));
  }
}

// Every enumeration shares this accessor; per enumeration type only the four small functions
// of TEnumOps are compiled. An accessor class per enumeration type cost about a tenth of a
// CPU second wherever a record holding one was described.
class TEnumAccess final : public TPropertyAccessor {
public:
  // A member pointer with its enumeration type erased: its bytes, which only TEnumOps<E>
  // copies back into the pointer's own type.
  struct TMember {
    unsigned char Bytes[sizeof(TMarkPtr)] = {};
    bool Set = false;
    explicit operator bool() const noexcept { return Set; }
  };
  template <class P>
  static TMember Erase(P APointer) noexcept {
    static_assert(sizeof(P) <= sizeof(TMember::Bytes) && std::is_trivially_copyable_v<P>);
    TMember member;
    std::memcpy(member.Bytes, &APointer, sizeof(P));
    member.Set = APointer != nullptr;
    return member;
  }
  template <class P>
  static P Restore(const TMember& AMember) noexcept {
    P pointer;
    std::memcpy(&pointer, AMember.Bytes, sizeof(P));
    return pointer;
  }
  struct TOps {
    std::int64_t (*ReadField)(const TObject&, const TMember&);
    bool (*StoreField)(TObject&, const TMember&, std::int64_t); // whether it changed
    std::int64_t (*CallGetter)(const TObject&, const TMember&);
    void (*CallSetter)(TObject&, const TMember&, std::int64_t);
  };
  TEnumAccess(const TOps& AOps, const TEnumInfo& AInfo, TMember AField, TMember AGetter, TMember ASetter,
              bool AWritable, TMarkPtr AMark) noexcept
      : FOps(AOps), FInfo(AInfo), FField(AField), FGetter(AGetter), FSetter(ASetter), FMark(AMark),
        FWritable(AWritable || ASetter) {}

  bool CanRead() const noexcept override { return true; }
  bool CanWrite() const noexcept override { return FWritable; }
  std::int64_t GetOrdinal(const TObject& AInstance) const override;
  void SetOrdinal(TObject& AInstance, std::int64_t AValue) const override;
  bool HasField() const noexcept override { return bool(FField); }
  void CopyField(TObject& ADest, const TObject& ASource) const override;
  bool FieldEquals(const TObject& A, const TObject& B) const override;

private:
  const TOps& FOps;
  const TEnumInfo& FInfo;
  TMember FField;
  TMember FGetter;
  TMember FSetter;
  TMarkPtr FMark;
  bool FWritable;
};

template <class E>
struct TEnumOps {
  using M = TEnumAccess::TMember;
  static std::int64_t ReadField(const TObject& AInstance, const M& AField) {
    return static_cast<std::int64_t>(AInstance.*TEnumAccess::Restore<TFieldPtr<E>>(AField));
  }
  static bool StoreField(TObject& AInstance, const M& AField, std::int64_t AValue) {
    E& field = AInstance.*TEnumAccess::Restore<TFieldPtr<E>>(AField);
    if (field == static_cast<E>(AValue))
      return false;
    field = static_cast<E>(AValue);
    return true;
  }
  static std::int64_t CallGetter(const TObject& AInstance, const M& AGetter) {
    return static_cast<std::int64_t>((AInstance.*TEnumAccess::Restore<TGetterPtr<E>>(AGetter))());
  }
  static void CallSetter(TObject& AInstance, const M& ASetter, std::int64_t AValue) {
    (AInstance.*TEnumAccess::Restore<TSetterPtr<E>>(ASetter))(static_cast<E>(AValue));
  }
  static constexpr TEnumAccess::TOps Ops{&ReadField, &StoreField, &CallGetter, &CallSetter};
};

template <class T>
std::unique_ptr<TPropertyAccessor> ValueAccess(TFieldPtr<T> AField, TGetter<T> AGetter, TSetterPtr<T> ASetter,
                                               bool AWritable, bool AIgnoreCase, TMarkPtr AMark) {
  if constexpr (std::is_enum_v<T>) {
    // both getter forms return an enumeration by value: they have one type
    static_assert(std::is_same_v<TGetterPtr<T>, TValueGetterPtr<T>>);
    return std::unique_ptr<TPropertyAccessor>(new TEnumAccess(
        TEnumOps<T>::Ops, QuilEnumInfo(T{}), TEnumAccess::Erase(AField),
        TEnumAccess::Erase(AGetter.Ref ? AGetter.Ref : AGetter.Value), TEnumAccess::Erase(ASetter), AWritable, AMark));
  } else {
    return std::make_unique<TValueAccess<T>>(AField, AGetter, ASetter, AWritable, AIgnoreCase, AMark);
  }
}

// The field-backed properties a class declares itself.
void CopyDeclaredFields(const TClassInfo& AClass, TObject& ADest, const TObject& ASource);
bool DeclaredFieldsEqual(const TClassInfo& AClass, const TObject& A, const TObject& B);

template <class Self>
TObjectFactory FactoryOf() {
  if constexpr (std::is_default_constructible_v<Self> && !std::is_abstract_v<Self>) {
    // straight to the base pointer: no unique_ptr<Self> to instantiate per class
    return +[]() { return std::unique_ptr<TObject>(new Self()); };
  } else {
    return nullptr;
  }
}

// The number of properties a class declares: the highest index its property lines reached.
template <class Self>
inline constexpr int PropertyCount = decltype(Self::QuilCounter(Slot<kMaxProperties>{}))::value;

template <class Self, int... I>
void DescribeProperties(TClassBuilder& ABuilder, std::integer_sequence<int, I...>) {
  (Self::QuilDescribeProp(Index<I>{}, ABuilder), ...);
}

template <class Self>
QUIL_DETAIL_DESCRIBER void DescribeClass(TClassBuilder& ABuilder) {
  static_assert(PropertyCount<Self> < kMaxProperties, "too many properties in one class");
  Self::QuilDescribeClass(ABuilder);
  DescribeProperties<Self>(ABuilder, std::make_integer_sequence<int, PropertyCount<Self>>{});
}

// The description and factory of a class, instantiated only where QUIL_DEFINE_CLASSES names it.
template <class Self>
TObjectFactory DefineClass(TClassBuilder& ABuilder) {
  DescribeClass<Self>(ABuilder);
  return FactoryOf<Self>();
}

// Every file that uses a class's description compiles only this; the description itself is
// built by the one definition of Self::QuilDefine.
template <class Self, class Parent>
const TClassInfo& ClassInfoOf(const char* AName) {
  static const TClassInfo Info(AName, &Parent::StaticClassInfo(), &Self::QuilDefine);
  return Info;
}

} // namespace rec

// Fills a class description; used by the declaration macros.
class TClassBuilder {
public:
  explicit TClassBuilder(TClassInfo& AClass) : FClass(AClass) {}
  const TClassInfo& Class() const noexcept { return FClass; }

  template <class... A>
  void ClassAttributes(A&&... AAttributes) {
    (Collect(FClass.FAttributes, std::forward<A>(AAttributes)), ...);
  }
  template <class... A>
  void Add(const char* AName, const TTypeInfo& AType, std::unique_ptr<TPropertyAccessor> AAccessor,
           A&&... AAttributes) {
    TAttributeList attributes;
    (Collect(attributes, std::forward<A>(AAttributes)), ...);
    AddProperty(AName, AType, std::move(AAccessor), std::move(attributes));
  }

private:
  void AddProperty(const char* AName, const TTypeInfo& AType, std::unique_ptr<TPropertyAccessor> AAccessor,
                   TAttributeList AAttributes);
  template <class A>
  static void Collect(TAttributeList& AList, A&& AAttribute) {
    using D = std::decay_t<A>;
    if constexpr (std::is_base_of_v<rec::TPolicyTag, D>) {
      // setter policies shape the generated setter, they are no attributes
    } else {
      static_assert(std::is_base_of_v<TCustomAttribute, D>, "attributes derive from TCustomAttribute");
      AList.push_back(std::make_shared<const D>(std::forward<A>(AAttribute)));
    }
  }
  TClassInfo& FClass;
};

// Setter policies.
inline constexpr rec::TDirectTag Direct{};
inline constexpr rec::TIgnoreCaseTag IgnoreCase{};
inline constexpr rec::TDateKindTag<TFloatType::ftDateTime> AsDateTime{};
inline constexpr rec::TDateKindTag<TFloatType::ftDate> AsDate{};
inline constexpr rec::TDateKindTag<TFloatType::ftTime> AsTime{};

} // namespace quil

// ---- declaration macros ----

#define QUIL_RECORD(SELF, PARENT, ...)                                                                                 \
public:                                                                                                                \
  using inherited = PARENT;                                                                                            \
  using QuilSelf = SELF;                                                                                               \
  static constexpr const char* QuilClassName = #SELF;                                                                  \
  static const ::quil::TClassInfo& StaticClassInfo() {                                                                 \
    return ::quil::rec::ClassInfoOf<SELF, PARENT>(#SELF);                                                              \
  }                                                                                                                    \
  /* defined once, by QUIL_DEFINE_CLASSES in a source file */                                                          \
  static ::quil::TObjectFactory QuilDefine(::quil::TClassBuilder& ABuilder);                                           \
  const ::quil::TClassInfo& ClassInfo() const override {                                                               \
    return StaticClassInfo();                                                                                          \
  }                                                                                                                    \
  QUIL_DETAIL_DESCRIBER static void QuilDescribeClass([[maybe_unused]] ::quil::TClassBuilder& ABuilder) {              \
    ABuilder.ClassAttributes(__VA_ARGS__);                                                                             \
  }                                                                                                                    \
  static constexpr int QuilCounterBase = __COUNTER__;                                                                  \
  static ::quil::rec::Index<0> QuilCounter(::quil::rec::Slot<0>);                                                      \
  /* copy or compare the fields of the properties this class declares, without setters */                              \
  void AssignDeclaredFields(const SELF& ASource) {                                                                     \
    ::quil::rec::CopyDeclaredFields(StaticClassInfo(), *this, ASource);                                                \
  }                                                                                                                    \
  bool DeclaredFieldsEqual(const SELF& AOther) const {                                                                 \
    return ::quil::rec::DeclaredFieldsEqual(StaticClassInfo(), *this, AOther);                                         \
  }                                                                                                                    \
                                                                                                                       \
private:

// A described class that is not a record uses the same form.
#define QUIL_CLASS(SELF, PARENT, ...) QUIL_RECORD(SELF, PARENT __VA_OPT__(, ) __VA_ARGS__)

// QUIL_DEFINE_CLASSES(TMailbox, TMailboxList); in one source file of the library that declares
// the classes: there their descriptions and factories are compiled, once. A class left out
// fails to link (undefined QuilDefine), one named twice too (multiple definition).
#define QUIL_DEFINE_CLASSES(...) QUIL_DETAIL_FOR_EACH(QUIL_DETAIL_DEFINE_CLASS, __VA_ARGS__) static_assert(true)
// Both at once, in the source file of classes that are also recreated by name.
#define QUIL_DEFINE_AND_REGISTER_CLASSES(...)                                                                          \
  QUIL_DEFINE_CLASSES(__VA_ARGS__);                                                                                    \
  QUIL_REGISTER_CLASSES(__VA_ARGS__)
#define QUIL_DETAIL_DEFINE_CLASS(SELF)                                                                                 \
  ::quil::TObjectFactory SELF::QuilDefine(::quil::TClassBuilder& ABuilder) {                                           \
    return ::quil::rec::DefineClass<SELF>(ABuilder);                                                                   \
  }

// M(a) for each argument a, up to 256 of them.
#define QUIL_DETAIL_PARENS ()
#define QUIL_DETAIL_EXPAND(...)                                                                                        \
  QUIL_DETAIL_EXPAND4(QUIL_DETAIL_EXPAND4(QUIL_DETAIL_EXPAND4(QUIL_DETAIL_EXPAND4(__VA_ARGS__))))
#define QUIL_DETAIL_EXPAND4(...)                                                                                       \
  QUIL_DETAIL_EXPAND3(QUIL_DETAIL_EXPAND3(QUIL_DETAIL_EXPAND3(QUIL_DETAIL_EXPAND3(__VA_ARGS__))))
#define QUIL_DETAIL_EXPAND3(...)                                                                                       \
  QUIL_DETAIL_EXPAND2(QUIL_DETAIL_EXPAND2(QUIL_DETAIL_EXPAND2(QUIL_DETAIL_EXPAND2(__VA_ARGS__))))
#define QUIL_DETAIL_EXPAND2(...)                                                                                       \
  QUIL_DETAIL_EXPAND1(QUIL_DETAIL_EXPAND1(QUIL_DETAIL_EXPAND1(QUIL_DETAIL_EXPAND1(__VA_ARGS__))))
#define QUIL_DETAIL_EXPAND1(...) __VA_ARGS__
#define QUIL_DETAIL_FOR_EACH(M, ...) __VA_OPT__(QUIL_DETAIL_EXPAND(QUIL_DETAIL_FOR_EACH_STEP(M, __VA_ARGS__)))
#define QUIL_DETAIL_FOR_EACH_STEP(M, A, ...)                                                                           \
  M(A) __VA_OPT__(QUIL_DETAIL_FOR_EACH_AGAIN QUIL_DETAIL_PARENS(M, __VA_ARGS__))
#define QUIL_DETAIL_FOR_EACH_AGAIN() QUIL_DETAIL_FOR_EACH_STEP

#define QUIL_DETAIL_TYPES(...) decltype(::quil::rec::Types(__VA_ARGS__))
#define QUIL_DETAIL_TAGS(...) ::quil::rec::TTags<QUIL_DETAIL_TYPES(__VA_ARGS__)>

// The property's place in declaration order, and its description: its type and an accessor
// (an expression over QUIL_DETAIL_SELF, the class), then the attributes. The description is
// built inside a function body, where the class is complete, so hand-written accessors may be
// declared after the property line.
// The place counts the property lines since QUIL_RECORD by __COUNTER__, the same in every
// file; a class nested among the lines would leave a gap, which fails to compile there
// (no QuilDescribeProp for that place).
#define QUIL_DETAIL_PROPERTY(NAME, TYPEINFO, ACCESS, ...)                                                              \
public:                                                                                                                \
  static constexpr int QuilIdx_##NAME = __COUNTER__ - QuilCounterBase - 1;                                             \
  static ::quil::rec::Index<QuilIdx_##NAME + 1> QuilCounter(::quil::rec::Slot<QuilIdx_##NAME + 1>);                    \
  QUIL_DETAIL_DESCRIBE_TEMPLATE                                                                                        \
  QUIL_DETAIL_DESCRIBER static void QuilDescribeProp(::quil::rec::Index<QuilIdx_##NAME>,                               \
                                                     ::quil::TClassBuilder& ABuilder) {                                \
    ABuilder.Add(#NAME, TYPEINFO, ACCESS __VA_OPT__(, ) __VA_ARGS__);                                                  \
  }                                                                                                                    \
                                                                                                                       \
private:

#define QUIL_DETAIL_VALUE(TYPE, NAME, FIELD, GETTER, SETTER, WRITABLE, ...)                                            \
  QUIL_DETAIL_PROPERTY(                                                                                                \
      NAME, (::quil::rec::ValueTypeInfo<TYPE, QUIL_DETAIL_TAGS(__VA_ARGS__)::DateKind>()),                             \
      ::quil::rec::ValueAccess<TYPE>(                                                                                  \
          FIELD, GETTER, SETTER, WRITABLE, QUIL_DETAIL_TAGS(__VA_ARGS__)::IgnoreCase,                                  \
          QUIL_DETAIL_TAGS(__VA_ARGS__)::Direct ? nullptr : ::quil::rec::MarkerOf<QUIL_DETAIL_SELF>()) __VA_OPT__(, )  \
          __VA_ARGS__)

#define QUIL_DETAIL_FIELD(NAME) ::quil::rec::FieldOf(&QUIL_DETAIL_SELF::F##NAME)

// Field, getter and the generated setter: compare, store, mark edited (policies: Direct,
// IgnoreCase among the attributes).
#define QUIL_PROPERTY(TYPE, NAME, DEFAULT, ...)                                                                        \
protected:                                                                                                             \
  TYPE F##NAME = DEFAULT;                                                                                              \
                                                                                                                       \
public:                                                                                                                \
  ::quil::rec::GetterType<TYPE> Get##NAME() const {                                                                    \
    return F##NAME;                                                                                                    \
  }                                                                                                                    \
  void Set##NAME(::quil::rec::ParamType<TYPE> AValue) {                                                                \
    if (::quil::rec::StoreByPolicies<QUIL_DETAIL_TYPES(__VA_ARGS__), TYPE>(F##NAME, AValue) &&                         \
        !QUIL_DETAIL_TAGS(__VA_ARGS__)::Direct)                                                                        \
      ::quil::rec::MarkEdited(*this);                                                                                  \
  }                                                                                                                    \
  QUIL_DETAIL_VALUE(TYPE, NAME, QUIL_DETAIL_FIELD(NAME), nullptr,                                                      \
                    (::quil::rec::PolicySetter<TYPE, QUIL_DETAIL_TYPES(__VA_ARGS__), QUIL_DETAIL_SELF>(                \
                        [](auto* ASelf) { return &std::remove_pointer_t<decltype(ASelf)>::Set##NAME; })),              \
                    true __VA_OPT__(, ) __VA_ARGS__)

// Field and getter; the setter void SetName(ParamType) is written by hand.
#define QUIL_PROPERTY_SETTER(TYPE, NAME, DEFAULT, ...)                                                                 \
protected:                                                                                                             \
  TYPE F##NAME = DEFAULT;                                                                                              \
                                                                                                                       \
public:                                                                                                                \
  ::quil::rec::GetterType<TYPE> Get##NAME() const {                                                                    \
    return F##NAME;                                                                                                    \
  }                                                                                                                    \
  void Set##NAME(::quil::rec::ParamType<TYPE> AValue);                                                                 \
  QUIL_DETAIL_VALUE(TYPE, NAME, QUIL_DETAIL_FIELD(NAME), nullptr,                                                      \
                    (::quil::rec::SetterOf<TYPE, QUIL_DETAIL_SELF>(&QUIL_DETAIL_SELF::Set##NAME)),                     \
                    true __VA_OPT__(, ) __VA_ARGS__)

// Field and getter only; the record's own code writes the field.
#define QUIL_PROPERTY_READONLY(TYPE, NAME, DEFAULT, ...)                                                               \
protected:                                                                                                             \
  TYPE F##NAME = DEFAULT;                                                                                              \
                                                                                                                       \
public:                                                                                                                \
  ::quil::rec::GetterType<TYPE> Get##NAME() const {                                                                    \
    return F##NAME;                                                                                                    \
  }                                                                                                                    \
  QUIL_DETAIL_VALUE(TYPE, NAME, QUIL_DETAIL_FIELD(NAME), nullptr, nullptr, false __VA_OPT__(, ) __VA_ARGS__)

// GETTER and SETTER (member names) written by hand or inherited; the property "NAME" is read
// and written through them. For a stored value whose accessors have other names.
#define QUIL_PROPERTY_VIA(TYPE, NAME, GETTER, SETTER, ...)                                                             \
  QUIL_DETAIL_VALUE(TYPE, NAME, nullptr, (::quil::rec::GetterOf<TYPE, QUIL_DETAIL_SELF>(&QUIL_DETAIL_SELF::GETTER)),   \
                    (::quil::rec::SetterOf<TYPE, QUIL_DETAIL_SELF>(&QUIL_DETAIL_SELF::SETTER)),                        \
                    true __VA_OPT__(, ) __VA_ARGS__)

// GetName() and SetName() written by hand or inherited (also to re-declare an inherited
// property with other attributes).
#define QUIL_PROPERTY_ACCESSORS(TYPE, NAME, ...)                                                                       \
  QUIL_PROPERTY_VIA(TYPE, NAME, Get##NAME, Set##NAME __VA_OPT__(, ) __VA_ARGS__)

// GetName() written by hand or inherited; read-only.
#define QUIL_PROPERTY_GETTER(TYPE, NAME, ...)                                                                          \
  QUIL_DETAIL_VALUE(TYPE, NAME, nullptr,                                                                               \
                    (::quil::rec::GetterOf<TYPE, QUIL_DETAIL_SELF>(&QUIL_DETAIL_SELF::Get##NAME)), nullptr,            \
                    false __VA_OPT__(, ) __VA_ARGS__)

// An object that the record holds for its whole life (list, string list, stream, nested
// object); constructor arguments follow in parentheses, e.g. QUIL_OBJECT(TObjectList<TItem>,
// Items, (true), Mapping{}). Read-only reference, filled in place.
#define QUIL_OBJECT(TYPE, NAME, CTORARGS, ...)                                                                         \
protected:                                                                                                             \
  TYPE F##NAME{QUIL_DETAIL_UNPAREN CTORARGS};                                                                          \
                                                                                                                       \
public:                                                                                                                \
  TYPE& Get##NAME() {                                                                                                  \
    return F##NAME;                                                                                                    \
  }                                                                                                                    \
  const TYPE& Get##NAME() const {                                                                                      \
    return F##NAME;                                                                                                    \
  }                                                                                                                    \
  QUIL_DETAIL_PROPERTY(NAME, ::quil::TypeInfoOf<TYPE>(),                                                               \
                       std::make_unique<::quil::rec::TInPlaceAccess<TYPE>>(QUIL_DETAIL_FIELD(NAME), nullptr)           \
                           __VA_OPT__(, ) __VA_ARGS__)

// An object held in place and reached through the hand-written GETTER (a member name; its
// form without const is taken).
#define QUIL_OBJECT_VIA(TYPE, NAME, GETTER, ...)                                                                       \
  QUIL_DETAIL_PROPERTY(NAME, ::quil::TypeInfoOf<TYPE>(),                                                               \
                       std::make_unique<::quil::rec::TInPlaceAccess<TYPE>>(                                            \
                           nullptr, static_cast<TYPE& (::quil::TObject::*)()>(                                         \
                                        static_cast<TYPE& (QUIL_DETAIL_SELF::*)()>(&QUIL_DETAIL_SELF::GETTER)))        \
                           __VA_OPT__(, ) __VA_ARGS__)

// An owned object that may be none or be replaced: GetName() gives it (or nullptr),
// SetName(std::unique_ptr<T>) replaces and frees the old one.
#define QUIL_OWNED(TYPE, NAME, ...)                                                                                    \
protected:                                                                                                             \
  std::unique_ptr<TYPE> F##NAME;                                                                                       \
                                                                                                                       \
public:                                                                                                                \
  TYPE* Get##NAME() const {                                                                                            \
    return F##NAME.get();                                                                                              \
  }                                                                                                                    \
  void Set##NAME(std::unique_ptr<TYPE> AValue) {                                                                       \
    F##NAME = std::move(AValue);                                                                                       \
  }                                                                                                                    \
  QUIL_DETAIL_PROPERTY(NAME, ::quil::TypeInfoOf<std::unique_ptr<TYPE>>(),                                              \
                       std::make_unique<::quil::rec::TOwnedAccess<TYPE>>(QUIL_DETAIL_FIELD(NAME), nullptr, nullptr)    \
                           __VA_OPT__(, ) __VA_ARGS__)

// An owned object reached through the hand-written GETTER (TYPE* () const) and SETTER
// (void (std::unique_ptr<TYPE>)), member names.
#define QUIL_OWNED_VIA(TYPE, NAME, GETTER, SETTER, ...)                                                                \
  QUIL_DETAIL_PROPERTY(                                                                                                \
      NAME, ::quil::TypeInfoOf<std::unique_ptr<TYPE>>(),                                                               \
      std::make_unique<::quil::rec::TOwnedAccess<TYPE>>(                                                               \
          nullptr,                                                                                                     \
          static_cast<TYPE* (::quil::TObject::*)() const>(                                                             \
              static_cast<TYPE* (QUIL_DETAIL_SELF::*)() const>(&QUIL_DETAIL_SELF::GETTER)),                            \
          static_cast<void (::quil::TObject::*)(std::unique_ptr<TYPE>)>(                                               \
              static_cast<void (QUIL_DETAIL_SELF::*)(std::unique_ptr<TYPE>)>(&QUIL_DETAIL_SELF::SETTER)))              \
          __VA_OPT__(, ) __VA_ARGS__)

#define QUIL_DETAIL_UNPAREN(...) __VA_ARGS__
