#pragma once
// Vocabularies of stored queries: query bases, field types, display-field visibility, the
// editor's modes, and the hooks the console hangs on a query.

#include <cstdint>
#include <string_view>

#include "platform/typeinfo/EnumSet.h"

namespace quil {

QUIL_ENUM(TQueryBase, std::uint8_t, qbClients, qbLicenseManagement, qbUsers, qbContainers, qbHelpDesk, qbSystemLogs,
          qbHDContacts, qbRetiredClients, qbJobLogs_Jobs, qbJobLogs_Clients, qbAssetManagement, qbLocations,
          qbDepartments, qbCostCenters, qbCompanies, qbLicenseProducts, qbSoftwareCatalog, qbLicenses, qbContracts,
          qbAviraEvents, qbNetworkTree);
using TQueryBases = EnumSet<TQueryBase>;

QUIL_ENUM(TQueryFieldType, std::uint8_t, qfNumber, qfString, qfDateTime, qfIP, qfMemory, qfMemo, qfDate, qfTime,
          qfBoolean, qfCurrency, qfPercent, qfMacAddress, qfSoftwareVersion);

QUIL_ENUM(TDisplayFieldVisibility, std::uint8_t, fvFields, fvFilters);
using TDisplayFieldVisibilities = EnumSet<TDisplayFieldVisibility>;

QUIL_ENUM(TAdvQueryMode, std::uint8_t, amBasicSelect, amExpertSelect);
QUIL_ENUM(TQueryAutoFill, std::uint8_t, afNoFill, afValuesDefined, afAutoFill);
QUIL_ENUM(TQMFieldFilter, std::uint8_t, ffShowAllFields, ffShowOnlySingleFields);
QUIL_ENUM(TFieldListAttribute, std::uint8_t, flaSingleFields, flaMultiFields, flaForeignFields);
using TFieldListAttributes = EnumSet<TFieldListAttribute>;
QUIL_ENUM(TValidationComponent, std::uint8_t, vcGeneral, vcFields);
using TValidationComponents = EnumSet<TValidationComponent>;

// The console's query editor defines what it validates; a query only holds the reference.
class IQueryValidator {
public:
  static constexpr std::string_view IID = "{1411D2D8-0F03-4973-A099-0EEB2F14E65C}";
  virtual ~IQueryValidator() = default;
};

// Called when a field is added to or removed from a query.
class IQueryTableListInitializer {
public:
  static constexpr std::string_view IID = "{2A5331F0-11EA-412E-A017-CE035686D225}";
  virtual ~IQueryTableListInitializer() = default;
  virtual void InitializeTableList() = 0;
};

} // namespace quil
