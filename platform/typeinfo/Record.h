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

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/TextCompare.h"
#include "platform/typeinfo/TypeInfo.h"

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
inline constexpr int kMaxProperties = 200;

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
inline constexpr bool IsDateKindTag = false;
template <TFloatType K>
inline constexpr bool IsDateKindTag<TDateKindTag<K>> = true;
template <class T>
constexpr TFloatType DateKindOf() {
  if constexpr (requires { T::Kind; }) return T::Kind;
  else return TFloatType::ftDateTime;
}

// The type description of a property: its C++ type's, unless a date tag says otherwise.
template <class T, class... A>
const TTypeInfo& PropertyTypeInfo() {
  constexpr int LDateTags = (0 + ... + (IsDateKindTag<std::decay_t<A>> ? 1 : 0));
  static_assert(LDateTags <= 1, "one date tag per property");
  if constexpr (LDateTags == 1) {
    constexpr TFloatType LKind = [] {
      TFloatType k = TFloatType::ftDateTime;
      ((IsDateKindTag<std::decay_t<A>> ? (k = DateKindOf<std::decay_t<A>>()) : k), ...);
      return k;
    }();
    if constexpr (std::is_same_v<T, double>) return FloatTypeInfo(LKind);
    else {
      static_assert(std::is_same_v<T, Nullable<double>>, "date tags apply to TDateTime properties");
      return NullableDateTypeInfo(LKind);
    }
  } else {
    return TypeInfoOf<T>();
  }
}

template <class... Ts>
struct TypeList {};
template <class... Ts>
TypeList<std::decay_t<Ts>...> Types(Ts&&...); // unevaluated only

template <class L, class Tag>
inline constexpr bool HasTag = false;
template <class... Ts, class Tag>
inline constexpr bool HasTag<TypeList<Ts...>, Tag> = (std::is_same_v<Ts, Tag> || ...);

template <class T>
inline constexpr bool PassByValue = std::is_scalar_v<T> || IsEnumSet<T>::value ||
                                    (IsNullable<T>::value && std::is_trivially_copyable_v<T>);
template <class T>
using GetterType = std::conditional_t<PassByValue<T>, T, const T&>;
template <class T>
using ParamType = std::conditional_t<PassByValue<T>, T, const T&>;

// Policies of their own (SetterPolicies.h) adjust the value before it is compared
// (static void Adjust(T&)) or compare it in their own way (static bool Same(const T&, const T&)).
template <class P, class T>
concept AdjustingPolicy = requires(T& v) { P::Adjust(v); };
template <class P, class T>
concept ComparingPolicy = requires(const T& a, const T& b) { P::Same(a, b); };

template <class L, class T>
struct TPolicies;
template <class... Ps, class T>
struct TPolicies<TypeList<Ps...>, T> {
  static constexpr bool Adjusts = (AdjustingPolicy<Ps, T> || ...);
  static constexpr bool Compares = (ComparingPolicy<Ps, T> || ...);
  static void Adjust(T& AValue) { (AdjustBy<Ps>(AValue), ...); }
  static bool Same(const T& A, const T& B) { return (SameBy<Ps>(A, B) && ...); }

private:
  template <class P>
  static void AdjustBy(T& AValue) {
    if constexpr (AdjustingPolicy<P, T>) P::Adjust(AValue);
  }
  template <class P>
  static bool SameBy(const T& A, const T& B) {
    if constexpr (ComparingPolicy<P, T>) return P::Same(A, B);
    else return true;
  }
};

template <class Tags, class Self, class T>
void StoreField(Self& ASelf, T& AField, ParamType<T> AValue) {
  if constexpr (HasTag<Tags, TIgnoreCaseTag>) {
    static_assert(std::is_same_v<T, std::string>, "IgnoreCase applies to text properties");
    if (SameText(AField, AValue)) return;
  } else if constexpr (TPolicies<Tags, T>::Compares) {
    if (TPolicies<Tags, T>::Same(AField, AValue)) return;
  } else {
    if (AField == AValue) return;
  }
  AField = AValue;
  if constexpr (!HasTag<Tags, TDirectTag>) {
    if constexpr (requires { ASelf.QuilMarkEdited(); }) ASelf.QuilMarkEdited();
  }
}

