#include "core/mapping/SerializerObjectMapper.h"

#include "core/data/QuilData.h"
#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/ListItemClass.h"
#include "core/serialization/Serializers.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {

std::string AliasOf(std::string AName) {
  for (char& c : AName)
    if (c == '<' || c == '>') c = '_';
  return AName;
}

bool IsDateType(const TTypeInfo& AType) {
  const TFloatType t = static_cast<const TFloatInfo&>(AType).FloatType();
  return t == TFloatType::ftDateTime || t == TFloatType::ftDate || t == TFloatType::ftTime;
}

// The list element of a property: the name it declares, else none.
const std::string* DeclaredListElementName(const TMappedProperty& AProperty) {
  const auto* LAttribute = AProperty.RttiProperty().GetAttribute<ListElementNameAttribute>();
  return LAttribute ? &LAttribute->Name() : nullptr;
}

bool IsBlankValue(std::string_view AText) { return AText.find_first_not_of(" \t\r\n") == std::string_view::npos; }

void SerializeItems(TAbstractSerializer& ASerializer, const std::vector<TObject*>& AItems, std::string_view AListName) {
  ASerializer.BeginObjectWrite(AListName);
  for (TObject* LItem : AItems) ASerializer.Serialize(*LItem, false);
  ASerializer.EndObjectWrite(AListName);
}

std::vector<TObject*> AllItems(const TObjectListBase& AList) {
  std::vector<TObject*> LItems;
  LItems.reserve(AList.Count());
  for (std::size_t i = 0; i < AList.Count(); ++i) LItems.push_back(AList.ObjectAt(i));
  return LItems;
}

// Items of a data-item class are created by their own virtual constructor even when the
// class is not registered by name.
void AddItemClassFactory(TItemFactories& AFactories, const TClassInfo& AItemClass) {
  if (!AItemClass.InheritsFrom(TQuilData::StaticClassInfo()) || !AItemClass.CanCreate()) return;
  if (AFactories.contains(AItemClass.Name())) return;
  const TClassInfo* LClass = &AItemClass;
  AFactories.emplace(AItemClass.Name(), [LClass] { return LClass->Create(); });
}

// The class the items of the owner's list must be of: the list's own, or the narrower one the
// owner keeps them to.
const TClassInfo& ItemClassOf(const TObject& AOwner, const TObjectListBase& AList) {
  if (auto* LOwner = dynamic_cast<const IListItemClass*>(&AOwner))
    if (const TClassInfo* LClass = LOwner->ListItemClass(AList)) return *LClass;
  return AList.ItemClass();
}

// The class name of the list item a read is making on this thread, while its factory runs.
thread_local std::string_view GMakingForRead;

struct TMakingForRead {
  explicit TMakingForRead(std::string_view AName) noexcept { GMakingForRead = AName; }
  ~TMakingForRead() { GMakingForRead = {}; }
};

// The items of lists are of a few classes: the factory of each is looked up by name once, not
// per item.
using TKnownFactories = std::vector<std::pair<std::string, const TItemFactory*>>;

class TItemMaker {
public:
  // AKnown: the factories found so far, in AFactories. AForRead: each item is read at once by
  // a mapper, inside an update bracket.
  TItemMaker(TItemFactories& AFactories, TKnownFactories& AKnown, const TClassInfo& AExpected, bool AForRead)
      : FFactories(AFactories), FKnown(AKnown), FExpected(AExpected), FForRead(AForRead) {}
  std::unique_ptr<TObject> Make(const TSerializerIterator& AIterator) {
    const std::pair<std::string, const TItemFactory*>* LKnown = nullptr;
    for (const auto& k : FKnown)
      if (AIterator.IsCurrentName(k.first)) {
        LKnown = &k;
        break;
      }
    std::unique_ptr<TObject> LItem;
    if (!LKnown) {
      std::string LName = AIterator.GetCurrentName();
      {
        TMakingForRead LMaking(FForRead ? std::string_view(LName) : std::string_view());
        LItem = CreateItemByClassName(LName, FFactories, FExpected);
      }
      if (FKnown.size() < CKnownLimit) {
        const TItemFactory* LFactory = &FFactories.find(LName)->second;
        FKnown.emplace_back(std::move(LName), LFactory);
      }
      return LItem;
    }
    {
      TMakingForRead LMaking(FForRead ? std::string_view(LKnown->first) : std::string_view());
      LItem = (*LKnown->second)();
    }
    if (!LItem || !LItem->InheritsFrom(FExpected))
      throw EMappingError::CreateFmt("Class [{}] does not inherit from [{}]", LKnown->first, FExpected.Name());
    return LItem;
  }

private:
  static constexpr std::size_t CKnownLimit = 16;
  TItemFactories& FFactories;
  TKnownFactories& FKnown;
  const TClassInfo& FExpected;
  const bool FForRead;
};

