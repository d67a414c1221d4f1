/*
 * Moves the mapped properties of one object to and from a store that subclasses supply through
 * typed read and write operations. SetMappedObject must come first: it picks the property list of
 * the object's class from the mapper's own recent classes or from a process-wide cache filled by a
 * provider. DoRead and DoWrite then walk that list, dispatch on each property's kind and recurse
 * into aggregations on reading, with before and after hooks around the walk. ReadFromDatasource
 * and UpdateDataSource wrap these walks and turn standard exceptions into a log entry and false.
 * Crypted texts are converted between the property and the store, so the object holds clear text
 * and the store the encrypted one.
 */
#include "core/mapping/ObjectMapper.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <shared_mutex>
#include <typeindex>

#include <fmt/format.h>

#include "core/data/QuilData.h"
#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/SharedMutex.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// The mapped properties of each class, per provider, built once and then only read.
class TMappingCache {
public:
  std::shared_ptr<const TMappedPropertyList> Get(const IMappedPropertyProvider& AProvider, const TClassInfo& AClass) {
    // typeid of the reference gives the provider's dynamic type, so all providers of one type
    // share an entry while a derived provider gets its own. A list built without moCrypted
    // therefore cannot be handed to a mapper whose provider keeps it.
    const TKey key{std::type_index(typeid(AProvider)), &AClass};
    {
      std::shared_lock lock(FLock);
      if (auto It = FEntries.find(key); It != FEntries.end())
        return It->second;
    }
    // discovery runs outside the lock; two threads may both discover, the first one stays
    std::shared_ptr<const TMappedPropertyList> list = AProvider.GetMappedProperties(AClass);
    std::unique_lock lock(FLock);
    // emplace leaves an existing entry alone, so the thread that comes second drops its own list
    // and returns the one already stored. When discovery throws, this line is not reached, nothing
    // is cached and the next call tries again.
    return FEntries.emplace(key, std::move(list)).first->second;
  }
  // The class's description goes away: its entries refer to its property descriptions.
  void Forget(const TClassInfo& AClass) noexcept {
    std::unique_lock lock(FLock);
    // Compares the class alone, which removes the entries of all provider types for it. A leftover
    // entry would be found again if a later description got the same address.
    std::erase_if(FEntries, [&AClass](const auto& AEntry) { return AEntry.first.second == &AClass; });
  }

private:
  using TKey = std::pair<std::type_index, const TClassInfo*>;
  TSharedMutex FLock;
  std::map<TKey, std::shared_ptr<const TMappedPropertyList>> FEntries;
};

TMappingCache& MappingCache() {
  // never destroyed, since descriptions that go away at exit after it still tell it
  static TMappingCache* const Cache = [] {
    auto* cache = new TMappingCache;
    // The hook is registered once, while the cache is being created and before it can hold an
    // entry. Without the hook, entries could outlive their class, so a refused registration ends
    // the process.
    if (!TClassInfo::AddForgetHook([](const TClassInfo& AClass) noexcept { MappingCache().Forget(AClass); }))
      std::abort();
    return cache;
  }();
  return *Cache;
}

// Gives MappedProperties something to refer to when no mappings are in use, so callers can loop
// over the result without a null check.
const TMappedPropertyList& EmptyList() {
  static const TMappedPropertyList Empty;
  return Empty;
}

} // namespace

namespace {
// Bounds the classes one mapper remembers. Nothing is evicted: the first 16 stay, and a 17th is
// fetched from the shared cache each time the mapper switches to it.
constexpr std::size_t CKnownClassLimit = 16;
} // namespace

TObjectMapper::TObjectMapper() = default;
TObjectMapper::~TObjectMapper() = default;

// Called on first use from CallSpecifyMappings and not from the constructor, where an override in
// a subclass would not be reached yet.
std::unique_ptr<IMappedPropertyProvider> TObjectMapper::CreateMappedPropertyProvider() const {
  return std::make_unique<TMappedPropertyProvider>();
}

