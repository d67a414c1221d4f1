/*
 * Maps objects to and from a document through a TAbstractSerializer: the class alias names an
 * object's own node, its properties become values inside it, and nested objects and list items go
 * through one reused sub-mapper. A run sets the serializer and the object, passes to
 * TObjectMapper, and comes back here through the Before and After hooks and the read and write
 * methods for each kind of value. FIsMainObjectNodeProcessed tells the hooks whether the object's
 * own node was already handled, so it is reset after a run, failed or not. The position in the
 * document is shared by all mappers on one serializer, so a node opened for reading is closed
 * again even when an exception passes. Thread-local state lets constructors ask whether a list
 * read makes them, and lets self-serializing items share one mapper.
 */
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

// Class names become node names, where angle brackets cannot stand. Each one is replaced by a
// single character, so the length stays the same: TBox<TItem> becomes TBox_TItem_.
// ListNodeOccurrence relies on that equal length.
std::string AliasOf(std::string AName) {
  for (char& c : AName)
    if (c == '<' || c == '>')
      c = '_';
  return AName;
}

// The cast is not checked, so the caller must already know that the kind is tkFloat, as both list
// methods do in their tkFloat case.
bool IsDateType(const TTypeInfo& AType) {
  const TFloatType t = static_cast<const TFloatInfo&>(AType).FloatType();
  return t == TFloatType::ftDateTime || t == TFloatType::ftDate || t == TFloatType::ftTime;
}

// Empty text counts as blank too, since the search then finds nothing.
bool IsBlankValue(std::string_view AText) {
  return AText.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The list node is written even when there are no items, so an empty list leaves an empty node
// behind. The items are dereferenced and must not be null.
void SerializeItems(TAbstractSerializer& ASerializer, const std::vector<TObject*>& AItems, std::string_view AListName) {
  ASerializer.BeginObjectWrite(AListName);
  for (TObject* item : AItems)
    ASerializer.Serialize(*item, false);
  ASerializer.EndObjectWrite(AListName);
}

// The pointers are borrowed: the list goes on owning the items, so the result may be used only
// while they stay in it.
std::vector<TObject*> AllItems(const TObjectListBase& AList) {
  std::vector<TObject*> items;
  items.reserve(AList.Count());
  for (std::size_t i = 0; i < AList.Count(); ++i)
    items.push_back(AList.ObjectAt(i));
  return items;
}

// Items of a data-item class are created by their own virtual constructor even when the
// class is not registered by name.
void AddItemClassFactory(TItemFactories& AFactories, const TClassInfo& AItemClass) {
  // A class that is no data item, or that cannot be created, gets no factory here. Making its
  // items is then left to what CreateItemByClassName can find.
  if (!AItemClass.InheritsFrom(TQuilData::StaticClassInfo()) || !AItemClass.CanCreate())
    return;
  // A factory already entered under this name stays in force.
  if (AFactories.contains(AItemClass.Name()))
    return;
  // The lambda keeps a pointer to the class description, not a copy, so the description must
  // outlive every factory map it is entered in.
  const TClassInfo* classRef = &AItemClass;
  AFactories.emplace(AItemClass.Name(), [classRef] { return classRef->Create(); });
}

// The class the items of the owner's list must be of: the list's own, or the narrower one the
// owner keeps them to (AKeepsItemClass: the owner's class may).
const TClassInfo& ItemClassOf(const TObject& AOwner, const TObjectListBase& AList, bool AKeepsItemClass) {
  // The flag spares the cast for owners known not to narrow their lists. An owner that does
  // implement the interface may still answer null for this list, and then the list's own class
  // holds.
  if (AKeepsItemClass)
    if (auto* owner = dynamic_cast<const IListItemClass*>(&AOwner))
      if (const TClassInfo* classRef = owner->ListItemClass(AList))
        return *classRef;
  return AList.ItemClass();
}

// The class name of the list item a read is making on this thread, while its factory runs.
thread_local std::string_view GMakingForRead;

// Names the class for the time the factory runs and clears it in the destructor, so a constructor
// that throws leaves no name behind for the next object. Only a view is kept: the text must
// outlive this object. An empty name means that the item is not made for a read.
struct TMakingForRead {
  explicit TMakingForRead(std::string_view AName) noexcept { GMakingForRead = AName; }
  ~TMakingForRead() { GMakingForRead = {}; }
};

// The items of lists are of a few classes: the factory of each is looked up by name once, not
// per item.
using TKnownFactories = std::vector<std::pair<std::string, const TItemFactory*>>;

// Makes the items of one list. The first item of a class goes through CreateItemByClassName, and
// its factory is then remembered in FKnown, so that later items of that class skip the lookup.
// FKnown belongs to the caller and may serve several lists, while FLast starts afresh with each
// maker.
class TItemMaker {
public:
  // AKnown: the factories found so far, in AFactories. AForRead: each item is read at once by
  // a mapper, inside an update bracket.
  TItemMaker(TItemFactories& AFactories, TKnownFactories& AKnown, const TClassInfo& AExpected, bool AForRead)
      : FFactories(AFactories), FKnown(AKnown), FExpected(AExpected), FForRead(AForRead) {}
  // Returns a new item for the node the iterator stands on, without reading it. For a class
  // already known, a factory that yields nothing or an object of a class outside FExpected raises
  // EMappingError.
  std::unique_ptr<TObject> Make(const TSerializerIterator& AIterator) {
    const std::pair<std::string, const TItemFactory*>* known = Known(AIterator);
    std::unique_ptr<TObject> item;
    if (!known) {
      std::string name = AIterator.GetCurrentName();
      {
        // This block ends before the name is moved into FKnown below, because GMakingForRead views
        // the characters of that very string.
        TMakingForRead making(FForRead ? std::string_view(name) : std::string_view());
        item = CreateItemByClassName(name, FFactories, FExpected);
      }
      // Classes beyond the limit are still made, but looked up by name for each item.
      if (FKnown.size() < CKnownLimit) {
        // The result of find is used unchecked: CreateItemByClassName must have left a factory
        // under exactly this name. The pointer also needs the map to keep its elements in place
        // when more are added.
        const TItemFactory* factory = &FFactories.find(name)->second;
        FKnown.emplace_back(std::move(name), factory);
        // The new entry counts as the last item's class, so the next search starts from it.
        FLast = FKnown.size() - 1;
      }
      return item;
    }
    {
      TMakingForRead making(FForRead ? std::string_view(known->first) : std::string_view());
      item = (*known->second)();
    }
    // Checked for each item although the factory is known, because FKnown outlives a single list:
    // a factory found for an earlier list may make a class that this list does not take.
    if (!item || !item->InheritsFrom(FExpected))
      throw EMappingError::CreateFmt("Class [{}] does not inherit from [{}]", known->first, FExpected.Name());
    return item;
  }

private:
  static constexpr std::size_t CKnownLimit = 16;
  // The items of a list are mostly of one class, or take turns between a few in a fixed
  // order: the class after the last one is tried first, then the last one, then the others.
  const std::pair<std::string, const TItemFactory*>* Known(const TSerializerIterator& AIterator) {
    // For items A, B, A, B: A is not known and becomes entry 0, then B is not known and becomes
    // entry 1. The third item tries the entry after 1, which wraps to 0, and finds A at once; the
    // fourth tries entry 1 and finds B. Each takes one comparison of names.
    const std::size_t count = FKnown.size();
    if (count == 0)
      return nullptr;
    // FLast starts as the largest size_t, so adding 1 wraps to 0 and the first search begins at
    // entry 0.
    const std::size_t next = FLast + 1 < count ? FLast + 1 : 0;
    if (AIterator.IsCurrentName(FKnown[next].first))
      return &FKnown[FLast = next];
    // The test against count keeps the starting value of FLast from being used as an index. With a
    // single entry, next and FLast are the same and the name is not compared twice.
    if (FLast < count && FLast != next && AIterator.IsCurrentName(FKnown[FLast].first))
      return &FKnown[FLast];
    for (std::size_t i = 0; i < count; ++i)
      if (i != next && i != FLast && AIterator.IsCurrentName(FKnown[i].first))
        return &FKnown[FLast = i];
    return nullptr;
  }
  TItemFactories& FFactories;
  TKnownFactories& FKnown;
  // where the last item's class stands in FKnown; before the first one at first
  std::size_t FLast = ~std::size_t{0};
  const TClassInfo& FExpected;
  const bool FForRead;
};

// Leaves a list item the iterator prepared but nothing entered (a class without mappings).
void LeavePreparedItem(TAbstractSerializer& ASerializer) {
  // BeforeReadObject returns before it opens any node when the class has no mapped properties, so
  // the item is then still prepared. Leaving it here takes the serializer back to the list before
  // the iterator moves on.
  if (!ASerializer.GetPreparedForIterator())
    return;
  ASerializer.SetPreparedForIterator(false);
  ASerializer.EndObjectRead({});
}

} // namespace