// Leaves a list item the iterator prepared but nothing entered (a class without mappings).
void LeavePreparedItem(TAbstractSerializer& ASerializer) {
  if (!ASerializer.GetPreparedForIterator()) return;
  ASerializer.SetPreparedForIterator(false);
  ASerializer.EndObjectRead({});
}

} // namespace

bool MadeForRead(const TClassInfo& AClass) noexcept {
  if (GMakingForRead.empty() || GMakingForRead != AClass.Name()) return false;
  GMakingForRead = {};
  return true;
}

TSerializerObjectMapper::TSerializerObjectMapper() = default;
TSerializerObjectMapper::~TSerializerObjectMapper() = default;

std::unique_ptr<TSerializerObjectMapper> TSerializerObjectMapper::NewInstance() const {
  return std::make_unique<TSerializerObjectMapper>();
}

std::unique_ptr<IMappedPropertyProvider> TSerializerObjectMapper::CreateMappedPropertyProvider() const {
  return std::make_unique<TSerializationMappedPropertyProvider>();
}

bool TSerializerObjectMapper::WriteChangesToSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
  TSerializerObjectMapper LMapper;
  LMapper.SetChangedItemsOnly(true);
  return LMapper.RunWrite(AObject, ASerializer);
}

bool TSerializerObjectMapper::RunWrite(TObject& AObject, TAbstractSerializer& ASerializer) {
  auto LTrack = UlvexLogger()->TrackMethod(this, "WriteToSerializer");
  SetSerializer(&ASerializer);
  SetMappedObject(&AObject);
  return UpdateDataSource();
}

bool TSerializerObjectMapper::RunRead(TObject& AObject, TAbstractSerializer& ASerializer) {
  auto LTrack = UlvexLogger()->TrackMethod(this, "ReadFromSerializer");
  SetSerializer(&ASerializer);
  SetMappedObject(&AObject);
  return ReadFromDatasource();
}

void TSerializerObjectMapper::NoSerializer() { throw EMappingError("The object mapper has no serializer"); }

bool TSerializerObjectMapper::DoRead() {
  const TDocumentDepthGuard LLevel;
  try {
    const bool LResult = TObjectMapper::DoRead();
    FIsMainObjectNodeProcessed = false;
    return LResult;
  } catch (...) {
    FIsMainObjectNodeProcessed = false;
    throw;
  }
}

void TSerializerObjectMapper::DoWrite() {
  const TDocumentDepthGuard LLevel;
  try {
    TObjectMapper::DoWrite();
  } catch (...) {
    FIsMainObjectNodeProcessed = false;
    throw;
  }
  FIsMainObjectNodeProcessed = false;
}

bool TSerializerObjectMapper::ReadFromDatasource() {
  const bool LResult = TObjectMapper::ReadFromDatasource();
  FIsMainObjectNodeProcessed = false;
  return LResult;
}

bool TSerializerObjectMapper::UpdateDataSource() {
  // A failed write takes back what it wrote, so that no caller saves half a document.
  std::unique_ptr<TSerializerWriteMark> LMark;
  if (FSerializer) LMark = FSerializer->MarkWrite();
  const bool LResult = TObjectMapper::UpdateDataSource();
  FIsMainObjectNodeProcessed = false;
  if (!LResult && LMark) LMark->Restore();
  return LResult;
}

void TSerializerObjectMapper::AddAdditionalSerializedObject(TObject* AObject) {
  if (!dynamic_cast<ISerializable*>(AObject))
    throw EArgumentException::CreateFmt("{}.AddAdditionalSerializedObject: AObject of class {} does not implement ISerializable",
                                        UlvexClassNameOf(typeid(*this)), AObject ? AObject->ClassName() : "nil");
  FAdditionalSerializations.push_back(AObject);
}

bool TSerializerObjectMapper::ImplementsSerialization(const TClassInfo& AClass) {
  return AClass.Supports<ISerializable>();
}

const TSerializerObjectMapper::TListClass& TSerializerObjectMapper::ListClass(const TClassInfo& AItemClass) {
  for (const auto& LKnown : FListClasses)
    if (LKnown.ItemClass == &AItemClass) return LKnown;
  TListClass LClass{&AItemClass, TAbstractSerializerHelper::ListNodeName(AItemClass), ImplementsSerialization(AItemClass)};
  // a few item classes per mapper; beyond them it is made each time
  if (FListClasses.size() >= CListClassLimit) {
    FSpareListClass = std::move(LClass);
    return FSpareListClass;
  }
  return FListClasses.emplace_back(std::move(LClass));
}

