/*
 * Declares four counter records, each bound to a view of its own, and a list of per-day execution
 * figures that names no table. Two macros give the counter records their ID and their counters, so
 * these records differ in view name and counter set alone. Every class overrides Assign and
 * IsStateEqualTo so that its own properties take part in copying and comparing.
 */
#pragma once
// The job-log widgets' data: counters over jobs and executions, read from one row of a view.

#include <cstdint>
#include <string>

#include "datamodel/assets/dashboard/DashboardData.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// A 32-bit counter that starts at 0, so a record that was never filled reads as zeros. Both macros
// are undefined again after the last counter record and do not reach files that include this
// header.
#define QUIL_JOBLOG_COUNTER(NAME) QUIL_PROPERTY(std::int32_t, NAME, 0, Mapping{}, DatabaseMapping{})
// The ID stays a document property but is flagged as not available in the database, so the views
// need no ID column.
#define QUIL_JOBLOG_ID                                                                                                 \
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"ID", {TDatabaseMappingOption::dmoNotAvailable}})

// The widest set: clients, jobs and executions side by side, where the three records below count
// jobs only.
class TGeneralData : public TDashboardData {
  QUIL_RECORD(TGeneralData, TDashboardData, ObjectMapping{}, MappedTableName{"VW_Jobs_Logs_Dashboard_General"});
  QUIL_JOBLOG_ID;
  QUIL_JOBLOG_COUNTER(TotalClients);
  QUIL_JOBLOG_COUNTER(ManagedClients);
  QUIL_JOBLOG_COUNTER(TotalJobs);
  QUIL_JOBLOG_COUNTER(TotalExecutions);
  QUIL_JOBLOG_COUNTER(RunningJobs);
  QUIL_JOBLOG_COUNTER(FinishedJobs);
  QUIL_JOBLOG_COUNTER(AbortedJobs);
  QUIL_JOBLOG_COUNTER(SendingExecutions);
  QUIL_JOBLOG_COUNTER(ReceivedExecutions);
  QUIL_JOBLOG_COUNTER(StartedExecutions);
  QUIL_JOBLOG_COUNTER(FinishedExecutions);
  QUIL_JOBLOG_COUNTER(AbortedExecutions);

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Some counters carry the same names as in TGeneralData, but the classes are unrelated: assigning
// one to the other fails the cast in Assign and moves no counters.
class TTodayJobs : public TDashboardData {
  QUIL_RECORD(TTodayJobs, TDashboardData, ObjectMapping{}, MappedTableName{"VW_Jobs_Logs_Dashboard_Today"});
  QUIL_JOBLOG_ID;
  QUIL_JOBLOG_COUNTER(JobsByPush);
  QUIL_JOBLOG_COUNTER(JobsByRunCC);
  QUIL_JOBLOG_COUNTER(JobsByCCLauncher);
  QUIL_JOBLOG_COUNTER(JobsByContainer);
  QUIL_JOBLOG_COUNTER(RunningJobs);
  QUIL_JOBLOG_COUNTER(FinishedJobs);
  QUIL_JOBLOG_COUNTER(AbortedJobs);
  QUIL_JOBLOG_COUNTER(TotalJobs);

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TStatusLastSevenDays : public TDashboardData {
  QUIL_RECORD(TStatusLastSevenDays, TDashboardData, ObjectMapping{},
              MappedTableName{"VW_Jobs_Logs_Dashboard_StatusLastSevenDays"});
  QUIL_JOBLOG_ID;
  QUIL_JOBLOG_COUNTER(SendingJobs);
  QUIL_JOBLOG_COUNTER(ReceivedJobs);
  QUIL_JOBLOG_COUNTER(StartedJobs);
  QUIL_JOBLOG_COUNTER(FinishedJobs);
  QUIL_JOBLOG_COUNTER(AbortedJobs);

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Splits jobs by result, where TStatusLastSevenDays splits them by state.
class TJobResultsLastSevenDays : public TDashboardData {
  QUIL_RECORD(TJobResultsLastSevenDays, TDashboardData, ObjectMapping{},
              MappedTableName{"VW_Jobs_Logs_Dashboard_ResultsLastSevenDays"});
  QUIL_JOBLOG_ID;
  QUIL_JOBLOG_COUNTER(SuccessfulJobs);
  QUIL_JOBLOG_COUNTER(SkippedJobs);
  QUIL_JOBLOG_COUNTER(FailedJobs);

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

#undef QUIL_JOBLOG_COUNTER
#undef QUIL_JOBLOG_ID

// Executions of one day.
class TExecutionData : public TQuilData {
  // No table name is given here, unlike the counter records; these objects live as items of
  // TLastExecutions.
  QUIL_RECORD(TExecutionData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  // Mapped as a date without a time of day, which fits one record per day.
  QUIL_PROPERTY(TDateTime, RunDate, 0, AsDate, Mapping{});
  QUIL_PROPERTY(std::int32_t, Executions, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Clients, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TLastExecutions : public TDashboardData {
  QUIL_RECORD(TLastExecutions, TDashboardData, ObjectMapping{});
  // The true makes the list own its executions, so they are freed with it and must not be owned
  // elsewhere.
  QUIL_OBJECT(TObjectList<TExecutionData>, Items, (true), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
