#pragma once
// Type information: descriptions of types, classes and their properties, and the class registry.
//
// Records declare their persisted properties with the macros of Record.h; the serializers and
// object mappers read those declarations through the descriptions here. Descriptions are built
// on first use and never change afterwards, so they may be read from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/NameTable.h"
#include "platform/typeinfo/Nullable.h"

namespace quil {

class TObject;
class TClassInfo;
class TVariant;

enum class TTypeKind : std::uint8_t {
  tkUnknown,
  tkInteger, // ordinal types up to 32 bits
  tkInt64,   // 64-bit integers
  tkBoolean,
  tkEnumeration,
  tkSet,
  tkFloat,
  tkString,   // UTF-8 text
  tkClass,    // an object (a TObject descendant)
  tkList,     // an object list or a list of simple values
  tkStrings,  // a string list
  tkStream,   // a byte stream
  tkNullable, // a value with a has-value flag
  tkVariant,
  tkInterface,
};

enum class TOrdinalType : std::uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong, otSInt64, otUInt64 };
enum class TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftDateTime, ftDate, ftTime, ftCurrency };

class TTypeInfo {
public:
  TTypeInfo(TTypeKind AKind, std::string AName) : FKind(AKind), FName(std::move(AName)) {}
  virtual ~TTypeInfo() = default;
  TTypeInfo(const TTypeInfo&) = delete;
  TTypeInfo& operator=(const TTypeInfo&) = delete;

  TTypeKind Kind() const noexcept { return FKind; }
  const std::string& Name() const noexcept { return FName; }

private:
  TTypeKind FKind;
  std::string FName;
};

// Integers (tkInteger, tkInt64): width and signedness.
class TOrdinalInfo : public TTypeInfo {
public:
  TOrdinalInfo(std::string AName, TOrdinalType AType, std::int64_t AMin, std::uint64_t AMax);
  TOrdinalType OrdinalType() const noexcept { return FType; }
  std::int64_t MinValue() const noexcept { return FMin; }
  std::uint64_t MaxValue() const noexcept { return FMax; }
  // Storage size in bytes.
  int StorageSize() const noexcept;
  bool InRange(std::int64_t AValue) const noexcept;

private:
  TOrdinalType FType;
  std::int64_t FMin;
  std::uint64_t FMax;
};

class TFloatInfo : public TTypeInfo {
public:
  TFloatInfo(std::string AName, TFloatType AType) : TTypeInfo(TTypeKind::tkFloat, std::move(AName)), FType(AType) {}
  TFloatType FloatType() const noexcept { return FType; }

private:
  TFloatType FType;
};

// Enumerations (and Boolean, whose identifiers are False and True).
class TEnumInfo : public TTypeInfo {
public:
  // AIdentifiers: the members as written at the declaration, separated by commas.
  TEnumInfo(std::string AName, std::string_view AIdentifiers, int AStorageSize,
            TTypeKind AKind = TTypeKind::tkEnumeration);

  int MinValue() const noexcept { return 0; }
  int MaxValue() const noexcept { return static_cast<int>(FNames.size()) - 1; }
  int Count() const noexcept { return static_cast<int>(FNames.size()); }
  // Bytes the enumeration is stored in (1, 2 or 4).
  int StorageSize() const noexcept { return FStorageSize; }
  bool InRange(std::int64_t AOrdinal) const noexcept { return AOrdinal >= 0 && AOrdinal < Count(); }
  const std::vector<std::string>& Identifiers() const noexcept { return FNames; }
  // The identifier of an ordinal; raises EArgumentOutOfRangeException outside the range.
  const std::string& NameOf(std::int64_t AOrdinal) const;
  // The ordinal of an identifier, compared ignoring case; nothing when the type lacks it.
  std::optional<int> OrdinalOf(std::string_view AIdentifier) const noexcept {
    const std::int32_t ordinal = FOrdinals.Find(AIdentifier);
    if (ordinal < 0)
      return std::nullopt;
    return ordinal;
  }

private:
  std::vector<std::string> FNames;
  TNameTable FOrdinals;
  int FStorageSize;
};