// The generated setter: adjust, compare, store and, unless written directly, mark the record
// edited (records offer QuilMarkEdited(); other described classes just store).
template <class Tags, class Self, class T>
void SetField(Self& ASelf, T& AField, ParamType<T> AValue) {
  if constexpr (TPolicies<Tags, T>::Adjusts) {
    T LValue(AValue);
    TPolicies<Tags, T>::Adjust(LValue);
    StoreField<Tags>(ASelf, AField, LValue);
  } else {
    StoreField<Tags>(ASelf, AField, AValue);
  }
}

// Value types that are neither numbers nor texts (currency, variant) tell the accessor how
// they read and write as ordinals, floats and texts by specialising this (ValueTypes.h).
template <class V>
struct TValueCodec {
  static constexpr bool Custom = false;
};

[[noreturn]] void RaiseOrdinalOutOfRange(const TTypeInfo& AType, std::int64_t AValue);

template <class V>
inline constexpr bool IsOrdinalValue = std::is_integral_v<V> || std::is_enum_v<V>;

template <class V>
V OrdinalTo(std::int64_t AValue) {
  if constexpr (std::is_same_v<V, bool>) {
    return AValue != 0;
  } else if constexpr (std::is_enum_v<V>) {
    if (!QuilEnumInfo(V{}).InRange(AValue)) RaiseOrdinalOutOfRange(TypeInfoOf<V>(), AValue);
    return static_cast<V>(AValue);
  } else {
    const auto& LInfo = static_cast<const TOrdinalInfo&>(TypeInfoOf<V>());
    if (!LInfo.InRange(AValue)) RaiseOrdinalOutOfRange(LInfo, AValue);
    return static_cast<V>(AValue);
  }
}

template <class T>
struct TPlain {
  using ValueType = T;
};

// Simple values: ordinals, floats, text, sets, nullables of those.
template <class Self, class T, auto Getter, auto Setter, auto Field>
class TValueAccessor final : public TPropertyAccessor {
  static constexpr bool KNullable = IsNullable<T>::value;
  using V = typename std::conditional_t<KNullable, T, TPlain<T>>::ValueType;
  static constexpr bool KHasSetter = !std::is_same_v<decltype(Setter), std::nullptr_t>;
  static constexpr bool KHasField = !std::is_same_v<decltype(Field), std::nullptr_t>;

public:
  using ValueType = T;
  bool CanRead() const noexcept override { return true; }
  bool CanWrite() const noexcept override { return KHasSetter; }