bool TSerializerObjectMapper::HasReadListDefaults(const TObject& AOwner) {
  const TClassInfo* LClass = &AOwner.ClassInfo();
  for (const auto& [LKnown, LHas] : FReadListDefaults)
    if (LKnown == LClass) return LHas;
  const bool LHas = dynamic_cast<const IReadListDefaults*>(&AOwner) != nullptr;
  if (FReadListDefaults.size() < CListClassLimit) FReadListDefaults.emplace_back(LClass, LHas);
  return LHas;
}

TItemFactories& TSerializerObjectMapper::GetFactories() {
  if (!FFactories) FFactories = std::make_shared<TItemFactories>();
  return *FFactories;
}

TSerializerObjectMapper& TSerializerObjectMapper::GetSubMapper(TObject* AObject) {
  if (!FSubMapper) {
    FSubMapper = NewInstance();
    GetFactories();
    FSubMapper->FFactories = FFactories;
  }
  FSubMapper->FSerializer = FSerializer;
  FSubMapper->FChangedItemsOnly = FChangedItemsOnly;
  FSubMapper->SetOnStringIntern(GetOnStringIntern());
  FSubMapper->SetMappedObject(AObject);
  return *FSubMapper;
}

std::string TSerializerObjectMapper::GetClassAlias() const {
  return GetMappedObject() ? AliasOf(GetMappedObject()->ClassName()) : std::string();
}

const std::string& TSerializerObjectMapper::MappedClassAlias() {
  if (!GetMappedObject()) {
    FNoAlias = GetClassAlias();
    return FNoAlias;
  }
  const TClassInfo* LClass = &GetMappedObject()->ClassInfo();
  // reserved at once, so that an alias handed out never moves
  if (FAliases.capacity() == 0) FAliases.reserve(16);
  for (const auto& [LKnown, LAlias] : FAliases)
    if (LKnown == LClass) return LAlias;
  // a few classes per mapper; beyond them the alias is made each time
  if (FAliases.size() >= 16) {
    FNoAlias = GetClassAlias();
    return FNoAlias;
  }
  return FAliases.emplace_back(LClass, GetClassAlias()).second;
}

// ---------------- object nodes ----------------

bool TSerializerObjectMapper::BeforeWriteObject(const TMappedPropertyList&, TObject& AOwner,
                                                const TMappedProperty* AAggregation) {
  TAbstractSerializer& S = Serializer();
  if (!FIsMainObjectNodeProcessed) {
    S.BeginObjectWrite(MappedClassAlias());
    FIsMainObjectNodeProcessed = true;
    return true;
  }
  if (!AAggregation) return true;
  const std::string& LName = AAggregation->PropertyName();
  if (dynamic_cast<ISerializable*>(&AOwner)) {
    S.BeginObjectWrite(LName);
    S.Serialize(AOwner, false);
    S.EndObjectWrite(LName);
    return false;
  }
  if (AOwner.ClassInfo().HasAttribute<ObjectMapping>()) {
    S.BeginObjectWrite(LName);
    try {
      GetSubMapper(&AOwner).DoWrite();
    } catch (...) {
      S.EndObjectWrite(LName);
      throw;
    }
    S.EndObjectWrite(LName);
    return false;
  }
  S.BeginObjectWrite(LName);
  return true;
}

void TSerializerObjectMapper::AfterWriteObject(const TMappedPropertyList&, TObject&, const TMappedProperty* AAggregation) {
  TAbstractSerializer& S = Serializer();
  if (AAggregation) {
    S.EndObjectWrite(AAggregation->PropertyName());
    return;
  }
  for (TObject* LObject : FAdditionalSerializations) S.Serialize(*LObject, false);
  S.EndObjectWrite(MappedClassAlias());
}

bool TSerializerObjectMapper::BeforeReadObject(const TMappedPropertyList& AList, TObject& AOwner,
                                               const TMappedProperty* AAggregation) {
  if (AList.empty()) return false;
  TAbstractSerializer& S = Serializer();
  if (!FIsMainObjectNodeProcessed) {
    FIsMainObjectNodeProcessed = true;
    return S.BeginObjectRead(MappedClassAlias());
  }
  if (!AAggregation) return false;
  const std::string& LName = AAggregation->PropertyName();
  if (dynamic_cast<ISerializable*>(&AOwner)) {
    if (S.BeginObjectRead(LName)) {
      try {
        S.Deserialize(AOwner, false);
      } catch (...) {
        S.EndObjectRead(LName);
        throw;
      }
      S.EndObjectRead(LName);
    }
    return false;
  }
  if (AOwner.ClassInfo().HasAttribute<ObjectMapping>()) {
    if (S.BeginObjectRead(LName)) {
      try {
        GetSubMapper(&AOwner).DoRead();
      } catch (...) {
        S.EndObjectRead(LName);
        throw;
      }
      S.EndObjectRead(LName);
    }
    return false;
  }
  return S.BeginObjectRead(LName);
}

