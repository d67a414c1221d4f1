#include "datamodel/assets/licencedashboard/LicenceDashboard.h"

#include <algorithm>

#include "platform/rtl/TextCompare.h"

namespace quil {

// Records of plain values: copied and compared field by field.
#define QUIL_PLAIN_RECORD(CLASS, BASE_EQUAL)                                                       \
  void CLASS::Assign(const TObject& ASource) {                                                     \
    inherited::Assign(ASource);                                                                    \
    if (auto LSource = dynamic_cast<const CLASS*>(&ASource); LSource && LSource != this)           \
      AssignDeclaredFields(*LSource);                                                              \
  }                                                                                                \
  bool CLASS::IsStateEqualTo(const TQuilData& AObj) const {                                        \
    auto LOther = dynamic_cast<const CLASS*>(&AObj);                                               \
    return LOther && (BASE_EQUAL) && DeclaredFieldsEqual(*LOther);                                 \
  }
QUIL_PLAIN_RECORD(TLicenseManagementDashboardCompliance, inherited::IsStateEqualTo(AObj))
QUIL_PLAIN_RECORD(TLicenseManagementDashboardDetectionPatterns, inherited::IsStateEqualTo(AObj))
QUIL_PLAIN_RECORD(TLicenseManagementDashboardUnassignedSoftware, inherited::IsStateEqualTo(AObj))
QUIL_PLAIN_RECORD(TComparexProcessingStatus, !IsDeleted())
QUIL_PLAIN_RECORD(TTarnCatalogRecalcLog, !IsDeleted())
#undef QUIL_PLAIN_RECORD

void TLicenseManagementDashboardUnderLicensed::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseManagementDashboardUnderLicensed*>(&ASource);
      LSource && LSource != this) {
    FNames = LSource->FNames;
    FCounts = LSource->FCounts;
  }
}

bool TLicenseManagementDashboardUnderLicensed::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseManagementDashboardUnderLicensed*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FNames == LOther->FNames && FCounts == LOther->FCounts;
}

void TLicenseManagementDashboardExpiringLicenses::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseManagementDashboardExpiringLicenses*>(&ASource);
      LSource && LSource != this) {
    FNames = LSource->FNames;
    FAmounts = LSource->FAmounts;
    FExpirationDates = LSource->FExpirationDates;
  }
}

bool TLicenseManagementDashboardExpiringLicenses::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseManagementDashboardExpiringLicenses*>(&AObj);
  // dates as the document holds them, to the millisecond
  return LOther && inherited::IsStateEqualTo(AObj) && FNames == LOther->FNames && FAmounts == LOther->FAmounts &&
         std::equal(FExpirationDates.begin(), FExpirationDates.end(), LOther->FExpirationDates.begin(),
                    LOther->FExpirationDates.end(), SameDateTime);
}

void TComparexVersionInfo::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TComparexVersionInfo*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TComparexVersionInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TComparexVersionInfo*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID()) && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TLicenseManagementDashboardCompliance, TLicenseManagementDashboardUnderLicensed,
    TLicenseManagementDashboardExpiringLicenses, TLicenseManagementDashboardDetectionPatterns,
    TLicenseManagementDashboardUnassignedSoftware, TComparexVersionInfo, TComparexProcessingStatus,
    TTarnCatalogRecalcLog);

} // namespace quil