class TSetInfo : public TTypeInfo {
public:
  TSetInfo(std::string AName, const TEnumInfo& AElement, int AStorageSize)
      : TTypeInfo(TTypeKind::tkSet, std::move(AName)), FElement(AElement), FStorageSize(AStorageSize) {}
  const TEnumInfo& ElementType() const noexcept { return FElement; }
  int StorageSize() const noexcept { return FStorageSize; }

private:
  const TEnumInfo& FElement;
  int FStorageSize;
};

class TNullableInfo : public TTypeInfo {
public:
  TNullableInfo(std::string AName, const TTypeInfo& AUnderlying)
      : TTypeInfo(TTypeKind::tkNullable, std::move(AName)), FUnderlying(AUnderlying) {}
  const TTypeInfo& UnderlyingType() const noexcept { return FUnderlying; }

private:
  const TTypeInfo& FUnderlying;
};

// A list: of objects (ItemClass set) or of simple values (ItemType only).
// Reads and fills a list of simple values (a std::vector<T>) without knowing T: ordinals
// (integers, Booleans, enumerations), floats and texts, by the item type's kind.
class TValueListAccess {
public:
  virtual ~TValueListAccess() = default;
  virtual std::size_t Count(const void* AList) const = 0;
  virtual void Clear(void* AList) const = 0;
  virtual std::int64_t GetOrdinal(const void* AList, std::size_t AIndex) const = 0;
  virtual double GetFloat(const void* AList, std::size_t AIndex) const = 0;
  virtual std::string GetString(const void* AList, std::size_t AIndex) const = 0;
  // Out-of-range ordinals raise EConvertError; a value of another kind EInvalidOperation.
  virtual void AddOrdinal(void* AList, std::int64_t AValue) const = 0;
  virtual void AddFloat(void* AList, double AValue) const = 0;
  virtual void AddString(void* AList, std::string AValue) const = 0;
};

class TListInfo : public TTypeInfo {
public:
  TListInfo(std::string AName, const TTypeInfo& AItemType, const TValueListAccess* AValueAccess = nullptr)
      : TTypeInfo(TTypeKind::tkList, std::move(AName)), FItemType(&AItemType), FValueAccess(AValueAccess) {}
  // A list of objects whose class is asked for on first use: a class may hold a list of its
  // own kind, described while the class itself is being described.
  TListInfo(std::string AName, const TClassInfo& (*AItemClassOf)())
      : TTypeInfo(TTypeKind::tkList, std::move(AName)), FItemClassOf(AItemClassOf) {}
  const TTypeInfo& ItemType() const noexcept;
  bool IsObjectList() const noexcept { return FItemClassOf || FItemType->Kind() == TTypeKind::tkClass; }
  const TClassInfo* ItemClass() const noexcept;
  // For lists of simple values: the access to their items.
  const TValueListAccess* ValueAccess() const noexcept { return FValueAccess; }

private:
  const TTypeInfo* FItemType = nullptr;
  const TClassInfo& (*FItemClassOf)() = nullptr;
  const TValueListAccess* FValueAccess = nullptr;
};

// Base of attributes on classes and properties. Attributes are built from constant arguments
// at the declaration and read, never changed, afterwards.
class TCustomAttribute {
public:
  virtual ~TCustomAttribute() = default;
};

// Marks a class as implementing the interface I (an abstract class it derives from).
class TImplementsAttribute : public TCustomAttribute {
public:
  explicit TImplementsAttribute(std::type_index AInterface) : FInterface(AInterface) {}
  std::type_index Interface() const noexcept { return FInterface; }

private:
  std::type_index FInterface;
};
template <class I>
struct Implements : TImplementsAttribute {
  Implements() : TImplementsAttribute(typeid(I)) {}
};