void TSerializerObjectMapper::AfterReadObject(const TMappedPropertyList& AList, TObject&,
                                              const TMappedProperty* AAggregation) {
  if (AList.empty()) return;
  TAbstractSerializer& S = Serializer();
  if (AAggregation) {
    S.EndObjectRead(AAggregation->PropertyName());
    return;
  }
  for (TObject* LObject : FAdditionalSerializations) S.Deserialize(*LObject, false);
  S.EndObjectRead(MappedClassAlias());
}

void TSerializerObjectMapper::AfterReadAggregation(const TMappedPropertyList& AList, TObject& AOwner,
                                                   const TMappedProperty& AAggregation) {
  AfterReadObject(AList, AOwner, &AAggregation);
}

// ---------------- values ----------------

bool TSerializerObjectMapper::ReadBoolean(std::string_view AFieldName, bool& AValue) {
  return Serializer().TryGetBoolean(AFieldName, AValue);
}
bool TSerializerObjectMapper::ReadCurrency(std::string_view AFieldName, std::int64_t& AValue) {
  return Serializer().TryGetCurrency(AFieldName, AValue);
}
bool TSerializerObjectMapper::ReadDateTime(std::string_view AFieldName, TDateTime& AValue) {
  return Serializer().TryGetDateTime(AFieldName, AValue);
}
bool TSerializerObjectMapper::ReadFloat(std::string_view AFieldName, double& AValue) {
  return Serializer().TryGetFloat(AFieldName, AValue);
}
bool TSerializerObjectMapper::ReadInt64(std::string_view AFieldName, std::int64_t& AValue) {
  return Serializer().TryGetInt64(AFieldName, AValue);
}
bool TSerializerObjectMapper::ReadInteger(std::string_view AFieldName, std::int32_t& AValue) {
  return Serializer().TryGetInteger(AFieldName, AValue);
}
bool TSerializerObjectMapper::ReadString(std::string_view AFieldName, std::string& AValue) {
  return Serializer().TryGetString(AFieldName, AValue);
}

void TSerializerObjectMapper::ReadStream(std::string_view AFieldName, TStream& AValue) {
  // read aside first: an absent value leaves the stream alone, a present one replaces it whole
  TMemoryStream LRead;
  if (Serializer().TryGetStream(AFieldName, LRead)) ReplaceStreamContent(AValue, LRead);
}

void TSerializerObjectMapper::ReadStrings(std::string_view AFieldName, TStringList& AValue) {
  Serializer().GetStrings(AFieldName, AValue);
}

bool TSerializerObjectMapper::ReadSet(std::string_view AFieldName, std::string& AValue, const TTypeInfo&) {
  TAbstractSerializer& S = Serializer();
  if (!S.BeginObjectRead(AFieldName)) return false;
  AValue.clear();
  bool LAny = false;
  try {
    auto LIterator = S.GetIterator("option");
    while (LIterator->MoveNext()) {
      if (LAny) AValue += ',';
      AValue += LIterator->AsString();
      LAny = true;
    }
  } catch (...) {
    S.EndObjectRead(AFieldName);
    throw;
  }
  S.EndObjectRead(AFieldName);
  // the older notation: the members as the element's own text, which only a document tree
  // can look at again; a sequential reader has moved past it
  if (!LAny && (!dynamic_cast<TXmlSerializer*>(&S) || !S.TryGetString(AFieldName, AValue))) AValue.clear();
  if (IsBlankValue(AValue)) AValue.clear();
  return true;
}