  std::int64_t GetOrdinal(const TObject& AInstance) const override {
    if constexpr (TValueCodec<V>::Custom) return TValueCodec<V>::ToOrdinal(Value(AInstance));
    else if constexpr (IsOrdinalValue<V>) return static_cast<std::int64_t>(Value(AInstance));
    else return TPropertyAccessor::GetOrdinal(AInstance);
  }
  void SetOrdinal(TObject& AInstance, std::int64_t AValue) const override {
    if constexpr (TValueCodec<V>::Custom) Put(AInstance, TValueCodec<V>::FromOrdinal(AValue));
    else if constexpr (IsOrdinalValue<V>) Put(AInstance, OrdinalTo<V>(AValue));
    else TPropertyAccessor::SetOrdinal(AInstance, AValue);
  }
  double GetFloat(const TObject& AInstance) const override {
    if constexpr (TValueCodec<V>::Custom) return TValueCodec<V>::ToFloat(Value(AInstance));
    else if constexpr (std::is_floating_point_v<V>) return static_cast<double>(Value(AInstance));
    else return TPropertyAccessor::GetFloat(AInstance);
  }
  void SetFloat(TObject& AInstance, double AValue) const override {
    if constexpr (TValueCodec<V>::Custom) Put(AInstance, TValueCodec<V>::FromFloat(AValue));
    else if constexpr (std::is_floating_point_v<V>) Put(AInstance, static_cast<V>(AValue));
    else TPropertyAccessor::SetFloat(AInstance, AValue);
  }
  std::string GetString(const TObject& AInstance) const override {
    if constexpr (TValueCodec<V>::Custom) return TValueCodec<V>::ToString(Value(AInstance));
    else if constexpr (std::is_same_v<V, std::string>) return Value(AInstance);
    else return TPropertyAccessor::GetString(AInstance);
  }
  void SetString(TObject& AInstance, std::string AValue) const override {
    if constexpr (TValueCodec<V>::Custom) Put(AInstance, TValueCodec<V>::FromString(AValue));
    else if constexpr (std::is_same_v<V, std::string>) Put(AInstance, std::move(AValue));
    else TPropertyAccessor::SetString(AInstance, std::move(AValue));
  }
  std::uint64_t GetSetBits(const TObject& AInstance) const override {
    if constexpr (IsEnumSet<V>::value) return Value(AInstance).ToBits();
    else return TPropertyAccessor::GetSetBits(AInstance);
  }
  void SetSetBits(TObject& AInstance, std::uint64_t AValue) const override {
    if constexpr (IsEnumSet<V>::value) Put(AInstance, V::FromBits(AValue));
    else TPropertyAccessor::SetSetBits(AInstance, AValue);
  }
  bool IsNull(const TObject& AInstance) const override {
    if constexpr (KNullable) return !Get(AInstance).HasValue();
    else return false;
  }
  void SetNull(TObject& AInstance) const override {
    if constexpr (KNullable && KHasSetter) Call(AInstance, T{});
    else TPropertyAccessor::SetNull(AInstance);
  }
  bool HasField() const noexcept override { return KHasField; }
  void CopyField(TObject& ADest, const TObject& ASource) const override {
    if constexpr (KHasField) static_cast<Self&>(ADest).*Field = static_cast<const Self&>(ASource).*Field;
    else TPropertyAccessor::CopyField(ADest, ASource);
  }
  bool FieldEquals(const TObject& A, const TObject& B) const override {
    if constexpr (KHasField) return static_cast<const Self&>(A).*Field == static_cast<const Self&>(B).*Field;
    else return Get(A) == Get(B);
  }

private:
  static decltype(auto) Get(const TObject& AInstance) { return (static_cast<const Self&>(AInstance).*Getter)(); }
  static V Value(const TObject& AInstance) {
    if constexpr (KNullable) return Get(AInstance).GetValueOrDefault();
    else return Get(AInstance);
  }
  template <class A>
  static void Call(TObject& AInstance, A&& AValue) {
    (static_cast<Self&>(AInstance).*Setter)(std::forward<A>(AValue));
  }
  static void Put(TObject& AInstance, V AValue) {
    if constexpr (!KHasSetter) {
      throw EInvalidOperation("Property is read-only");
    } else if constexpr (KNullable) {
      Call(AInstance, T(std::move(AValue)));
    } else {
      Call(AInstance, std::move(AValue));
    }
  }
};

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
    if constexpr (IsOrdinalValue<V>) return static_cast<std::int64_t>(List(AList).at(AIndex));
    else Mismatch();
  }
  double GetFloat(const void* AList, std::size_t AIndex) const override {
    if constexpr (std::is_floating_point_v<V>) return List(AList).at(AIndex);
    else Mismatch();
  }
  std::string GetString(const void* AList, std::size_t AIndex) const override {
    if constexpr (std::is_same_v<V, std::string>) return List(AList).at(AIndex);
    else Mismatch();
  }
  void AddOrdinal(void* AList, std::int64_t AValue) const override {
    if constexpr (IsOrdinalValue<V>) List(AList).push_back(OrdinalTo<V>(AValue));
    else Mismatch();
  }
  void AddFloat(void* AList, double AValue) const override {
    if constexpr (std::is_floating_point_v<V>) List(AList).push_back(static_cast<V>(AValue));
    else Mismatch();
  }
  void AddString(void* AList, std::string AValue) const override {
    if constexpr (std::is_same_v<V, std::string>) List(AList).push_back(std::move(AValue));
    else Mismatch();
  }
};

template <class V>
  requires(std::is_arithmetic_v<V> || std::is_same_v<V, std::string> || DescribedEnum<V>)
struct TypeInfoTraits<std::vector<V>> {
  static const TTypeInfo& Get() {
    static const TVectorAccess<V> Access;
    static const TListInfo Info("TList<" + TypeInfoOf<V>().Name() + ">", TypeInfoOf<V>(), &Access);
    return Info;
  }
};

