#pragma once
// The object mapper whose store is a serializer: an object becomes an object node named by
// its class, one value per mapped property, nested objects nested nodes, and lists list nodes
// with one node per item; reading creates list items and nested objects from the node names.

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/data/RttiUtils.h"
#include "core/mapping/ObjectMapper.h"
#include "core/mapping/ReadListDefaults.h"
#include "core/serialization/Serializers.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

namespace quil {

class TObjectListBase;

class TSerializerObjectMapper : public TObjectMapper {
public:
  TSerializerObjectMapper();
  ~TSerializerObjectMapper() override;

  // A mapper of this class writes or reads AObject; false after logging when that fails.
  // The caller loads the serializer before reading and saves it after writing.
  [[nodiscard]] static bool WriteToSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Write<TSerializerObjectMapper>(AObject, ASerializer);
  }
  [[nodiscard]] static bool ReadFromSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Read<TSerializerObjectMapper>(AObject, ASerializer);
  }
  // Writes only the changed items of the object's lists when the object itself is changed:
  // the form for deltas; files keep all their items.
  [[nodiscard]] static bool WriteChangesToSerializer(TObject& AObject, TAbstractSerializer& ASerializer);

  // The virtual constructor: a mapper of the same class, without object.
  virtual std::unique_ptr<TSerializerObjectMapper> NewInstance() const;

  // While one lives, the reads of ASerializer's objects by ReadFromSerializer (or a variant's)
  // on this thread share one mapper, of the kind the first read asks for, which keeps what it
  // found of their classes and its encryption library loaded: the form for reading a list of
  // objects that read themselves. A read inside another, or of another kind, gets a mapper of
  // its own; scopes nest.
  class TReadScope {
  public:
    explicit TReadScope(TAbstractSerializer& ASerializer) noexcept;
    ~TReadScope();
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

  private:
    friend class TSerializerObjectMapper;
    TAbstractSerializer& FSerializer;
    TReadScope* FOuter;
    std::unique_ptr<TSerializerObjectMapper> FMapper;
    bool FBusy = false;
  };

  TAbstractSerializer* GetSerializer() const noexcept { return FSerializer; }
  void SetSerializer(TAbstractSerializer* AValue) noexcept { FSerializer = AValue; }
  bool GetChangedItemsOnly() const noexcept { return FChangedItemsOnly; }
  void SetChangedItemsOnly(bool AValue) noexcept { FChangedItemsOnly = AValue; }

  [[nodiscard]] bool ReadFromDatasource() override;
  [[nodiscard]] bool UpdateDataSource() override;

  // Objects written after the mapped object's properties and read after them; each must
  // implement ISerializable (else EArgumentException). Not owned.
  void AddAdditionalSerializedObject(TObject* AObject);
  static bool ImplementsSerialization(const TClassInfo& AClass);
  TItemFactories& GetFactories();

