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
    const TKey LKey{std::type_index(typeid(AProvider)), &AClass};
    {
      std::shared_lock LLock(FLock);
      if (auto It = FEntries.find(LKey); It != FEntries.end()) return It->second;
    }
    // discovery runs outside the lock; two threads may both discover, the first one stays
    std::shared_ptr<const TMappedPropertyList> LList = AProvider.GetMappedProperties(AClass);
    std::unique_lock LLock(FLock);
    return FEntries.emplace(LKey, std::move(LList)).first->second;
  }
  // The class's description goes away: its entries refer to its property descriptions.
  void Forget(const TClassInfo& AClass) noexcept {
    std::unique_lock LLock(FLock);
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
    auto* LCache = new TMappingCache;
    if (!TClassInfo::AddForgetHook([](const TClassInfo& AClass) noexcept { MappingCache().Forget(AClass); }))
      std::abort();
    return LCache;
  }();
  return *Cache;
}

const TMappedPropertyList& EmptyList() {
  static const TMappedPropertyList Empty;
  return Empty;
}

} // namespace

namespace {
constexpr std::size_t CKnownClassLimit = 16;
} // namespace

TObjectMapper::TObjectMapper() = default;
TObjectMapper::~TObjectMapper() = default;

std::unique_ptr<IMappedPropertyProvider> TObjectMapper::CreateMappedPropertyProvider() const {
  return std::make_unique<TMappedPropertyProvider>();
}

void TObjectMapper::SetMappedObject(TObject* AValue) {
  if (AValue == FMappedObject) return;
  FMappedObject = AValue;
  FMappedData = nullptr;
  if (!AValue) return;
  const TClassInfo* LClass = &AValue->ClassInfo();
  if (LClass != FCurrentObjectClass) {
    auto It = std::find_if(FKnownClasses.begin(), FKnownClasses.end(),
                           [&](const TKnownClass& AKnown) { return AKnown.Class == LClass; });
    if (It != FKnownClasses.end()) {
      FCurrentObjectClass = LClass;
      FMappedProperties = It->Properties;
      FMappedClassIsData = It->IsData;
    } else {
      FMappedClassIsData = LClass->InheritsFrom(TQuilData::StaticClassInfo());
      if (FMappedClassIsData) FMappedData = static_cast<TQuilData*>(AValue);
      FCurrentObjectClass = LClass;
      CallSpecifyMappings();
      if (FCurrentObjectClass && FKnownClasses.size() < CKnownClassLimit)
        FKnownClasses.push_back({LClass, FMappedProperties, FMappedClassIsData});
      return;
    }
  }
  // TObject is a plain base of every data item, so the class decides the cast
  if (FMappedClassIsData) FMappedData = static_cast<TQuilData*>(AValue);
}

void TObjectMapper::CallSpecifyMappings() {
  FMappedProperties.reset();
  try {
    if (!FMappedPropertyProvider) FMappedPropertyProvider = CreateMappedPropertyProvider();
    FMappedProperties = MappingCache().Get(*FMappedPropertyProvider, *FCurrentObjectClass);
  } catch (const ENotSupportedException&) {
    FCurrentObjectClass = nullptr;
    throw;
  } catch (const std::exception& e) {
    FCurrentObjectClass = nullptr;
    UlvexLogger()->LogException(e, "Read mapped properties for object mapper");
  }
}

const TMappedPropertyList& TObjectMapper::MappedProperties() const noexcept {
  return FMappedProperties ? *FMappedProperties : EmptyList();
}

const TMappedProperty* TObjectMapper::FindProperty(std::string_view APropertyName, bool ASearchInAggregations) const {
  for (const auto& p : MappedProperties())
    if (SameText(p->PropertyName(), APropertyName)) return p.get();
  if (ASearchInAggregations)
    for (const auto& p : MappedProperties())
      for (const auto& a : p->AggregatedProperties())
        if (SameText(a->PropertyName(), APropertyName)) return a.get();
  return nullptr;
}

void TObjectMapper::BeginUpdate() {
  if (FMappedData) FMappedData->BeginUpdate();
}

void TObjectMapper::EndUpdate() {
  if (FMappedData) FMappedData->EndUpdate();
}

std::string TObjectMapper::GetClassAlias() const { return FMappedObject ? FMappedObject->ClassName() : std::string(); }

// ---------------- reading ----------------