// An object held in place for the record's lifetime: a list, a string list, a stream or a
// nested object; filled where it stands.
template <class Self, class T, auto Getter>
class TInPlaceAccessor final : public TPropertyAccessor {
public:
  using ValueType = T;
  bool CanRead() const noexcept override { return true; }
  bool CanWrite() const noexcept override { return false; }
  void* GetReference(const TObject& AInstance) const override {
    return static_cast<void*>(&Held(AInstance));
  }
  TObject* GetObject(const TObject& AInstance) const override {
    if constexpr (std::is_base_of_v<TObject, T>) return &Held(AInstance);
    else return TPropertyAccessor::GetObject(AInstance);
  }

private:
  static T& Held(const TObject& AInstance) {
    return (const_cast<Self&>(static_cast<const Self&>(AInstance)).*Getter)();
  }
};

// An owned object that may be replaced or be none.
template <class Self, class C, auto Getter, auto Setter>
class TOwnedObjectAccessor final : public TPropertyAccessor {
  static constexpr bool KHasSetter = !std::is_same_v<decltype(Setter), std::nullptr_t>;

public:
  using ValueType = std::unique_ptr<C>;
  bool CanRead() const noexcept override { return true; }
  bool CanWrite() const noexcept override { return KHasSetter; }
  TObject* GetObject(const TObject& AInstance) const override {
    return (static_cast<const Self&>(AInstance).*Getter)();
  }
  void* GetReference(const TObject& AInstance) const override { return GetObject(AInstance); }
  void SetObject(TObject& AInstance, std::unique_ptr<TObject> AValue) const override {
    if constexpr (KHasSetter) {
      if (AValue && !AValue->InheritsFrom(C::StaticClassInfo()))
        throw EInvalidOperation::CreateFmt("{} is not a {}", AValue->ClassName(), C::StaticClassInfo().Name());
      (static_cast<Self&>(AInstance).*Setter)(std::unique_ptr<C>(static_cast<C*>(AValue.release())));
    } else {
      TPropertyAccessor::SetObject(AInstance, std::move(AValue));
    }
  }
};

// The field-backed properties a class declares itself.
void CopyDeclaredFields(const TClassInfo& AClass, TObject& ADest, const TObject& ASource);
bool DeclaredFieldsEqual(const TClassInfo& AClass, const TObject& A, const TObject& B);

template <class Self>
TObjectFactory FactoryOf() {
  if constexpr (std::is_default_constructible_v<Self> && !std::is_abstract_v<Self>) {
    return +[]() -> std::unique_ptr<TObject> { return std::make_unique<Self>(); };
  } else {
    return nullptr;
  }
}

template <class Self, int I>
void DescribeProperties(TClassBuilder& ABuilder);

template <class Self>
void DescribeClass(TClassBuilder& ABuilder) {
  Self::QuilDescribeClass(ABuilder);
  DescribeProperties<Self, 0>(ABuilder);
}

template <class Self, class Parent>
const TClassInfo& ClassInfoOf(const char* AName) {
  static const TClassInfo Info(AName, &Parent::StaticClassInfo(), FactoryOf<Self>(), &DescribeClass<Self>);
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
  template <class TAccessor, class... A>
  void AddProperty(const char* AName, A&&... AAttributes) {
    TAttributeList LAttributes;
    (Collect(LAttributes, std::forward<A>(AAttributes)), ...);
    FClass.FProperties.push_back(std::make_unique<TPropertyInfo>(
        AName, rec::PropertyTypeInfo<typename TAccessor::ValueType, A...>(), FClass, std::make_unique<TAccessor>(),
        std::move(LAttributes)));
  }

private:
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

namespace rec {
template <class Self, int I>
void DescribeProperties(TClassBuilder& ABuilder) {
  if constexpr (I < decltype(Self::QuilCounter(Slot<kMaxProperties>{}))::value) {
    Self::QuilDescribeProp(Index<I>{}, ABuilder);
    DescribeProperties<Self, I + 1>(ABuilder);
  }
}
} // namespace rec

// Setter policies.
inline constexpr rec::TDirectTag Direct{};
inline constexpr rec::TIgnoreCaseTag IgnoreCase{};
inline constexpr rec::TDateKindTag<TFloatType::ftDateTime> AsDateTime{};
inline constexpr rec::TDateKindTag<TFloatType::ftDate> AsDate{};
inline constexpr rec::TDateKindTag<TFloatType::ftTime> AsTime{};

} // namespace quil