protected:
  template <class M>
  [[nodiscard]] static bool Write(TObject& AObject, TAbstractSerializer& ASerializer) {
    M mapper;
    return mapper.RunWrite(AObject, ASerializer);
  }
  template <class M>
  [[nodiscard]] static bool Read(TObject& AObject, TAbstractSerializer& ASerializer) {
    if (TReadScope* scope = FreeScope(ASerializer, typeid(M))) {
      if (!scope->FMapper)
        scope->FMapper = std::make_unique<M>();
      return RunReadIn(*scope, AObject);
    }
    M mapper;
    return mapper.RunRead(AObject, ASerializer);
  }
  // The innermost scope of ASerializer on this thread when its mapper is free and of class
  // AClass or none yet; none else.
  static TReadScope* FreeScope(const TAbstractSerializer& ASerializer, const std::type_info& AClass) noexcept;
  static bool RunReadIn(TReadScope& AScope, TObject& AObject);
  bool RunWrite(TObject& AObject, TAbstractSerializer& ASerializer);
  bool RunRead(TObject& AObject, TAbstractSerializer& ASerializer);

  bool DoRead() override;
  void DoWrite() override;
  // Simple values straight from where the XML serializer's pass over the element found them,
  // past ReadInteger and its kin: a descendant that reads such values its own way overrides
  // this too.
  void ReadProperties(const TMappedPropertyList& AList, TObject& AOwner) override;
  std::unique_ptr<IMappedPropertyProvider> CreateMappedPropertyProvider() const override;
  void SecretValueMoved() override { Serializer().NoteSecretValue(); }
  std::string GetClassAlias() const override;
  bool BeforeReadObject(const TMappedPropertyList& AList, TObject& AOwner,
                        const TMappedProperty* AAggregation) override;
  void AfterReadObject(const TMappedPropertyList& AList, TObject& AOwner, const TMappedProperty* AAggregation) override;
  bool BeforeWriteObject(const TMappedPropertyList& AList, TObject& AOwner,
                         const TMappedProperty* AAggregation) override;
  void AfterWriteObject(const TMappedPropertyList& AList, TObject& AOwner,
                        const TMappedProperty* AAggregation) override;
  void AfterReadAggregation(const TMappedPropertyList& AList, TObject& AOwner,
                            const TMappedProperty& AAggregation) override;

  QUIL_MAPPER_STORE_READS(, override);
  bool ReadText(std::string_view AFieldName, std::string& ABuffer, std::string_view& AText) override;
  bool ReadSet(std::string_view AFieldName, std::string& AValue, const TTypeInfo& ASetType) override;
  void ReadInterface(std::string_view AFieldName, const TMappedProperty& AProperty, TObject& AOwner) override;
  void ReadXml(std::string_view AFieldName, const TMappedProperty& AProperty, TObject& AOwner) override;
  QUIL_MAPPER_STORE_WRITES(, override);
  void WriteNull(const TMappedProperty& AProperty) override;
  void WriteInterface(const TMappedProperty& AProperty, const TObject& AOwner) override;
  void WriteXml(const TMappedProperty& AProperty, TObject* AValue) override;
  void WriteAggregation(const TMappedProperty& AProperty, TObject& AOwner) override;

  // The items of a list to write.
  virtual std::vector<TObject*> CalcChangedItems(const TObjectListBase& AItems) const;
  virtual bool BeginListRead(std::string_view AName);
  virtual void BeginListWrite(std::string_view AName);
  virtual void EndListRead(std::string_view AName);
  virtual void EndListWrite(std::string_view AName);
  // The list nodes of an object's list properties are children of the object node itself.
  virtual bool ListNodesShareParent() const { return true; }

  // Points the mapper of this class kept for list items and nested objects at AObject.
  TSerializerObjectMapper& GetSubMapper(TObject* AObject);
  // Every item is of AItemClass: the list's own item class or a descendant its owner names.
  void ReadList(TObjectListBase& AList, const TClassInfo& AItemClass);
  // The factory of AItemClass's own items among the mapper's factories.
  TItemFactories& FactoriesWith(const TClassInfo& AItemClass);
  // Lists of simple values: one "Value" per item. A read replaces what the list held.
  void ReadGenericList(std::string_view AFieldName, const TListInfo& AType, void* AList);
  void WriteGenericItems(std::string_view AFieldName, const TListInfo& AType, const void* AList);
  void SerializeEnumerableWithObjectMapper(const std::vector<TObject*>& AItems, std::string_view AListName);
  // Every value read and written asks for it: inline, with the rare failure out of line.
  TAbstractSerializer& Serializer() const {
    if (!FSerializer) [[unlikely]]
      NoSerializer();
    return *FSerializer;
  }
  [[noreturn]] static void NoSerializer();

