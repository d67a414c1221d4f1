/*
 * Groups two kinds of records: widget data derived from TDashboardData, and catalogue status
 * records derived directly from TQuilData. The widgets carry either fixed counters or parallel
 * lists in which one index describes one product or licence. The catalogue records are single rows
 * or log lines, two of them mapped to database views. Each class overrides Assign and
 * IsStateEqualTo, so a new field has to be covered by both.
 */
#pragma once
// The data of the licence-management widgets, and the state of the imported software
// catalogue: its version, the progress of an import and the log of its recalculation.

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "datamodel/assets/dashboard/DashboardData.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// A fresh TComparexProcessingStatus starts at psStart, so the step alone does not show that an
// import is running.
QUIL_ENUM(TComparexProcessingStep, std::uint8_t, psStart, psImport, psPrepare, psRun, psCleanup, psHistory, psEnd);
// rsUndefined is the default of a new log line, which keeps a line not yet filled in from passing
// as a start, a stop or an error.
QUIL_ENUM(TTarnCatalogRecalcStep, std::uint8_t, rsStart, rsStop, rsError, rsUndefined);

using TLicenceTexts = std::vector<std::string>;
using TLicenceAmounts = std::vector<double>;
using TLicenceDates = std::vector<TDateTime>;

// Products per product state, in the order of the states.
class TLicenseManagementDashboardCompliance : public TDashboardData {
  QUIL_RECORD(TLicenseManagementDashboardCompliance, TDashboardData, ObjectMapping{});
  // The counters start at 0, so a record not yet loaded looks the same as one without products.
  QUIL_PROPERTY(std::int32_t, Undefined, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Empty, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, NotEnoughLicenses, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, FullLicensed, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, NewVersionRightUseable, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, CalculationError, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, ConcurrentUse, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Under-licensed products and their missing licences, index by index.
class TLicenseManagementDashboardUnderLicensed : public TDashboardData {
  QUIL_RECORD(TLicenseManagementDashboardUnderLicensed, TDashboardData, ObjectMapping{});
  // Entry i of Names goes with entry i of Counts. The class stores the two lists separately, so
  // whoever fills them must keep them equally long and in the same order.
  QUIL_OBJECT(TLicenceTexts, Names, (), Mapping{});
  // Held as double, so a shortfall of 2.5 licences can be expressed.
  QUIL_OBJECT(TLicenceAmounts, Counts, (), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Licences about to expire, index by index.
class TLicenseManagementDashboardExpiringLicenses : public TDashboardData {
  // Three parallel lists: the second name, the second amount and the second date describe the same
  // licence. Adding or removing an entry has to be done in all three.
  QUIL_RECORD(TLicenseManagementDashboardExpiringLicenses, TDashboardData, ObjectMapping{});
  QUIL_OBJECT(TLicenceTexts, Names, (), Mapping{});
  QUIL_OBJECT(TLicenceAmounts, Amounts, (), Mapping{});
  // Compared by IsStateEqualTo through SameDateTime, whereas names and amounts must be identical.
  QUIL_OBJECT(TLicenceDates, ExpirationDates, (), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Detection patterns per licence type.
class TLicenseManagementDashboardDetectionPatterns : public TDashboardData {
  QUIL_RECORD(TLicenseManagementDashboardDetectionPatterns, TDashboardData, ObjectMapping{});
  // One counter for each licence type, held as fixed properties: a further type needs a property
  // of its own here.
  QUIL_PROPERTY(std::int32_t, RequiresLicense, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Freeware, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, SelfDevelopment, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, FreeForNonCommercialUse, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, LicenseDependant, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Installed software assigned to no product, per software class.
class TLicenseManagementDashboardUnassignedSoftware : public TDashboardData {
  QUIL_RECORD(TLicenseManagementDashboardUnassignedSoftware, TDashboardData, ObjectMapping{});
  // Fixed counters again, split by where the software was found or the platform it runs on.
  QUIL_PROPERTY(std::int32_t, Setup, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, OperatingSystem, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, ClientCommand, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Linux, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, MacOs, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, WindowsStoreApp, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Android, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Ios, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, WindowsMobile, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The versions of the imported catalogue; the catalogue has one row, keyed by the empty GUID.
class TComparexVersionInfo : public TQuilData {
  QUIL_RECORD(TComparexVersionInfo, TQuilData, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_SoftwareCatalog_Comparex_VersionInfo"});
  using enum TDatabaseMappingOption;
  // The only column here that is not marked read-only; it serves as the key.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField, dmoSetNullIfEmpty}});
  // The three versions are kept as text and compared as such, so "1.0" and "1.00" count as
  // different.
  QUIL_PROPERTY(std::string, Catalog, {}, Mapping{}, DatabaseMapping{"Catalog", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, Tarn, {}, Mapping{}, DatabaseMapping{"Tarn", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, System, {}, Mapping{}, DatabaseMapping{"System", {dmoReadOnly}});

public:
  // Sets the key at construction, so even a record that was never loaded carries the ID of the
  // single row.
  TComparexVersionInfo() { FID = "{00000000-0000-0000-0000-000000000000}"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// How far an import of the catalogue has come.
class TComparexProcessingStatus : public TQuilData {
  QUIL_RECORD(TComparexProcessingStatus, TQuilData, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_SoftwareCatalog_Comparex_ProcessingStatus"});
  using enum TDatabaseMappingOption;
  // The step is the key column here; this record declares no ID mapping, unlike
  // TComparexVersionInfo.
  QUIL_PROPERTY(TComparexProcessingStep, Step, TComparexProcessingStep::psStart, Mapping{},
                DatabaseMapping{"Step", {dmoKeyField, dmoSetNullIfEmpty}});
  // Stored separately from Step: nothing here sets it when the step becomes psEnd.
  QUIL_PROPERTY(bool, Finished, false, Mapping{}, DatabaseMapping{"Finished", {dmoReadOnly}});
  // Starts as NoDateTime, so a status never updated can be told from one with a real time.
  QUIL_PROPERTY(TDateTime, LastUpdate, NoDateTime, AsDateTime, Mapping{}, DatabaseMapping{"LastUpdate", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  // False whenever this record is deleted, even if all fields match.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One line of the recalculation log, with the database server's message of a failed step.
class TTarnCatalogRecalcLog : public TQuilData {
  // Declares an object mapping but no table and no column mappings, unlike the two records above.
  QUIL_RECORD(TTarnCatalogRecalcLog, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(TTarnCatalogRecalcStep, Step, TTarnCatalogRecalcStep::rsUndefined, Mapping{});
  QUIL_PROPERTY(std::string, StepText, {}, Mapping{});
  QUIL_PROPERTY(TDateTime, LastUpdate, NoDateTime, AsDateTime, Mapping{});
  // The result of the step, kept apart from the message fields that follow.
  QUIL_PROPERTY(std::int32_t, ReturnValue, 0, Mapping{});
  // From here to Text, a server message is split into its parts, much as SQL Server prints them:
  // number, severity level, state, procedure, line and wording. They stay 0 or empty on a line
  // without a message.
  QUIL_PROPERTY(std::int32_t, Msg, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Level, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, State, 0, Mapping{});
  QUIL_PROPERTY(std::string, Procedure, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Line, 0, Mapping{});
  QUIL_PROPERTY(std::string, Text, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  // As with the processing status, a deleted record is never equal to another; otherwise all
  // declared fields decide, including the time.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