using TAttributeList = std::vector<std::shared_ptr<const TCustomAttribute>>;

// What carries attributes: properties, and classes (their own, not inherited ones).
class TAttributed {
public:
  explicit TAttributed(TAttributeList AAttributes = {}) : FAttributes(std::move(AAttributes)) {}
  // In declaration order.
  const TAttributeList& Attributes() const noexcept { return FAttributes; }
  // The first attribute of class A (or derived from it); none when there is none.
  template <class A>
  const A* GetAttribute() const {
    for (const auto& a : FAttributes)
      if (auto p = dynamic_cast<const A*>(a.get()))
        return p;
    return nullptr;
  }
  template <class A>
  bool HasAttribute() const {
    return GetAttribute<A>() != nullptr;
  }

protected:
  TAttributeList FAttributes;
};

// Reads and writes one property of an object. The operations of a kind the property does not
// have raise EInvalidOperation.
class TPropertyAccessor {
public:
  virtual ~TPropertyAccessor() = default;
  virtual bool CanRead() const noexcept = 0;
  virtual bool CanWrite() const noexcept = 0;
  // Integers, Booleans and enumerations (also under a nullable), as an ordinal.
  virtual std::int64_t GetOrdinal(const TObject& AInstance) const;
  virtual void SetOrdinal(TObject& AInstance, std::int64_t AValue) const;
  virtual double GetFloat(const TObject& AInstance) const;
  virtual void SetFloat(TObject& AInstance, double AValue) const;
  virtual std::string GetString(const TObject& AInstance) const;
  // The text is taken over: a value read from a document moves into its field.
  virtual void SetString(TObject& AInstance, std::string&& AValue) const;
  // Sets: bit n = member of ordinal n.
  virtual std::uint64_t GetSetBits(const TObject& AInstance) const;
  virtual void SetSetBits(TObject& AInstance, std::uint64_t AValue) const;
  // Nullables: whether the value is missing; SetNull clears it.
  virtual bool IsNull(const TObject& AInstance) const;
  virtual void SetNull(TObject& AInstance) const;
  // Variants, with the type of the value they hold.
  virtual TVariant GetVariant(const TObject& AInstance) const;
  virtual void SetVariant(TObject& AInstance, TVariant&& AValue) const;
  // Objects held by the property (may be none).
  virtual TObject* GetObject(const TObject& AInstance) const;
  virtual void SetObject(TObject& AInstance, std::unique_ptr<TObject> AValue) const;
  // The object held in place: a list, string list or stream (see TPropertyInfo::Reference).
  virtual void* GetReference(const TObject& AInstance) const;
  // Field-backed properties: copy or compare the stored field without any setter running.
  virtual bool HasField() const noexcept { return false; }
  virtual void CopyField(TObject& ADest, const TObject& ASource) const;
  virtual bool FieldEquals(const TObject& A, const TObject& B) const;
};

class TPropertyInfo : public TAttributed {
public:
  TPropertyInfo(std::string AName, const TTypeInfo& AType, const TClassInfo& ADeclaringClass,
                std::unique_ptr<TPropertyAccessor> AAccessor, TAttributeList AAttributes);

  const std::string& Name() const noexcept { return FName; }
  const TTypeInfo& PropertyType() const noexcept { return FType; }
  const TClassInfo& DeclaringClass() const noexcept { return FDeclaringClass; }
  bool IsReadable() const noexcept { return FAccessor->CanRead(); }
  bool IsWritable() const noexcept { return FAccessor->CanWrite(); }
  const TPropertyAccessor& Accessor() const noexcept { return *FAccessor; }

