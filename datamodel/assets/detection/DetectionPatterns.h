#pragma once
// Detection patterns (software releases): releases of the software catalogue and manual
// releases defined by a condition and by links to installed-software rows; software families;
// the query rows of detection patterns.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "datamodel/assets/clientinfo/ClientInfo.h"
#include "datamodel/assets/filtergroups/FilterExpression.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/assets/masterdata/MasterData.h"
#include "datamodel/assets/softwareclasses/SoftwareClasses.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_ENUM(TDetectionPatternLicenseType, std::uint8_t, rlRequiresLicense, rlFreeware, rlSelfDevelopment,
          rlFreeForNonCommercialUse, rlLicenseDependant);
using TDetectionPatternLicenseTypes = EnumSet<TDetectionPatternLicenseType>;
QUIL_ENUM(TDetectionPatternKind, std::uint8_t, rkTarnCatalog, rkManualRelease);
using TDetectionPatternKinds = EnumSet<TDetectionPatternKind>;
QUIL_ENUM(TDetectionPatternProductAssignmentFilter, std::uint8_t, raAllReleases, raReleasesNotAssignedToAnyProduct,
          raReleasesAlreadyAssignedToProduct);
QUIL_ENUM(TInstallationsFound, std::uint8_t, ifOnlyInstalledFound, ifAllReleases);
QUIL_ENUM(TAssignmentFilter, std::uint8_t, sfAll, sfAssigned, sfUnassigned, sfMultiAssigned);

// The catalogue vendor's numbers of the licence types (8, not 4, for licence-dependant).
inline constexpr std::array<std::int32_t, 5> CComparexLicenseTypes{0, 1, 2, 3, 8};
std::int32_t LicenseTypeToComparexLicenseType(TDetectionPatternLicenseType AType) noexcept;

// The release-date texts of licence records: "yyyy-MM-dd".
const TFormatSettings& LicenceDateFormat();
// The date of the text, NoDateTime when it is none.
TDateTime LicenceDateOf(std::string_view AText);

