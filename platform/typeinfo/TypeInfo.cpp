/*
 * Holds run-time descriptions of simple types, enumerations, lists and classes, and reads or
 * writes object properties through them. A class description is filled by a builder while it is
 * constructed, and lookups then walk from the class up its parent chain. Property access goes
 * through accessors whose base version refuses whatever a derived one does not override. The
 * registry maps names to classes: a library's registrar only links itself into a pending list at
 * load, the next lookup runs its function, and a class registered by name is described when first
 * found. Describe functions are called with the registry lock released.
 */
#include "platform/typeinfo/TypeInfo.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>

#include "platform/rtl/TextCompare.h"
#include "platform/rtl/Variant.h"
#include "platform/typeinfo/Record.h"

namespace quil {

// ---- simple types ----

TOrdinalInfo::TOrdinalInfo(std::string AName, TOrdinalType AType, std::int64_t AMin, std::uint64_t AMax)
    : TTypeInfo(AType >= TOrdinalType::otSInt64 ? TTypeKind::tkInt64 : TTypeKind::tkInteger, std::move(AName)),
      FType(AType), FMin(AMin), FMax(AMax) {}

int TOrdinalInfo::StorageSize() const noexcept {
  switch (FType) {
  case TOrdinalType::otSByte:
  case TOrdinalType::otUByte:
    return 1;
  case TOrdinalType::otSWord:
  case TOrdinalType::otUWord:
    return 2;
  case TOrdinalType::otSLong:
  case TOrdinalType::otULong:
    return 4;
  default:
    return 8;
  }
}

// The lower bound is compared signed and the upper one unsigned, so one pair of fields covers both
// Int64 and UInt64. For ShortInt, -5 passes the minimum of -128 and is accepted by the sign test;
// cast to unsigned it would become a huge number and fail against 127. For Byte, 256 passes the
// minimum and fails against 255.
bool TOrdinalInfo::InRange(std::int64_t AValue) const noexcept {
  if (AValue < FMin)
    return false;
  return AValue < 0 || static_cast<std::uint64_t>(AValue) <= FMax;
}

// The enumerator's value indexes the table, so the rows must stay in the order in which
// TOrdinalType declares its values. The constructor also depends on that order: it treats
// everything from otSInt64 upwards as tkInt64.
const TOrdinalInfo& OrdinalTypeInfo(TOrdinalType AType) {
  using L8 = std::numeric_limits<std::int8_t>;
  using L16 = std::numeric_limits<std::int16_t>;
  using L32 = std::numeric_limits<std::int32_t>;
  using L64 = std::numeric_limits<std::int64_t>;
  static const TOrdinalInfo Infos[] = {
      {"ShortInt", TOrdinalType::otSByte, L8::min(), L8::max()},
      {"Byte", TOrdinalType::otUByte, 0, 0xFF},
      {"SmallInt", TOrdinalType::otSWord, L16::min(), L16::max()},
      {"Word", TOrdinalType::otUWord, 0, 0xFFFF},
      {"Integer", TOrdinalType::otSLong, L32::min(), L32::max()},
      {"Cardinal", TOrdinalType::otULong, 0, 0xFFFFFFFFu},
      {"Int64", TOrdinalType::otSInt64, L64::min(), static_cast<std::uint64_t>(L64::max())},
      {"UInt64", TOrdinalType::otUInt64, 0, std::numeric_limits<std::uint64_t>::max()},
  };
  return Infos[static_cast<int>(AType)];
}

// Indexed by the enumerator's value like the ordinal table, so a new TFloatType needs its row at
// the matching position.
const TFloatInfo& FloatTypeInfo(TFloatType AType) {
  static const TFloatInfo Infos[] = {
      {"Single", TFloatType::ftSingle},      {"Double", TFloatType::ftDouble}, {"Extended", TFloatType::ftExtended},
      {"TDateTime", TFloatType::ftDateTime}, {"TDate", TFloatType::ftDate},    {"TTime", TFloatType::ftTime},
      {"Currency", TFloatType::ftCurrency},
  };
  return Infos[static_cast<int>(AType)];
}

const TEnumInfo& BooleanTypeInfo() {
  // The order of the names matters: False gets ordinal 0 and True gets 1.
  static const TEnumInfo Info("Boolean", "False, True", 1, TTypeKind::tkBoolean);
  return Info;
}

const TTypeInfo& StringTypeInfo() {
  static const TTypeInfo Info(TTypeKind::tkString, "string");
  return Info;
}

const TTypeInfo& StringListTypeInfo() {
  static const TTypeInfo Info(TTypeKind::tkStrings, "TStrings");
  return Info;
}

const TTypeInfo& StreamTypeInfo() {
  static const TTypeInfo Info(TTypeKind::tkStream, "TStream");
  return Info;
}

const TNullableInfo& NullableDateTypeInfo(TFloatType AType) {
  static const TNullableInfo Infos[] = {
      {"Nullable<TDateTime>", FloatTypeInfo(TFloatType::ftDateTime)},
      {"Nullable<TDate>", FloatTypeInfo(TFloatType::ftDate)},
      {"Nullable<TTime>", FloatTypeInfo(TFloatType::ftTime)},
  };
  switch (AType) {
  case TFloatType::ftDate:
    return Infos[1];
  case TFloatType::ftTime:
    return Infos[2];
  // Any type other than TDate and TTime gets the TDateTime description; there is no error for a
  // type without a nullable form.
  default:
    return Infos[0];
  }
}

// ---- enumerations ----

TEnumInfo::TEnumInfo(std::string AName, std::string_view AIdentifiers, int AStorageSize, TTypeKind AKind)
    : TTypeInfo(AKind, std::move(AName)), FStorageSize(AStorageSize) {
  // Splits the identifier list at commas and drops blanks, tabs and line breaks wherever they
  // stand. A name's ordinal is its position alone: "Red, Green" gives Red 0 and Green 1. Empty
  // pieces are skipped and use up no ordinal, so "A,,B" gives B the ordinal 1.
  std::string current;
  auto flush = [&] {
    if (!current.empty())
      FNames.push_back(std::move(current));
    // A moved-from string has an unspecified content, so it is emptied before the next name is
    // collected.
    current.clear();
  };
  for (char c : AIdentifiers) {
    if (c == ',')
      flush();
    else if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      current += c;
  }
  // The last name has no comma after it and would be lost without this call.
  flush();
  for (std::size_t i = 0; i < FNames.size(); ++i)
    FOrdinals.Add(FNames[i], static_cast<std::int32_t>(i));
}

const std::string& TEnumInfo::NameOf(std::int64_t AOrdinal) const {
  if (!InRange(AOrdinal))
    throw EArgumentOutOfRangeException::CreateFmt("{} is not a value of {}", AOrdinal, Name());
  return FNames[static_cast<std::size_t>(AOrdinal)];
}

namespace rec {
// The holder owns the description it allocates here and frees it in its destructor, so references
// to it must not outlive the holder.
TEnumInfoHolder::TEnumInfoHolder(const char* AName, const char* AIdentifiers, int AStorageSize)
    : FInfo(new TEnumInfo(AName, AIdentifiers, AStorageSize)) {}

TEnumInfoHolder::~TEnumInfoHolder() {
  delete FInfo;
}
} // namespace rec

// When the item type is given as a function, it is called on each request, so the item's class
// need not be described yet when the list description is built.
const TTypeInfo& TListInfo::ItemType() const noexcept {
  return FItemClassOf ? FItemClassOf() : *FItemType;
}

const TClassInfo* TListInfo::ItemClass() const noexcept {
  // The cast is valid only for an object list, whose item type is a class description; other lists
  // yield nullptr.
  return IsObjectList() ? static_cast<const TClassInfo*>(&ItemType()) : nullptr;
}

namespace rec {
// Visits only the properties AClass declares itself; those of its ancestors are not copied.
// Properties without a field are skipped, as they have no storage of their own to copy.
void CopyDeclaredFields(const TClassInfo& AClass, TObject& ADest, const TObject& ASource) {
  for (const auto& p : AClass.OwnProperties())
    if (p->Accessor().HasField())
      p->Accessor().CopyField(ADest, ASource);
}

// Covers the same properties as CopyDeclaredFields, so a difference in an inherited or fieldless
// property does not show here.
bool DeclaredFieldsEqual(const TClassInfo& AClass, const TObject& A, const TObject& B) {
  for (const auto& p : AClass.OwnProperties())
    if (p->Accessor().HasField() && !p->Accessor().FieldEquals(A, B))
      return false;
  return true;
}

void RaiseOrdinalOutOfRange(const TTypeInfo& AType, std::int64_t AValue) {
  throw EConvertError::CreateFmt("{} is out of the range of {}", AValue, AType.Name());
}

void RaiseReadOnly() {
  throw EInvalidOperation("Property is read-only");
}

void RaiseNotA(const TObject& AValue, const TClassInfo& AClass) {
  throw EInvalidOperation::CreateFmt("{} is not a {}", AValue.ClassName(), AClass.Name());
}

// Returns whether the field was changed, so a caller can tell a real change from a repeated value.
// With AIgnoreCase, storing "ABC" over "abc" returns false and the old spelling stays.
bool StoreText(std::string& AField, const std::string& AValue, bool AIgnoreCase) {
  if (AIgnoreCase ? SameText(AField, AValue) : AField == AValue)
    return false;
  AField = AValue;
  return true;
}
bool StoreText(std::string& AField, std::string&& AValue, bool AIgnoreCase) {
  if (AIgnoreCase ? SameText(AField, AValue) : AField == AValue)
    return false;
  // The value is moved from only when it is stored; when the texts count as the same, the caller's
  // string is left as it was.
  AField = std::move(AValue);
  return true;
}

// A getter takes precedence over the field, so the result may differ from what CopyField and
// FieldEquals see.
std::int64_t TEnumAccess::GetOrdinal(const TObject& AInstance) const {
  return FGetter ? FOps.CallGetter(AInstance, FGetter) : FOps.ReadField(AInstance, FField);
}

// The range is checked before anything else, so a setter is never called with an ordinal outside
// the enumeration. A setter then takes over entirely: neither the field nor FMark is touched here.
void TEnumAccess::SetOrdinal(TObject& AInstance, std::int64_t AValue) const {
  if (!FInfo.InRange(AValue))
    RaiseOrdinalOutOfRange(FInfo, AValue);
  if (FSetter)
    return FOps.CallSetter(AInstance, FSetter, AValue);
  if (!FWritable || !FField)
    RaiseReadOnly();
  // FMark runs only when StoreField returns true, and after the new value is in the field.
  if (FOps.StoreField(AInstance, FField, AValue) && FMark)
    (AInstance.*FMark)();
}

// Writes the field directly, past the setter, the range check and FMark. Without a field the base
// version raises.
void TEnumAccess::CopyField(TObject& ADest, const TObject& ASource) const {
  if (!FField)
    return TPropertyAccessor::CopyField(ADest, ASource);
  FOps.StoreField(ADest, FField, FOps.ReadField(ASource, FField));
}

bool TEnumAccess::FieldEquals(const TObject& A, const TObject& B) const {
  if (FField)
    return FOps.ReadField(A, FField) == FOps.ReadField(B, FField);
  // Without a field the values are compared as the getter reports them, whereas CopyField refuses
  // such a property.
  return GetOrdinal(A) == GetOrdinal(B);
}

// Explicit instantiation emits the members of TValueAccess in this unit, once for each type the
// list macro names.
#define QUIL_DETAIL_INSTANTIATE_VALUE_ACCESS(T) template class TValueAccess<T>;
QUIL_DETAIL_COMMON_VALUE_TYPES(QUIL_DETAIL_INSTANTIATE_VALUE_ACCESS)
#undef QUIL_DETAIL_INSTANTIATE_VALUE_ACCESS
} // namespace rec

void TClassBuilder::AddProperty(const char* AName, const TTypeInfo& AType, std::unique_ptr<TPropertyAccessor> AAccessor,
                                TAttributeList AAttributes) {
  // Properties are kept in the order in which they are added, and Properties() and FindProperty
  // follow that order within a class.
  FClass.FProperties.push_back(
      std::make_unique<TPropertyInfo>(AName, AType, FClass, std::move(AAccessor), std::move(AAttributes)));
}

// ---- properties ----

namespace {
// Being noreturn, it lets the value-returning defaults below end without a return statement.
[[noreturn]] void KindMismatch(const char* AOperation) {
  throw EInvalidOperation::CreateFmt("Property does not support {}", AOperation);
}
} // namespace

// These defaults let a caller hold any property through the base accessor: an operation that the
// property's kind does not override raises EInvalidOperation at run time.
std::int64_t TPropertyAccessor::GetOrdinal(const TObject&) const {
  KindMismatch("GetOrdinal");
}
void TPropertyAccessor::SetOrdinal(TObject&, std::int64_t) const {
  KindMismatch("SetOrdinal");
}
double TPropertyAccessor::GetFloat(const TObject&) const {
  KindMismatch("GetFloat");
}
void TPropertyAccessor::SetFloat(TObject&, double) const {
  KindMismatch("SetFloat");
}
std::string TPropertyAccessor::GetString(const TObject&) const {
  KindMismatch("GetString");
}
void TPropertyAccessor::SetString(TObject&, std::string&&) const {
  KindMismatch("SetString");
}
std::uint64_t TPropertyAccessor::GetSetBits(const TObject&) const {
  KindMismatch("GetSetBits");
}
void TPropertyAccessor::SetSetBits(TObject&, std::uint64_t) const {
  KindMismatch("SetSetBits");
}
// Asking for null is allowed on every kind, unlike the other defaults: a property that does not
// override this is simply never null, while SetNull raises.
bool TPropertyAccessor::IsNull(const TObject&) const {
  return false;
}
void TPropertyAccessor::SetNull(TObject&) const {
  KindMismatch("SetNull");
}
TVariant TPropertyAccessor::GetVariant(const TObject&) const {
  KindMismatch("GetVariant");
}
void TPropertyAccessor::SetVariant(TObject&, TVariant&&) const {
  KindMismatch("SetVariant");
}
TObject* TPropertyAccessor::GetObject(const TObject&) const {
  KindMismatch("GetObject");
}
void TPropertyAccessor::SetObject(TObject&, std::unique_ptr<TObject>) const {
  KindMismatch("SetObject");
}
void* TPropertyAccessor::GetReference(const TObject&) const {
  KindMismatch("GetReference");
}
void TPropertyAccessor::CopyField(TObject&, const TObject&) const {
  KindMismatch("CopyField");
}
bool TPropertyAccessor::FieldEquals(const TObject&, const TObject&) const {
  KindMismatch("FieldEquals");
}

TPropertyInfo::TPropertyInfo(std::string AName, const TTypeInfo& AType, const TClassInfo& ADeclaringClass,
                             std::unique_ptr<TPropertyAccessor> AAccessor, TAttributeList AAttributes)
    : TAttributed(std::move(AAttributes)), FName(std::move(AName)), FType(AType), FDeclaringClass(ADeclaringClass),
      FAccessor(std::move(AAccessor)) {}

// ---- classes ----

TClassInfo::TClassInfo(std::string AName, const TClassInfo* AParent, TObjectFactory AFactory, TDescribe ADescribe)
    : TTypeInfo(TTypeKind::tkClass, std::move(AName)), FParent(AParent), FFactory(AFactory) {
  // The description may be null for a class without properties of its own. The builder writes into
  // this object, which works because all members are initialised before the constructor's body
  // runs.
  if (ADescribe) {
    TClassBuilder builder(*this);
    ADescribe(builder);
  }
}

TClassInfo::TClassInfo(std::string AName, const TClassInfo* AParent, TDefine ADefine)
    : TTypeInfo(TTypeKind::tkClass, std::move(AName)), FParent(AParent), FFactory(nullptr) {
  TClassBuilder builder(*this);
  // The define function both describes the class and returns its factory, so FFactory is null
  // until it has finished.
  FFactory = ADefine(builder);
}

namespace {
// Constant-initialised, so descriptions that go away at exit still find them.
constinit std::atomic<TClassInfo::TForgetClass> GForgetHooks[4] = {};
} // namespace

// The hooks run before the members are destroyed, so they can still read the name and properties
// of the class that is going away.
TClassInfo::~TClassInfo() {
  for (const auto& hook : GForgetHooks)
    if (const TForgetClass forget = hook.load(std::memory_order_acquire))
      forget(*this);
}

// Claims the first empty slot, or finds the hook already there, so adding the same hook twice uses
// one slot. Returns false when all four slots hold other hooks, and the hook is then not called.
bool TClassInfo::AddForgetHook(TForgetClass AHook) noexcept {
  for (auto& hook : GForgetHooks) {
    TForgetClass free = nullptr;
    // A failed exchange writes the slot's present content into free, which is what the second
    // comparison tests. That also covers another thread storing the same hook at the same moment.
    if (hook.compare_exchange_strong(free, AHook, std::memory_order_acq_rel) || free == AHook)
      return true;
  }
  return false;
}

// The class's own properties come first, then its parent's, and so on. A name declared again in a
// derived class appears once for each declaration.
std::vector<const TPropertyInfo*> TClassInfo::Properties() const {
  std::vector<const TPropertyInfo*> result;
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const auto& p : c->FProperties)
      result.push_back(p.get());
  return result;
}