  std::int64_t GetOrdinal(const TObject& AInstance) const { return FAccessor->GetOrdinal(AInstance); }
  void SetOrdinal(TObject& AInstance, std::int64_t AValue) const { FAccessor->SetOrdinal(AInstance, AValue); }
  double GetFloat(const TObject& AInstance) const { return FAccessor->GetFloat(AInstance); }
  void SetFloat(TObject& AInstance, double AValue) const { FAccessor->SetFloat(AInstance, AValue); }
  std::string GetString(const TObject& AInstance) const { return FAccessor->GetString(AInstance); }
  void SetString(TObject& AInstance, std::string&& AValue) const { FAccessor->SetString(AInstance, std::move(AValue)); }
  void SetString(TObject& AInstance, const std::string& AValue) const {
    FAccessor->SetString(AInstance, std::string(AValue));
  }
  std::uint64_t GetSetBits(const TObject& AInstance) const { return FAccessor->GetSetBits(AInstance); }
  void SetSetBits(TObject& AInstance, std::uint64_t AValue) const { FAccessor->SetSetBits(AInstance, AValue); }
  bool IsNull(const TObject& AInstance) const { return FAccessor->IsNull(AInstance); }
  void SetNull(TObject& AInstance) const { FAccessor->SetNull(AInstance); }
  TObject* GetObject(const TObject& AInstance) const { return FAccessor->GetObject(AInstance); }
  void SetObject(TObject& AInstance, std::unique_ptr<TObject> AValue) const {
    FAccessor->SetObject(AInstance, std::move(AValue));
  }
  // The object the property holds in place, typed by its kind: TObjectListBase for tkList of
  // objects, the string list for tkStrings, the stream for tkStream.
  template <class T>
  T* Reference(const TObject& AInstance) const {
    return static_cast<T*>(FAccessor->GetReference(AInstance));
  }

private:
  std::string FName;
  const TTypeInfo& FType;
  const TClassInfo& FDeclaringClass;
  std::unique_ptr<TPropertyAccessor> FAccessor;
};

using TObjectFactory = std::unique_ptr<TObject> (*)();

class TClassBuilder;

class TClassInfo : public TTypeInfo, public TAttributed {
public:
  using TDescribe = void (*)(TClassBuilder&);
  // Describes the class and answers its factory.
  using TDefine = TObjectFactory (*)(TClassBuilder&);
  TClassInfo(std::string AName, const TClassInfo* AParent, TObjectFactory AFactory, TDescribe ADescribe);
  TClassInfo(std::string AName, const TClassInfo* AParent, TDefine ADefine);
  ~TClassInfo() override;

  // Caches keyed by class descriptions forget a class through a hook as its description goes
  // away with the library that declares it (a plug-in unloads): a later library may put a new
  // description at the same address. At most four hooks; false when there is no room.
  using TForgetClass = void (*)(const TClassInfo& AClass) noexcept;
  static bool AddForgetHook(TForgetClass AHook) noexcept;

  const TClassInfo* Parent() const noexcept { return FParent; }
  // The properties this class declares, in declaration order.
  const std::vector<std::unique_ptr<TPropertyInfo>>& OwnProperties() const noexcept { return FProperties; }
  // This class's properties, then those of its parent, and so on to the root.
  std::vector<const TPropertyInfo*> Properties() const;
  // The nearest property of that name, compared ignoring case; none when there is none.
  const TPropertyInfo* FindProperty(std::string_view AName) const noexcept;
  // Whether this class or an ancestor declares Implements<I>.
  template <class I>
  bool Supports() const {
    return Supports(std::type_index(typeid(I)));
  }
  bool Supports(std::type_index AInterface) const noexcept;

  bool InheritsFrom(const TClassInfo& AClass) const noexcept;
  // The virtual constructor: a new instance of exactly this class.
  bool CanCreate() const noexcept { return FFactory != nullptr; }
  std::unique_ptr<TObject> Create() const;

private:
  friend class TClassBuilder;
  const TClassInfo* FParent;
  TObjectFactory FFactory;
  std::vector<std::unique_ptr<TPropertyInfo>> FProperties;
};