// ---- declaration macros ----

#define QUIL_RECORD(SELF, PARENT, ...)                                                          \
public:                                                                                        \
  using inherited = PARENT;                                                                    \
  using QuilSelf = SELF;                                                                       \
  static const ::quil::TClassInfo& StaticClassInfo() {                                         \
    return ::quil::rec::ClassInfoOf<SELF, PARENT>(#SELF);                                      \
  }                                                                                            \
  const ::quil::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }           \
  static void QuilDescribeClass([[maybe_unused]] ::quil::TClassBuilder& ABuilder) {            \
    ABuilder.ClassAttributes(__VA_ARGS__);                                                     \
  }                                                                                            \
  static ::quil::rec::Index<0> QuilCounter(::quil::rec::Slot<0>);                              \
  /* copy or compare the fields of the properties this class declares, without setters */    \
  void AssignDeclaredFields(const SELF& ASource) {                                             \
    ::quil::rec::CopyDeclaredFields(StaticClassInfo(), *this, ASource);                        \
  }                                                                                            \
  bool DeclaredFieldsEqual(const SELF& AOther) const {                                         \
    return ::quil::rec::DeclaredFieldsEqual(StaticClassInfo(), *this, AOther);                 \
  }                                                                                            \
                                                                                               \
private:

// A described class that is not a record uses the same form.
#define QUIL_CLASS(SELF, PARENT, ...) QUIL_RECORD(SELF, PARENT __VA_OPT__(, ) __VA_ARGS__)