void TSerializerObjectMapper::WriteBoolean(const TMappedProperty& AProperty, bool AValue) {
  Serializer().AddBoolean(GetFieldName(AProperty), AValue);
}
void TSerializerObjectMapper::WriteCurrency(const TMappedProperty& AProperty, std::int64_t AValue) {
  Serializer().AddCurrency(GetFieldName(AProperty), AValue);
}
void TSerializerObjectMapper::WriteDateTime(const TMappedProperty& AProperty, TDateTime AValue) {
  Serializer().AddDateTime(GetFieldName(AProperty), AValue);
}
void TSerializerObjectMapper::WriteEnum(const TMappedProperty& AProperty, const TTypeInfo& AType, std::int64_t AValue) {
  Serializer().AddString(GetFieldName(AProperty), static_cast<const TEnumInfo&>(AType).NameOf(AValue));
}
void TSerializerObjectMapper::WriteFloat(const TMappedProperty& AProperty, double AValue) {
  Serializer().AddFloat(GetFieldName(AProperty), AValue);
}
void TSerializerObjectMapper::WriteInt64(const TMappedProperty& AProperty, std::int64_t AValue) {
  Serializer().AddString(GetFieldName(AProperty), std::to_string(AValue));
}
void TSerializerObjectMapper::WriteInteger(const TMappedProperty& AProperty, std::int32_t AValue) {
  Serializer().AddInteger(GetFieldName(AProperty), AValue);
}
void TSerializerObjectMapper::WriteNull(const TMappedProperty& AProperty) {
  Serializer().AddString(GetFieldName(AProperty), {});
}
void TSerializerObjectMapper::WriteSet(const TMappedProperty& AProperty, const TObject& AOwner) {
  Serializer().AddEnumSet(GetFieldName(AProperty), AProperty.ValueType(), AProperty.GetSetValue(AOwner));
}
void TSerializerObjectMapper::WriteStream(const TMappedProperty& AProperty, TStream& AValue) {
  Serializer().AddStream(GetFieldName(AProperty), &AValue);
}
void TSerializerObjectMapper::WriteString(const TMappedProperty& AProperty, std::string_view AValue) {
  Serializer().AddString(GetFieldName(AProperty), AValue);
}
void TSerializerObjectMapper::WriteStrings(const TMappedProperty& AProperty, const TStringList& AValue) {
  Serializer().AddStrings(GetFieldName(AProperty), &AValue);
}

// ---------------- nested objects ----------------

void TSerializerObjectMapper::WriteXml(const TMappedProperty& AProperty, TObject* AValue) {
  TAbstractSerializer& S = Serializer();
  const std::string LField = GetFieldName(AProperty);
  S.BeginObjectWrite(LField);
  if (AValue) {
    auto LMapper = NewInstance();
    LMapper->FSerializer = FSerializer;
    LMapper->FChangedItemsOnly = FChangedItemsOnly;
    LMapper->SetMappedObject(AValue);
    LMapper->DoWrite();
  }
  S.EndObjectWrite(LField);
}

void TSerializerObjectMapper::ReadXml(std::string_view AFieldName, const TMappedProperty& AProperty, TObject& AOwner) {
  TAbstractSerializer& S = Serializer();
  S.SetPreparedForIterator(false);
  if (!S.BeginObjectRead(AFieldName)) return;
  try {
    TObject* LObject = AProperty.GetObjectValue(AOwner);
    std::unique_ptr<TObject> LCreated;
    if (!LObject) {
      const std::string LName = S.BeginObjectPeek();
      if (!IsBlankValue(LName)) {
        LCreated = CreateItemByClassName(LName, GetFactories(), static_cast<const TClassInfo&>(AProperty.ValueType()));
        LObject = LCreated.get();
      }
    }
    if (LObject) {
      auto LMapper = NewInstance();
      LMapper->FSerializer = FSerializer;
      GetFactories();
      LMapper->FFactories = FFactories;
      LMapper->SetOnStringIntern(GetOnStringIntern());
      LMapper->SetMappedObject(LObject);
      LMapper->DoRead();
      if (LCreated) AProperty.SetObjectValue(AOwner, std::move(LCreated));
    }
  } catch (...) {
    S.EndObjectRead(AFieldName);
    throw;
  }
  S.EndObjectRead(AFieldName);
}

void TSerializerObjectMapper::WriteAggregation(const TMappedProperty& AProperty, TObject& AOwner) {
  if (TObject* LAggregated = AProperty.GetObjectValue(AOwner))
    WritePropertyListToDataSource(AProperty.AggregatedProperties(), *LAggregated, &AProperty);
}

// ---------------- lists ----------------

std::vector<TObject*> TSerializerObjectMapper::CalcChangedItems(const TObjectListBase& AItems) const {
  const auto* LOwner = dynamic_cast<const TQuilData*>(GetMappedObject());
  if (!FChangedItemsOnly || !LOwner || LOwner->GetAction() == TElementAction::eaNone) return AllItems(AItems);
  std::vector<TObject*> LItems;
  for (std::size_t i = 0; i < AItems.Count(); ++i) {
    TObject* LItem = AItems.ObjectAt(i);
    const auto* LData = dynamic_cast<const TQuilData*>(LItem);
    if (!LData || LData->GetAction() != TElementAction::eaNone) LItems.push_back(LItem);
  }
  return LItems;
}