// Names match without regard to case. The search starts at the class itself, so a redeclared
// property hides the inherited one.
const TPropertyInfo* TClassInfo::FindProperty(std::string_view AName) const noexcept {
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const auto& p : c->FProperties)
      if (SameText(p->Name(), AName))
        return p.get();
  return nullptr;
}

// An interface declared on an ancestor counts too, but only an exact type match does: bases of the
// interface are not followed.
bool TClassInfo::Supports(std::type_index AInterface) const noexcept {
  for (const TClassInfo* c = this; c; c = c->FParent)
    for (const auto& a : c->FAttributes)
      if (auto i = dynamic_cast<const TImplementsAttribute*>(a.get()); i && i->Interface() == AInterface)
        return true;
  return false;
}

bool TClassInfo::InheritsFrom(const TClassInfo& AClass) const noexcept {
  // the same description mostly: the names only where none of the chain is AClass itself
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (c == &AClass)
      return true;
  // Two libraries can each hold a description of the same class at different addresses, which only
  // the name can match. This comparison is case-sensitive, unlike the one for properties.
  for (const TClassInfo* c = this; c; c = c->FParent)
    if (c->Name() == AClass.Name())
      return true;
  return false;
}

std::unique_ptr<TObject> TClassInfo::Create() const {
  if (!FFactory)
    throw ENotSupportedException::CreateFmt("No default constructor found for class [{}]", Name());
  return FFactory();
}