void TObjectMapper::SetMappedObject(TObject* AValue) {
  // a new object at a gone one's address is the same only when it is of the same class
  const TClassInfo* classRef = AValue ? &AValue->ClassInfo() : nullptr;
  if (AValue == FMappedObject && classRef == FMappedObjectClass)
    return;
  // The object, its class and the data pointer change together, before any lookup. With a null
  // object FCurrentObjectClass and the list stay as they are, so a following object of the same
  // class needs no new lookup.
  FMappedObject = AValue;
  FMappedObjectClass = classRef;
  FMappedData = nullptr;
  if (!AValue)
    return;
  if (classRef != FCurrentObjectClass) {
    // A linear search is enough, as the vector holds at most CKnownClassLimit entries.
    auto It = std::find_if(FKnownClasses.begin(), FKnownClasses.end(),
                           [&](const TKnownClass& AKnown) { return AKnown.Class == classRef; });
    if (It != FKnownClasses.end()) {
      FCurrentObjectClass = classRef;
      // the entry keeps the list: no count of owners to move for each object
      FMappedList = It->Properties.get();
      FMappedClassIsData = It->IsData;
    } else {
      // Worked out once per class and kept in the flag, so later objects of the class skip the
      // inheritance test.
      FMappedClassIsData = classRef->InheritsFrom(TQuilData::StaticClassInfo());
      if (FMappedClassIsData)
        FMappedData = static_cast<TQuilData*>(AValue);
      // Must be set before CallSpecifyMappings, which looks up this class and resets the field to
      // null when that fails.
      FCurrentObjectClass = classRef;
      CallSpecifyMappings();
      // A null class here means discovery failed and was logged. Remembering it would pin an empty
      // list to the class; left out, the class is tried again with the next object.
      if (FCurrentObjectClass && FKnownClasses.size() < CKnownClassLimit)
        FKnownClasses.push_back({classRef, FMappedProperties, FMappedClassIsData});
      return;
    }
  }
  // TObject is a plain base of every data item, so the class decides the cast
  if (FMappedClassIsData)
    FMappedData = static_cast<TQuilData*>(AValue);
}

// Expects FCurrentObjectClass to be set. An unsupported class is reported to the caller, while
// other standard exceptions are logged and leave the mapper with no list, so MappedProperties
// answers the empty one. Both clear FCurrentObjectClass, so that the next object does not pass for
// one whose mappings are loaded.
void TObjectMapper::CallSpecifyMappings() {
  FMappedProperties.reset();
  FMappedList = nullptr;
  try {
    if (!FMappedPropertyProvider)
      FMappedPropertyProvider = CreateMappedPropertyProvider();
    FMappedProperties = MappingCache().Get(*FMappedPropertyProvider, *FCurrentObjectClass);
    FMappedList = FMappedProperties.get();
  } catch (const ENotSupportedException&) {
    FCurrentObjectClass = nullptr;
    throw;
  } catch (const std::exception& e) {
    FCurrentObjectClass = nullptr;
    UlvexLogger()->LogException(e, "Read mapped properties for object mapper");
  }
}

const TMappedPropertyList& TObjectMapper::MappedProperties() const noexcept {
  return FMappedList ? *FMappedList : EmptyList();
}

// Searches the object's own properties completely before the aggregated ones, so a direct property
// wins over an aggregated one of the same name. Aggregations are searched one level deep. A
// property found inside an aggregation must be used with the aggregated object as owner, not with
// the mapped object. The result belongs to the list and is null when nothing matches.
const TMappedProperty* TObjectMapper::FindProperty(std::string_view APropertyName, bool ASearchInAggregations) const {
  for (const auto& p : MappedProperties())
    if (SameText(p->PropertyName(), APropertyName))
      return p.get();
  if (ASearchInAggregations)
    for (const auto& p : MappedProperties())
      for (const auto& a : p->AggregatedProperties())
        if (SameText(a->PropertyName(), APropertyName))
          return a.get();
  return nullptr;
}

// Does nothing for an object that is not a data item. Each call needs its EndUpdate, which DoRead
// ensures on its error paths too.
void TObjectMapper::BeginUpdate() {
  if (FMappedData)
    FMappedData->BeginUpdate();
}

void TObjectMapper::EndUpdate() {
  if (FMappedData)
    FMappedData->EndUpdate();
}

std::string TObjectMapper::GetClassAlias() const {
  return FMappedObject ? FMappedObject->ClassName() : std::string();
}

// ---------------- reading ----------------