bool TSerializerObjectMapper::BeginListRead(std::string_view) { return true; }
void TSerializerObjectMapper::BeginListWrite(std::string_view) {}
void TSerializerObjectMapper::EndListRead(std::string_view) {}
void TSerializerObjectMapper::EndListWrite(std::string_view) {}

void TSerializerObjectMapper::WriteInterface(const TMappedProperty& AProperty, const TObject& AOwner) {
  const std::string LField = GetFieldName(AProperty);
  if (const TObjectListBase* LList = AProperty.GetObjectListValue(AOwner)) {
    const std::vector<TObject*> LItems = CalcChangedItems(*LList);
    const std::string LListName = TAbstractSerializerHelper::ListNodeName(LList->ItemClass());
    BeginListWrite(LField);
    if (ImplementsSerialization(LList->ItemClass())) SerializeItems(Serializer(), LItems, LListName);
    else if (const std::string* LDeclared = DeclaredListElementName(AProperty))
      SerializeEnumerableWithObjectMapper(LItems, *LDeclared);
    else SerializeEnumerableWithObjectMapper(LItems, LListName);
    EndListWrite(LField);
  } else {
    const TValueListAccess* LAccess;
    if (const void* LValues = AProperty.GetValueListValue(AOwner, LAccess))
      WriteGenericItems(LField, static_cast<const TListInfo&>(AProperty.ValueType()), LValues);
  }
}

void TSerializerObjectMapper::SerializeEnumerableWithObjectMapper(const std::vector<TObject*>& AItems,
                                                                  std::string_view AListName) {
  TAbstractSerializer& S = Serializer();
  S.BeginObjectWrite(AListName);
  for (TObject* LItem : AItems) GetSubMapper(LItem).DoWrite();
  S.EndObjectWrite(AListName);
}

void TSerializerObjectMapper::WriteGenericItems(std::string_view AFieldName, const TListInfo& AType,
                                                const void* AList) {
  TAbstractSerializer& S = Serializer();
  const TValueListAccess& LAccess = *AType.ValueAccess();
  const TTypeInfo& LItem = AType.ItemType();
  const std::size_t LCount = LAccess.Count(AList);
  S.BeginObjectWrite(AFieldName);
  for (std::size_t i = 0; i < LCount; ++i) {
    switch (LItem.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64: S.AddInt64("Value", LAccess.GetOrdinal(AList, i)); break;
    case TTypeKind::tkBoolean: S.AddBoolean("Value", LAccess.GetOrdinal(AList, i) != 0); break;
    case TTypeKind::tkEnumeration:
      S.AddString("Value", static_cast<const TEnumInfo&>(LItem).NameOf(LAccess.GetOrdinal(AList, i)));
      break;
    case TTypeKind::tkFloat:
      if (IsDateType(LItem)) S.AddDateTime("Value", LAccess.GetFloat(AList, i));
      else S.AddFloat("Value", LAccess.GetFloat(AList, i));
      break;
    default: S.AddString("Value", LAccess.GetString(AList, i)); break;
    }
  }
  S.EndObjectWrite(AFieldName);
}

std::size_t TSerializerObjectMapper::ListNodeOccurrence(const TMappedProperty& AProperty, const TObject& AOwner,
                                                       const TClassInfo& AItemClass) const {
  if (!ListNodesShareParent()) return 0;
  const TMappedPropertyList* LSiblings = nullptr;
  const auto LHolds = [&AProperty](const TMappedPropertyList& AList) {
    for (const auto& p : AList)
      if (p.get() == &AProperty) return true;
    return false;
  };
  if (LHolds(MappedProperties())) {
    LSiblings = &MappedProperties();
  } else {
    for (const auto& p : MappedProperties())
      if (p->PropertyKind() == TMappedPropertyKind::pkAggregation && LHolds(p->AggregatedProperties())) {
        LSiblings = &p->AggregatedProperties();
        break;
      }
  }
  if (!LSiblings) return 0;
  std::size_t LBefore = 0;
  std::string LName;
  for (const auto& p : *LSiblings) {
    if (p.get() == &AProperty) break;
    if (p->PropertyKind() != TMappedPropertyKind::pkInterface || !p->CanRead(AOwner)) continue;
    const TObjectListBase* LOther = p->GetObjectListValue(AOwner);
    if (!LOther) continue;
    const TClassInfo& LClass = LOther->ItemClass();
    if (&LClass == &AItemClass) {
      ++LBefore;
    } else if (LClass.Name().size() == AItemClass.Name().size()) {
      if (LName.empty()) LName = TAbstractSerializerHelper::ListNodeName(AItemClass);
      if (TAbstractSerializerHelper::ListNodeName(LClass) == LName) ++LBefore;
    }
  }
  return LBefore;
}