// The name must match exactly: when a derived class is being made, a base constructor that asks
// with its own class is told no.
bool MadeForRead(const TClassInfo& AClass) noexcept {
  if (GMakingForRead.empty() || GMakingForRead != AClass.Name())
    return false;
  // Cleared with the first yes, so that a second object of the same class made inside that
  // constructor, which no list read fills, is told no.
  GMakingForRead = {};
  return true;
}

TSerializerObjectMapper::TSerializerObjectMapper() = default;
TSerializerObjectMapper::~TSerializerObjectMapper() = default;

// GetSubMapper makes its mapper through this, so a variant must override it, or its nested objects
// would be mapped by the plain rules.
std::unique_ptr<TSerializerObjectMapper> TSerializerObjectMapper::NewInstance() const {
  return std::make_unique<TSerializerObjectMapper>();
}

// The provider decides which mappings a class gets; a variant changes what is mapped by returning
// another one.
std::unique_ptr<IMappedPropertyProvider> TSerializerObjectMapper::CreateMappedPropertyProvider() const {
  return std::make_unique<TSerializationMappedPropertyProvider>();
}

// Works on a mapper of its own, so the settings of other mappers play no part. Items are left out
// only where the object holding the list has an action itself, as CalcChangedItems decides.
bool TSerializerObjectMapper::WriteChangesToSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
  TSerializerObjectMapper mapper;
  mapper.SetChangedItemsOnly(true);
  return mapper.RunWrite(AObject, ASerializer);
}

// The serializer has to be set before UpdateDataSource, which takes its write mark from it. The
// result is false when the write failed and was taken back.
bool TSerializerObjectMapper::RunWrite(TObject& AObject, TAbstractSerializer& ASerializer) {
  auto track = UlvexLogger()->TrackMethod(this, "WriteToSerializer");
  SetSerializer(&ASerializer);
  SetMappedObject(&AObject);
  return UpdateDataSource();
}

namespace {
// The innermost read scope on this thread; the outer ones are reached through FOuter.
thread_local TSerializerObjectMapper::TReadScope* GReadScope = nullptr;
} // namespace

// Puts itself on top of this thread's scopes, and the destructor puts the outer one back. Scopes
// must therefore end in reverse order and on the thread that made them, as local variables do.
TSerializerObjectMapper::TReadScope::TReadScope(TAbstractSerializer& ASerializer) noexcept
    : FSerializer(ASerializer), FOuter(GReadScope) {
  GReadScope = this;
}

TSerializerObjectMapper::TReadScope::~TReadScope() {
  GReadScope = FOuter;
}

// Looks only at the innermost scope, never at the outer ones. It fits when it is for this very
// serializer, is not in the middle of a read, and has either no mapper or one of exactly the asked
// class. Null tells the caller to use a mapper of its own.
TSerializerObjectMapper::TReadScope* TSerializerObjectMapper::FreeScope(const TAbstractSerializer& ASerializer,
                                                                        const std::type_info& AClass) noexcept {
  TReadScope* scope = GReadScope;
  if (!scope || &scope->FSerializer != &ASerializer || scope->FBusy)
    return nullptr;
  // A scope without a mapper fits any class, but RunReadIn uses FMapper unchecked, so the caller
  // has to put one in first.
  if (!scope->FMapper)
    return scope;
  const TSerializerObjectMapper& mapper = *scope->FMapper;
  // A descendant does not count as the same class, since it may map by other rules, as the variant
  // without encryption does.
  return typeid(mapper) == AClass ? scope : nullptr;
}