const TClassInfo& TObject::StaticClassInfo() {
  // The null parent ends the loops that climb the chain.
  static const TClassInfo Info(
      "TObject", nullptr, +[]() { return std::make_unique<TObject>(); }, nullptr);
  return Info;
}

// ---- registry ----

struct TClassRegistry::TImpl {
  // Guards Classes. It is not recursive, so it must be released before calling a describe
  // function, which may come back to the registry.
  std::mutex Lock;
  // A class registered by name is described on its first lookup: a library registers hundreds
  // of classes and a process looks up a few.
  struct TEntry {
    // Null for a class registered by name until Find has described it.
    const TClassInfo* Class;
    // Null for a class registered with its finished description. Each entry has at least one of
    // Class and Describe.
    TDescribeFn Describe;
    // Only compared, never dereferenced; it selects the entries UnregisterOwner removes.
    const void* Owner;
  };
  // The transparent comparison lets Find search with a string_view without building a string. Keys
  // are case-sensitive.
  std::map<std::string, TEntry, std::less<>> Classes;
};

TClassRegistry& TClassRegistry::Instance() {
  static TClassRegistry Registry;
  return Registry;
}

TClassRegistry::TImpl& TClassRegistry::Impl() {
  // never destroyed: libraries unregister from their static destructors, in any order
  static TImpl* const Impl = new TImpl;
  return *Impl;
}

