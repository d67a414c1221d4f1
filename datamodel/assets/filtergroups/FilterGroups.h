#pragma once
// User-built conditions: a tree of filter groups (AND/OR and their negations) whose leaves
// point at typed query filters, the stand-alone condition record that owns such a tree with its
// filters, and the console's live filtered view of a list.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/QuilLanguage.h"
#include "core/data/RecordRef.h"
#include "datamodel/assets/softwareclasses/SoftwareClasses.h"
#include "datamodel/deployment/queries/QueryFilterData.h"

namespace quil {

QUIL_ENUM(TFilterJoinKind, std::uint8_t, jkAnd, jkOr, jkExceptAnd, jkExceptOr);

// The queries that come with the product.
inline constexpr std::array<std::string_view, 17> CBuiltInQueryIds{
    "{358DD323-5472-4F18-9161-A758F88B3B10}", "{F0D335A5-E704-4479-AB86-F64D2BE0FC14}",
    "{075ACDAC-5D6A-4BAB-86DD-2C06D6EEFC6E}", "{0E5799B2-6A37-4A8E-9305-EF36CD79643D}",
    "{8CB61E57-0AA8-4294-8701-75C321BB5A16}", "{1A950EA3-14D7-448B-A5A5-08BF20C3EB62}",
    "{F719538C-0C63-4CA5-9CA2-AE08B86095CC}", "{D36AE06E-59B3-4D52-9463-DAA32381CB53}",
    "{330F4395-8250-4DE8-8053-01B49D8FB463}", "{2FE7C8D4-56A5-4097-A398-8926351E2A77}",
    "{E1A8474D-AD75-4153-96D9-7052DB7322A4}", "{A77EACB5-C6F3-4ED8-8B01-03E63A5D43B1}",
    "{C8BFB2A1-2C64-48FD-B874-46D62EBF4903}", "{C5CF3F78-5B64-4ECA-93AC-C7884A40C683}",
    "{FBC0B279-CBBA-470A-B405-E111A178BDC5}", "{7555CE0A-02FE-4325-840B-805F5D628002}",
    "{5FEE2D2C-628C-4E88-88F4-E1F6AF933E3F}"};

class TFilterGroup;

using TFilterDataReferenceEvent = TMulticastEvent<TQuilData*>;

// A leaf of the tree: a reference to a typed filter (not owned, not persisted; owners bind it
// again by ID after loading or copying).
class TFilterItem : public TQuilData {
  QUIL_RECORD(TFilterItem, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});

public:
  ~TFilterItem() override;

  TQuilData* GetFilterData() const noexcept { return FFilterData.Get(); }
  // Takes the filter's ID, follows its changes and tells the root group, unless an update is
  // pending on the item.
  void SetFilterData(TQuilData* AValue);
  TFilterGroup* GetParentGroup() const;
  virtual std::string GetDisplayText(TObject* AVisitor, TQuilLanguage ALanguage) const;

  // A deletion reaches the filter first.
  void SetAction(TElementAction AValue) override;
  void ResetAction() override;
  // The filter reference is shared with the source.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TRecordRef<TQuilData> FFilterData;
  TSubscription FFilterDataSubscription;
};