private:
  // The serializer as the plain XML serializer, whose reads ReadProperties may take over;
  // none for any other.
  TXmlSerializer* PlacedReader() const;
  // Reads the step's property when it is a simple value the serializer found by its place; false when it
  // is to be read as ever.
  // AIntern: the string pool's handler, none without one.
  bool ReadPlaced(const TXmlSerializer::TPlacedValues& AValues, const TMappedPropertyList::TReadStep& AStep,
                  const TStringInternEvent* AIntern, TObject& AOwner);
  // GetClassAlias of the mapped object, made once per class and mapper: every object node
  // opens and closes with it.
  const std::string& MappedClassAlias();
  // What a list read needs of its item class, found once per class and mapper.
  struct TListClass {
    const TClassInfo* ItemClass;
    std::string NodeName;
    bool SelfSerializing;
    // the factories that hold the item class's own factory already, if it has one
    const TItemFactories* FactoryAdded = nullptr;
  };
  static constexpr std::size_t CListClassLimit = 16;
  const TListClass& ListClass(const TClassInfo& AItemClass);
  // How many list properties before AProperty, in its own property list, write a list node of
  // the same name.
  std::size_t ListNodeOccurrence(const TMappedProperty& AProperty, const TObject& AOwner,
                                 const TClassInfo& AItemClass) const;
  // Whether the owner takes part in IReadListDefaults and IListItemClass, asked once per type.
  struct TListOwner {
    const std::type_info* Type;
    bool ReadsListDefaults;
    bool KeepsItemClass;
  };
  const TListOwner& ListOwner(const TObject& AOwner);

  std::vector<TObject*> FAdditionalSerializations;
  TAbstractSerializer* FSerializer = nullptr;
  bool FIsMainObjectNodeProcessed = false;
  bool FChangedItemsOnly = false;
  std::shared_ptr<TItemFactories> FFactories;
  std::unique_ptr<TSerializerObjectMapper> FSubMapper;
  std::vector<std::pair<const TClassInfo*, std::string>> FAliases;
  const std::pair<const TClassInfo*, std::string>* FLastAlias = nullptr;
  // The factories of the item classes that list reads of this mapper met, by element name;
  // they lie in FKnownFactoriesOf.
  std::vector<std::pair<std::string, const TItemFactory*>> FKnownFactories;
  const TItemFactories* FKnownFactoriesOf = nullptr;
  std::string FNoAlias;
  // a deque, so that an entry handed out stays where it is
  std::deque<TListClass> FListClasses;
  TListClass FSpareListClass{};
  std::vector<TListOwner> FListOwners;
  TListOwner FSpareListOwner{};
};

// moCrypted is ignored: values are written and read as they are.
class TSerializerObjectMapperWithoutEncryption : public TSerializerObjectMapper {
public:
  [[nodiscard]] static bool WriteToSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Write<TSerializerObjectMapperWithoutEncryption>(AObject, ASerializer);
  }
  [[nodiscard]] static bool ReadFromSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Read<TSerializerObjectMapperWithoutEncryption>(AObject, ASerializer);
  }
  std::unique_ptr<TSerializerObjectMapper> NewInstance() const override;

protected:
  std::unique_ptr<IMappedPropertyProvider> CreateMappedPropertyProvider() const override;
};

// A list node is wrapped into a node named by the list property's field name.
class TSerializerObjectMapperWithExplicitListName : public TSerializerObjectMapper {
public:
  [[nodiscard]] static bool WriteToSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Write<TSerializerObjectMapperWithExplicitListName>(AObject, ASerializer);
  }
  [[nodiscard]] static bool ReadFromSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Read<TSerializerObjectMapperWithExplicitListName>(AObject, ASerializer);
  }
  std::unique_ptr<TSerializerObjectMapper> NewInstance() const override;

protected:
  bool BeginListRead(std::string_view AName) override;
  void BeginListWrite(std::string_view AName) override;
  void EndListRead(std::string_view AName) override;
  void EndListWrite(std::string_view AName) override;
  bool ListNodesShareParent() const override { return false; }
};

// As the explicit-list-name form, always writing every item of a list.
class TSerializerObjectMapperWithoutOptimization : public TSerializerObjectMapperWithExplicitListName {
public:
  [[nodiscard]] static bool WriteToSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Write<TSerializerObjectMapperWithoutOptimization>(AObject, ASerializer);
  }
  [[nodiscard]] static bool ReadFromSerializer(TObject& AObject, TAbstractSerializer& ASerializer) {
    return Read<TSerializerObjectMapperWithoutOptimization>(AObject, ASerializer);
  }
  std::unique_ptr<TSerializerObjectMapper> NewInstance() const override;

protected:
  std::vector<TObject*> CalcChangedItems(const TObjectListBase& AItems) const override;
};

// Lists of objects that write and read themselves (ISerializable).
class TAbstractSerializerHelper {
public:
  // A node named AListName holding every item, each writing its own node.
  static void Serialize(TAbstractSerializer& ASerializer, const TObjectListBase& AList, std::string_view AListName);
  // The node named by the item class + "List".
  static void Serialize(TAbstractSerializer& ASerializer, const TObjectListBase& AList);
  // Empties the list and reads one item per child of the list node, created by its name.
  static void Deserialize(TAbstractSerializer& ASerializer, TObjectListBase& AList, std::string_view AListName);
  static void Deserialize(TAbstractSerializer& ASerializer, TObjectListBase& AList);
  // The list node's name for items of AItemClass.
  static std::string ListNodeName(const TClassInfo& AItemClass);
};

} // namespace quil