bool TObjectMapper::DoRead() {
  // Raised before BeginUpdate, so there is no bracket to close.
  if (!FMappedObject)
    throw EMappingError("No object to map");
  TObject& object = *FMappedObject;
  const TMappedPropertyList& list = MappedProperties();
  BeginUpdate();
  // Becomes true once BeforeReadObject has agreed. If that hook throws or answers false,
  // AfterReadObject is not called, as there is nothing for it to finish.
  bool entered = false;
  try {
    entered = BeforeReadObject(list, object, nullptr);
    if (entered)
      ReadProperties(list, object);
  } catch (...) {
    // A second failure inside the hook is dropped, so that the caller gets the error that stopped
    // the read.
    try {
      if (entered)
        AfterReadObject(list, object, nullptr);
    } catch (...) {
    }
    EndUpdate();
    throw;
  }
  // Kept apart from the first try block: inside it, an exception from AfterReadObject would lead
  // to the hook being called a second time.
  try {
    if (entered)
      AfterReadObject(list, object, nullptr);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return entered;
}

// False means either a logged failure or a BeforeReadObject that declined, which logs nothing.
// After a failure the object may be partly filled, since properties are set one by one as they are
// read.
bool TObjectMapper::ReadFromDatasource() {
  try {
    return DoRead();
  } catch (const std::exception& e) {
    auto log = UlvexLogger();
    log->LogException(e, "Read from data source failed");
    log->LogError("Read from data source failed");
    // Describing the object calls its property getters, which may throw as well; that must not
    // escape from the error handling.
    try {
      if (FMappedObject) {
        log->LogString("Mapped object", DescribeForLog(*FMappedObject));
        log->LogString("MappedObject class", FMappedObject->ClassName());
      }
    } catch (const std::exception& e2) {
      log->LogException(e2, "Failed to access mapped object");
    }
    return false;
  }
}

bool TObjectMapper::ReadStringIntern(std::string_view AFieldName, std::string& AValue) {
  if (!ReadString(AFieldName, AValue))
    return false;
  if (FOnStringIntern)
    FOnStringIntern(AValue);
  return true;
}

bool TObjectMapper::ReadText(std::string_view AFieldName, std::string& ABuffer, std::string_view& AText) {
  if (!ReadString(AFieldName, ABuffer))
    return false;
  // AText points into ABuffer, so it holds as long as the buffer lives unchanged. When nothing is
  // found, AText is left as it was.
  AText = ABuffer;
  return true;
}

// A scalar property is set when the store's read answers true, so a field that is not found leaves
// the present value in place. Failures are logged with the property and raised again, which ends
// the walk.
void TObjectMapper::ReadPropertyFromDataSource(const TMappedProperty& AProperty, TObject& AOwner) {
  using enum TMappedPropertyKind;
  if (!AProperty.CanRead(AOwner))
    return;
  const std::string& field = GetFieldName(AProperty);
  try {
    switch (AProperty.PropertyKind()) {
    case pkString: {
      std::string v;
      // a secret never joins the shared string pool, which keeps its texts for good
      if (AProperty.IsSecret() ? ReadString(field, v) : ReadStringIntern(field, v)) {
        // Has to come before the value is stored, since up to here a crypted text is still in its
        // encrypted form.
        TakeStringValue(AProperty, v);
        AProperty.SetStringValue(AOwner, std::move(v));
      }
      break;
    }
    case pkInteger: {
      // Has no initial value, here and in the other numeric cases: a store may answer true only
      // after it has set the value.
      std::int32_t v;
      if (ReadInteger(field, v))
        AProperty.SetIntegerValue(AOwner, v);
      break;
    }
    case pkBoolean: {
      bool v;
      if (ReadBoolean(field, v))
        AProperty.SetBooleanValue(AOwner, v);
      break;
    }
    case pkDateTime: {
      TDateTime v;
      if (ReadDateTime(field, v))
        AProperty.SetDateTimeValue(AOwner, v);
      break;
    }
    case pkFloat: {
      double v;
      if (ReadFloat(field, v))
        AProperty.SetFloatValue(AOwner, v);
      break;
    }
    case pkInt64: {
      std::int64_t v;
      if (ReadInt64(field, v))
        AProperty.SetInt64Value(AOwner, v);
      break;
    }
    case pkCurrency: {
      std::int64_t v;
      // Currency travels as a 64-bit integer and is stored through the Int64 setter; writing takes
      // the same way back.
      if (ReadCurrency(field, v))
        AProperty.SetInt64Value(AOwner, v);
      break;
    }
    case pkEnum: {
      std::string buffer;
      std::string_view text;
      // the identifier is only looked up: no text of its own unless a pool sees every text
      if (FOnStringIntern) {
        if (ReadStringIntern(field, buffer))
          AProperty.SetEnumValueFromString(AOwner, buffer);
      } else if (ReadText(field, buffer, text)) {
        AProperty.SetEnumValueFromString(AOwner, text);
      }
      break;
    }
    case pkSet: {
      std::string v;
      if (ReadSet(field, v, AProperty.ValueType()))
        AProperty.SetSetValueFromString(AOwner, v);
      break;
    }
    case pkStringList:
      // String lists and streams are filled in place and report no result, so the store decides
      // what a missing field does to their content.
      ReadStrings(field, AProperty.GetStringsValue(AOwner));
      break;
    case pkStream:
      ReadStream(field, AProperty.GetStreamValue(AOwner));
      break;
    case pkAggregation: {
      // The aggregated properties are read from the same store but into the nested object, which
      // becomes the owner. A missing nested object is skipped and not created.
      TObject* aggregated = AProperty.GetObjectValue(AOwner);
      if (!aggregated)
        break;
      const auto& list = AProperty.AggregatedProperties();
      if (CanReadAggregation(list, *aggregated, AProperty)) {
        ReadProperties(list, *aggregated);
        AfterReadAggregation(list, *aggregated, AProperty);
      }
      break;
    }
    case pkInterface:
      ReadInterface(field, AProperty, AOwner);
      break;
    case pkXml:
      ReadXml(field, AProperty, AOwner);
      break;
    case pkVariant: {
      TVariant v;
      if (ReadVariant(field, v))
        AProperty.SetVariantValue(AOwner, std::move(v));
      break;
    }
    default:
      break; // interfaces of other kinds have no form in the type information
    }
  } catch (const std::exception& e) {
    // A failure inside an aggregation is logged at both levels: first for the inner property, then
    // for the aggregation that contains it.
    LogFailedRead(e, AProperty);
    throw;
  }
}

// Decrypts first, so the test for an empty secret looks at the clear text, as it does on writing.
void TObjectMapper::TakeStringValue(const TMappedProperty& AProperty, std::string& AValue) {
  if (AProperty.IsCrypted())
    AValue = DecryptString(AProperty.EncryptionSaltOfOwnerObject(), AValue);
  if (AProperty.IsSecret() && !AValue.empty())
    SecretValueMoved();
}

void TObjectMapper::ReadProperties(const TMappedPropertyList& AList, TObject& AOwner) {
  for (const auto& p : AList)
    ReadPropertyFromDataSource(*p, AOwner);
}

void TObjectMapper::LogFailedRead(const std::exception& AError, const TMappedProperty& AProperty) {
  auto log = UlvexLogger();
  log->LogException(AError, "TObjectMapper.ReadPropertyFromDataSource");
  log->LogString("Failed to read property", AProperty.Describe());
}

// Treats a set as one text and ignores its type; a store with another form for sets overrides this
// and can use the type.
bool TObjectMapper::ReadSet(std::string_view AFieldName, std::string& AValue, const TTypeInfo&) {
  return ReadStringIntern(AFieldName, AValue);
}

bool TObjectMapper::ReadVariant(std::string_view AFieldName, TVariant& AValue) {
  std::string text;
  const bool found = ReadStringIntern(AFieldName, text);
  // The variant is assigned even when nothing was found. ReadPropertyFromDataSource checks the
  // result and then leaves the property alone.
  AValue = TVariant(std::move(text));
  return found;
}

// By default lists and nested objects are not read, and the property keeps what it holds. Stores
// that support them override these two.
void TObjectMapper::ReadInterface(std::string_view, const TMappedProperty&, TObject&) {}
void TObjectMapper::ReadXml(std::string_view, const TMappedProperty&, TObject&) {}

bool TObjectMapper::BeforeReadObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) {
  return true;
}
void TObjectMapper::AfterReadObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) {}
bool TObjectMapper::BeforeWriteObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) {
  return true;
}
void TObjectMapper::AfterWriteObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) {}