// Root of every class with type information.
class TObject {
public:
  virtual ~TObject() = default;
  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  const std::string& ClassName() const { return ClassInfo().Name(); }
  bool InheritsFrom(const TClassInfo& AClass) const { return ClassInfo().InheritsFrom(AClass); }
  template <class T>
  bool InheritsFrom() const {
    return ClassInfo().InheritsFrom(T::StaticClassInfo());
  }
  // Identity unless a class compares otherwise; equal objects hash alike.
  virtual bool Equals(const TObject& AObj) const { return this == &AObj; }
  virtual std::int32_t GetHashCode() const {
    const auto p = reinterpret_cast<std::uintptr_t>(this);
    return static_cast<std::int32_t>(p ^ (p >> 32));
  }
};

template <class T>
concept DescribedClass = std::is_base_of_v<TObject, T> && requires {
  T::StaticClassInfo();
};

// ---- type descriptions of C++ types ----

namespace rec {
template <class T, class = void>
struct TypeInfoTraits {
  static_assert(sizeof(T) == 0, "no type information for this property type");
};
} // namespace rec

template <class T>
const TTypeInfo& TypeInfoOf() {
  return rec::TypeInfoTraits<std::remove_cv_t<T>>::Get();
}

// The built-in descriptions.
const TOrdinalInfo& OrdinalTypeInfo(TOrdinalType AType);
const TFloatInfo& FloatTypeInfo(TFloatType AType);
const TEnumInfo& BooleanTypeInfo();
const TTypeInfo& StringTypeInfo();
const TTypeInfo& StringListTypeInfo();
const TTypeInfo& StreamTypeInfo();
// Date-times are doubles (TDateTime); the tags AsDateTime, AsDate and AsTime among a
// property's attributes give it the date-time type.
const TNullableInfo& NullableDateTypeInfo(TFloatType AType);

namespace rec {
template <class T>
struct TypeInfoTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static const TTypeInfo& Get() {
    constexpr bool s = std::is_signed_v<T>;
    if constexpr (sizeof(T) == 1)
      return OrdinalTypeInfo(s ? TOrdinalType::otSByte : TOrdinalType::otUByte);
    else if constexpr (sizeof(T) == 2)
      return OrdinalTypeInfo(s ? TOrdinalType::otSWord : TOrdinalType::otUWord);
    else if constexpr (sizeof(T) == 4)
      return OrdinalTypeInfo(s ? TOrdinalType::otSLong : TOrdinalType::otULong);
    else
      return OrdinalTypeInfo(s ? TOrdinalType::otSInt64 : TOrdinalType::otUInt64);
  }
};
template <>
struct TypeInfoTraits<bool> {
  static const TTypeInfo& Get() { return BooleanTypeInfo(); }
};
template <>
struct TypeInfoTraits<double> {
  static const TTypeInfo& Get() { return FloatTypeInfo(TFloatType::ftDouble); }
};
template <>
struct TypeInfoTraits<float> {
  static const TTypeInfo& Get() { return FloatTypeInfo(TFloatType::ftSingle); }
};
template <>
struct TypeInfoTraits<std::string> {
  static const TTypeInfo& Get() { return StringTypeInfo(); }
};
template <DescribedEnum E>
struct TypeInfoTraits<E> {
  static const TTypeInfo& Get() { return QuilEnumInfo(E{}); }
};
template <DescribedEnum E>
struct TypeInfoTraits<EnumSet<E>> {
  static const TTypeInfo& Get() {
    static const TSetInfo Info("set of " + QuilEnumInfo(E{}).Name(), QuilEnumInfo(E{}),
                               static_cast<int>(EnumSet<E>::StorageSize));
    return Info;
  }
};
template <class T>
struct TypeInfoTraits<Nullable<T>> {
  static const TTypeInfo& Get() {
    static const TNullableInfo Info("Nullable<" + TypeInfoOf<T>().Name() + ">", TypeInfoOf<T>());
    return Info;
  }
};
template <DescribedClass T>
struct TypeInfoTraits<T> {
  static const TTypeInfo& Get() { return T::StaticClassInfo(); }
};
template <DescribedClass T>
struct TypeInfoTraits<std::unique_ptr<T>> {
  static const TTypeInfo& Get() { return T::StaticClassInfo(); }
};
template <class T>
requires std::is_base_of_v<TStringList, T>
struct TypeInfoTraits<T> {
  static const TTypeInfo& Get() { return StringListTypeInfo(); }
};
template <class T>
requires std::is_base_of_v<TStream, T>
struct TypeInfoTraits<T> {
  static const TTypeInfo& Get() { return StreamTypeInfo(); }
};
} // namespace rec