// An inner node: filter items and sub-groups, owned.
class TFilterGroup : public TQuilHierarchyData {
  QUIL_RECORD(TFilterGroup, TQuilHierarchyData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY(TFilterJoinKind, JoinKind, TFilterJoinKind::jkAnd, Direct, Mapping{});
  QUIL_OBJECT_VIA(TObjectList<TQuilData>, Children, GetChildList, Mapping{});

public:
  TFilterGroup();
  ~TFilterGroup() override;

  TObjectList<TQuilData>& GetChildList() noexcept { return *FChildList; }
  const TObjectList<TQuilData>& GetChildList() const noexcept { return *FChildList; }
  virtual const TClassInfo& GetFilterItemClass() const;
  TFilterGroup* GetParentGroup() const;
  TFilterGroup& GetRootGroup();
  // The root's events; none while an update is pending on a group on the way up.
  TFilterDataReferenceEvent* GetOnAddFilterDataReference();
  TFilterDataReferenceEvent* GetOnRemoveFilterDataReference();
  // The root's own events, for its owner.
  TFilterDataReferenceEvent& OwnOnAddFilterDataReference() noexcept { return FOnAddFilterDataReference; }
  TFilterDataReferenceEvent& OwnOnRemoveFilterDataReference() noexcept { return FOnRemoveFilterDataReference; }

  // A new filter item of the group's item class for the filter, appended.
  TFilterItem& AddFilterItem(TQuilData* AFilterData);
  // A new sub-group of the group's class, appended.
  TFilterGroup& AddGroup(TFilterJoinKind AJoinKind);

  void SetAction(TElementAction AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Clear();
  bool HasActiveFilters() const;
  // Filter items before groups, otherwise in list order; nothing while an update is pending.
  void SortChildren();
  std::vector<TQuilData*> GetChildrenSorted() const;

  // Every node below the group, depth first, groups before their children.
  void ForEachNode(const std::function<void(TQuilData&)>& AProc) const;

  // Brackets a child's own state change: a child that deleted itself is freed only once no
  // child's change notification is running any more.
  void BeginChildAction() noexcept { ++FChildActionDepth; }
  void EndChildAction();

protected:
  void ChildListChanged(TObject* AItem, TCollectionChangedAction AAction);
  void SingleChildChanged(TQuilData* AChild);
  void DisposeRetiredChildren();

private:
  void ReparentChildren();

  TObjectList<TQuilData>* FChildList = nullptr;
  TSubscription FChildListSubscription;
  std::unordered_map<const TObject*, TSubscription> FChildSubscriptions;
  TFilterDataReferenceEvent FOnAddFilterDataReference;
  TFilterDataReferenceEvent FOnRemoveFilterDataReference;
  std::vector<std::unique_ptr<TObject>> FRetiredChildren;
  int FChildActionDepth = 0;
};

// The query flavour: evaluated against a table and key column that the owner names.
class TQueryFilterGroup : public TFilterGroup {
  QUIL_RECORD(TQueryFilterGroup, TFilterGroup, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, BaseTableName, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, IdFieldName, Mapping{});

public:
  std::function<void(TQuilData*)> CreateFilterFromDisplayFieldProc;

  const TClassInfo& GetFilterItemClass() const override;
  // The root's names; what a document says is not taken, the owner's constants are.
  std::string GetBaseTableName() const;
  std::string GetIdFieldName() const;
  void SetBaseTableName(const std::string&) {}
  void SetIdFieldName(const std::string&) {}
  // Called by the owner with its class's constants.
  void BindTable(std::string_view ABaseTableName, std::string_view AIdFieldName);

private:
  std::string FBaseTableName;
  std::string FIdFieldName;
};

class TQueryFilterItem : public TFilterItem {
  QUIL_RECORD(TQueryFilterItem, TFilterItem, ObjectMapping{});

public:
  std::string GetDisplayText(TObject* AVisitor, TQuilLanguage ALanguage) const override;
};

using TQueryFilterDataList = TObjectList<TQueryFilterData>;

// The typed filters of a condition record.
class TQueryFilterItemContainer : public TQuilData {
  QUIL_RECORD(TQueryFilterItemContainer, TQuilData, ObjectMapping{});
  QUIL_OBJECT(TQueryFilterDataList, FilterItems, (true), Mapping{});

public:
  // Its own state stays eaNone: the filters carry theirs.
  void SetAction(TElementAction) override {}
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Owner binding shared by every record that holds a filter tree with its list of filters.
namespace filterbinding {
// The root's added filters get the owner's ID as query ID; a filter the list does not hold yet
// is handed over to it.
[[nodiscard]] TSubscription BindOwner(TFilterGroup& ARoot, TQuilData& AOwner, TQueryFilterDataList& AFilters);
// Every item takes the filter of its own ID (ignoring case) from the list, and none when the
// list has no such filter, so that no item points into another record.
void UpdateFilterDataReferences(TFilterGroup& ARoot, const TQueryFilterDataList& AFilters);
void ClearFilterDataReferences(TFilterGroup& ARoot);
// The filters in the order and state of the source.
void AssignFilters(const TQueryFilterDataList& ASource, TQueryFilterDataList& ATarget);
bool FiltersStateEqual(const TQueryFilterDataList& A, const TQueryFilterDataList& B);
} // namespace filterbinding

class TQueryFilter;

// Records that embed a condition record.
class IQueryFilterAccess {
public:
  static constexpr std::string_view IID = "{FC99D93B-0AE1-42FB-A8B0-08EBFBA1CEC2}";
  virtual ~IQueryFilterAccess() = default;
  virtual TQueryFilter* GetFilter() = 0;
};

// What the server evaluates for a root group.
class IFilterExpressionGenerator {
public:
  static constexpr std::string_view IID = "{F52A5C91-F823-4843-A819-9FD46539B534}";
  virtual ~IFilterExpressionGenerator() = default;
  virtual std::string GenerateExpression(const TFilterGroup& ARootGroup) = 0;
};

class IManualDetectionPatternSoftwareFilterGenerator : public IFilterExpressionGenerator {
public:
  static constexpr std::string_view IID = "{5F22A44D-A5A6-4D22-BCB9-8748DF971C04}";
  virtual void ChangeSoftwareClass(TSoftwareClass ASoftwareClass) = 0;
};

// A stand-alone condition: its tree and its filters, embedded in an owner record.
class TQueryFilter : public TQuilData {
  QUIL_RECORD(TQueryFilter, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Queries_FilterContainer"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Expression, Mapping{});
  QUIL_OBJECT(TQueryFilterGroup, RootGroup, (), Mapping{});
  QUIL_OBJECT(TQueryFilterItemContainer, FilterItemContainer, (), Mapping{}, DatabaseMapping{"FilterItems", {}});
  QUIL_OBJECT_VIA(TQueryFilterDataList, FilterItems, GetFilterItems);

public:
  TQueryFilter();
  ~TQueryFilter() override;

  TQueryFilterDataList& GetFilterItems() noexcept { return FFilterItemContainer.GetFilterItems(); }
  const TQueryFilterDataList& GetFilterItems() const noexcept { return FFilterItemContainer.GetFilterItems(); }
  TQuilData* GetOwner() const noexcept { return FOwner.Get(); }
  void SetOwner(TQuilData* AValue);

  // Made from the typed filters each time: a stored text is never taken.
  std::string GetExpression() const;
  void SetExpression(const std::string&) {}

  const std::string& GetID() const override;
  void SetAction(TElementAction AValue) override;
  void BeginUpdate() override;
  // The last one binds the tree's items to the filters again, as after a read.
  void EndUpdate() override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void FilterListChanged(TObject* AItem, TCollectionChangedAction AAction);

  TRecordRef<TQuilData> FOwner;
  TSubscription FOwnerSubscription;
  TSubscription FBindingSubscription;
  TSubscription FRootSubscription;
  TSubscription FListSubscription;
  std::unordered_map<const TObject*, TSubscription> FFilterSubscriptions;
};

// The console's live view of another list: the items a predicate accepts.
class TDynamicGroup : public TQuilHierarchyData {
  QUIL_RECORD(TDynamicGroup, TQuilHierarchyData);

public:
  using TItemPredicate = std::function<bool(TQuilData&)>;
  explicit TDynamicGroup(TItemPredicate APredicate);
  ~TDynamicGroup() override;

  TObjectList<TQuilData>* GetAllItems() const noexcept { return FAllItems; }
  void SetAllItems(TObjectList<TQuilData>* AList);
  const TObjectList<TQuilData>& GetFilteredItems() const noexcept { return FFilteredItems; }
  void ReinitFilteredItems();

private:
  bool ItemFilter(TQuilData& AItem) const;

  TItemPredicate FPredicate;
  TObjectList<TQuilData>* FAllItems = nullptr;
  TObjectList<TQuilData> FFilteredItems{false};
  TSubscription FAllItemsSubscription;
};

} // namespace quil