namespace {

// Two list properties of one item class write two list nodes of one name, in declaration
// order; the tree reader finds the first by name, so a later one is found by its position.
// False when the document has fewer such nodes. A sequential reader meets them in order.
bool PositionAtListNode(TAbstractSerializer& S, std::string_view AListName, std::size_t AOccurrence) {
  if (AOccurrence == 0 || !dynamic_cast<TXmlSerializer*>(&S)) return true;
  auto LIterator = S.GetIterator(AListName);
  for (std::size_t i = 0; i <= AOccurrence; ++i)
    if (!LIterator->MoveNext()) return false;
  S.PrepareForIterator(*LIterator);
  return true;
}

} // namespace

void TSerializerObjectMapper::ReadInterface(std::string_view AFieldName, const TMappedProperty& AProperty,
                                            TObject& AOwner) {
  TAbstractSerializer& S = Serializer();
  if (TObjectListBase* LList = AProperty.GetObjectListValue(AOwner)) {
    const std::size_t LOccurrence = ListNodeOccurrence(AProperty, AOwner, LList->ItemClass());
    if (!BeginListRead(AFieldName)) return;
    try {
      const TListClass& LItems = ListClass(LList->ItemClass());
      if (!PositionAtListNode(S, LItems.NodeName, LOccurrence)) {
        // nothing of this list in the document
      } else if (LItems.SelfSerializing) {
        TAbstractSerializerHelper::Deserialize(S, *LList);
      } else {
        // a declared name first; documents written before it named the list after its items
        const std::string* LListName = DeclaredListElementName(AProperty);
        if (!LListName || !S.BeginObjectRead(*LListName))
          LListName = S.BeginObjectRead(LItems.NodeName) ? &LItems.NodeName : nullptr;
        if (LListName) {
          try {
            if (HasReadListDefaults(AOwner))
              if (auto* LDefaults = dynamic_cast<IReadListDefaults*>(&AOwner)) LDefaults->ListReadStarts(*LList);
            ReadList(*LList, ItemClassOf(AOwner, *LList));
          } catch (...) {
            S.EndObjectRead(*LListName);
            throw;
          }
          S.EndObjectRead(*LListName);
        }
      }
    } catch (...) {
      EndListRead(AFieldName);
      throw;
    }
    EndListRead(AFieldName);
  } else {
    const TValueListAccess* LAccess;
    if (void* LValues = AProperty.GetValueListValue(AOwner, LAccess))
      ReadGenericList(AFieldName, static_cast<const TListInfo&>(AProperty.ValueType()), LValues);
  }
}

void TSerializerObjectMapper::ReadList(TObjectListBase& AList, const TClassInfo& AItemClass) {
  TAbstractSerializer& S = Serializer();
  auto LIterator = S.GetIterator({});
  TItemFactories& LFactories = GetFactories();
  AddItemClassFactory(LFactories, AItemClass);
  AList.Clear();
  AList.Reserve(static_cast<std::size_t>(LIterator->GetItemCount()));
  if (FKnownFactoriesOf != &LFactories) {
    FKnownFactories.clear();
    FKnownFactoriesOf = &LFactories;
  }
  TItemMaker LMaker(LFactories, FKnownFactories, AItemClass, true);
  while (LIterator->MoveNext()) {
    S.PrepareForIterator(*LIterator);
    auto LItem = LMaker.Make(*LIterator);
    GetSubMapper(LItem.get()).DoRead();
    LeavePreparedItem(S);
    AList.AddObject(std::move(LItem));
  }
}