namespace {
// Described outside the registry's lock: a description may look up other classes.
const TClassInfo& Described(const TClassInfo* AClass, TClassRegistry::TDescribeFn ADescribe) {
  return AClass != nullptr ? *AClass : ADescribe();
}
} // namespace

// Registering a name again is harmless if it means the same class: the first entry stays, with its
// first owner. Only when the pointers do not settle it are both sides described and compared by
// address.
void TClassRegistry::Add(std::string_view AName, const TClassInfo* AClass, TDescribeFn ADescribe, const void* AOwner) {
  auto& I = Impl();
  const TClassInfo* otherClass = nullptr;
  TDescribeFn otherDescribe = nullptr;
  {
    std::lock_guard guard(I.Lock);
    auto [It, inserted] = I.Classes.try_emplace(std::string(AName), TImpl::TEntry{AClass, ADescribe, AOwner});
    // The null tests keep two absent pointers from counting as a match; without them any two
    // classes registered by name under one name would pass as the same.
    if (inserted || (AClass != nullptr && It->second.Class == AClass) ||
        (ADescribe != nullptr && It->second.Describe == ADescribe))
      return;
    otherClass = It->second.Class;
    otherDescribe = It->second.Describe;
  }
  // Two libraries may hold the same class under two entry points; only another class is refused.
  if (&Described(AClass, ADescribe) != &Described(otherClass, otherDescribe))
    throw EListError::CreateFmt("A class named [{}] is registered already", AName);
}

