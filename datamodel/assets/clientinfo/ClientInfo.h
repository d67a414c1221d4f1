/*
 * Separates two kinds of record: those derived from TQuilData, which have database mappings and an
 * edit state, and the rows derived from TQueryRecord. Data passes from TCltClientInfo into
 * TClientQueryRecord, and between that row and TClientLinkItem in both directions. Table-backed
 * classes name a view for reading and a table for writing. Each property declaration carries the
 * default and the stored name, and the Assign and IsStateEqualTo overrides work from those
 * declarations.
 */
#pragma once
// Managed clients as other records see them: the client table's management state, light rows of
// query results, and the link of a record to a client with the client's identifying columns.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "datamodel/assets/linkcollections/LinkCollectionItem.h"
#include "model/jobs/ClientType.h"
#include "model/jobs/JobManagement.h"
#include "platform/rtl/Classes.h"

namespace quil {

// Reads from the view and writes to the table, so a column that only the view supplies has to be
// marked dmoReadOnly, as NetMasks is.
class TCltClientInfo : public TQuilData {
  QUIL_RECORD(TCltClientInfo, TQuilData, ObjectMapping{}, MappedTableName{"VW_CLT_Clients_Info"},
              MappedWriteTableName{"CLT_Clients_Table"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
  // Another name for the record's own name, with no field behind it. Setting ComputerName
  // therefore changes what GetName returns, and the implementation compares it through GetName.
  QUIL_PROPERTY_VIA(std::string, ComputerName, GetName, SetName, Mapping{});
  QUIL_PROPERTY(std::string, MacAddress, {}, Mapping{});
  QUIL_PROPERTY(std::string, ComputerSid, {}, Mapping{});
  QUIL_PROPERTY(std::string, PrimaryIp, {}, Mapping{});
  QUIL_PROPERTY(std::string, NetMasks, {}, Mapping{}, DatabaseMapping{"NetMasks", {dmoReadOnly}});
  // Carries no mapping, unlike NetMasks above it, but is still copied and compared as a declared
  // field.
  QUIL_PROPERTY(std::string, FirstNetMask, {});
  QUIL_PROPERTY(std::string, DisplayIp, {}, Mapping{});
  QUIL_PROPERTY(std::string, LastServer, {}, Mapping{});
  // Holds a TClientType although the stored name reads like a yes/no column.
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctApplication, Mapping{"ManagementAppIsService"});
  // The installed and the parked version each consist of three numbers. The stored names are
  // shortened unevenly (InstalledMajor but InstallLevel, ParkedMajor but ParkLevel), so the
  // strings must not be derived from the property names.
  QUIL_PROPERTY(std::int32_t, InstalledMajorVersion, 0, Mapping{"InstalledMajor"});
  QUIL_PROPERTY(std::int32_t, InstalledMinorVersion, 0, Mapping{"InstalledMinor"});
  QUIL_PROPERTY(std::int32_t, InstalledPatchlevel, 0, Mapping{"InstallLevel"});
  QUIL_PROPERTY(std::int32_t, ParkedMajorVersion, 0, Mapping{"ParkedMajor"});
  QUIL_PROPERTY(std::int32_t, ParkedMinorVersion, 0, Mapping{"ParkedMinor"});
  QUIL_PROPERTY(std::int32_t, ParkedPatchLevel, 0, Mapping{"ParkLevel"});
  QUIL_PROPERTY(std::string, ParkedFullUpdateChecksum, {}, Mapping{"FullPublishedMD5"});
  QUIL_PROPERTY(std::string, InstalledQuilVersion, {}, Mapping{});
  QUIL_PROPERTY(bool, IsManaged, false, Mapping{});
  QUIL_PROPERTY(std::string, UninstallPath, {}, Mapping{"UnInstPath"});
  QUIL_PROPERTY(TDateTime, CreationTime, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, IsRunning, false, Mapping{"ManagementAppRunning"});
  // A stored column of its own. TClientQueryRecord::IsRetired is worked out from the client type
  // instead, and AssignFromClientInfo does not carry this flag over.
  QUIL_PROPERTY(bool, IsRetired, false, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One row of a query result: no edit state, only what a list shows.
class TQueryRecord : public TObject {
  // Derives from TObject and not TQuilData, which is why the class introduces its own Assign and
  // IsStateEqualTo.
  QUIL_RECORD(TQueryRecord, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, Id, {}, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, ItemKind, TQuilItemKind::aiNone, Mapping{});
  QUIL_PROPERTY(std::string, Name, {}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});

public:
  // Introduced here for all rows. An override calls the inherited version first, because that is
  // what copies the four shared properties.
  virtual void Assign(const TObject& ASource);
  virtual bool IsStateEqualTo(const TQueryRecord& AOther) const;

  // In enumeration order.
  template <class TRange>
  static std::unique_ptr<TStringList> ExtractRecordIds(const TRange& ARecords) {
    // The caller owns the list.
    auto result = std::make_unique<TStringList>();
    // The range must yield pointers, and none may be null, since each one is dereferenced
    // unchecked. The same holds for the other extraction methods.
    for (const TQueryRecord* record : ARecords)
      result->Add(record->GetId());
    return result;
  }
  // Gives one entry per record, so repeated and empty IDs stay in and the positions match those of
  // the range. An empty range gives an empty vector.
  template <class TRange>
  static std::vector<std::string> ExtractRecordIdsToArray(const TRange& ARecords) {
    std::vector<std::string> result;
    for (const TQueryRecord* record : ARecords)
      result.push_back(record->GetId());
    return result;
  }
  template <class TRange>
  static std::vector<std::string> ExtractRecordIdsToList(const TRange& ARecords) {
    return ExtractRecordIdsToArray(ARecords);
  }
  // Over the same unchanged range, the name at position i belongs to the ID at position i of
  // ExtractRecordIdsToArray.
  template <class TRange>
  static std::unique_ptr<TStringList> ExtractRecordNames(const TRange& ARecords) {
    auto result = std::make_unique<TStringList>();
    for (const TQueryRecord* record : ARecords)
      result->Add(record->GetName());
    return result;
  }
};

// Adds the client columns to the shared row. A default-constructed row counts as ctApplication
// until a type is assigned.
class TClientQueryRecord : public TQueryRecord {
  QUIL_RECORD(TClientQueryRecord, TQueryRecord, ObjectMapping{});
  QUIL_PROPERTY(std::string, PrimaryIp, {}, Mapping{});
  QUIL_PROPERTY(std::string, LastUser, {}, Mapping{});
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctApplication, Mapping{});
  QUIL_PROPERTY(std::string, ComputerDomain, {}, Mapping{});
  QUIL_PROPERTY(std::string, MacAddress, {}, Mapping{});

public:
  static std::unique_ptr<TClientQueryRecord> CreateFromClientInfo(const TCltClientInfo& AInfo);
  // LastUser and ComputerDomain are not part of the client info and stay.
  void AssignFromClientInfo(const TCltClientInfo& AInfo);
  // This and IsRetired are computed from ClientType on each call, so they cannot fall out of step
  // with it.
  TClientType BaseClientType() const noexcept { return GetBaseClientType(FClientType); }
  bool IsRetired() const noexcept { return IsRetiredClient(FClientType); }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQueryRecord& AOther) const override;
};

// IsLent and RentalId are independent properties; setting one does not change the other.
class TAssetQueryRecord : public TQueryRecord {
  QUIL_RECORD(TAssetQueryRecord, TQueryRecord, ObjectMapping{});
  QUIL_PROPERTY(std::string, AssetTypePath, {});
  QUIL_PROPERTY(std::string, AssetTypeIconId, {});
  QUIL_PROPERTY(std::string, CollectionPath, {});
  QUIL_PROPERTY(std::string, CollectionId, {});
  QUIL_PROPERTY(bool, IsLent, false);
  QUIL_PROPERTY(std::string, RentalId, {});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQueryRecord& AOther) const override;
};