// Sends the aggregation through the same hook as the object itself, told apart by the last
// argument. The closing side is not symmetric: AfterReadAggregation does not call AfterReadObject,
// so a subclass that opens something here must close it there.
bool TObjectMapper::CanReadAggregation(const TMappedPropertyList& AList, TObject& AOwner,
                                       const TMappedProperty& AAggregation) {
  return BeforeReadObject(AList, AOwner, &AAggregation);
}

void TObjectMapper::AfterReadAggregation(const TMappedPropertyList&, TObject&, const TMappedProperty&) {}

// ---------------- writing ----------------

void TObjectMapper::DoWrite() {
  if (!FMappedObject)
    throw EMappingError("No object to map");
  WritePropertyListToDataSource(MappedProperties(), *FMappedObject, nullptr);
}

// Nothing here takes back the properties written before a failure, so a false answer can leave a
// partial result in the store.
bool TObjectMapper::UpdateDataSource() {
  try {
    DoWrite();
    return true;
  } catch (const std::exception& e) {
    auto log = UlvexLogger();
    log->LogException(e, "Failed to update data source");
    log->LogError("Failed to update data source");
    return false;
  }
}

void TObjectMapper::WritePropertyListToDataSource(const TMappedPropertyList& AList, TObject& AOwner,
                                                  const TMappedProperty* AAggregation) {
  // Returns before the hook, so a store opens nothing for an empty list. DoRead differs: it calls
  // its hook for an empty list too.
  if (AList.empty())
    return;
  // a hook that answers false has written the object itself, or opened nothing to close
  if (!BeforeWriteObject(AList, AOwner, AAggregation))
    return;
  // Once BeforeWriteObject has agreed, AfterWriteObject runs exactly once, on success or failure.
  // As in DoRead, its own error is dropped in favour of the first one.
  try {
    for (const auto& p : AList)
      WritePropertyToDataSource(*p, AOwner);
  } catch (...) {
    try {
      AfterWriteObject(AList, AOwner, AAggregation);
    } catch (...) {
    }
    throw;
  }
  AfterWriteObject(AList, AOwner, AAggregation);
}