void TClassRegistry::Register(const TClassInfo& AClass, const void* AOwner) {
  Add(AClass.Name(), &AClass, nullptr, AOwner);
}

void TClassRegistry::RegisterNamed(std::string_view AName, TDescribeFn ADescribe, const void* AOwner) {
  Add(AName, nullptr, ADescribe, AOwner);
}

void TClassRegistry::Unregister(const TClassInfo& AClass) noexcept {
  auto& I = Impl();
  std::unique_lock guard(I.Lock);
  auto It = I.Classes.find(AClass.Name());
  if (It == I.Classes.end())
    return;
  if (It->second.Class == nullptr) {
    const TDescribeFn describe = It->second.Describe;
    // An undescribed entry has to be described to learn whether it is AClass, and that must happen
    // without the lock.
    guard.unlock();
    try {
      if (&describe() != &AClass)
        return;
    } catch (...) {
      return; // a class that cannot be described is not this one
    }
    guard.lock();
    // The map may have changed while the lock was open, so the old iterator cannot be used. The
    // entry is erased only if it still has the describe function that was checked.
    It = I.Classes.find(AClass.Name());
    if (It == I.Classes.end() || It->second.Describe != describe)
      return;
  } else if (It->second.Class != &AClass) {
    return;
  }
  I.Classes.erase(It);
}