// The eight client counts are plain stored numbers. Nothing here adds them up or checks them
// against each other, so whoever fills the row has to keep them consistent.
class TJobQueryRecord : public TQueryRecord {
  QUIL_RECORD(TJobQueryRecord, TQueryRecord, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, ClientsSending, 0);
  QUIL_PROPERTY(std::int32_t, ClientsReceived, 0);
  QUIL_PROPERTY(std::int32_t, ClientsStarted, 0);
  QUIL_PROPERTY(std::int32_t, ClientsFinished, 0);
  QUIL_PROPERTY(std::int32_t, ClientsAborted, 0);
  QUIL_PROPERTY(std::int32_t, ClientsSuccessful, 0);
  QUIL_PROPERTY(std::int32_t, ClientsFailed, 0);
  QUIL_PROPERTY(std::int32_t, ClientsSkipped, 0);
  QUIL_PROPERTY(TQuilItemKind, JobKind, TQuilItemKind::aiNone);
  QUIL_PROPERTY(TJobOrigin, Origin, TJobOrigin::joPushed);
  QUIL_PROPERTY(std::string, OwnerId, {});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQueryRecord& AOther) const override;
};

// The client columns come from the link view; the link table stores only the two IDs.
class TClientLinkItem : public TLinkItem {
  QUIL_RECORD(TClientLinkItem, TLinkItem, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // The linked client's computer name, not a name of the link. It is read-only because it belongs
  // to the client's record.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"ComputerName"}, DatabaseMapping{"ComputerName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, MacAddress, {}, Mapping{}, DatabaseMapping{"MacAddress", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, ComputerDomain, {}, Mapping{}, DatabaseMapping{"ComputerDomain", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, ComputerDescription, {}, Mapping{}, DatabaseMapping{"ComputerDescription", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, PrimaryIp, {}, Mapping{}, DatabaseMapping{"PrimaryIp", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LastLoggedOnUser, {}, Mapping{}, DatabaseMapping{"LastLoggedOnUser", {dmoReadOnly}});
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctApplication, Mapping{},
                DatabaseMapping{"ClientType", {dmoReadOnly}});

public:
  using TLinkItem::Assign;
  // Declaring Assign in this class would hide the overloads of TLinkItem; the using line above
  // keeps them callable.
  void Assign(const TObject& ASource) override;
  // Takes the record's client columns without changing the edit state.
  void Assign(const TClientQueryRecord& ARecord);
  // Fills an existing row, so columns the link does not know, such as Description, keep their
  // values.
  void AssignTo(TClientQueryRecord& ATarget) const;
  // Copies the descriptive columns alone, so it can refresh a link from another one without
  // changing which client or parent it refers to.
  void AssignClientData(const TClientLinkItem& ASource);
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Joins an asset to a client. The inherited client columns are read-only, which leaves the two key
// columns as the ones to write.
class TAssetClientLinkItem : public TClientLinkItem {
  QUIL_RECORD(TAssetClientLinkItem, TClientLinkItem, ObjectMapping{}, MappedTableName{"VW_SYS_Assets_ClientLinks"},
              MappedWriteTableName{"SYS_Assets_ClientLinks"});
  using enum TDatabaseMappingOption;
  // The link's ID is the client's ID, and its ParentId below is the asset's. Both are key fields,
  // so a client can be linked to several assets, and an asset to several clients.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"AssetId"}, DatabaseMapping{"AssetId", {dmoKeyField}});
};

} // namespace quil