bool TObjectMapper::DoRead() {
  if (!FMappedObject) throw EMappingError("No object to map");
  TObject& LObject = *FMappedObject;
  const TMappedPropertyList& LList = MappedProperties();
  BeginUpdate();
  bool LEntered = false;
  try {
    LEntered = BeforeReadObject(LList, LObject, nullptr);
    if (LEntered)
      for (const auto& p : LList) ReadPropertyFromDataSource(*p, LObject);
  } catch (...) {
    try {
      if (LEntered) AfterReadObject(LList, LObject, nullptr);
    } catch (...) {
    }
    EndUpdate();
    throw;
  }
  try {
    if (LEntered) AfterReadObject(LList, LObject, nullptr);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return LEntered;
}

bool TObjectMapper::ReadFromDatasource() {
  try {
    return DoRead();
  } catch (const std::exception& e) {
    auto LLog = UlvexLogger();
    LLog->LogException(e, "Read from data source failed");
    LLog->LogError("Read from data source failed");
    try {
      if (FMappedObject) {
        LLog->LogString("Mapped object", DescribeForLog(*FMappedObject));
        LLog->LogString("MappedObject class", FMappedObject->ClassName());
      }
    } catch (const std::exception& e2) {
      LLog->LogException(e2, "Failed to access mapped object");
    }
    return false;
  }
}

bool TObjectMapper::ReadStringIntern(std::string_view AFieldName, std::string& AValue) {
  if (!ReadString(AFieldName, AValue)) return false;
  if (FOnStringIntern) FOnStringIntern(AValue);
  return true;
}

void TObjectMapper::ReadPropertyFromDataSource(const TMappedProperty& AProperty, TObject& AOwner) {
  using enum TMappedPropertyKind;
  if (!AProperty.CanRead(AOwner)) return;
  const std::string& LField = GetFieldName(AProperty);
  try {
    switch (AProperty.PropertyKind()) {
    case pkString: {
      std::string v;
      // a secret never joins the shared string pool, which keeps its texts for good
      if (AProperty.IsSecret() ? ReadString(LField, v) : ReadStringIntern(LField, v)) {
        if (AProperty.IsCrypted()) v = DecryptString(AProperty.EncryptionSaltOfOwnerObject(), v);
        if (AProperty.IsSecret() && !v.empty()) SecretValueMoved();
        AProperty.SetStringValue(AOwner, std::move(v));
      }
      break;
    }
    case pkInteger: {
      std::int32_t v;
      if (ReadInteger(LField, v)) AProperty.SetIntegerValue(AOwner, v);
      break;
    }
    case pkBoolean: {
      bool v;
      if (ReadBoolean(LField, v)) AProperty.SetBooleanValue(AOwner, v);
      break;
    }
    case pkDateTime: {
      TDateTime v;
      if (ReadDateTime(LField, v)) AProperty.SetDateTimeValue(AOwner, v);
      break;
    }
    case pkFloat: {
      double v;
      if (ReadFloat(LField, v)) AProperty.SetFloatValue(AOwner, v);
      break;
    }
    case pkInt64: {
      std::int64_t v;
      if (ReadInt64(LField, v)) AProperty.SetInt64Value(AOwner, v);
      break;
    }
    case pkCurrency: {
      std::int64_t v;
      if (ReadCurrency(LField, v)) AProperty.SetInt64Value(AOwner, v);
      break;
    }
    case pkEnum: {
      std::string v;
      if (ReadStringIntern(LField, v)) AProperty.SetEnumValueFromString(AOwner, v);
      break;
    }
    case pkSet: {
      std::string v;
      if (ReadSet(LField, v, AProperty.ValueType())) AProperty.SetSetValueFromString(AOwner, v);
      break;
    }
    case pkStringList: ReadStrings(LField, AProperty.GetStringsValue(AOwner)); break;
    case pkStream: ReadStream(LField, AProperty.GetStreamValue(AOwner)); break;
    case pkAggregation: {
      TObject* LAggregated = AProperty.GetObjectValue(AOwner);
      if (!LAggregated) break;
      const auto& LList = AProperty.AggregatedProperties();
      if (CanReadAggregation(LList, *LAggregated, AProperty)) {
        for (const auto& p : LList) ReadPropertyFromDataSource(*p, *LAggregated);
        AfterReadAggregation(LList, *LAggregated, AProperty);
      }
      break;
    }
    case pkInterface: ReadInterface(LField, AProperty, AOwner); break;
    case pkXml: ReadXml(LField, AProperty, AOwner); break;
    default: break; // variants and interfaces of other kinds have no form in the type information
    }
  } catch (const std::exception& e) {
    auto LLog = UlvexLogger();
    LLog->LogException(e, "TObjectMapper.ReadPropertyFromDataSource");
    LLog->LogString("Failed to read property", AProperty.Describe());
    throw;
  }
}

bool TObjectMapper::ReadSet(std::string_view AFieldName, std::string& AValue, const TTypeInfo&) {
  return ReadStringIntern(AFieldName, AValue);
}

void TObjectMapper::ReadInterface(std::string_view, const TMappedProperty&, TObject&) {}
void TObjectMapper::ReadXml(std::string_view, const TMappedProperty&, TObject&) {}

bool TObjectMapper::BeforeReadObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) { return true; }
void TObjectMapper::AfterReadObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) {}
bool TObjectMapper::BeforeWriteObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) { return true; }
void TObjectMapper::AfterWriteObject(const TMappedPropertyList&, TObject&, const TMappedProperty*) {}

bool TObjectMapper::CanReadAggregation(const TMappedPropertyList& AList, TObject& AOwner,
                                       const TMappedProperty& AAggregation) {
  return BeforeReadObject(AList, AOwner, &AAggregation);
}