// While the flag is set, FreeScope refuses this scope, so an item that starts another mapper read
// from within its own does not retarget the mapper that is still reading it. The flag is cleared
// on an exception too, so that the next item can use the scope.
bool TSerializerObjectMapper::RunReadIn(TReadScope& AScope, TObject& AObject) {
  struct TBusy {
    bool& Flag;
    explicit TBusy(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TBusy() { Flag = false; }
  } busy(AScope.FBusy);
  return AScope.FMapper->RunRead(AObject, AScope.FSerializer);
}

bool TSerializerObjectMapper::RunRead(TObject& AObject, TAbstractSerializer& ASerializer) {
  auto track = UlvexLogger()->TrackMethod(this, "ReadFromSerializer");
  SetSerializer(&ASerializer);
  SetMappedObject(&AObject);
  return ReadFromDatasource();
}

void TSerializerObjectMapper::NoSerializer() {
  throw EMappingError("The object mapper has no serializer");
}

// Nested objects and list items come back through this method on the sub-mapper, so one depth
// guard stands for each open level.
bool TSerializerObjectMapper::DoRead() {
  const TDocumentDepthGuard level;
  try {
    const bool result = TObjectMapper::DoRead();
    FIsMainObjectNodeProcessed = false;
    return result;
  } catch (...) {
    // The sub-mapper is reused for the next item. Were the flag left set, BeforeReadObject would
    // take that item's node as handled already and read nothing from it.
    FIsMainObjectNodeProcessed = false;
    throw;
  }
}

// The flag is reset on both ways out, as in DoRead. Left set, it would make BeforeWriteObject open
// no node for the next item, whose values would then land directly in the list node.
void TSerializerObjectMapper::DoWrite() {
  const TDocumentDepthGuard level;
  try {
    TObjectMapper::DoWrite();
  } catch (...) {
    FIsMainObjectNodeProcessed = false;
    throw;
  }
  FIsMainObjectNodeProcessed = false;
}

bool TSerializerObjectMapper::ReadFromDatasource() {
  const bool result = TObjectMapper::ReadFromDatasource();
  FIsMainObjectNodeProcessed = false;
  return result;
}

bool TSerializerObjectMapper::UpdateDataSource() {
  // A failed write takes back what it wrote, so that no caller saves half a document.
  std::unique_ptr<TSerializerWriteMark> mark;
  // The mark has to be taken before the base class writes its first node. Without a serializer
  // there is none, hence the test before Restore.
  if (FSerializer)
    mark = FSerializer->MarkWrite();
  const bool result = TObjectMapper::UpdateDataSource();
  FIsMainObjectNodeProcessed = false;
  if (!result && mark)
    mark->Restore();
  return result;
}

// A null object fails the cast as well and raises the same exception, with nil as its class. The
// mapper keeps only the pointer: the object must live as long as the mapper is run, and one added
// twice is serialized twice.
void TSerializerObjectMapper::AddAdditionalSerializedObject(TObject* AObject) {
  if (!dynamic_cast<ISerializable*>(AObject))
    throw EArgumentException::CreateFmt(
        "{}.AddAdditionalSerializedObject: AObject of class {} does not implement ISerializable",
        UlvexClassNameOf(typeid(*this)), AObject ? AObject->ClassName() : "nil");
  FAdditionalSerializations.push_back(AObject);
}

// Goes by the class the list declares, not by its items, so an empty list gets an answer too and
// the items of one list are all treated alike.
bool TSerializerObjectMapper::ImplementsSerialization(const TClassInfo& AClass) {
  return AClass.Supports<ISerializable>();
}

// Keeps the node name and the way of serializing for each item class, found by the address of its
// description. The reference is held during the read of a whole list; lists nested in its items do
// not disturb it, as they belong to the sub-mapper, which has its own entries.
const TSerializerObjectMapper::TListClass& TSerializerObjectMapper::ListClass(const TClassInfo& AItemClass) {
  for (const auto& known : FListClasses)
    if (known.ItemClass == &AItemClass)
      return known;
  TListClass classRef{&AItemClass, TAbstractSerializerHelper::ListNodeName(AItemClass),
                      ImplementsSerialization(AItemClass)};
  // a few item classes per mapper; beyond them it is made each time
  if (FListClasses.size() >= CListClassLimit) {
    // There is one spare slot: the next class beyond the limit overwrites it.
    FSpareListClass = std::move(classRef);
    return FSpareListClass;
  }
  return FListClasses.emplace_back(std::move(classRef));
}

const TSerializerObjectMapper::TListOwner& TSerializerObjectMapper::ListOwner(const TObject& AOwner) {
  // by the object's own type, which a class without a description of its own does not share
  const std::type_info* type = &typeid(AOwner);
  for (const auto& known : FListOwners)
    if (known.Type == type)
      return known;
  // Both casts are made once per owner class instead of once per list read. ReadInterface copies
  // the result, so later changes to the spare slot or to FListOwners do not reach it.
  FSpareListOwner = {type, dynamic_cast<const IReadListDefaults*>(&AOwner) != nullptr,
                     dynamic_cast<const IListItemClass*>(&AOwner) != nullptr};
  if (FListOwners.size() >= CListClassLimit)
    return FSpareListOwner;
  FListOwners.push_back(FSpareListOwner);
  return FListOwners.back();
}

// Returns the shared factories after making sure that the item class has been entered, if
// AddItemClassFactory accepts it.
TItemFactories& TSerializerObjectMapper::FactoriesWith(const TClassInfo& AItemClass) {
  TItemFactories& factories = GetFactories();
  // the list read found its item class among the known ones mostly: the factory is looked up
  // once per class
  for (auto& known : FListClasses)
    if (known.ItemClass == &AItemClass) {
      // The map itself is remembered, not just a yes, so the class is entered again if another map
      // is in use.
      if (known.FactoryAdded != &factories) {
        AddItemClassFactory(factories, AItemClass);
        known.FactoryAdded = &factories;
      }
      return factories;
    }
  AddItemClassFactory(factories, AItemClass);
  return factories;
}

// Made on first need and held by a shared pointer, because the sub-mappers use the same map: a
// factory added at one level is there at the others.
TItemFactories& TSerializerObjectMapper::GetFactories() {
  if (!FFactories)
    FFactories = std::make_shared<TItemFactories>();
  return *FFactories;
}

// There is one sub-mapper per mapper, pointed at each object in turn, so the number of mappers
// follows the depth of nesting and not the number of items: a list of a thousand items that each
// hold a list takes three. The result serves only AObject and only until the next call, so finish
// with one object before asking for another.
TSerializerObjectMapper& TSerializerObjectMapper::GetSubMapper(TObject* AObject) {
  if (!FSubMapper) {
    FSubMapper = NewInstance();
    // Makes the map if there is none yet; otherwise the copy in the next line would be null and
    // the sub-mapper would build a map of its own.
    GetFactories();
    FSubMapper->FFactories = FFactories;
    FSubMapper->UseKeyholdOf(*this);
  }
  // Renewed on each call, since the sub-mapper is kept while its owner may be run with another
  // serializer or mode.
  FSubMapper->FSerializer = FSerializer;
  FSubMapper->FChangedItemsOnly = FChangedItemsOnly;
  // a copy of the pool's handler for every item only where there is one
  if (GetOnStringIntern() || FSubMapper->GetOnStringIntern())
    FSubMapper->SetOnStringIntern(GetOnStringIntern());
  FSubMapper->SetMappedObject(AObject);
  return *FSubMapper;
}

std::string TSerializerObjectMapper::GetClassAlias() const {
  return GetMappedObject() ? AliasOf(GetMappedObject()->ClassName()) : std::string();
}

// Returns a reference so that opening and closing a node makes no new string. An alias kept in
// FNoAlias lasts only until the next call that has to use that slot.
const std::string& TSerializerObjectMapper::MappedClassAlias() {
  if (!GetMappedObject()) {
    FNoAlias = GetClassAlias();
    return FNoAlias;
  }
  // the class the mappings were found for, without asking the object again
  const TClassInfo* classRef = MappedClass();
  // Without a mapped class the object is asked for its own.
  if (!classRef)
    classRef = &GetMappedObject()->ClassInfo();
  // the object node opens and closes with it: the close finds the open's at once
  if (FLastAlias && FLastAlias->first == classRef)
    return FLastAlias->second;
  // reserved at once, so that an alias handed out never moves
  if (FAliases.capacity() == 0)
    FAliases.reserve(16);
  for (const auto& known : FAliases)
    if (known.first == classRef) {
      FLastAlias = &known;
      return known.second;
    }
  // a few classes per mapper; beyond them the alias is made each time
  if (FAliases.size() >= 16) {
    // This limit must not exceed the number reserved above: growing past it would move the entries
    // and leave FLastAlias, and any alias still in use, pointing at freed memory.
    FNoAlias = GetClassAlias();
    return FNoAlias;
  }
  FLastAlias = &FAliases.emplace_back(classRef, GetClassAlias());
  return FLastAlias->second;
}

// ---------------- object nodes ----------------

bool TSerializerObjectMapper::BeforeWriteObject(const TMappedPropertyList&, TObject& AOwner,
                                                const TMappedProperty* AAggregation) {
  // True tells the base class to write the properties into the current node, which
  // AfterWriteObject closes later. False means that the object has been written and its node
  // closed here.
  TAbstractSerializer& S = Serializer();
  if (!FIsMainObjectNodeProcessed) {
    S.BeginObjectWrite(MappedClassAlias());
    FIsMainObjectNodeProcessed = true;
    return true;
  }
  if (!AAggregation)
    return true;
  const std::string& name = AAggregation->PropertyName();
  // Tested before the mapping attribute, so a class that has both serializes itself.
  // BeforeReadObject asks in the same order, which keeps the two notations alike.
  if (dynamic_cast<ISerializable*>(&AOwner)) {
    S.BeginObjectWrite(name);
    S.Serialize(AOwner, false);
    S.EndObjectWrite(name);
    return false;
  }
  if (AOwner.ClassInfo().HasAttribute<ObjectMapping>()) {
    // The sub-mapper adds the object's own class node inside the property node: Address of class
    // TAddress gives Address, then TAddress, then the values. An aggregation without a mapping of
    // its own has its values directly in Address.
    S.BeginObjectWrite(name);
    try {
      GetSubMapper(&AOwner).DoWrite();
    } catch (...) {
      S.EndObjectWrite(name);
      throw;
    }
    S.EndObjectWrite(name);
    return false;
  }
  S.BeginObjectWrite(name);
  return true;
}

void TSerializerObjectMapper::AfterWriteObject(const TMappedPropertyList&, TObject&,
                                               const TMappedProperty* AAggregation) {
  TAbstractSerializer& S = Serializer();
  if (AAggregation) {
    S.EndObjectWrite(AAggregation->PropertyName());
    return;
  }
  // The additional objects go inside the main node, after the mapped properties and in the order
  // they were added; AfterReadObject reads them in the same order.
  for (TObject* object : FAdditionalSerializations)
    S.Serialize(*object, false);
  S.EndObjectWrite(MappedClassAlias());
}

bool TSerializerObjectMapper::BeforeReadObject(const TMappedPropertyList& AList, TObject& AOwner,
                                               const TMappedProperty* AAggregation) {
  // Returns before any node is opened. AfterReadObject makes the same test, so it closes nothing
  // in that case.
  if (AList.empty())
    return false;
  TAbstractSerializer& S = Serializer();
  if (!FIsMainObjectNodeProcessed) {
    // Set before the node is looked for, so it is set even when the node is missing; DoRead resets
    // it either way.
    FIsMainObjectNodeProcessed = true;
    if (!S.BeginObjectRead(MappedClassAlias()))
      return false;
    // Announces the same names that ReadProperties asks AllPlaced for later.
    S.ExpectValues(AList.StoredNames());
    return true;
  }
  if (!AAggregation)
    return false;
  const std::string& name = AAggregation->PropertyName();
  if (dynamic_cast<ISerializable*>(&AOwner)) {
    // A missing node leaves the aggregated object as it is. The result is false either way, since
    // the base class has nothing left to read here.
    if (S.BeginObjectRead(name)) {
      try {
        S.Deserialize(AOwner, false);
      } catch (...) {
        S.EndObjectRead(name);
        throw;
      }
      S.EndObjectRead(name);
    }
    return false;
  }
  if (AOwner.ClassInfo().HasAttribute<ObjectMapping>()) {
    // The sub-mapper expects the object's class node inside the property node, as
    // BeforeWriteObject left it.
    if (S.BeginObjectRead(name)) {
      try {
        GetSubMapper(&AOwner).DoRead();
      } catch (...) {
        S.EndObjectRead(name);
        throw;
      }
      S.EndObjectRead(name);
    }
    return false;
  }
  if (!S.BeginObjectRead(name))
    return false;
  S.ExpectValues(AList.StoredNames());
  return true;
}

void TSerializerObjectMapper::AfterReadObject(const TMappedPropertyList& AList, TObject&,
                                              const TMappedProperty* AAggregation) {
  if (AList.empty())
    return;
  TAbstractSerializer& S = Serializer();
  if (AAggregation) {
    S.EndObjectRead(AAggregation->PropertyName());
    return;
  }
  // Read while the main node is still open, because that is where AfterWriteObject put them.
  for (TObject* object : FAdditionalSerializations)
    S.Deserialize(*object, false);
  S.EndObjectRead(MappedClassAlias());
}

void TSerializerObjectMapper::AfterReadAggregation(const TMappedPropertyList& AList, TObject& AOwner,
                                                   const TMappedProperty& AAggregation) {
  AfterReadObject(AList, AOwner, &AAggregation);
}

// ---------------- values ----------------

TXmlSerializer* TSerializerObjectMapper::PlacedReader() const {
  // a descendant may find or convert values by rules of its own
  return FSerializer && typeid(*FSerializer) == typeid(TXmlSerializer) ? static_cast<TXmlSerializer*>(FSerializer)
                                                                       : nullptr;
}

namespace {
// As TMappedProperty::EnumOrdinalFromString converts the text.
std::int64_t EnumOrdinal(const TMappedPropertyList::TReadStep& AStep, std::string_view AText) {
  const TEnumInfo* type = AStep.Enum;
  if (type) {
    // The remembered ordinal is only a hint, compared with the text again before use. A stale
    // value costs a full conversion and never gives a wrong result, so relaxed ordering is enough.
    // With identifiers red and green, the first green is converted to 1 and stored; the next green
    // matches identifier 1 and returns at once.
    const std::int32_t last = AStep.LastIdentifier.load(std::memory_order_relaxed);
    if (last >= 0 && last < type->Count() && type->Identifiers()[static_cast<std::size_t>(last)] == AText)
      return last;
  }
  const std::int64_t ordinal = TMappedProperty::EnumOrdinalFromString(*AStep.ValueType, AText);
  // only a text that is the identifier as written stands for its ordinal when it comes again
  if (type && type->InRange(ordinal) && type->Identifiers()[static_cast<std::size_t>(ordinal)] == AText)
    AStep.LastIdentifier.store(static_cast<std::int32_t>(ordinal), std::memory_order_relaxed);
  return ordinal;
}
} // namespace

// Takes the quick way only with exactly the XML reader and a plan that has one step for each
// property; otherwise the base class reads them all. In the quick way the properties are still set
// in the order of the plan, and a step that ReadPlaced declines goes through the ordinary read.
void TSerializerObjectMapper::ReadProperties(const TMappedPropertyList& AList, TObject& AOwner) {
  TXmlSerializer* reader = PlacedReader();
  const auto plan = AList.ReadPlan();
  if (!reader || plan.size() != AList.size())
    return TObjectMapper::ReadProperties(AList, AOwner);
  // the element's values found at once; nested objects and lists are read inside it
  const TXmlSerializer::TPlacedValues values = reader->AllPlaced(AList.StoredNames());
  if (!values.Found)
    return TObjectMapper::ReadProperties(AList, AOwner);
  const TStringInternEvent* intern = GetOnStringIntern() ? &GetOnStringIntern() : nullptr;
  for (const auto& step : plan)
    if (!ReadPlaced(values, step, intern, AOwner))
      ReadPropertyFromDataSource(*step.Property, AOwner);
}

// True means that the property is dealt with, also when it was skipped or had no value. False
// means that nothing was done and the ordinary read has to take over.
bool TSerializerObjectMapper::ReadPlaced(const TXmlSerializer::TPlacedValues& AValues,
                                         const TMappedPropertyList::TReadStep& AStep, const TStringInternEvent* AIntern,
                                         TObject& AOwner) {
  using enum TMappedPropertyKind;
  // A negative place is no index into the values. It has to be ruled out before the cast, which
  // would turn it into a huge number.
  if (AStep.Place < 0 || static_cast<std::size_t>(AStep.Place) >= AValues.Count)
    return false;
  switch (AStep.Kind) {
  case pkString:
  case pkInteger:
  case pkBoolean:
  case pkInt64:
    break;
  // a pool that sees every text gets the identifier as ever
  case pkEnum:
    if (AIntern)
      return false;
    break;
  default:
    return false;
  }
  const TMappedProperty& property = *AStep.Property;
  // A property that may not be read now is skipped for good: with false the caller would try it
  // again the ordinary way.
  if (!AStep.ReadsAlways && !property.CanRead(AOwner))
    return true;
  try {
    std::string buffer;
    std::string_view text;
    // Without a value in the document the property keeps what it has, such as a default from the
    // constructor.
    if (!TXmlSerializer::PlacedValueText(AValues, AStep.Place, buffer, text))
      return true;
    // the base class's setters, without the way through the property's description
    const TPropertyAccessor* direct = AStep.Accessor;
    switch (AStep.Kind) {
    case pkInteger: {
      // The text is parsed before it is known whether the property can be written, so malformed
      // text raises even for a property that is then left alone.
      const std::int32_t v = TXmlSerializer::ParseInteger(text);
      if (!direct)
        property.SetIntegerValue(AOwner, v);
      else if (AStep.Writable)
        direct->SetOrdinal(AOwner, IntegerOrdinal(AStep.UnsignedLong, v));
      break;
    }
    case pkBoolean: {
      const bool v = TXmlSerializer::ParseBoolean(text);
      if (!direct)
        property.SetBooleanValue(AOwner, v);
      else if (AStep.Writable)
        direct->SetOrdinal(AOwner, v ? 1 : 0);
      break;
    }
    case pkInt64: {
      const std::int64_t v = TXmlSerializer::ParseInt64(text);
      if (!direct)
        property.SetInt64Value(AOwner, v);
      else if (AStep.Writable)
        direct->SetOrdinal(AOwner, v);
      break;
    }
    case pkEnum:
      if (!direct)
        property.SetEnumValueFromString(AOwner, text);
      else if (AStep.Writable)
        direct->SetOrdinal(AOwner, EnumOrdinal(AStep, text));
      break;
    default: {
      // The text views either the buffer, which can be moved, or memory outside it, which has to
      // be copied. After the move the view must not be used any more.
      std::string v = text.data() == buffer.data() ? std::move(buffer) : std::string(text);
      // a secret never joins the shared string pool, which keeps its texts for good
      if (AIntern && !AStep.Secret)
        (*AIntern)(v);
      // Comes after the pool, which therefore gets the text as it was read. The value may be
      // changed here before it is set.
      TakeStringValue(property, v);
      if (!direct)
        property.SetStringValue(AOwner, std::move(v));
      else if (AStep.Writable)
        direct->SetString(AOwner, std::move(v));
      break;
    }
    }
  } catch (const std::exception& e) {
    // Logged here, where the property is known, and passed on so that the whole read fails.
    LogFailedRead(e, property);
    throw;
  }
  return true;
}

// The readers of single values pass on the serializer's answer unchanged: false means that no
// value was found under the name.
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
bool TSerializerObjectMapper::ReadText(std::string_view AFieldName, std::string& ABuffer, std::string_view& AText) {
  return Serializer().TryGetText(AFieldName, ABuffer, AText);
}

void TSerializerObjectMapper::ReadStream(std::string_view AFieldName, TStream& AValue) {
  // read aside first: an absent value leaves the stream alone, a present one replaces it whole
  TMemoryStream read;
  if (Serializer().TryGetStream(AFieldName, read))
    ReplaceStreamContent(AValue, read);
}

void TSerializerObjectMapper::ReadStrings(std::string_view AFieldName, TStringList& AValue) {
  Serializer().GetStrings(AFieldName, AValue);
}

// Gives the members as one text separated by commas: option nodes with the values a and b give
// a,b. False means only that the node is missing. A node without members gives true and an empty
// text, so an empty set can be told from an absent one.
bool TSerializerObjectMapper::ReadSet(std::string_view AFieldName, std::string& AValue, const TTypeInfo&) {
  TAbstractSerializer& S = Serializer();
  if (!S.BeginObjectRead(AFieldName))
    return false;
  AValue.clear();
  bool any = false;
  try {
    // The iterator stays null when the node has no child nodes, and the loop is then passed over.
    auto iterator = S.HoldsNoObjects() ? nullptr : S.GetIterator("option");
    while (iterator && iterator->MoveNext()) {
      if (any)
        AValue += ',';
      AValue += iterator->AsString();
      any = true;
    }
  } catch (...) {
    S.EndObjectRead(AFieldName);
    throw;
  }
  // The node has to be closed before the older notation is tried, because that looks the same name
  // up again from the parent.
  S.EndObjectRead(AFieldName);
  // the older notation: the members as the element's own text, which only a document tree
  // can look at again; a sequential reader has moved past it
  if (!any && (!dynamic_cast<TXmlSerializer*>(&S) || !S.TryGetString(AFieldName, AValue)))
    AValue.clear();
  // An empty element may still hold the line breaks and indentation of its layout, which are not
  // members.
  if (IsBlankValue(AValue))
    AValue.clear();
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
// The identifier is written, not the number, so reordering the enumeration keeps old documents
// readable while renaming a member does not. The cast needs AType to be an enumeration.
void TSerializerObjectMapper::WriteEnum(const TMappedProperty& AProperty, const TTypeInfo& AType, std::int64_t AValue) {
  Serializer().AddString(GetFieldName(AProperty), static_cast<const TEnumInfo&>(AType).NameOf(AValue));
}
void TSerializerObjectMapper::WriteFloat(const TMappedProperty& AProperty, double AValue) {
  Serializer().AddFloat(GetFieldName(AProperty), AValue);
}
// Goes out as decimal text, with the sign in front when negative, rather than through AddInt64.
void TSerializerObjectMapper::WriteInt64(const TMappedProperty& AProperty, std::int64_t AValue) {
  Serializer().AddString(GetFieldName(AProperty), std::to_string(AValue));
}
void TSerializerObjectMapper::WriteInteger(const TMappedProperty& AProperty, std::int32_t AValue) {
  Serializer().AddInteger(GetFieldName(AProperty), AValue);
}
// A null value is added as an empty string, exactly as WriteString would add an empty one, so the
// two look alike in the document.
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
  // Writes the field node even for a null object. Otherwise the object's class node goes inside
  // it, and from its name ReadXml learns which class to create.
  TAbstractSerializer& S = Serializer();
  const std::string field = GetFieldName(AProperty);
  S.BeginObjectWrite(field);
  if (AValue)
    GetSubMapper(AValue).DoWrite();
  S.EndObjectWrite(field);
}

void TSerializerObjectMapper::ReadXml(std::string_view AFieldName, const TMappedProperty& AProperty, TObject& AOwner) {
  TAbstractSerializer& S = Serializer();
  // Drops a leftover iterator position, so that the field's node is looked up by its name.
  S.SetPreparedForIterator(false);
  if (!S.BeginObjectRead(AFieldName))
    return;
  try {
    // An object that is already there is read in place and stays the same instance, so pointers to
    // it remain valid. Only a missing one is created.
    TObject* object = AProperty.GetObjectValue(AOwner);
    std::unique_ptr<TObject> created;
    if (!object) {
      // The name of the node inside the field names the class: Address holding TAddress creates a
      // TAddress. In an empty field node the name is blank, nothing is created and the property
      // stays null.
      const std::string name = S.BeginObjectPeek();
      if (!IsBlankValue(name)) {
        created = CreateItemByClassName(name, GetFactories(), static_cast<const TClassInfo&>(AProperty.ValueType()));
        object = created.get();
      }
    }
    if (object) {
      GetSubMapper(object).DoRead();
      // The new object goes to its owner only after it has been read. If the read throws, it is
      // destroyed here and the property stays null.
      if (created)
        AProperty.SetObjectValue(AOwner, std::move(created));
    }
  } catch (...) {
    S.EndObjectRead(AFieldName);
    throw;
  }
  S.EndObjectRead(AFieldName);
}

void TSerializerObjectMapper::WriteAggregation(const TMappedProperty& AProperty, TObject& AOwner) {
  // A null aggregation writes no node at all, unlike a null object in WriteXml. The property is
  // passed along so that the Before and After hooks open and close a node under its name.
  if (TObject* aggregated = AProperty.GetObjectValue(AOwner))
    WritePropertyListToDataSource(AProperty.AggregatedProperties(), *aggregated, &AProperty);
}

// ---------------- lists ----------------

std::vector<TObject*> TSerializerObjectMapper::CalcChangedItems(const TObjectListBase& AItems) const {
  // The test is made on the mapped object, which for a list inside an aggregation is the object
  // around it. With no action there, all items are written. With an action, three items of which
  // only the second has one give just that second item.
  const auto* owner = dynamic_cast<const TQuilData*>(GetMappedObject());
  if (!FChangedItemsOnly || !owner || owner->GetAction() == TElementAction::eaNone)
    return AllItems(AItems);
  std::vector<TObject*> items;
  for (std::size_t i = 0; i < AItems.Count(); ++i) {
    TObject* item = AItems.ObjectAt(i);
    const auto* data = dynamic_cast<const TQuilData*>(item);
    // An item that is no data item cannot tell whether it changed, so it is kept.
    if (!data || data->GetAction() != TElementAction::eaNone)
      items.push_back(item);
  }
  return items;
}

// By default a list gets no node under its field name: its list node stands directly in the
// owner's node. The explicit-name variant overrides these four to add one. False makes
// ReadInterface skip the list, without a call of EndListRead.
bool TSerializerObjectMapper::BeginListRead(std::string_view) {
  return true;
}
void TSerializerObjectMapper::BeginListWrite(std::string_view) {}
void TSerializerObjectMapper::EndListRead(std::string_view) {}
void TSerializerObjectMapper::EndListWrite(std::string_view) {}

void TSerializerObjectMapper::WriteInterface(const TMappedProperty& AProperty, const TObject& AOwner) {
  const std::string field = GetFieldName(AProperty);
  if (const TObjectListBase* list = AProperty.GetObjectListValue(AOwner)) {
    const std::vector<TObject*> items = CalcChangedItems(*list);
    const std::string listName = TAbstractSerializerHelper::ListNodeName(list->ItemClass());
    BeginListWrite(field);
    // Self-serializing items stay under the node name derived from their class even when the
    // property declares another; ReadInterface looks for them there.
    if (ImplementsSerialization(list->ItemClass()))
      SerializeItems(Serializer(), items, listName);
    else if (const std::string* declared = AProperty.ListElementName())
      SerializeEnumerableWithObjectMapper(items, *declared);
    else
      SerializeEnumerableWithObjectMapper(items, listName);
    EndListWrite(field);
  } else {
    const TValueListAccess* access;
    if (const void* values = AProperty.GetValueListValue(AOwner, access))
      WriteGenericItems(field, static_cast<const TListInfo&>(AProperty.ValueType()), values);
  }
}

// Each item writes its own class node inside the list node, which is how the read finds the class
// to create. A list of TOrder gives TOrderList with one TOrder node per item.
void TSerializerObjectMapper::SerializeEnumerableWithObjectMapper(const std::vector<TObject*>& AItems,
                                                                  std::string_view AListName) {
  TAbstractSerializer& S = Serializer();
  S.BeginObjectWrite(AListName);
  for (TObject* item : AItems)
    GetSubMapper(item).DoWrite();
  S.EndObjectWrite(AListName);
}

// The declared item type decides how the values are written; ReadGenericList looks for the same
// Value nodes and must be kept in step. An empty list still writes its node, so that reading it
// back empties the list.
void TSerializerObjectMapper::WriteGenericItems(std::string_view AFieldName, const TListInfo& AType,
                                                const void* AList) {
  TAbstractSerializer& S = Serializer();
  const TValueListAccess& access = *AType.ValueAccess();
  const TTypeInfo& item = AType.ItemType();
  const std::size_t count = access.Count(AList);
  S.BeginObjectWrite(AFieldName);
  for (std::size_t i = 0; i < count; ++i) {
    switch (item.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      S.AddInt64("Value", access.GetOrdinal(AList, i));
      break;
    case TTypeKind::tkBoolean:
      S.AddBoolean("Value", access.GetOrdinal(AList, i) != 0);
      break;
    case TTypeKind::tkEnumeration:
      S.AddString("Value", static_cast<const TEnumInfo&>(item).NameOf(access.GetOrdinal(AList, i)));
      break;
    case TTypeKind::tkFloat:
      if (IsDateType(item))
        S.AddDateTime("Value", access.GetFloat(AList, i));
      else
        S.AddFloat("Value", access.GetFloat(AList, i));
      break;
    default:
      S.AddString("Value", access.GetString(AList, i));
      break;
    }
  }
  S.EndObjectWrite(AFieldName);
}

// Counts the lists declared before this one that use the same node name. If Orders and OldOrders
// both hold TOrder, both write a TOrderList node: Orders gets 0 and OldOrders gets 1.
std::size_t TSerializerObjectMapper::ListNodeOccurrence(const TMappedProperty& AProperty, const TObject& AOwner,
                                                        const TClassInfo& AItemClass) const {
  // without lists before it, no list node before its own can share its name
  if (!ListNodesShareParent() || AProperty.InterfacesBefore() == 0)
    return 0;
  const TMappedPropertyList* siblings = nullptr;
  // Compares addresses, so AProperty must be the very object from the mappings and not a copy.
  const auto holds = [&AProperty](const TMappedPropertyList& AList) {
    for (const auto& p : AList)
      if (p.get() == &AProperty)
        return true;
    return false;
  };
  if (holds(MappedProperties())) {
    siblings = &MappedProperties();
  } else {
    // The property may belong to an aggregation, whose lists stand in a node of their own, so only
    // the properties of that aggregation are its siblings. The search goes one level down.
    for (const auto& p : MappedProperties())
      if (p->PropertyKind() == TMappedPropertyKind::pkAggregation && holds(p->AggregatedProperties())) {
        siblings = &p->AggregatedProperties();
        break;
      }
  }
  if (!siblings)
    return 0;
  std::size_t before = 0;
  std::string name;
  for (const auto& p : *siblings) {
    if (p.get() == &AProperty)
      break;
    // Only lists that can be read and that exist at present are counted.
    if (p->PropertyKind() != TMappedPropertyKind::pkInterface || !p->CanRead(AOwner))
      continue;
    const TObjectListBase* other = p->GetObjectListValue(AOwner);
    if (!other)
      continue;
    const TClassInfo& classRef = other->ItemClass();
    if (&classRef == &AItemClass) {
      // The same class gives the same name, so no name has to be built.
      ++before;
    } else if (classRef.Name().size() == AItemClass.Name().size()) {
      if (name.empty())
        name = TAbstractSerializerHelper::ListNodeName(AItemClass);
      // Different classes can share a node name, because AliasOf maps brackets to underscores:
      // TBox<T> and TBox_T_ both give TBox_T_List. It keeps the length and the suffix is fixed, so
      // names of different lengths can never meet.
      if (TAbstractSerializerHelper::ListNodeName(classRef) == name)
        ++before;
    }
  }
  return before;
}

namespace {

// Two list properties of one item class write two list nodes of one name, in declaration
// order; the tree reader finds the first by name, so a later one is found by its position.
// False when the document has fewer such nodes. A sequential reader meets them in order.
bool PositionAtListNode(TAbstractSerializer& S, std::string_view AListName, std::size_t AOccurrence) {
  if (AOccurrence == 0 || !dynamic_cast<TXmlSerializer*>(&S))
    return true;
  auto iterator = S.GetIterator(AListName);
  // Moves one more time than there are nodes to pass: for occurrence 1 it moves twice and stops on
  // the second node. The next BeginObjectRead then enters that node instead of the first of its
  // name.
  for (std::size_t i = 0; i <= AOccurrence; ++i)
    if (!iterator->MoveNext())
      return false;
  S.PrepareForIterator(*iterator);
  return true;
}

} // namespace

// An object list whose node is not found keeps its items; only a list that the document holds is
// cleared and filled again. A property without an object list is read as a list of plain values.
void TSerializerObjectMapper::ReadInterface(std::string_view AFieldName, const TMappedProperty& AProperty,
                                            TObject& AOwner) {
  TAbstractSerializer& S = Serializer();
  if (TObjectListBase* list = AProperty.GetObjectListValue(AOwner)) {
    const std::size_t occurrence = ListNodeOccurrence(AProperty, AOwner, list->ItemClass());
    if (!BeginListRead(AFieldName))
      return;
    try {
      const TListClass& items = ListClass(list->ItemClass());
      if (!PositionAtListNode(S, items.NodeName, occurrence)) {
        // nothing of this list in the document
      } else if (items.SelfSerializing) {
        // The helper opens and closes the list node itself, under the same derived name.
        TAbstractSerializerHelper::Deserialize(S, *list);
      } else {
        // a declared name first; documents written before it named the list after its items
        const std::string* listName = AProperty.ListElementName();
        // From here listName is the node that was really opened, or null for none, so the closing
        // calls below always match the opening one.
        if (!listName || !S.BeginObjectRead(*listName))
          listName = S.BeginObjectRead(items.NodeName) ? &items.NodeName : nullptr;
        if (listName) {
          try {
            const TListOwner owner = ListOwner(AOwner);
            if (owner.ReadsListDefaults)
              if (auto* defaults = dynamic_cast<IReadListDefaults*>(&AOwner))
                defaults->ListReadStarts(*list);
            ReadList(*list, ItemClassOf(AOwner, *list, owner.KeepsItemClass));
          } catch (...) {
            S.EndObjectRead(*listName);
            throw;
          }
          S.EndObjectRead(*listName);
        }
      }
    } catch (...) {
      // Pairs with the BeginListRead above that returned true.
      EndListRead(AFieldName);
      throw;
    }
    EndListRead(AFieldName);
  } else {
    const TValueListAccess* access;
    if (void* values = AProperty.GetValueListValue(AOwner, access))
      ReadGenericList(AFieldName, static_cast<const TListInfo&>(AProperty.ValueType()), values);
  }
}

// Called with the list node open. A node without items therefore leaves the list empty, as it was
// when written.
void TSerializerObjectMapper::ReadList(TObjectListBase& AList, const TClassInfo& AItemClass) {
  TAbstractSerializer& S = Serializer();
  // each item read as it is found, not all of them looked at first
  auto iterator = S.HoldsNoObjects() ? nullptr : S.GetWalkingIterator();
  TItemFactories& factories = FactoriesWith(AItemClass);
  AList.Clear();
  if (!iterator)
    return;
  // lists are mostly short: room for a few at once instead of growing one by one
  AList.Reserve(8);
  // The remembered entries point into one particular map and mean nothing for another.
  if (FKnownFactoriesOf != &factories) {
    FKnownFactories.clear();
    FKnownFactoriesOf = &factories;
  }
  // True because DoRead follows at once on each new item, so its constructor may leave out
  // defaults that the read replaces.
  TItemMaker maker(factories, FKnownFactories, AItemClass, true);
  while (iterator->MoveNext()) {
    S.PrepareForIterator(*iterator);
    auto item = maker.Make(*iterator);
    // The item is read before it is added, so the list never holds a half-read one. If the read
    // throws, this item is destroyed and the items added before it stay.
    GetSubMapper(item.get()).DoRead();
    LeavePreparedItem(S);
    AList.AddObject(std::move(item));
  }
}

void TSerializerObjectMapper::ReadGenericList(std::string_view AFieldName, const TListInfo& AType, void* AList) {
  TAbstractSerializer& S = Serializer();
  const TValueListAccess& access = *AType.ValueAccess();
  const TTypeInfo& item = AType.ItemType();
  // A missing node leaves the values alone, while an empty one clears them.
  if (!S.BeginObjectRead(AFieldName))
    return;
  try {
    // a reload replaces the values, it does not append to them
    access.Clear(AList);
    auto iterator = S.HoldsNoObjects() ? nullptr : S.GetIterator("Value");
    while (iterator && iterator->MoveNext()) {
      switch (item.Kind()) {
      case TTypeKind::tkInteger:
        access.AddOrdinal(AList, iterator->AsInteger());
        break;
      case TTypeKind::tkInt64:
        access.AddOrdinal(AList, iterator->AsInt64());
        break;
      case TTypeKind::tkBoolean:
        access.AddOrdinal(AList, iterator->AsBoolean() ? 1 : 0);
        break;
      case TTypeKind::tkEnumeration: {
        const std::string text = iterator->AsString();
        const auto ordinal = static_cast<const TEnumInfo&>(item).OrdinalOf(text);
        // Tests whether the identifier is known, not whether its ordinal is zero, so the first
        // member of an enumeration passes. An unknown one ends the read instead of being skipped.
        if (!ordinal)
          throw EConvertError::CreateFmt("Value {} does not exist in {}", text, item.Name());
        access.AddOrdinal(AList, *ordinal);
        break;
      }
      case TTypeKind::tkFloat:
        // Dates share the float kind but have a text form of their own, so the same test as in
        // WriteGenericItems has to choose the conversion.
        access.AddFloat(AList, IsDateType(item) ? iterator->AsDateTime() : iterator->AsFloat());
        break;
      case TTypeKind::tkString:
        access.AddString(AList, iterator->AsString());
        break;
      default:
        throw EMappingError("Unsupported item kind");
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
  // Keeps nested objects and list items on the variant's own property provider, since GetSubMapper
  // makes its mapper here.
  return std::make_unique<TSerializerObjectMapperWithoutEncryption>();
}

std::unique_ptr<IMappedPropertyProvider>
TSerializerObjectMapperWithoutEncryption::CreateMappedPropertyProvider() const {
  return std::make_unique<TSerializationMappedPropertyProviderNoEncryption>();
}

std::unique_ptr<TSerializerObjectMapper> TSerializerObjectMapperWithExplicitListName::NewInstance() const {
  return std::make_unique<TSerializerObjectMapperWithExplicitListName>();
}

bool TSerializerObjectMapperWithExplicitListName::BeginListRead(std::string_view AName) {
  // A list then has two nodes: Orders, inside it TOrderList, and inside that the items. A missing
  // outer node makes ReadInterface leave the list as it is.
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

std::vector<TObject*>
TSerializerObjectMapperWithoutOptimization::CalcChangedItems(const TObjectListBase& AItems) const {
  // Ignores the changed-only setting, which GetSubMapper still hands on, so lists are written
  // whole at every level.
  return AllItems(AItems);
}

// ---------------- lists of self-serializing objects ----------------

std::string TAbstractSerializerHelper::ListNodeName(const TClassInfo& AItemClass) {
  // TBox<TItem> gives TBox_TItem_List. Writing and reading both take the name from here, so a
  // change would leave the lists in existing documents unfound.
  return AliasOf(AItemClass.Name()) + "List";
}

void TAbstractSerializerHelper::Serialize(TAbstractSerializer& ASerializer, const TObjectListBase& AList,
                                          std::string_view AListName) {
  SerializeItems(ASerializer, AllItems(AList), AListName);
}

void TAbstractSerializerHelper::Serialize(TAbstractSerializer& ASerializer, const TObjectListBase& AList) {
  Serialize(ASerializer, AList, ListNodeName(AList.ItemClass()));
}

// Reads a list whose items deserialize themselves. A missing node leaves the list untouched;
// otherwise its old items are dropped first.
void TAbstractSerializerHelper::Deserialize(TAbstractSerializer& ASerializer, TObjectListBase& AList,
                                            std::string_view AListName) {
  if (!ASerializer.BeginObjectRead(AListName))
    return;
  try {
    // items that read themselves through a mapper share one
    const TSerializerObjectMapper::TReadScope mappers(ASerializer);
    auto iterator = ASerializer.GetIterator({});
    // Must be declared before the known factories, which point into it; both last for this one
    // list only.
    TItemFactories factories;
    AddItemClassFactory(factories, AList.ItemClass());
    AList.Clear();
    AList.Reserve(static_cast<std::size_t>(iterator->GetItemCount()));
    TKnownFactories known;
    // False because the items read themselves and no mapper tells them which lists the document
    // replaced, so their constructors must fill in the defaults as usual.
    TItemMaker maker(factories, known, AList.ItemClass(), false);
    while (iterator->MoveNext()) {
      ASerializer.PrepareForIterator(*iterator);
      auto item = maker.Make(*iterator);
      ASerializer.Deserialize(*item, false);
      // Needed when the item's own read opened no node, as the iterator would otherwise go on from
      // inside that item.
      LeavePreparedItem(ASerializer);
      AList.AddObject(std::move(item));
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