void TSerializerObjectMapper::ReadGenericList(std::string_view AFieldName, const TListInfo& AType, void* AList) {
  TAbstractSerializer& S = Serializer();
  const TValueListAccess& LAccess = *AType.ValueAccess();
  const TTypeInfo& LItem = AType.ItemType();
  if (!S.BeginObjectRead(AFieldName)) return;
  try {
    // a reload replaces the values, it does not append to them
    LAccess.Clear(AList);
    auto LIterator = S.GetIterator("Value");
    while (LIterator->MoveNext()) {
      switch (LItem.Kind()) {
      case TTypeKind::tkInteger: LAccess.AddOrdinal(AList, LIterator->AsInteger()); break;
      case TTypeKind::tkInt64: LAccess.AddOrdinal(AList, LIterator->AsInt64()); break;
      case TTypeKind::tkBoolean: LAccess.AddOrdinal(AList, LIterator->AsBoolean() ? 1 : 0); break;
      case TTypeKind::tkEnumeration: {
        const std::string LText = LIterator->AsString();
        const auto LOrdinal = static_cast<const TEnumInfo&>(LItem).OrdinalOf(LText);
        if (!LOrdinal) throw EConvertError::CreateFmt("Value {} does not exist in {}", LText, LItem.Name());
        LAccess.AddOrdinal(AList, *LOrdinal);
        break;
      }
      case TTypeKind::tkFloat:
        LAccess.AddFloat(AList, IsDateType(LItem) ? LIterator->AsDateTime() : LIterator->AsFloat());
        break;
      case TTypeKind::tkString: LAccess.AddString(AList, LIterator->AsString()); break;
      default: throw EMappingError("Unsupported item kind");
      }
    }
  } catch (...) {
    S.EndObjectRead(AFieldName);
    throw;
  }
  S.EndObjectRead(AFieldName);
}

// ---------------- variants ----------------

std::unique_ptr<TSerializerObjectMapper> TSerializerObjectMapperWithoutEncryption::NewInstance() const {
  return std::make_unique<TSerializerObjectMapperWithoutEncryption>();
}

std::unique_ptr<IMappedPropertyProvider> TSerializerObjectMapperWithoutEncryption::CreateMappedPropertyProvider() const {
  return std::make_unique<TSerializationMappedPropertyProviderNoEncryption>();
}

std::unique_ptr<TSerializerObjectMapper> TSerializerObjectMapperWithExplicitListName::NewInstance() const {
  return std::make_unique<TSerializerObjectMapperWithExplicitListName>();
}

bool TSerializerObjectMapperWithExplicitListName::BeginListRead(std::string_view AName) {
  return Serializer().BeginObjectRead(AName);
}
void TSerializerObjectMapperWithExplicitListName::BeginListWrite(std::string_view AName) {
  Serializer().BeginObjectWrite(AName);
}
void TSerializerObjectMapperWithExplicitListName::EndListRead(std::string_view AName) {
  Serializer().EndObjectRead(AName);
}
void TSerializerObjectMapperWithExplicitListName::EndListWrite(std::string_view AName) {
  Serializer().EndObjectWrite(AName);
}

std::unique_ptr<TSerializerObjectMapper> TSerializerObjectMapperWithoutOptimization::NewInstance() const {
  return std::make_unique<TSerializerObjectMapperWithoutOptimization>();
}

std::vector<TObject*> TSerializerObjectMapperWithoutOptimization::CalcChangedItems(const TObjectListBase& AItems) const {
  return AllItems(AItems);
}

// ---------------- lists of self-serializing objects ----------------

std::string TAbstractSerializerHelper::ListNodeName(const TClassInfo& AItemClass) {
  return AliasOf(AItemClass.Name()) + "List";
}

void TAbstractSerializerHelper::Serialize(TAbstractSerializer& ASerializer, const TObjectListBase& AList,
                                          std::string_view AListName) {
  SerializeItems(ASerializer, AllItems(AList), AListName);
}

void TAbstractSerializerHelper::Serialize(TAbstractSerializer& ASerializer, const TObjectListBase& AList) {
  Serialize(ASerializer, AList, ListNodeName(AList.ItemClass()));
}

void TAbstractSerializerHelper::Deserialize(TAbstractSerializer& ASerializer, TObjectListBase& AList,
                                            std::string_view AListName) {
  if (!ASerializer.BeginObjectRead(AListName)) return;
  try {
    auto LIterator = ASerializer.GetIterator({});
    TItemFactories LFactories;
    AddItemClassFactory(LFactories, AList.ItemClass());
    AList.Clear();
    AList.Reserve(static_cast<std::size_t>(LIterator->GetItemCount()));
    TKnownFactories LKnown;
    TItemMaker LMaker(LFactories, LKnown, AList.ItemClass(), false);
    while (LIterator->MoveNext()) {
      ASerializer.PrepareForIterator(*LIterator);
      auto LItem = LMaker.Make(*LIterator);
      ASerializer.Deserialize(*LItem, false);
      LeavePreparedItem(ASerializer);
      AList.AddObject(std::move(LItem));
    }
  } catch (...) {
    ASerializer.EndObjectRead(AListName);
    throw;
  }
  ASerializer.EndObjectRead(AListName);
}

void TAbstractSerializerHelper::Deserialize(TAbstractSerializer& ASerializer, TObjectListBase& AList) {
  Deserialize(ASerializer, AList, ListNodeName(AList.ItemClass()));
}

} // namespace quil
