/*
 * Models a licence metric as an object with a collection of links, where the class of a link
 * decides how consumers are found and in which table the link is kept. A concrete metric calls
 * InitMetric in its constructor, which records its kind and subscribes to the collection; from
 * then on changes to links reach the metric, and listeners hear of them through the property
 * event. Metrics name the link classes they accept, and links name the metric kinds they serve, so
 * the two sides have to agree. Query links also carry a condition tree with its filters, and their
 * constructors must bind it to a table before an expression is made.
 */
#pragma once
// Licence metrics: against what a licence product is counted, and the consumer links
// that say which consumers the compliance calculation counts (detection patterns, directory
// queries, stored-query conditions over clients, assets or contacts).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/QuilData.h"
#include "datamodel/assets/detection/DetectionPatterns.h"
#include "datamodel/assets/filtergroups/FilterExpression.h"
#include "datamodel/assets/licencemetrics/LdapFilter.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"

namespace quil {

// A metric class answers with one of these, a link class with a set of them, since client and
// asset queries serve two kinds.
QUIL_ENUM(TMetricKind, std::uint8_t, mkInstallBased, mkUserCAL, mkDeviceCAL);
using TMetricKinds = EnumSet<TMetricKind>;

// Reports the name of a property after it changed.
using TPropertyChangedEvent = TMulticastEvent<TObject*, const std::string&>;
// The event is handed out by reference, so listeners subscribe to the object's own event. A metric
// raises it with "Id" and an installation-based one also with "SoftwareReleases".
class INotifyPropertyChanged {
public:
  static constexpr std::string_view IID = "{A517EC98-C651-466B-8290-F7EE96877E03}";
  virtual ~INotifyPropertyChanged() = default;
  virtual TPropertyChangedEvent& OnPropertyChanged() = 0;
};

// Base of the links in a metric's collection. It stays abstract, as each branch below it supplies
// its own icon.
class TMetricConsumerSpecificationLink : public TLinkItem {
  QUIL_RECORD(TMetricConsumerSpecificationLink, TLinkItem, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  // Together with the ID this forms the key of the row; the parent's ID is stored in the column
  // "ProductId".
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ProductId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // Carries no mapping at this level, and Assign and IsStateEqualTo handle it by hand.
  // Detection-pattern links declare it again to give it a column.
  QUIL_PROPERTY(std::string, Version, {});

public:
  // Empty by default, which means no kind at all, so each concrete link class has to override it
  // to be of use to a metric.
  virtual TMetricKinds GetSupportedMetricKinds() const { return {}; }
  virtual std::string GetIconName() const = 0;
  // Does nothing here because a plain link has no parts with an action of their own; query links
  // override it for their filters.
  virtual void ChangeActionOfUnmodifiedSpecificationsToEdit() {}

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TConsumerSpecificationCollection : public TLinkCollection {
  QUIL_RECORD(TConsumerSpecificationCollection, TLinkCollection, ObjectMapping{});

public:
  // The item class is the common base, so pattern, directory and query links can stand side by
  // side in one collection.
  TConsumerSpecificationCollection() : TLinkCollection(TMetricConsumerSpecificationLink::StaticClassInfo()) {}
};

// Counts the installations of one detection pattern.
class TDetectionPatternMetricConsumerSpecificationLink : public TMetricConsumerSpecificationLink {
  // The catalogue and manual classes replace this table name with a view for reading, but name the
  // same table for writing.
  QUIL_RECORD(TDetectionPatternMetricConsumerSpecificationLink, TMetricConsumerSpecificationLink, ObjectMapping{},
              MappedTableName{"SYS_LicMan_Metrics_DetectionPattern"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, SoftwareReleaseId, {}, Mapping{});
  QUIL_PROPERTY(TDetectionPatternKind, SoftwareReleaseKind, TDetectionPatternKind::rkTarnCatalog, Mapping{});
  // The release's descriptive columns are read-only at this level: they are loaded with the link
  // but not written back. The catalogue link declares most of them again without that option.
  QUIL_PROPERTY(std::string, SoftwareReleaseName, {}, Mapping{}, DatabaseMapping{"ReleaseName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, SoftwareReleaseManufacturerId, {}, Mapping{},
                DatabaseMapping{"ManufacturerId", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, SoftwareReleaseManufacturerName, {}, Mapping{},
                DatabaseMapping{"ManufacturerName", {dmoReadOnly}});
  // Has a setter of its own because SoftwareReleaseDate must follow each change of the text.
  QUIL_PROPERTY_SETTER(std::string, SoftwareReleaseDateStr, {}, Mapping{},
                       DatabaseMapping{"ReleaseDate", {dmoReadOnly}});
  // Declared again to give the inherited property a column. It is the same "ReleaseName" that
  // SoftwareReleaseName reads, and AssignSoftwareRelease likewise gives both the pattern's name.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"ReleaseName", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{}, DatabaseMapping{"ReleaseVersion", {dmoReadOnly}});
  // Has no setter for callers: it changes with the date text, or is taken from the pattern in
  // AssignSoftwareRelease, and Clear sets it back to NoDateTime.
  QUIL_PROPERTY_READONLY(TDateTime, SoftwareReleaseDate, NoDateTime, AsDate);

public:
  TMetricKinds GetSupportedMetricKinds() const override { return TMetricKinds{TMetricKind::mkInstallBased}; }
  std::string GetIconName() const override { return "Ico_LicMan_SoftwareRelease"; }
  // Takes the pattern's identity, name, maker, date and version; none empties them.
  void AssignSoftwareRelease(const TDetectionPattern* APattern);
  void Clear();

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TTarnDetectionPatternMetricConsumerSpecificationLink : public TDetectionPatternMetricConsumerSpecificationLink {
  // Reads from a view and writes to the table, so a column added to this class has to be present
  // in both unless it is read-only.
  QUIL_RECORD(TTarnDetectionPatternMetricConsumerSpecificationLink, TDetectionPatternMetricConsumerSpecificationLink,
              ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_Metrics_DetectionPattern_Tarn"},
              MappedWriteTableName{"SYS_LicMan_Metrics_DetectionPattern"});
  using enum TDatabaseMappingOption;
  // These five properties are declared again without dmoReadOnly, so a catalogue link stores the
  // name, maker, date and version with its own row.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"ReleaseName", {}});
  // An empty maker ID is written as NULL instead of as an empty text.
  QUIL_PROPERTY_ACCESSORS(std::string, SoftwareReleaseManufacturerId, Mapping{},
                          DatabaseMapping{"ManufacturerId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::string, SoftwareReleaseManufacturerName, Mapping{},
                          DatabaseMapping{"ManufacturerName", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, SoftwareReleaseDateStr, Mapping{}, DatabaseMapping{"ReleaseDate", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{}, DatabaseMapping{"ReleaseVersion", {}});

public:
  TTarnDetectionPatternMetricConsumerSpecificationLink() {
    FSoftwareReleaseKind = TDetectionPatternKind::rkTarnCatalog;
  }
};

class TManualDetectionPatternMetricConsumerSpecificationLink : public TDetectionPatternMetricConsumerSpecificationLink {
  // Keeps the read-only mappings of its base, so the name, maker, date and version come from the
  // view and are not written with the link.
  QUIL_RECORD(TManualDetectionPatternMetricConsumerSpecificationLink, TDetectionPatternMetricConsumerSpecificationLink,
              ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_Metrics_DetectionPattern_Manual"},
              MappedWriteTableName{"SYS_LicMan_Metrics_DetectionPattern"});

public:
  TManualDetectionPatternMetricConsumerSpecificationLink() {
    // Needed because the base's default is rkTarnCatalog; without it a new manual link would pass
    // for a catalogue one.
    FSoftwareReleaseKind = TDetectionPatternKind::rkManualRelease;
  }
};

// Counts the accounts a directory query finds.
class TLdapQueryMetricConsumerSpecificationLink : public TMetricConsumerSpecificationLink {
  // Names no table, as the user and computer links are kept in one each.
  QUIL_RECORD(TLdapQueryMetricConsumerSpecificationLink, TMetricConsumerSpecificationLink, ObjectMapping{});
  QUIL_PROPERTY(std::string, DomainName, {}, Mapping{});
  QUIL_PROPERTY(std::string, LDAPFilter, {}, Mapping{});
  QUIL_PROPERTY(bool, CanQueryGlobalCatalogServer, false, Mapping{});

public:
  std::string GetIconName() const override { return "Ico_ActiveDirectoryLogin"; }
  // The user's filter inside the account-type restriction. A filter must be one well-formed
  // filter, or become one in brackets; anything else (a bracket that would close the
  // restriction early, an unescaped special character in a value) gives ELdapFilterError.
  virtual std::string TransformLdapFilter(const std::string& AFilter) const = 0;

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TUserLdapQueryMetricConsumerSpecificationLink : public TLdapQueryMetricConsumerSpecificationLink {
  QUIL_RECORD(TUserLdapQueryMetricConsumerSpecificationLink, TLdapQueryMetricConsumerSpecificationLink, ObjectMapping{},
              MappedTableName{"SYS_LicMan_Metrics_LdapUser"});

public:
  TMetricKinds GetSupportedMetricKinds() const override { return TMetricKinds{TMetricKind::mkUserCAL}; }
  std::string TransformLdapFilter(const std::string& AFilter) const override {
    // The prefix leaves its outer "(&" open and RestrictedLdapFilter closes it. So "department=IT"
    // becomes "(&(sAMAccountType=805306368)(department=IT))", and an empty filter leaves the
    // restriction alone.
    return RestrictedLdapFilter("(&(sAMAccountType=805306368)", AFilter);
  }
  std::unique_ptr<TObjectList<TQuilData>> CreateItemList(bool AOwnsObjects) const override;
};

class TComputerLdapQueryMetricConsumerSpecificationLink : public TLdapQueryMetricConsumerSpecificationLink {
  QUIL_RECORD(TComputerLdapQueryMetricConsumerSpecificationLink, TLdapQueryMetricConsumerSpecificationLink,
              ObjectMapping{}, MappedTableName{"SYS_LicMan_Metrics_LdapComputer"});

public:
  TMetricKinds GetSupportedMetricKinds() const override { return TMetricKinds{TMetricKind::mkDeviceCAL}; }
  std::string TransformLdapFilter(const std::string& AFilter) const override {
    // Differs from the user link in the account type: "cn=PC*" becomes
    // "(&(sAMAccountType=805306369)(cn=PC*))".
    return RestrictedLdapFilter("(&(sAMAccountType=805306369)", AFilter);
  }
};

// Counts what a stored-query condition finds.
class TQuilQueryMetricConsumerSpecificationLink : public TMetricConsumerSpecificationLink {
  QUIL_RECORD(TQuilQueryMetricConsumerSpecificationLink, TMetricConsumerSpecificationLink, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, FilterExpression, Mapping{});
  // Holds the condition as a tree whose items refer to filters in FilterItems. The two are
  // separate objects, so after either is replaced they must be bound again, as Assign and
  // EndUpdate do.
  QUIL_OBJECT(TQueryFilterGroup, FilterGroup, (), Mapping{});
  QUIL_OBJECT(TQueryFilterDataList, FilterItems, (true), SerializationMapping{});

public:
  TQuilQueryMetricConsumerSpecificationLink();
  ~TQuilQueryMetricConsumerSpecificationLink() override;

  std::string GetIconName() const override { return "Ico_Query"; }
  virtual TQueryBase GetQueryBase() const = 0;
  // Made from the condition each time; a stored text is never taken.
  std::string GetFilterExpression() const { return GetBoundFilterExpression().Text; }
  // Ignores its argument: setting the text cannot alter the condition, which is changed through
  // the filter group and its filters.
  void SetFilterExpression(const std::string&) {}
  TBoundFilterExpression GetBoundFilterExpression() const;
  // A modified consumer link writes its whole condition again.
  void ChangeActionOfUnmodifiedSpecificationsToEdit() override;

  void SetID(const std::string& AValue) override;
  // The last one binds the tree's items to the filters again, as after a read.
  void EndUpdate() override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // For the constructors of the concrete classes. GetBoundFilterExpression reads both names back
  // from the group, so they have to be set before the first expression is asked for.
  void BindTable(std::string_view ABaseTableName, std::string_view AIdFieldName) {
    FFilterGroup.BindTable(ABaseTableName, AIdFieldName);
  }

private:
  // The first ties the filter group to this link and its filters, the second marks the link as
  // edited when the filter list changes. The destructor ends both.
  TSubscription FBindingSubscription;
  TSubscription FListSubscription;
};

// Makes one concrete query link class per use. KINDS is passed in round brackets because the
// preprocessor would split a bare {a, b} at its comma; ({a, b}) stays one argument and becomes
// TMetricKinds({a, b}). The generated constructor runs after the base's, so the filter group is
// already set up when its table is bound. The closing semicolon comes from the place of use.
#define QUIL_QUERY_SPECIFICATION(CLASS, TABLE, BASETABLE, IDFIELD, QUERYBASE, KINDS)                                   \
  class CLASS : public TQuilQueryMetricConsumerSpecificationLink {                                                     \
    QUIL_RECORD(CLASS, TQuilQueryMetricConsumerSpecificationLink, ObjectMapping{}, MappedTableName{TABLE});            \
                                                                                                                       \
  public:                                                                                                              \
    CLASS() { BindTable(BASETABLE, IDFIELD); }                                                                         \
    TQueryBase GetQueryBase() const override { return TQueryBase::QUERYBASE; }                                         \
    TMetricKinds GetSupportedMetricKinds() const override { return TMetricKinds KINDS; }                               \
  }

// The table named first stores the link itself; the second is the one its condition is evaluated
// against, with "ClientId" as the ID field.
QUIL_QUERY_SPECIFICATION(TClientQuilQueryMetricConsumerSpecificationLink, "SYS_LicMan_Metrics_ClientQuery",
                         "CLT_Clients", "ClientId", qbClients,
                         ({TMetricKind::mkInstallBased, TMetricKind::mkDeviceCAL}));
QUIL_QUERY_SPECIFICATION(TAssetQuilQueryMetricConsumerSpecificationLink, "SYS_LicMan_Metrics_AssetQuery", "SYS_Assets",
                         "Id", qbAssetManagement, ({TMetricKind::mkInstallBased, TMetricKind::mkDeviceCAL}));
// The condition runs over a view here, so its ID field is "RequesterId". It serves mkUserCAL
// alone, while the client and asset links serve the two other kinds.
QUIL_QUERY_SPECIFICATION(TContactQuilQueryMetricConsumerSpecificationLink, "SYS_LicMan_Metrics_ContactQuery",
                         "VW_SYS_HD_Requester", "RequesterId", qbHDContacts, ({TMetricKind::mkUserCAL}));
#undef QUIL_QUERY_SPECIFICATION

// What a licence product is counted against.
class TMetric : public TQuilData, public INotifyPropertyChanged {
  QUIL_RECORD(TMetric, TQuilData, ObjectMapping{}, Implements<INotifyPropertyChanged>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ID"}, DatabaseMapping{"Id", {dmoKeyField}});
  // Reads the stored field, not the virtual GetMetricKind. InitMetric makes the two equal, but
  // SetMetricKind and Assign change just the field, so they can differ afterwards.
  QUIL_PROPERTY_VIA(TMetricKind, MetricKind, GetMetricKindValue, SetMetricKind, Mapping{});
  QUIL_OBJECT(TConsumerSpecificationCollection, ConsumerSpecifications, (), SerializationMapping{});

public:
  ~TMetric() override;

  // The kind of the metric's class.
  virtual TMetricKind GetMetricKind() const = 0;
  TMetricKind GetMetricKindValue() const noexcept { return FMetricKind; }
  void SetMetricKind(TMetricKind AValue);
  // In the order the console offers them.
  virtual std::vector<const TClassInfo*> GetConsumerProviderClasses() const = 0;
  virtual void Clear() {}
  void ChangeActionOfUnmodifiedSpecificationsToEdit();
  TPropertyChangedEvent& OnPropertyChanged() override { return FOnPropertyChanged; }

  void SetID(const std::string& AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Called by the concrete classes' constructors, once the kind can be asked.
  void InitMetric();
  // Reached through the subscription on the collection's links. The default ignores the change;
  // the installation-based metric overrides it to report its releases.
  virtual void SpecificationsChanged(TObject*, TCollectionChangedAction) {}
  TPropertyChangedEvent FOnPropertyChanged;
  // The value here is a placeholder until InitMetric runs: GetMetricKind is pure virtual in this
  // class, so it cannot be asked while TMetric itself is being constructed.
  TMetricKind FMetricKind = TMetricKind::mkInstallBased;

private:
  // The first two follow the collection and changes within its links. The third, whose name
  // differs by one letter, follows the list of links and feeds SpecificationsChanged. All three
  // are filled by InitMetric and ended in the destructor.
  TSubscription FCollectionSubscription;
  TSubscription FLinkSubscription;
  TSubscription FLinksSubscription;
};

// Common base of the device and user metrics. It does not call InitMetric, since it is still
// abstract and has no kind of its own.
class TCustomLDAPMetric : public TMetric {
  QUIL_RECORD(TCustomLDAPMetric, TMetric, ObjectMapping{});
};

class TDeviceCALMetric : public TCustomLDAPMetric {
  QUIL_RECORD(TDeviceCALMetric, TCustomLDAPMetric, ObjectMapping{});

public:
  // At this point GetMetricKind resolves to this class. A class derived from it with another kind
  // would still be recorded as mkDeviceCAL here.
  TDeviceCALMetric() { InitMetric(); }
  TMetricKind GetMetricKind() const override { return TMetricKind::mkDeviceCAL; }
  std::vector<const TClassInfo*> GetConsumerProviderClasses() const override;
};

class TUserCALMetric : public TCustomLDAPMetric {
  QUIL_RECORD(TUserCALMetric, TCustomLDAPMetric, ObjectMapping{});

public:
  TUserCALMetric() { InitMetric(); }
  TMetricKind GetMetricKind() const override { return TMetricKind::mkUserCAL; }
  std::vector<const TClassInfo*> GetConsumerProviderClasses() const override;
};

using TDetectionPatternSpecifications = std::vector<TDetectionPatternMetricConsumerSpecificationLink*>;
using TSoftwareReleaseIds = std::vector<std::string>;

// The one metric that deals with software releases. They are no separate list but the
// detection-pattern links in the common collection, gathered anew on each call.
class TInstallationBasedMetric : public TMetric {
  QUIL_RECORD(TInstallationBasedMetric, TMetric, ObjectMapping{});

public:
  TInstallationBasedMetric() { InitMetric(); }
  TMetricKind GetMetricKind() const override { return TMetricKind::mkInstallBased; }
  std::vector<const TClassInfo*> GetConsumerProviderClasses() const override;

  // The detection-pattern links that are not deleted, in collection order.
  TDetectionPatternSpecifications GetSoftwareReleases() const;
  TSoftwareReleaseIds GetSoftwareReleaseIDs() const;
  // If the last catalogue link is marked as deleted, this gives false while HasTarnSoftwareRelease
  // still gives true.
  bool HasSoftwareRelease() const { return !GetSoftwareReleases().empty(); }
  // Deleted ones included.
  bool HasTarnSoftwareRelease() const;
  // Deleted links do not count in this or the next check, and fewer than two releases give false.
  bool GetSoftwareHasDifferentManufacturers() const;
  bool GetSoftwareHasDifferentReleaseDates() const;

protected:
  void SpecificationsChanged(TObject* AItem, TCollectionChangedAction AAction) override;
};

} // namespace quil
