/*
 * Declares the records through property macros that state, for each value, its default and how it
 * maps to serialized data and to a database column. The link records share one pattern: ID is the
 * linked object, ParentId is the product, and both together form the key. Several records are read
 * from a view but written to a plain table, so columns that only the view supplies are marked
 * dmoReadOnly. TLicenseProduct ties them together: it holds a collection for each kind of link,
 * owns one metric and reports changes in these parts as its own.
 */
#pragma once
// Licence products: the unit of compliance, with its metric, its licences, the clients,
// devices and users that use it by hand, its predecessors and successors, and the licences
// administrators chose for single consumers.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "datamodel/assets/assets/Asset.h"
#include "datamodel/assets/clientinfo/ClientInfo.h"
#include "datamodel/assets/contacts/Contacts.h"
#include "datamodel/assets/customvalues/CustomFieldValue.h"
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"
#include "datamodel/assets/licenceproducts/ProductOverview.h"
#include "datamodel/assets/licences/Licences.h"
#include "datamodel/assets/masterdata/MasterData.h"

namespace quil {

// Tells whether a TManualLicenseAssignment stands for a client, an asset or a contact. The value
// is read from the database, so existing entries must keep their meaning.
QUIL_ENUM(TConsumerType, std::uint8_t, ctClient, ctAsset, ctContact);

// The product-licence relation seen from the product, with copies of the licence's counts.
class TLicenseProductLicenseLink : public TLicenseManagementLinkOf<TLicense> {
  // Reads use the view and writes use the link table, which receives the two keys and LinkKind;
  // the copied licence columns below are read-only for that reason.
  QUIL_RECORD(TLicenseProductLicenseLink, TLicenseManagementLinkOf<TLicense>, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_LicensesOfProducts"},
              MappedWriteTableName{"SYS_LicMan_Products_LicenseLinks"});
  using enum TDatabaseMappingOption;
  // ID is the licence here, not the link itself. With ParentId as the second key column, one
  // licence can belong to several products but only once to each.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"LicenseId"}, DatabaseMapping{"LicenseId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ProductId"}, DatabaseMapping{"ProductId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(TLicenseLinkKind, LinkKind, Mapping{});
  // From here down the values belong to the licence. They are filled from the view on loading or
  // by SetTargetItem, and changing them on the link does not change the licence.
  QUIL_PROPERTY(double, LicenseCount, 0, Mapping{}, DatabaseMapping{"LicenseCount", {dmoReadOnly}});
  QUIL_PROPERTY(TLicenseType, LicenseType, TLicenseType::ltFull, Mapping{},
                DatabaseMapping{"LicenseType", {dmoReadOnly}});
  QUIL_PROPERTY(bool, HasNewVersionRight, false, Mapping{}, DatabaseMapping{"HasNewVersionRight", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, NewVersionRightDate, NoDateTime, AsDateTime, Mapping{},
                DatabaseMapping{"NewVersionRightDate", {dmoReadOnly}});
  QUIL_PROPERTY(bool, CanUseNewVersionRight, false, Mapping{}, DatabaseMapping{"CanUseNewVersionRight", {dmoReadOnly}});

public:
  // Takes the licence's counts and rights; none resets them.
  void SetTargetItem(TQuilData* AValue) override;
  // Copies the snapshot values too, so the copy shows the same count and rights without looking at
  // the licence again.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A client entered by hand as a user of the product. The class adds no values of its own; the pair
// of ClientId and ProductId says everything it has to say.
class TLicenseProductClientLink : public TClientLinkItem {
  QUIL_RECORD(TLicenseProductClientLink, TClientLinkItem, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Products_ManualUsageClientLinks"},
              MappedWriteTableName{"SYS_LicMan_Products_ManualUsageClientLinks"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ProductId"}, DatabaseMapping{"ProductId", {dmoKeyField}});
};

// The same for a device. No separate write table is named, so the one table serves both reading
// and writing.
class TLicenseProductAssetLink : public TLinkItemOf<TAsset> {
  QUIL_RECORD(TLicenseProductAssetLink, TLinkItemOf<TAsset>, ObjectMapping{},
              MappedTableName{"SYS_LicMan_Products_ManualUsageAssetLinks"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"AssetId"}, DatabaseMapping{"AssetId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ProductId"}, DatabaseMapping{"ProductId", {dmoKeyField}});
};

// The same for a person.
class TLicenseProductContactLink : public TLinkItemOf<TContact> {
  QUIL_RECORD(TLicenseProductContactLink, TLinkItemOf<TContact>, ObjectMapping{},
              MappedTableName{"SYS_LicMan_Products_ManualUsageUserLinks"});
  using enum TDatabaseMappingOption;
  // The contact's ID is kept in a column called RequesterId, and the table speaks of users;
  // queries written by hand must use those names.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"RequesterId"}, DatabaseMapping{"RequesterId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ProductId"}, DatabaseMapping{"ProductId", {dmoKeyField}});
};

// A predecessor or successor of a product.
class TLicenseProductRelationLink : public TLinkItem {
  QUIL_RECORD(TLicenseProductRelationLink, TLinkItem, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Products_Relations"},
              MappedWriteTableName{"SYS_LicMan_Products_Relations"});
  using enum TDatabaseMappingOption;
  // The link has a direction: ParentId is the product that holds it and ID is the product it
  // points to.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"TargetProductId"},
                          DatabaseMapping{"TargetProductId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ProductId"}, DatabaseMapping{"ProductId", {dmoKeyField}});
  // A new link counts as a predecessor until told otherwise, so code that adds a successor must
  // set the kind.
  QUIL_PROPERTY(TLicenseProductRelationKind, RelationKind, TLicenseProductRelationKind::rkProductPredecessor,
                Mapping{});
  QUIL_PROPERTY(TLicenseProductRelationLinkCreatorKind, CreatorKind, TLicenseProductRelationLinkCreatorKind::lcUser);
  // ReleaseDate, Name and ProductState come from the view for display and are not written with the
  // link.
  QUIL_PROPERTY(TDateTime, ReleaseDate, NoDateTime, AsDateTime, Mapping{},
                DatabaseMapping{"ReleaseDate", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  QUIL_PROPERTY(TProductState, ProductState, TProductState::psUndefined, Mapping{},
                DatabaseMapping{"ProductState", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One consumer of a product with the licence an administrator chose for it.
class TManualLicenseAssignment : public TQuilData {
  QUIL_RECORD(TManualLicenseAssignment, TQuilData, ObjectMapping{},
              MappedTableName{"VW_Sys_Licman_Compliance_Consumers_With_ManualLicenses"},
              MappedWriteTableName{"SYS_LicMan_Compliance_Consumers_ManualLicenses"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ID"}, DatabaseMapping{"ID", {dmoKeyField}});
  // The product can be read but is not written with the assignment, so a changed ParentID does not
  // move the row to another product.
  QUIL_PROPERTY_VIA(std::string, ParentID, GetParentId, SetParentId, Mapping{"ProductID"},
                    DatabaseMapping{"ProductID", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  // An empty ID is written as NULL, not as an empty string, which lets an assignment exist without
  // a chosen licence.
  QUIL_PROPERTY(std::string, ManualLicenseID, {}, Mapping{}, DatabaseMapping{"ManualLicenseID", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ManualLicenseName, {}, Direct, Mapping{},
                DatabaseMapping{"ManualLicenseName", {dmoReadOnly}});
  // Ignore and IgnoreReason are independent values: clearing the flag does not clear the reason.
  QUIL_PROPERTY(bool, Ignore, false, Mapping{});
  QUIL_PROPERTY(std::string, IgnoreReason, {}, Mapping{});
  // An assignment without a priority carries 2147483647, the largest 32-bit value, so a priority
  // that is set explicitly is never higher than the default.
  QUIL_PROPERTY(std::int32_t, Priority, std::numeric_limits<std::int32_t>::max(), Mapping{});
  QUIL_PROPERTY(std::string, ReferenceID, {}, Direct, Mapping{}, DatabaseMapping{"ReferenceID", {dmoReadOnly}});
  QUIL_PROPERTY(TConsumerType, ConsumerType, TConsumerType::ctClient, Direct, Mapping{},
                DatabaseMapping{"ConsumerType", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, HostName, {}, Direct, Mapping{}, DatabaseMapping{"HostName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, SourceName, {}, Direct, Mapping{}, DatabaseMapping{"SourceName", {dmoReadOnly}});

public:
  // Copies the read-only display values as well, so a copy can be shown without reading the view
  // again.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The form that writes only the assignment's own columns.
class TFullManualLicenseAssignment : public TManualLicenseAssignment {
  // Reads and writes the plain table, without the view that the base class reads from.
  QUIL_RECORD(TFullManualLicenseAssignment, TManualLicenseAssignment, ObjectMapping{},
              MappedTableName{"SYS_LicMan_Compliance_Consumers_ManualLicenses"});
  using enum TDatabaseMappingOption;
  // The seven properties below are those the base marks read-only because its view supplies them.
  // They keep the base's storage and accessors; only the database mapping changes, to not
  // available. A further read-only property in the base needs a matching line here.
  QUIL_PROPERTY_VIA(std::string, ParentID, GetParentId, SetParentId, Mapping{"ProductID"},
                    DatabaseMapping{"ProductID", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, ManualLicenseName, Mapping{},
                          DatabaseMapping{"ManualLicenseName", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, ReferenceID, Mapping{}, DatabaseMapping{"ReferenceID", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(TConsumerType, ConsumerType, Mapping{}, DatabaseMapping{"ConsumerType", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, HostName, Mapping{}, DatabaseMapping{"HostName", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, SourceName, Mapping{}, DatabaseMapping{"SourceName", {dmoNotAvailable}});
};

using TLicenseProductLicenseCollection = TLinkCollectionOf<TLicense, TLicenseProductLicenseLink>;
using TLicenseProductClientCollection = TLinkCollectionOf<TQuilData, TLicenseProductClientLink>;
using TLicenseProductAssetCollection = TLinkCollectionOf<TAsset, TLicenseProductAssetLink>;
using TLicenseProductContactCollection = TLinkCollectionOf<TContact, TLicenseProductContactLink>;
using TLicenseProductRelationCollection = TLinkCollectionOf<TLicenseProductOverview, TLicenseProductRelationLink>;
using TManualLicenseAssignmentList = TObjectList<TManualLicenseAssignment>;
using TManualUsageLinkCollections = std::vector<TLinkCollection*>;

// A shorthand for the property list below, undefined again at the end so that it does not leak
// into files that include this header.
#define QUIL_DF(GUID) DisplayFieldMappingAttribute(GUID)

// The full product, built on the overview, from which it also inherits FMetricKind; the kind is
// therefore known even when no metric object is present. Both interfaces appear twice, as C++
// bases and as Implements entries in the record description, and the two must agree.
class TLicenseProduct : public TLicenseProductOverview,
                        public INotifyPropertyChanged,
                        public ICustomFieldValueContainer {
  QUIL_RECORD(TLicenseProduct, TLicenseProductOverview, ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_Products"},
              MappedWriteTableName{"SYS_LicMan_Products"}, Implements<INotifyPropertyChanged>{},
              Implements<ICustomFieldValueContainer>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  // The metric and the collections below carry a serialization mapping but no column mapping: they
  // are not part of the product's own row.
  QUIL_OWNED_VIA(TMetric, Metric, GetMetric, SetMetric, SerializationMapping{});
  QUIL_PROPERTY(bool, ConcurrentUse, false, Mapping{});
  QUIL_PROPERTY(bool, IncludeBackupHosts, false, Mapping{});
  // Has a hand-written setter, which normalizes empty dates and raises the change notification.
  QUIL_PROPERTY_SETTER(TDateTime, ReleaseDate, NoDateTime, AsDateTime, Mapping{},
                       QUIL_DF("{1D10F309-B527-4A71-B389-587C3C92E643}"));
  // The manufacturer's ID and name are ordinary values, so they can be present without a TCompany
  // object. SetManufacturer overwrites both, and an empty ID is written as NULL.
  QUIL_PROPERTY(std::string, ManufacturerId, {}, Mapping{}, DatabaseMapping{"ManufacturerId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ManufacturerName, {}, Mapping{});
  QUIL_PROPERTY(bool, CountEveryConsumerOccurrance, false, Mapping{});
  QUIL_OBJECT(TLicenseProductLicenseCollection, LicenseCollection, (), SerializationMapping{});
  QUIL_PROPERTY(std::string, CustomUnit, {}, Mapping{}, QUIL_DF("{0294E20B-9923-43BA-A6FE-ED1E9379DDB9}"));
  QUIL_OBJECT(TLicenseProductClientCollection, ManualClientsUsage, (), SerializationMapping{});
  QUIL_OBJECT(TLicenseProductAssetCollection, ManualDevicesUsage, (), SerializationMapping{});
  QUIL_OBJECT(TLicenseProductContactCollection, ManualUsersUsage, (), SerializationMapping{});
  QUIL_OBJECT(TLicenseProductRelationCollection, Relations, (), SerializationMapping{});
  QUIL_OBJECT_VIA(TCustomFieldValueContainer, CustomFieldValues, GetCustomFieldValueContainer, SerializationMapping{});
  // The constructor watches this list and each assignment in it, so editing a single assignment
  // marks the product edited.
  QUIL_OBJECT(TManualLicenseAssignmentList, ManualLicenses, (true), SerializationMapping{});

public:
  // The handlers installed here capture this, so a product must stay at one address; its content
  // is copied with Assign.
  TLicenseProduct();
  ~TLicenseProduct() override;

  TPropertyChangedEvent& OnPropertyChanged() override { return FOnPropertyChanged; }
  TCustomFieldValueContainer& GetCustomFieldValueContainer() override { return FCustomFieldValues; }

  TMetric* GetMetric() const noexcept { return FMetric.get(); }
  // The product owns the metric from now on: it takes the product's ID and kind, and its
  // changes are reported as the product's.
  void SetMetric(std::unique_ptr<TMetric> AValue);
  // Not owned; none once it is gone.
  TCompany* GetManufacturer() const noexcept { return FManufacturer.Get(); }
  // Keeps a reference and copies the company's ID and name at that moment; a later renaming of the
  // company is not followed.
  void SetManufacturer(TCompany* AValue);

  // Clients, devices, users.
  TManualUsageLinkCollections GetAllManualUsageLinkCollections();
  // Users for user licences; clients and devices for the others.
  TManualUsageLinkCollections GetManualUsageLinkCollectionsOfMetricKind(TMetricKind AKind);

  // A new product makes its metric new as well.
  void SetAction(TElementAction AValue) override;
  void SetID(const std::string& AValue) override;
  // Each call needs a matching EndUpdate. While an update is pending, SetMetric and SetReleaseDate
  // withhold their notifications; those forwarded from the metric's own events are not tested
  // against it.
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  // A source without a metric leaves this product's metric as it is.
  void Assign(const TObject& ASource) override;
  // Compares the metric, assignments, links and custom values too, so it costs more than the
  // overview's comparison. The order of the manual assignments matters.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  std::vector<TLinkCollection*> LinkCollections();
  // The sender is the product even when the change began in the metric, so listeners need to
  // subscribe only here.
  void NotifyPropertyChanged(const std::string& AName) { FOnPropertyChanged.Invoke(this, AName); }
  void WatchAssignment(TManualLicenseAssignment* AAssignment);

  TPropertyChangedEvent FOnPropertyChanged;
  // Given the same ProductId name that the link records use for their product key.
  TCustomFieldValueContainer FCustomFieldValues{"ProductId"};
  std::unique_ptr<TMetric> FMetric;
  TRecordRef<TCompany> FManufacturer;
  // The three subscription members are declared last and so are destroyed first, before the metric
  // and the collections whose events they belong to.
  std::vector<TSubscription> FSubscriptions;
  // Kept apart from FSubscriptions because these are replaced with each new metric, while the
  // others last as long as the product. A metric accounts for three entries.
  std::vector<TSubscription> FMetricSubscriptions;
  // Keyed by the assignment's address, so the list's removal event can find the matching
  // subscription; erasing an address that is not there does nothing.
  std::unordered_map<const TObject*, TSubscription> FAssignmentSubscriptions;
};

#undef QUIL_DF

} // namespace quil
