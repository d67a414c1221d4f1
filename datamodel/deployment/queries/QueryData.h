/*
 * Describes a stored query as one record whose mapped properties say how it is persisted and
 * serialized, plus derived records that vary it. Changes in the field and filter lists have their
 * own virtual handlers, and the subscriptions are members, so they end with the query at the
 * latest. The access list is a member object too, and the IAclProvider methods hand out or
 * question that one object. Derived records change behaviour through virtual methods, such as the
 * kind QueryKind reports and whether UpdateHasOnlySingleFields does anything.
 */
#pragma once
// A stored query: its base, columns, filters, grouping, layout and access list.

#include <functional>

#include "datamodel/deployment/queries/QueryFilterData.h"

namespace quil {

using TQueryFilterList = TObjectList<TQueryFilterData>;
using TStringValueList = std::vector<std::string>;

class TQueryData : public TQuilData, public ISerializable, public IAclProvider {
  QUIL_RECORD(TQueryData, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Queries"}, Implements<ISerializable>{},
              Implements<IAclProvider>{});
  using enum TDatabaseMappingOption;
  // An empty text goes to the database as NULL, not as an empty string; ParentId follows the same
  // rule.
  QUIL_PROPERTY_SETTER(std::string, AdvancedSQLString, {}, Mapping{},
                       DatabaseMapping{"AdvancedSQLString", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_SETTER(std::string, AdvQueryLayout, {}, Mapping{});
  // The mapped name differs from the property name here, as it does for ParentId, ID and
  // ArrangedByTablename. Renaming the C++ property is harmless to stored data, but changing the
  // quoted name is not.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_OBJECT(TQueryFieldList, FieldList, (true), SerializationMapping{});
  QUIL_OBJECT(TMemoryStream, Filter, (), Mapping{});
  QUIL_OBJECT(TQueryFilterList, FilterList, (true), SerializationMapping{});
  QUIL_PROPERTY_SETTER(std::string, FilterText, {}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"}, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(bool, HasDynamicFilters, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, HasFilter, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsAdvancedQuery, false, Mapping{});
  QUIL_PROPERTY(TAdvQueryMode, AdvQueryMode, TAdvQueryMode::amBasicSelect, Mapping{});
  QUIL_PROPERTY_GETTER(std::string, KeyFieldID, Mapping{});
  QUIL_PROPERTY(std::string, Owner, {}, Mapping{});
  QUIL_PROPERTY_SETTER(TQueryBase, QueryBase, TQueryBase::qbClients, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"QueryId"}, DatabaseMapping{"QueryId", {dmoKeyField}});
  // Marked read-only for the database, so a value changed in memory is not written back with the
  // query.
  QUIL_PROPERTY(TAccessPrivileges, UserActions, {}, Direct, Mapping{}, DatabaseMapping{"UserActions", {dmoReadOnly}});
  QUIL_OBJECT(TStringList, Description, (), Mapping{});
  QUIL_PROPERTY_SETTER(std::string, IconID, {}, Mapping{});
  QUIL_OBJECT(TStringList, Grouping, (), Mapping{});
  QUIL_OBJECT(TMemoryStream, ColumnFilter, (), Mapping{});
  QUIL_PROPERTY_SETTER(std::string, ArrangedByTablename, {}, Mapping{"ArrangedByTable"});
  QUIL_PROPERTY_SETTER(bool, LoadedCompletly, false, Mapping{});
  QUIL_OBJECT(TStringValueList, TableIds, (), Mapping{});
  QUIL_PROPERTY(std::int32_t, TabIndex, 0, Direct, Mapping{});
  // Has no storage of its own: the macro goes through GetACL to FACLObject, and the aggregation is
  // tied to the query by its QueryId.
  QUIL_OBJECT_VIA(TACLObject, ACLObject, GetACL, MappingAggregation{"ACLObject", "QueryId", false, {}});
  QUIL_PROPERTY_GETTER(bool, IsArranged, Mapping{});
  QUIL_PROPERTY_GETTER(bool, CanArrange, Mapping{});
  // A text view of Description through GetDescriptionText, so the two cannot hold different
  // contents.
  QUIL_PROPERTY_ACCESSORS(std::string, DescriptionText, Mapping{});
  QUIL_PROPERTY_ACCESSORS(TQuilItemKind, QueryKind, Mapping{});
  QUIL_PROPERTY(bool, HasOnlySingleFields, false, Direct, Mapping{});
  QUIL_OBJECT(TStringList, AdditionalJoinStatements, (), Mapping{});

public:
  using TUpdateObjectFunc = std::function<bool()>;

  TQueryData();
  ~TQueryData() override;

  // Unpersisted hooks and references.
  TUpdateObjectFunc UpdateObjectFunc;
  std::shared_ptr<IQueryValidator> Validator;
  std::shared_ptr<IQueryTableListInitializer> TableInitializer;
  TQueryBaseData* GetQueryBaseClass() const noexcept { return FQueryBaseClass.Get(); }
  void SetQueryBaseClass(TQueryBaseData* AValue);
  bool GetIsInSerialization() const noexcept { return FIsInSerialization; }

  TACLObject& GetACL() noexcept { return FACLObject; }
  const TACLObject& GetACL() const noexcept { return FACLObject; }
  // The returned pointer refers to a member, so it is valid only as long as this query lives and
  // must not be deleted.
  TQuilData* GetAclObject() override { return &FACLObject; }
  TAccessPrivileges GetCurrentUserPrivileges() const override { return FACLObject.GetCurrentUserPrivileges(); }

  std::string GetKeyFieldID() const;
  bool GetIsArranged() const;
  bool GetCanArrange() const;
  std::string GetDescriptionText() const { return FDescription.GetText(); }
  void SetDescriptionText(const std::string& AValue);
  TQuilItemKind GetQueryKind() const { return QueryKind(); }
  // The kind follows from the class, so a value handed to the property is dropped. The empty
  // setter lets QueryKind be mapped like the other accessor properties without letting input
  // change what the object is.
  void SetQueryKind(TQuilItemKind) {}

  virtual void UpdateHasOnlySingleFields();
  // Derived records override this, and GetQueryKind calls it, so the mapped property reports the
  // kind of the actual object.
  virtual TQuilItemKind QueryKind() const { return TQuilItemKind::aiQuery; }
  void UpdatePropertyState();
  std::size_t CountActiveFields() const;

  void SetAction(TElementAction AValue) override;
  void DoChanged(TObject* ASender) override;
  void ResetAction() override;
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  virtual void FieldsChanged(TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction);
  virtual void FiltersChanged(TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction);
  void QueryChanged(TObject* ASender);
  void QueryBaseChanged();
  void CheckAndUpdateArrangement();

private:
  // Built with a pointer to its owner, so the access list belongs to this one query object and is
  // not interchangeable with another's.
  TACLObject FACLObject{this};
  TRecordRef<TQueryBaseData> FQueryBaseClass;
  bool FIsInSerialization = false;
  // Members are destroyed in reverse order, so both subscription containers go before the access
  // list and the property fields declared above them.
  std::vector<TSubscription> FSubscriptions;
  // Keyed by the item's address. An entry has to go when its item leaves, because a later item may
  // be allocated at the same address.
  std::unordered_map<const TObject*, TSubscription> FItemSubscriptions;
};

// Differs from its base only in the reported kind; storage, filters and access list are inherited
// unchanged.
class THDQueryData : public TQueryData {
  QUIL_RECORD(THDQueryData, TQueryData, ObjectMapping{});

public:
  TQuilItemKind QueryKind() const override { return TQuilItemKind::aiHDQuery; }
};

// Still reports aiHDQuery. It overrides Assign and IsStateEqualTo because it adds RefreshOnEnter;
// a further property here needs the same care in both.
class THDDashboardQueryData : public THDQueryData {
  QUIL_RECORD(THDDashboardQueryData, THDQueryData, ObjectMapping{});
  QUIL_PROPERTY(bool, RefreshOnEnter, false, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// An imported query keeps the flag it was read with.
class TQueryData_Import : public TQueryData {
  QUIL_RECORD(TQueryData_Import, TQueryData, ObjectMapping{}, MappedTableName{"SYS_Queries"});

public:
  // Being virtual, this also catches calls made from TQueryData's own code, so a recalculation
  // there cannot overwrite HasOnlySingleFields.
  void UpdateHasOnlySingleFields() override {}
};

} // namespace quil