// The property's place in declaration order, and its description. The accessor type is
// named inside the function body, where the class is complete, so hand-written accessors may
// be declared after the property line.
#define QUIL_DETAIL_PROPERTY(NAME, ACCESSOR, ...)                                               \
public:                                                                                        \
  static constexpr int QuilIdx_##NAME =                                                        \
      decltype(QuilCounter(::quil::rec::Slot<::quil::rec::kMaxProperties>{}))::value;           \
  static ::quil::rec::Index<QuilIdx_##NAME + 1> QuilCounter(::quil::rec::Slot<QuilIdx_##NAME + 1>); \
  static void QuilDescribeProp(::quil::rec::Index<QuilIdx_##NAME>, ::quil::TClassBuilder& ABuilder) { \
    ABuilder.AddProperty<QUIL_DETAIL_UNPAREN ACCESSOR>(#NAME __VA_OPT__(, ) __VA_ARGS__);      \
  }                                                                                            \
                                                                                               \
private:

// Field, getter and the generated setter: compare, store, mark edited (policies: Direct,
// IgnoreCase among the attributes).
#define QUIL_PROPERTY(TYPE, NAME, DEFAULT, ...)                                                 \
protected:                                                                                     \
  TYPE F##NAME = DEFAULT;                                                                      \
                                                                                               \
public:                                                                                        \
  ::quil::rec::GetterType<TYPE> Get##NAME() const { return F##NAME; }                          \
  void Set##NAME(::quil::rec::ParamType<TYPE> AValue) {                                        \
    ::quil::rec::SetField<decltype(::quil::rec::Types(__VA_ARGS__))>(*this, F##NAME, AValue);  \
  }                                                                                            \
  QUIL_DETAIL_PROPERTY(NAME,                                                                   \
                       (::quil::rec::TValueAccessor<QuilSelf, TYPE, &QuilSelf::Get##NAME,      \
                                                    &QuilSelf::Set##NAME, &QuilSelf::F##NAME>) \
                           __VA_OPT__(, ) __VA_ARGS__)

// Field and getter; the setter void SetName(ParamType) is written by hand.
#define QUIL_PROPERTY_SETTER(TYPE, NAME, DEFAULT, ...)                                          \
protected:                                                                                     \
  TYPE F##NAME = DEFAULT;                                                                      \
                                                                                               \
public:                                                                                        \
  ::quil::rec::GetterType<TYPE> Get##NAME() const { return F##NAME; }                          \
  void Set##NAME(::quil::rec::ParamType<TYPE> AValue);                                         \
  QUIL_DETAIL_PROPERTY(NAME,                                                                   \
                       (::quil::rec::TValueAccessor<QuilSelf, TYPE, &QuilSelf::Get##NAME,      \
                                                    &QuilSelf::Set##NAME, &QuilSelf::F##NAME>) \
                           __VA_OPT__(, ) __VA_ARGS__)

// Field and getter only; the record's own code writes the field.
#define QUIL_PROPERTY_READONLY(TYPE, NAME, DEFAULT, ...)                                        \
protected:                                                                                     \
  TYPE F##NAME = DEFAULT;                                                                      \
                                                                                               \
public:                                                                                        \
  ::quil::rec::GetterType<TYPE> Get##NAME() const { return F##NAME; }                          \
  QUIL_DETAIL_PROPERTY(                                                                        \
      NAME, (::quil::rec::TValueAccessor<QuilSelf, TYPE, &QuilSelf::Get##NAME, nullptr, &QuilSelf::F##NAME>) \
                __VA_OPT__(, ) __VA_ARGS__)

// GetName() and SetName() written by hand or inherited (also to re-declare an inherited
// property with other attributes).
#define QUIL_PROPERTY_ACCESSORS(TYPE, NAME, ...)                                                \
  QUIL_DETAIL_PROPERTY(                                                                        \
      NAME, (::quil::rec::TValueAccessor<QuilSelf, TYPE, &QuilSelf::Get##NAME, &QuilSelf::Set##NAME, nullptr>) \
                __VA_OPT__(, ) __VA_ARGS__)

// GetName() written by hand or inherited; read-only.
#define QUIL_PROPERTY_GETTER(TYPE, NAME, ...)                                                   \
  QUIL_DETAIL_PROPERTY(NAME, (::quil::rec::TValueAccessor<QuilSelf, TYPE, &QuilSelf::Get##NAME, nullptr, nullptr>) \
                                 __VA_OPT__(, ) __VA_ARGS__)

// An object that the record holds for its whole life (list, string list, stream, nested
// object); constructor arguments follow in parentheses, e.g. QUIL_OBJECT(TObjectList<TItem>,
// Items, (true), Mapping{}). Read-only reference, filled in place.
#define QUIL_OBJECT(TYPE, NAME, CTORARGS, ...)                                                  \
protected:                                                                                     \
  TYPE F##NAME{QUIL_DETAIL_UNPAREN CTORARGS};                                                  \
                                                                                               \
public:                                                                                        \
  TYPE& Get##NAME() { return F##NAME; }                                                        \
  const TYPE& Get##NAME() const { return F##NAME; }                                            \
  QUIL_DETAIL_PROPERTY(NAME,                                                                   \
                       (::quil::rec::TInPlaceAccessor<                                         \
                           QuilSelf, TYPE, static_cast<TYPE& (QuilSelf::*)()>(&QuilSelf::Get##NAME)>) \
                           __VA_OPT__(, ) __VA_ARGS__)

// An owned object that may be none or be replaced: GetName() gives it (or nullptr),
// SetName(std::unique_ptr<T>) replaces and frees the old one.
#define QUIL_OWNED(TYPE, NAME, ...)                                                             \
protected:                                                                                     \
  std::unique_ptr<TYPE> F##NAME;                                                               \
                                                                                               \
public:                                                                                        \
  TYPE* Get##NAME() const { return F##NAME.get(); }                                            \
  void Set##NAME(std::unique_ptr<TYPE> AValue) { F##NAME = std::move(AValue); }                \
  QUIL_DETAIL_PROPERTY(                                                                        \
      NAME, (::quil::rec::TOwnedObjectAccessor<QuilSelf, TYPE, &QuilSelf::Get##NAME, &QuilSelf::Set##NAME>) \
                __VA_OPT__(, ) __VA_ARGS__)

#define QUIL_DETAIL_UNPAREN(...) __VA_ARGS__