void TObjectMapper::AfterReadAggregation(const TMappedPropertyList&, TObject&, const TMappedProperty&) {}

// ---------------- writing ----------------

void TObjectMapper::DoWrite() {
  if (!FMappedObject) throw EMappingError("No object to map");
  WritePropertyListToDataSource(MappedProperties(), *FMappedObject, nullptr);
}

bool TObjectMapper::UpdateDataSource() {
  try {
    DoWrite();
    return true;
  } catch (const std::exception& e) {
    auto LLog = UlvexLogger();
    LLog->LogException(e, "Failed to update data source");
    LLog->LogError("Failed to update data source");
    return false;
  }
}

void TObjectMapper::WritePropertyListToDataSource(const TMappedPropertyList& AList, TObject& AOwner,
                                                  const TMappedProperty* AAggregation) {
  if (AList.empty()) return;
  // a hook that answers false has written the object itself, or opened nothing to close
  if (!BeforeWriteObject(AList, AOwner, AAggregation)) return;
  try {
    for (const auto& p : AList) WritePropertyToDataSource(*p, AOwner);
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
  if (!AProperty.CanWrite(AOwner)) return;
  switch (AProperty.PropertyKind()) {
  case pkString: {
    std::string v = AProperty.GetStringValue(AOwner);
    if (AProperty.IsSecret() && !v.empty()) SecretValueMoved();
    if (AProperty.IsCrypted()) v = EncryptString(AProperty.EncryptionSaltOfOwnerObject(), v);
    WriteString(AProperty, v);
    break;
  }
  case pkInteger: WriteInteger(AProperty, AProperty.GetIntegerValue(AOwner)); break;
  case pkBoolean: WriteBoolean(AProperty, AProperty.GetBooleanValue(AOwner)); break;
  case pkDateTime: WriteDateTime(AProperty, AProperty.GetDateTimeValue(AOwner)); break;
  case pkFloat: WriteFloat(AProperty, AProperty.GetFloatValue(AOwner)); break;
  case pkInt64: WriteInt64(AProperty, AProperty.GetInt64Value(AOwner)); break;
  case pkCurrency: WriteCurrency(AProperty, AProperty.GetInt64Value(AOwner)); break;
  case pkEnum: WriteEnum(AProperty, AProperty.ValueType(), AProperty.GetEnumValue(AOwner)); break;
  case pkSet: WriteSet(AProperty, AOwner); break;
  case pkStringList: WriteStrings(AProperty, AProperty.GetStringsValue(AOwner)); break;
  case pkStream: WriteStream(AProperty, AProperty.GetStreamValue(AOwner)); break;
  case pkAggregation: WriteAggregation(AProperty, AOwner); break;
  case pkInterface: WriteInterface(AProperty, AOwner); break;
  case pkXml: WriteXml(AProperty, AProperty.GetObjectValue(AOwner)); break;
  default: break;
  }
}

void TObjectMapper::WriteNull(const TMappedProperty&) {}
void TObjectMapper::WriteInterface(const TMappedProperty&, const TObject&) {}
void TObjectMapper::WriteXml(const TMappedProperty&, TObject*) {}
void TObjectMapper::WriteAggregation(const TMappedProperty&, TObject&) {}

// ---------------- encryption ----------------

std::string TObjectMapper::EncryptString(std::string_view ASalt, std::string_view AValue) {
  return EncryptCryptedValue(FKeyhold, ASalt, AValue);
}

std::string TObjectMapper::DecryptString(std::string_view ASalt, std::string_view AValue) {
  return DecryptCryptedValue(FKeyhold, ASalt, AValue);
}

// ---------------- logging ----------------

std::string TObjectMapper::DescribeForLog(const TObject& AObject) {
  std::string LText = AObject.ClassName();
  LText += " {";
  bool LFirst = true;
  for (const TPropertyInfo* p : AObject.ClassInfo().Properties()) {
    const TTypeKind LKind = p->PropertyType().Kind();
    std::string LValue;
    if (IsCryptedProperty(*p) || IsSecretProperty(*p)) {
      LValue = "*****";
    } else {
      switch (LKind) {
      case TTypeKind::tkString: LValue = '"' + p->GetString(AObject) + '"'; break;
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64: LValue = std::to_string(p->GetOrdinal(AObject)); break;
      case TTypeKind::tkBoolean:
      case TTypeKind::tkEnumeration: {
        const auto& LType = static_cast<const TEnumInfo&>(p->PropertyType());
        const auto LOrdinal = p->GetOrdinal(AObject);
        LValue = LType.InRange(LOrdinal) ? LType.NameOf(LOrdinal) : std::to_string(LOrdinal);
        break;
      }
      case TTypeKind::tkFloat: LValue = fmt::format("{}", p->GetFloat(AObject)); break;
      default: continue; // nested objects, lists and nullables are left out
      }
    }
    LText += LFirst ? " " : ", ";
    LFirst = false;
    LText += p->Name() + " = " + LValue;
  }
  LText += " }";
  return LText;
}

} // namespace quil