// ---- the class registry ----

// Classes that are recreated from a stored name, by their exact class name.
class TClassRegistry {
public:
  static TClassRegistry& Instance();
  // Registers a class under its name; the same class again is ignored. Another class of the
  // same name raises EListError.
  void Register(const TClassInfo& AClass, const void* AOwner = nullptr);
  // The same by name, the class described on its first lookup.
  using TDescribeFn = const TClassInfo& (*)();
  void RegisterNamed(std::string_view AName, TDescribeFn ADescribe, const void* AOwner);
  void Unregister(const TClassInfo& AClass) noexcept;
  void UnregisterOwner(const void* AOwner) noexcept;
  // The class of exactly that name; none when no class of that name is registered.
  const TClassInfo* Find(std::string_view AName);
  std::vector<const TClassInfo*> Classes();

private:
  TClassRegistry() = default;
  struct TImpl;
  void Add(std::string_view AName, const TClassInfo* AClass, TDescribeFn ADescribe, const void* AOwner);
  TImpl& Impl();
};

template <DescribedClass T>
void RegisterClass() {
  TClassRegistry::Instance().Register(T::StaticClassInfo());
}
inline const TClassInfo* FindClass(std::string_view AName) {
  return TClassRegistry::Instance().Find(AName);
}

// A library's registrations. Each library declares one at namespace scope with
// QUIL_REGISTER_CLASSES; its constructor only links it into a list (it cannot fail), and the
// registry carries the registrations out before its first lookup, or when a library's start-up
// calls TClassRegistrar::RegisterPending(). Unloading the library unregisters its classes.
class TClassRegistrar {
public:
  using TRegisterFn = void (*)(TClassRegistrar&);
  explicit TClassRegistrar(TRegisterFn AFunc) noexcept;
  ~TClassRegistrar();
  TClassRegistrar(const TClassRegistrar&) = delete;
  TClassRegistrar& operator=(const TClassRegistrar&) = delete;

  template <DescribedClass... Ts>
  void Add() {
    (AddOne<Ts>(), ...);
  }
  // Runs the registrations of every library loaded so far; errors reach the caller.
  static void RegisterPending();

private:
  template <DescribedClass T>
  void AddOne() {
    // Only a class that declares its own name (QUIL_RECORD) is known by it before its description.
    if constexpr (requires { typename T::QuilSelf; } && std::is_same_v<typename T::QuilSelf, T>)
      TClassRegistry::Instance().RegisterNamed(T::QuilClassName, &T::StaticClassInfo, this);
    else
      TClassRegistry::Instance().Register(T::StaticClassInfo(), this);
  }
  TRegisterFn FFunc;
  TClassRegistrar* FNext = nullptr;
};

} // namespace quil

#define QUIL_REGISTER_CLASSES_CAT2(a, b) a##b
#define QUIL_REGISTER_CLASSES_CAT(a, b) QUIL_REGISTER_CLASSES_CAT2(a, b)
// QUIL_REGISTER_CLASSES(TJob, TTemplate, TJobAction); in one .cpp of the library.
#define QUIL_REGISTER_CLASSES(...)                                                                                     \
  static ::quil::TClassRegistrar QUIL_REGISTER_CLASSES_CAT(QuilClassRegistrar_, __COUNTER__)(                          \
      [](::quil::TClassRegistrar& ARegistrar) { ARegistrar.Add<__VA_ARGS__>(); })
