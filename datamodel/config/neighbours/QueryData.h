#pragma once
// What the configuration sections hold of a stored query: the query with its field and filter
// lists, its base and its access list. The query engine and editor work on richer records of
// their own; these carry what a section copies, compares and persists.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/security/AclObject.h"
#include "platform/collections/ObjectList.h"

namespace quil {

QUIL_ENUM(TQueryBase, std::uint8_t, qbClients, qbLicenseManagement, qbUsers, qbContainers, qbHelpDesk, qbSystemLogs,
          qbHDContacts, qbRetiredClients, qbJobLogs_Jobs, qbJobLogs_Clients, qbAssetManagement, qbLocations,
          qbDepartments, qbCostCenters, qbCompanies, qbLicenseProducts, qbSoftwareCatalog, qbLicenses, qbContracts,
          qbAviraEvents, qbNetworkTree);

// One display field of a query.
class TQueryFieldData : public TQuilData {
  QUIL_RECORD(TQueryFieldData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, FieldName, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Position, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One filter of a query, of a helpdesk escalation or of a rule condition.
class TQueryFilterData : public TQuilData {
  QUIL_RECORD(TQueryFilterData, TQuilData, ObjectMapping{});
  // The owner's ID, set when the filter joins its list.
  QUIL_PROPERTY(std::string, QueryID, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, FieldName, {}, Mapping{});
  QUIL_PROPERTY(std::string, FilterValue, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TQueryFieldList = TObjectList<TQueryFieldData>;
using TQueryFilterList = TObjectList<TQueryFilterData>;

class TQueryData : public TQuilData {
  QUIL_RECORD(TQueryData, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Queries"});
  QUIL_PROPERTY_SETTER(TQueryBase, QueryBase, TQueryBase::qbClients, Mapping{});
  QUIL_PROPERTY(std::string, FilterText, {}, Mapping{});
  QUIL_PROPERTY(bool, HasFilter, false, Mapping{});
  QUIL_PROPERTY(bool, IsAdvancedQuery, false, Mapping{});
  QUIL_PROPERTY(bool, HasDynamicFilters, false, Mapping{});
  QUIL_OBJECT(TQueryFieldList, FieldList, (true), Mapping{});
  QUIL_OBJECT(TQueryFilterList, FilterList, (true), Mapping{});
  QUIL_OBJECT(TACLObject, ACLObject, (this));

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiQuery; }

  // Copies the query's own fields and brings both lists in line with the source's.
  void Assign(const TObject& ASource) override;
  // ID and name exactly, the own fields, and both lists item by item.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void BeginUpdate() override;
  void EndUpdate() override;
  // Drops the fields and filters marked deleted, then resets the rest.
  void ResetAction() override;
};

} // namespace quil