void TClassRegistry::UnregisterOwner(const void* AOwner) noexcept {
  auto& I = Impl();
  std::lock_guard guard(I.Lock);
  // Every entry with an equal owner goes, so passing nullptr removes all those registered with a
  // null owner.
  std::erase_if(I.Classes, [AOwner](const auto& AEntry) { return AEntry.second.Owner == AOwner; });
}

const TClassInfo* TClassRegistry::Find(std::string_view AName) {
  // Has to come first: classes of a library loaded since the last lookup are not in the map until
  // its registrar has run.
  TClassRegistrar::RegisterPending();
  auto& I = Impl();
  TDescribeFn describe = nullptr;
  {
    std::lock_guard guard(I.Lock);
    auto It = I.Classes.find(AName);
    if (It == I.Classes.end())
      return nullptr;
    if (It->second.Class != nullptr)
      return It->second.Class;
    describe = It->second.Describe;
  }
  // Two threads may get here for the same class at once, so the function must cope with concurrent
  // calls. If it raises, the entry stays undescribed and the next Find tries again.
  const TClassInfo& described = describe();
  std::lock_guard guard(I.Lock);
  // An entry that was unregistered meanwhile stays unregistered.
  if (auto It = I.Classes.find(AName); It != I.Classes.end() && It->second.Describe == describe)
    It->second.Class = &described;
  return &described;
}

