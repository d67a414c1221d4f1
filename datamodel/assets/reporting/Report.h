/*
 * Declares the report record and how its properties map to stored columns. TReportData keeps
 * caption, folder, layout and flags itself, but hands access list and user actions straight to its
 * embedded TReportQueryData. The overrides keep that query in step when the report's id, action or
 * update state changes.
 */
#pragma once
// A stored report: its layout and the query that feeds it, whose access list and rights it
// shares.

#include <string>

#include "datamodel/deployment/queries/QueryData.h"

namespace quil {

// The set is computed from the two flags HasDialogPage and HasDynamicFilters; it has no storage of
// its own.
QUIL_ENUM(TReportInteractiveKind, std::uint8_t, ikHasDialogPage, ikHasDynamicFilters);
using TReportInteractiveKinds = EnumSet<TReportInteractiveKind>;

// The query embedded in a report.
class TReportQueryData : public TQueryData {
  QUIL_RECORD(TReportQueryData, TQueryData, ObjectMapping{});

public:
  // Makes the embedded query answer as a report's query.
  TQuilItemKind QueryKind() const override { return TQuilItemKind::aiReport; }
};

class TReportData : public TQuilData, public ISerializable {
  // Names a view for reading and a table for writing, so columns found only in the view must be
  // marked dmoReadOnly.
  QUIL_RECORD(TReportData, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_RE_Reports"},
              MappedWriteTableName{"SYS_RE_Reports"}, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ReportId"}, DatabaseMapping{"ReportId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_OBJECT(TStringList, Description, (), Mapping{});
  // The setter is hand-written because the owner must also reach the query.
  QUIL_PROPERTY_SETTER(std::string, OwnerId, {}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderID"});
  QUIL_OBJECT(TMemoryStream, Layout, (), Mapping{});
  QUIL_PROPERTY_GETTER(bool, IsLayoutEmpty, Mapping{});
  QUIL_OBJECT_VIA(TACLObject, ACLObject, GetACLObject, Mapping{});
  // Aggregated under the report's own key column "ReportId", which is why SetID gives both objects
  // the same id.
  QUIL_OBJECT_VIA(TReportQueryData, Query, GetQuery, MappingAggregation{"Query", "ReportId", false, {}});
  QUIL_PROPERTY_ACCESSORS(TAccessPrivileges, UserActions, DatabaseMapping{"UserActions", {dmoReadOnly}});
  QUIL_PROPERTY_GETTER(std::string, DescriptionText, Mapping{});
  // Stored under the name "IsInteractive" and, unlike HasDynamicFilters, not marked read-only.
  QUIL_PROPERTY(bool, HasDialogPage, false, Mapping{"IsInteractive"});
  QUIL_PROPERTY(bool, HasDynamicFilters, false, DatabaseMapping{"HasDynamicFilters", {dmoReadOnly}});
  QUIL_PROPERTY_GETTER(TReportInteractiveKinds, InteractiveKinds, Mapping{});
  QUIL_PROPERTY(TQueryBase, QueryBase, TQueryBase::qbClients, DatabaseMapping{"QueryBase", {dmoReadOnly}});

public:
  TReportQueryData& GetQuery() noexcept { return FQuery; }
  const TReportQueryData& GetQuery() const noexcept { return FQuery; }
  // Returns the query's own list by reference: a change made through it changes the query.
  TACLObject& GetACLObject() noexcept { return FQuery.GetACL(); }
  // The cast only serves to ask a const report for its stream size; nothing is modified.
  bool GetIsLayoutEmpty() const { return const_cast<TMemoryStream&>(FLayout).GetSize() == 0; }
  TAccessPrivileges GetUserActions() const { return FQuery.GetUserActions(); }
  // Nothing is kept in the report, so getter and setter both work on the query.
  void SetUserActions(TAccessPrivileges AValue) { FQuery.SetUserActions(AValue); }
  std::string GetDescriptionText() const { return FDescription.GetText(); }
  TReportInteractiveKinds GetInteractiveKinds() const;

  // A further override that changes state has to consider FQuery too, or report and query drift
  // apart.
  void SetID(const std::string& AValue) override;
  void SetAction(TElementAction AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  // Held by value: it lives and dies with the report, and references from GetQuery must not
  // outlive it.
  TReportQueryData FQuery;
};

} // namespace quil