void TObjectMapper::WritePropertyToDataSource(const TMappedProperty& AProperty, TObject& AOwner) {
  using enum TMappedPropertyKind;
  if (!AProperty.CanWrite(AOwner))
    return;
  switch (AProperty.PropertyKind()) {
  case pkString: {
    // Works on a local text, so encryption below does not touch the value in the object.
    std::string v = AProperty.GetStringValue(AOwner);
    // Checked before encryption, because the test for an empty value must see the clear text.
    if (AProperty.IsSecret() && !v.empty())
      SecretValueMoved();
    if (AProperty.IsCrypted())
      v = EncryptString(AProperty.EncryptionSaltOfOwnerObject(), v);
    WriteString(AProperty, v);
    break;
  }
  case pkInteger:
    WriteInteger(AProperty, AProperty.GetIntegerValue(AOwner));
    break;
  case pkBoolean:
    WriteBoolean(AProperty, AProperty.GetBooleanValue(AOwner));
    break;
  case pkDateTime:
    WriteDateTime(AProperty, AProperty.GetDateTimeValue(AOwner));
    break;
  case pkFloat:
    WriteFloat(AProperty, AProperty.GetFloatValue(AOwner));
    break;
  case pkInt64:
    WriteInt64(AProperty, AProperty.GetInt64Value(AOwner));
    break;
  case pkCurrency:
    WriteCurrency(AProperty, AProperty.GetInt64Value(AOwner));
    break;
  case pkEnum:
    // The store gets the ordinal together with its type and chooses the form. Reading goes through
    // SetEnumValueFromString, so the written form must be one that it accepts.
    WriteEnum(AProperty, AProperty.ValueType(), AProperty.GetEnumValue(AOwner));
    break;
  case pkSet:
    WriteSet(AProperty, AOwner);
    break;
  case pkStringList:
    WriteStrings(AProperty, AProperty.GetStringsValue(AOwner));
    break;
  case pkStream:
    WriteStream(AProperty, AProperty.GetStreamValue(AOwner));
    break;
  case pkAggregation:
    WriteAggregation(AProperty, AOwner);
    break;
  case pkInterface:
    WriteInterface(AProperty, AOwner);
    break;
  case pkXml:
    // The object may be null, as the null check in the aggregation read shows, so an override has
    // to handle that.
    WriteXml(AProperty, AProperty.GetObjectValue(AOwner));
    break;
  case pkVariant:
    WriteVariant(AProperty, AProperty.GetVariantValue(AOwner));
    break;
  default:
    break;
  }
}