std::vector<const TClassInfo*> TClassRegistry::Classes() {
  TClassRegistrar::RegisterPending();
  // Only the names are collected under the lock, because Find takes the same lock and may run
  // describe functions. The result is in name order, and an entry unregistered in between is left
  // out. Every registered class gets described by this call.
  std::vector<std::string> names;
  {
    auto& I = Impl();
    std::lock_guard guard(I.Lock);
    for (const auto& [name, entry] : I.Classes)
      names.push_back(name);
  }
  std::vector<const TClassInfo*> result;
  for (const std::string& name : names)
    if (const TClassInfo* found = Find(name))
      result.push_back(found);
  return result;
}

namespace {
// The registrars of loaded libraries not yet run. A spin lock: it is constant-initialised and
// taking it cannot fail, so a library's load never raises.
constinit std::atomic_flag GPendingLock = ATOMIC_FLAG_INIT;
// Linked through FNext with the newest registrar first, and guarded by GPendingLock.
constinit TClassRegistrar* GPendingHead = nullptr;
// Lets a lookup with nothing pending return after one atomic load, without taking a lock.
constinit std::atomic<bool> GAnyPending{false};

// Registration functions must not run under this guard: one that loads another library would spin
// forever in that library's registrar constructor.
struct TPendingGuard {
  TPendingGuard() noexcept {
    while (GPendingLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~TPendingGuard() { GPendingLock.clear(std::memory_order_release); }
};
} // namespace

// Only links the registrar in; the function itself runs later, from the next Find or Classes.
TClassRegistrar::TClassRegistrar(TRegisterFn AFunc) noexcept : FFunc(AFunc) {
  TPendingGuard guard;
  FNext = GPendingHead;
  GPendingHead = this;
  GAnyPending.store(true, std::memory_order_release);
}

TClassRegistrar::~TClassRegistrar() {
  {
    TPendingGuard guard;
    // Walking the links rather than the nodes lets the head and a middle entry be removed in the
    // same way. A registrar that has already run is not in the list, and the loop then finds
    // nothing.
    for (TClassRegistrar** p = &GPendingHead; *p; p = &(*p)->FNext) {
      if (*p == this) {
        *p = FNext;
        break;
      }
    }
  }
  // Removes the entries that name this registrar as their owner, so its function must pass the
  // registrar it receives on to the registry.
  TClassRegistry::Instance().UnregisterOwner(this);
}

void TClassRegistrar::RegisterPending() {
  if (!GAnyPending.load(std::memory_order_acquire))
    return;
  // one thread registers at a time; the others wait for it, so none misses a class
  static std::recursive_mutex runLock;
  // Recursive because a registration function may itself look up a class, which enters here again
  // on the same thread.
  std::lock_guard run(runLock);
  std::vector<TClassRegistrar*> taken;
  {
    TPendingGuard guard;
    for (TClassRegistrar* p = GPendingHead; p; p = p->FNext)
      taken.push_back(p);
    // The list is emptied before any function runs, so a nested call does not start the same
    // registrars again.
    GPendingHead = nullptr;
  }
  // Libraries run in load order. When one fails, those after it stay pending.
  std::reverse(taken.begin(), taken.end());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    try {
      taken[i]->FFunc(*taken[i]);
    } catch (...) {
      TPendingGuard guard;
      // Pushing in load order leaves the newest at the head again. With A, B and C loaded in that
      // order and A failing, B and then C are pushed, the list reads C, B, and the next run takes
      // B before C. A itself is not queued again.
      for (std::size_t k = i + 1; k < taken.size(); ++k) {
        taken[k]->FNext = GPendingHead;
        GPendingHead = taken[k];
      }
      throw;
    }
  }
  TPendingGuard guard;
  // Recomputed from the list, since a library may have loaded while the functions ran; storing a
  // plain false would hide its registrar from later lookups.
  GAnyPending.store(GPendingHead != nullptr, std::memory_order_release);
}

} // namespace quil
