/*
 * Builds a small hierarchy of history records on THistoryItem, which carries the time, the
 * modifier and the list of changed properties. One branch holds a whole asset as flat values,
 * another a set of custom-field values, and a third the changes of links, with a common base for
 * the three link kinds. The property macros declare each field together with its default and its
 * mapping. Assign is overridden at every level, so a field added to a class is copied by that
 * class's own Assign after the inherited part.
 */
#pragma once
// Earlier states of assets and the changes of their links and custom-field values, as the
// server keeps them. History records are read and shown; nothing here changes them after
// loading, so their setters store without marking.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/assets/contracts/Contracts.h"
#include "datamodel/assets/customvalues/CustomFieldValue.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "platform/typeinfo/ValueTypes.h"

namespace quil {

// One changed property, with its old and new value as text.
class THistoryChild : public TObject {
  // Derives from TObject directly and declares no ObjectMapping, unlike the history records below.
  QUIL_RECORD(THistoryChild, TObject);
  QUIL_PROPERTY(std::string, Name, {});
  QUIL_PROPERTY(std::string, OldValue, {});
  QUIL_PROPERTY(std::string, NewValue, {});

public:
  // Other sources are ignored.
  virtual void Assign(const TObject& ASource);
};

// Common part of the history records: when the change was made, by whom, and which properties it
// touched. Descendants supply the key and the values.
class THistoryItem : public TQuilHierarchyData {
  QUIL_RECORD(THistoryItem, TQuilHierarchyData, ObjectMapping{});
  // Converted with its time of day, whereas purchase and warranty dates in TAssetHistory are
  // converted as dates alone.
  QUIL_PROPERTY(TDateTime, HistoryDate, 0.0, AsDateTime, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Modifier, {}, Direct, Mapping{});
  // The list owns its entries: Assign hands it each copy as a unique_ptr. It has no Mapping,
  // unlike Values in TCustomFieldValueHistory.
  QUIL_OBJECT(TObjectList<THistoryChild>, Changes, (true));

public:
  // The change entries are replaced by copies of the source's, in its order.
  void Assign(const TObject& ASource) override;
};

using THistoryItemClass = const TClassInfo*;

// One asset as it stood at one moment, held flat: a row of its own table with plain values and no
// child objects apart from the inherited change list.
class TAssetHistory : public THistoryItem {
  QUIL_RECORD(TAssetHistory, THistoryItem, ObjectMapping{}, MappedTableName{"SYS_Assets_History"});
  using enum TDatabaseMappingOption;
  // The record's ID is the history row's, not the asset's. Two changes of one asset give two
  // records with different IDs and the same AssetId.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"HistoryId"}, DatabaseMapping{"HistoryId", {dmoKeyField}});
  QUIL_PROPERTY(std::string, AssetId, {}, Direct, Mapping{});
  QUIL_PROPERTY(THistoryAction, HistoryAction, THistoryAction::haAdded, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{});
  // An empty ID means no type; the option asks for NULL in the column in place of an empty string.
  // The optional texts below follow the same rule.
  QUIL_PROPERTY(std::string, AssetTypeId, {}, Direct, Mapping{}, DatabaseMapping{"AssetTypeId", {dmoSetNullIfEmpty}});
  // Location, manufacturer, vendor, service partner, cost center and department are held as text,
  // not as IDs, so showing them takes no lookup of another record.
  QUIL_PROPERTY(std::string, LocationPath, {}, Direct, Mapping{}, DatabaseMapping{"LocationPath", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ManufacturerName, {}, Direct, Mapping{},
                DatabaseMapping{"ManufacturerName", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, VendorName, {}, Direct, Mapping{}, DatabaseMapping{"VendorName", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ServicePartnerName, {}, Direct, Mapping{},
                DatabaseMapping{"ServicePartnerName", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, CostCenterPath, {}, Direct, Mapping{},
                DatabaseMapping{"CostCenterPath", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, DepartmentPath, {}, Direct, Mapping{},
                DatabaseMapping{"DepartmentPath", {dmoSetNullIfEmpty}});
  // The property is called AssetStateId here but StateId in both mappings; renaming one side alone
  // would break the match.
  QUIL_PROPERTY(std::string, AssetStateId, {}, Direct, Mapping{"StateId"},
                DatabaseMapping{"StateId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ContactHistoryId, {}, Direct, Mapping{},
                DatabaseMapping{"ContactHistoryId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, AssetCollectionPath, {}, Direct, Mapping{},
                DatabaseMapping{"AssetCollectionPath", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(TAcquisitionKind, AcquisitionKind, TAcquisitionKind::akPurchased, Direct, Mapping{});
  QUIL_PROPERTY(TCurrency, AdditionalCosts, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, DepreciationPeriod, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, Duration, 0, Direct, Mapping{});
  QUIL_PROPERTY(TCurrency, ExtensionCost, {}, Direct, Mapping{});
  QUIL_PROPERTY(TCurrency, Price, {}, Direct, Mapping{});
  // A date without time, as is WarrantyUntil; the lending dates further down keep their time.
  QUIL_PROPERTY(TDateTime, PurchaseDate, 0.0, AsDate, Direct, Mapping{});
  QUIL_PROPERTY(TCurrency, Rate, {}, Direct, Mapping{});
  QUIL_PROPERTY(TCurrency, RecoveryValue, {}, Direct, Mapping{});
  // Has meaning only together with ResponseTimeKind: a value of 30 with the default rtkMinutes
  // reads as thirty minutes, and with another kind as something else.
  QUIL_PROPERTY(std::int32_t, ResponseTime, 0, Direct, Mapping{});
  QUIL_PROPERTY(TResponseTimeKind, ResponseTimeKind, TResponseTimeKind::rtkMinutes, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, WarrantyUntil, 0.0, AsDate, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Model, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SerialNumber, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InventoryNumber, {}, Direct, Mapping{});
  // The lending fields that follow are stored independently of this flag; setting it to false
  // clears none of them.
  QUIL_PROPERTY(bool, IsLent, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, LentToContactId, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LentDate, 0.0, AsDateTime, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, EstimatedReturnDate, 0.0, AsDateTime, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LentReturnDate, 0.0, AsDateTime, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RentalId, {}, Direct, Mapping{}, DatabaseMapping{"RentalId", {dmoSetNullIfEmpty}});

public:
  void Assign(const TObject& ASource) override;
};

// The custom-field values of one item after a change.
class TCustomFieldValueHistory : public THistoryItem {
  // Names no table of its own, unlike TAssetHistory and the three concrete link histories.
  QUIL_RECORD(TCustomFieldValueHistory, THistoryItem, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"HistoryId"}, DatabaseMapping{"HistoryId", {dmoKeyField}});
  QUIL_PROPERTY(std::string, ItemId, {}, Direct, Mapping{});
  // Uses its own action type, so its values are not interchangeable with the THistoryAction of the
  // other records.
  QUIL_PROPERTY(TCustomFieldHistoryAction, HistoryAction, TCustomFieldHistoryAction::haAdded, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // Owned by this record and mapped along with it, so the values travel inside the history record.
  QUIL_OBJECT(TCustomFieldValueList, Values, (true), Mapping{});

public:
  // The values are matched by ID ignoring case.
  void Assign(const TObject& ASource) override;
};

// A change of one of an asset's links.
class TAssetLinkedItemHistory : public THistoryItem {
  // Holds what the three link kinds share and names no table; each derived class adds its table
  // and the name of the link's other end. The key mapping below is declared once for all of them.
  QUIL_RECORD(TAssetLinkedItemHistory, THistoryItem, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"HistoryId"}, DatabaseMapping{"HistoryId", {dmoKeyField}});
  // The asset whose link changed. The other end is described in the derived classes by name only.
  QUIL_PROPERTY(std::string, AssetId, {}, Direct, Mapping{});
  QUIL_PROPERTY(THistoryAction, HistoryAction, THistoryAction::haAdded, Direct, Mapping{});
  QUIL_PROPERTY(std::string, TransactionId, {}, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
};

// A link from one asset to another; besides the target's name it records the kind of link.
class TAssetLinkHistory : public TAssetLinkedItemHistory {
  QUIL_RECORD(TAssetLinkHistory, TAssetLinkedItemHistory, ObjectMapping{},
              MappedTableName{"SYS_Assets_AssetLinks_History"});
  QUIL_PROPERTY(std::string, TargetAssetName, {}, Direct, Mapping{});
  // A fresh record reads as lkInstalledIn until loading sets the kind, so the default says nothing
  // about the actual link.
  QUIL_PROPERTY(TAssetLinkKind, LinkKind, TAssetLinkKind::lkInstalledIn, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
};

// A link between an asset and a computer, identified by the computer's name.
class TAssetClientLinkHistory : public TAssetLinkedItemHistory {
  QUIL_RECORD(TAssetClientLinkHistory, TAssetLinkedItemHistory, ObjectMapping{},
              MappedTableName{"SYS_Assets_ClientLinks_History"});
  QUIL_PROPERTY(std::string, ComputerName, {}, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
};

// A link between an asset and a document, identified by the document's name.
class TAssetDocumentLinkHistory : public TAssetLinkedItemHistory {
  QUIL_RECORD(TAssetDocumentLinkHistory, TAssetLinkedItemHistory, ObjectMapping{},
              MappedTableName{"SYS_Assets_DocumentLinks_History"});
  QUIL_PROPERTY(std::string, DocumentName, {}, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
};

} // namespace quil