class TDetectionPattern : public TQuilData {
  QUIL_RECORD(TDetectionPattern, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_SoftwareCatalog"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"ReleaseId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, ManufacturerId, {}, Mapping{}, DatabaseMapping{"ManufacturerId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ManufacturerName, {}, Direct, Mapping{},
                DatabaseMapping{"ManufacturerName", {dmoReadOnly}});
  QUIL_PROPERTY_SETTER(std::string, ReleaseDate, {}, Mapping{}, DatabaseMapping{"ReleaseDate", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_SETTER(TDateTime, ReleaseDateDateType, NoDateTime, AsDate);
  QUIL_PROPERTY(std::string, SoftwareFamily, {}, Mapping{});
  QUIL_PROPERTY(TDetectionPatternLicenseType, LicenseType, TDetectionPatternLicenseType::rlRequiresLicense);
  QUIL_PROPERTY_ACCESSORS(std::int32_t, ComparexLicenseType, Mapping{}, DatabaseMapping{"LicenseType", {}});
  QUIL_PROPERTY(std::string, ReleaseVersion, {}, Mapping{});
  QUIL_PROPERTY(TDetectionPatternKind, ReleaseKind, TDetectionPatternKind::rkTarnCatalog, Direct, Mapping{},
                DatabaseMapping{"ReleaseKind", {dmoReadOnly}});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiDetectionPattern; }
  // Not owned; none once it is gone.
  TCompany* GetManufacturer() const noexcept { return FManufacturer.Get(); }
  void SetManufacturer(TCompany* AValue);
  std::int32_t GetComparexLicenseType() const noexcept { return LicenseTypeToComparexLicenseType(FLicenseType); }
  // Numbers the vendor does not use leave the licence type as it is.
  void SetComparexLicenseType(std::int32_t AValue);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TRecordRef<TCompany> FManufacturer;
};

using TSoftwareItemLinkCollection = TLinkCollectionOf<TSoftware, TSoftwareItemManualDetectionPatternLink>;

// A release the administrator defines: a condition over consumers and explicit links to
// installed-software rows of one software class.
class TManualDetectionPattern : public TDetectionPattern {
  QUIL_RECORD(TManualDetectionPattern, TDetectionPattern, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_SoftwareCatalog_ManualDetectionPattern"},
              MappedWriteTableName{"SYS_LicMan_SoftwareCatalog_ManualDetectionPattern"});
  QUIL_PROPERTY(std::string, ConsumerFilterExpression, {}, Mapping{});
  QUIL_PROPERTY(std::string, SoftwareFilterExpression, {}, Mapping{});
  QUIL_OBJECT(TQueryFilterGroup, FilterGroup, (), Mapping{});
  QUIL_OBJECT(TQueryFilterDataList, FilterItems, (true), SerializationMapping{});
  QUIL_OBJECT(TSoftwareItemLinkCollection, SoftwareItemCollection, (), SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, SoftwareClassOrdinalValue, 0, Mapping{}, DatabaseMapping{"SoftwareClass", {}});

public:
  // The consumers' condition is evaluated against the clients.
  static constexpr std::string_view ConsumerBaseTableName = "CLT_Clients";
  static constexpr std::string_view ConsumerIdFieldName = "ClientId";

  TManualDetectionPattern();
  ~TManualDetectionPattern() override;

  TSoftwareClass GetSoftwareClass() const noexcept { return FSoftwareClass; }
  void SetSoftwareClass(TSoftwareClass AValue);
  // Set by the server or console; not persisted. The expression texts follow the condition
  // only while a generator is set.
  const std::shared_ptr<IFilterExpressionGenerator>& GetConsumerFilterExpressionGenerator() const noexcept {
    return FConsumerFilterExpressionGenerator;
  }
  void SetConsumerFilterExpressionGenerator(std::shared_ptr<IFilterExpressionGenerator> AValue) {
    FConsumerFilterExpressionGenerator = std::move(AValue);
  }
  const std::shared_ptr<IManualDetectionPatternSoftwareFilterGenerator>&
  GetSoftwareFilterExpressionGenerator() const noexcept {
    return FSoftwareFilterExpressionGenerator;
  }
  void SetSoftwareFilterExpressionGenerator(std::shared_ptr<IManualDetectionPatternSoftwareFilterGenerator> AValue) {
    FSoftwareFilterExpressionGenerator = std::move(AValue);
  }
  // Both texts again from the condition, by the generators that are set; with the unrestricted
  // class the software text keeps its value.
  void UpdateFilterExpression();
  // The stored texts are carried as read and may come from anywhere: whoever evaluates the
  // condition takes these, made from the tree with bound values, never the texts.
  TBoundFilterExpression GetBoundConsumerFilterExpression() const;
  // Over the software class's installation view; empty for the unrestricted class.
  TBoundFilterExpression GetBoundSoftwareFilterExpression() const;

  void SetID(const std::string& AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TSoftwareClass FSoftwareClass = nullptr;
  std::shared_ptr<IFilterExpressionGenerator> FConsumerFilterExpressionGenerator;
  std::shared_ptr<IManualDetectionPatternSoftwareFilterGenerator> FSoftwareFilterExpressionGenerator;
  TSubscription FGroupSubscription;
  TSubscription FBindingSubscription;
  TSubscription FLinksSubscription;
  TSubscription FLinkChangedSubscription;
};

// A software family of the catalogue; its identity is its name, ignoring case.
class TSoftwareFamily : public TQuilData {
  QUIL_RECORD(TSoftwareFamily, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_SoftwareCatalog"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"SoftwareFamily", {dmoReadOnly}});

public:
  void SetName(const std::string& AValue) override;
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TDetectionPatternQueryRecord : public TQueryRecord {
  QUIL_RECORD(TDetectionPatternQueryRecord, TQueryRecord, ObjectMapping{});

public:
  TDetectionPatternQueryRecord() { FItemKind = TQuilItemKind::aiDetectionPattern; }
};

class TComplianceProductQueryRecord : public TQueryRecord {
  QUIL_RECORD(TComplianceProductQueryRecord, TQueryRecord, ObjectMapping{});
};

} // namespace quil