// Picks the write by the type held: an integer 42 goes to WriteInt64, a text to WriteString. The
// type does not survive a round trip by itself, since the base ReadVariant returns a text.
void TObjectMapper::WriteVariant(const TMappedProperty& AProperty, const TVariant& AValue) {
  switch (AValue.VarType()) {
  case TVarType::varEmpty:
  case TVarType::varNull:
    WriteNull(AProperty);
    break;
  case TVarType::varBoolean:
    WriteBoolean(AProperty, AValue.AsBoolean());
    break;
  case TVarType::varInt64:
    WriteInt64(AProperty, AValue.AsInt64());
    break;
  case TVarType::varDouble:
    WriteFloat(AProperty, AValue.AsDouble());
    break;
  case TVarType::varDate:
    WriteDateTime(AProperty, AValue.AsDateTime());
    break;
  case TVarType::varString:
    WriteString(AProperty, AValue.AsString());
    break;
  // the run time's number of the currency type
  case TVarType::varCurrency:
    // Ends the whole write walk; through UpdateDataSource the caller sees a log entry and false.
    throw EMappingError("unhandled varianttype 6");
  }
}

// By default nulls, lists, nested objects and aggregations write nothing at all; stores that have
// a form for them override these.
void TObjectMapper::WriteNull(const TMappedProperty&) {}
void TObjectMapper::WriteInterface(const TMappedProperty&, const TObject&) {}
void TObjectMapper::WriteXml(const TMappedProperty&, TObject*) {}
void TObjectMapper::WriteAggregation(const TMappedProperty&, TObject&) {}

// ---------------- encryption ----------------

std::string TObjectMapper::EncryptString(std::string_view ASalt, std::string_view AValue) {
  // Keyhold() may lead to the library of another mapper, set by UseKeyholdOf. Both directions take
  // the salt from the property, and reading a value back needs the salt it was written with.
  return EncryptCryptedValue(Keyhold(), ASalt, AValue);
}

std::string TObjectMapper::DecryptString(std::string_view ASalt, std::string_view AValue) {
  return DecryptCryptedValue(Keyhold(), ASalt, AValue);
}

// ---------------- logging ----------------

std::string TObjectMapper::DescribeForLog(const TObject& AObject) {
  // Walks the properties in the class's type information, not the mapped list, so it needs no
  // mapper. A class TItem with an integer and a text gives: TItem { Count = 3, Title = "x" }. With
  // nothing to show the result is: TItem { }.
  std::string text = AObject.ClassName();
  text += " {";
  bool first = true;
  for (const TPropertyInfo* p : AObject.ClassInfo().Properties()) {
    const TTypeKind kind = p->PropertyType().Kind();
    std::string value;
    // Tested before the kind, so the getter of such a property is not called. The mask has a fixed
    // length and tells nothing about the value, not even whether it is empty.
    if (IsCryptedProperty(*p) || IsSecretProperty(*p)) {
      value = "*****";
    } else {
      switch (kind) {
      case TTypeKind::tkString:
        value = '"' + p->GetString(AObject) + '"';
        break;
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64:
        value = std::to_string(p->GetOrdinal(AObject));
        break;
      case TTypeKind::tkBoolean:
      case TTypeKind::tkEnumeration: {
        // Booleans share this branch, which relies on their type description being a TEnumInfo as
        // well.
        const auto& type = static_cast<const TEnumInfo&>(p->PropertyType());
        const auto ordinal = p->GetOrdinal(AObject);
        // NameOf is asked for ordinals in range only; one outside the range is shown as its
        // number.
        value = type.InRange(ordinal) ? type.NameOf(ordinal) : std::to_string(ordinal);
        break;
      }
      case TTypeKind::tkFloat:
        // Gives the shortest text that reads back as the same number, so 0.1 shows as 0.1 and not
        // as 0.100000.
        value = fmt::format("{}", p->GetFloat(AObject));
        break;
      default:
        // Continues the for loop, which skips the lines below: neither a name nor a separator is
        // added, and the first property shown still gets no comma.
        continue; // nested objects, lists and nullables are left out
      }
    }
    text += first ? " " : ", ";
    first = false;
    text += p->Name() + " = " + value;
  }
  text += " }";
  return text;
}

} // namespace quil
