#pragma once
// Containers: groups of managed clients in a tree, whose members come from a condition or are
// added by hand. Three levels of detail (quick change, overview, full container), the client
// link, the client count and the light record that reorders the tree.
//
// The raw SQL of a container (SQLFilter, RawSqlLayout) is the administrator's own text, kept
// and carried as data; the user value of a raw SQL filter is meant to be bound as a parameter
// by whoever runs the query, so nothing here joins it into SQL text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "datamodel/assets/clientinfo/ClientInfo.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/assets/vulnerabilities/VulnerabilityData.h"
#include "datamodel/deployment/queries/QueryFilterData.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/typeinfo/SetterPolicies.h"

namespace quil {

QUIL_ENUM(TContainerFilterKind, std::uint8_t, fkBoolTree, fkRawSqlBasic, fkVulnerabilities);
QUIL_ENUM(TContainerType, std::uint8_t, ctFileRepos, ctAvira, ctAviraConfigurationProfile);
using TContainerTypes = EnumSet<TContainerType>;
QUIL_ENUM(TNetworkStatus, std::uint8_t, ntLan, ntMobile, ntAlways, ntNone);

// The level of a container whose depth has not been computed.
inline constexpr std::uint8_t CUndefinedContainerLevel = 255;

class IQuilContainerClientCount {
public:
  static constexpr std::string_view IID = "{3F117612-E839-4CEF-ADB1-9CEFA75200E4}";
  virtual ~IQuilContainerClientCount() = default;
  virtual std::int32_t GetClientCount() const = 0;
  virtual void SetClientCount(std::int32_t AValue) = 0;
};

// A new count notifies the owner's listeners; the owner's edit state stays.
class TQuilContainerClientCount : public IQuilContainerClientCount {
public:
  explicit TQuilContainerClientCount(TQuilData* AOwner = nullptr) : FOwner(AOwner) {}
  std::int32_t GetClientCount() const override { return FClientCount; }
  void SetClientCount(std::int32_t AValue) override;

private:
  TRecordRef<TQuilData> FOwner;
  std::int32_t FClientCount = 0;
};

class TQuilContainerQuickChange : public TQuilHierarchyData {
  QUIL_RECORD(TQuilContainerQuickChange, TQuilHierarchyData, ObjectMapping{},
              MappedTableName{"CLT_CONTAINER_STRUCTURE"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"ContainerId", {dmoKeyField}});
  QUIL_PROPERTY(TNetworkStatus, NetworkStatus, TNetworkStatus::ntAlways, Mapping{});
  QUIL_PROPERTY_SETTER(TContainerTypes, ContainerTypes, {}, Mapping{}, DatabaseMapping{"ContainerType", {}});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiContainer; }
  // Raised with the record after a change of the types, unless an update is pending.
  TNotifyEvent& GetOnContainerTypesChanged() noexcept { return FOnContainerTypesChanged; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TNotifyEvent FOnContainerTypesChanged;
};

class TQuilContainerOverview : public TQuilContainerQuickChange, public IQuilContainerClientCount {
  QUIL_RECORD(TQuilContainerOverview, TQuilContainerQuickChange, ObjectMapping{},
              MappedTableName{"VW_CLT_Container_Structure"}, MappedWriteTableName{"CLT_CONTAINER_STRUCTURE"},
              Implements<IQuilContainerClientCount>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ParentContainerId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Path, {}, Direct, Mapping{}, DatabaseMapping{"Path", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(bool, DoubleEntries, true, Mapping{});
  QUIL_PROPERTY(TContainerFilterKind, FilterKind, TContainerFilterKind::fkBoolTree, Mapping{});
  QUIL_PROPERTY(std::uint8_t, Level, CUndefinedContainerLevel, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, Priority, -1, Mapping{}, DatabaseMapping{"IntPriority", {}});
  QUIL_PROPERTY(bool, HasClientCondition, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, IconId, {}, Mapping{}, DatabaseMapping{"IconId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, ClientCount, Mapping{}, DatabaseMapping{"ClientCount", {dmoReadOnly}});

public:
  TQuilContainerOverview();
  std::int32_t GetClientCount() const override { return FClientCountObject->GetClientCount(); }
  void SetClientCount(std::int32_t AValue) override { FClientCountObject->SetClientCount(AValue); }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  std::shared_ptr<TQuilContainerClientCount> FClientCountObject;
};

class TContainerClientLink : public TClientLinkItem {
  QUIL_RECORD(TContainerClientLink, TClientLinkItem, ObjectMapping{}, MappedTableName{"VW_Container_Client_Links"},
              MappedWriteTableName{"CLT_Container_Items"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ContainerId"}, DatabaseMapping{"ContainerId", {dmoKeyField}});
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"LinkId", {dmoKeyField}});
  // True for members computed from the condition.
  QUIL_PROPERTY(bool, IsDynamic, false, Mapping{});
  QUIL_PROPERTY(TNetworkStatus, NetworkStatus, TNetworkStatus::ntAlways, Mapping{},
                DatabaseMapping{"NetworkStatus", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, Path, {}, Mapping{}, DatabaseMapping{"Path", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, LastUpdate, NoDateTime, AsDateTime, NoDateAtOrBelowZero, SameDay, Mapping{},
                DatabaseMapping{"LastUpdate", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, LastBoot, NoDateTime, AsDateTime, NoDateAtOrBelowZero, SameDay, Mapping{},
                DatabaseMapping{"LastBoot", {dmoReadOnly}});

public:
  using TClientLinkItem::Assign;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TContainerFilterList = TObjectList<TQueryFilterData>;

class TQuilContainer : public TQuilContainerOverview {
  QUIL_RECORD(TQuilContainer, TQuilContainerOverview, ObjectMapping{}, MappedTableName{"VW_CLT_Container_Structure"},
              MappedWriteTableName{"CLT_CONTAINER_STRUCTURE"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_SETTER(std::string, SQLFilter, {}, Mapping{});
  QUIL_OBJECT(TMemoryStream, FilterStream, (), Mapping{}, DatabaseMapping{"ClientCondition", {}});
  QUIL_OBJECT(TContainerFilterList, Filters, (true), SerializationMapping{});
  QUIL_PROPERTY(std::string, RawSqlLayout, {}, Mapping{});
  QUIL_PROPERTY(std::string, RawSqlFilterUserValue, {}, Mapping{});
  QUIL_OBJECT(TLinkCollection, VulnerabilityLinkCollection, (TVulnerabilityContainerLink::StaticClassInfo()),
              SerializationMapping{});
  QUIL_OBJECT(TLinkCollection, ClientLinks, (TContainerClientLink::StaticClassInfo()), SerializationMapping{});
  QUIL_PROPERTY(bool, AreDetailsLoaded, false, Direct);

public:
  TQuilContainer();
  ~TQuilContainer() override;
  TQuilContainer(const TQuilContainer&) = delete;
  TQuilContainer& operator=(const TQuilContainer&) = delete;

  // The links follow the container's ID.
  void SetID(const std::string& AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  // The links are reset silently: their change events stay quiet.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void FiltersChanged(TObject* AItem, TCollectionChangedAction AAction);

  TSubscription FClientLinksSubscription;
  TSubscription FVulnerabilityLinksSubscription;
  TSubscription FFiltersSubscription;
  std::vector<std::pair<const TObject*, TSubscription>> FFilterSubscriptions;
};

// The light record with which the tree is reordered.
class TQuilContainerStructureItem : public TQuilData {
  QUIL_RECORD(TQuilContainerStructureItem, TQuilData, ObjectMapping{}, MappedTableName{"CLT_Container_Structure"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"ContainerId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ParentContainerId", {}});
  QUIL_PROPERTY(std::int32_t, Priority, -1, Mapping{}, DatabaseMapping{"IntPriority", {}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
