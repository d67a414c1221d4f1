#pragma once
// Report jobs send a stored report on a schedule; the light last-send record is what the
// server writes after each sending.

#include <string>

#include "core/data/QuilData.h"
#include "model/jobs/Job.h"
#include "platform/typeinfo/SetterPolicies.h"

namespace quil {

class TReportJob : public TJob {
  QUIL_RECORD(TReportJob, TJob, ObjectMapping{}, MappedTableName{"VW_SYS_RE_Reports_Jobs"},
              MappedWriteTableName{"SYS_Jobs"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}}, Mapping{"FolderId"});
  QUIL_PROPERTY(std::string, ReportName, {});
  // A value on the stored day changes nothing; one at or below 0 is the empty date.
  QUIL_PROPERTY(TDateTime, LastSend, NoDateTime, AsDateTime, NoDateAtOrBelowZero, SameDay,
                DatabaseMapping{"LastSend", {dmoReadOnly}}, Mapping{});

public:
  // A report job of kind aiReport with its report-sending action.
  TReportJob();
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiReportJob; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TReportJobLastSend : public TQuilData {
  QUIL_RECORD(TReportJobLastSend, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RE_Reports_JobsLastSend"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"JobId", {dmoKeyField}}, Mapping{"JobId"});
  QUIL_PROPERTY(TDateTime, LastSend, NoDateTime, AsDateTime, NoDateAtOrBelowZero, SameDay, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
