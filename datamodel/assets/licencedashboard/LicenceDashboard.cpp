/*
 * Implements copying and state comparison for the licence widgets' data and the catalogue's status
 * records. Records made only of plain values get both methods from one macro; those holding lists,
 * and the version record, spell them out. Copying runs the base first and then takes the class's
 * own fields if the source is of that class. Comparing casts the same way, so an object of an
 * unrelated class is unequal.
 */
#include "datamodel/assets/licencedashboard/LicenceDashboard.h"

#include <algorithm>

#include "platform/rtl/TextCompare.h"

namespace quil {

// Records of plain values: copied and compared field by field.
#define QUIL_PLAIN_RECORD(CLASS, BASE_EQUAL)                                                                           \
  void CLASS::Assign(const TObject& ASource) {                                                                         \
    inherited::Assign(ASource);                                                                                        \
    if (auto source = dynamic_cast<const CLASS*>(&ASource); source && source != this)                                  \
      AssignDeclaredFields(*source);                                                                                   \
  }                                                                                                                    \
  bool CLASS::IsStateEqualTo(const TQuilData& AObj) const {                                                            \
    auto other = dynamic_cast<const CLASS*>(&AObj);                                                                    \
    return other && (BASE_EQUAL) && DeclaredFieldsEqual(*other);                                                       \
  }
// The second argument is the condition that precedes the field comparison. The three widget
// records ask their base; the last two records require instead that this record is not deleted.
QUIL_PLAIN_RECORD(TLicenseManagementDashboardCompliance, inherited::IsStateEqualTo(AObj))
QUIL_PLAIN_RECORD(TLicenseManagementDashboardDetectionPatterns, inherited::IsStateEqualTo(AObj))
QUIL_PLAIN_RECORD(TLicenseManagementDashboardUnassignedSoftware, inherited::IsStateEqualTo(AObj))
QUIL_PLAIN_RECORD(TComparexProcessingStatus, !IsDeleted())
QUIL_PLAIN_RECORD(TTarnCatalogRecalcLog, !IsDeleted())
#undef QUIL_PLAIN_RECORD

void TLicenseManagementDashboardUnderLicensed::Assign(const TObject& ASource) {
  // Runs even when the source is this object; only the copying below is skipped then.
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseManagementDashboardUnderLicensed*>(&ASource); source && source != this) {
    // Names and counts belong together by index, so both lists are replaced as a whole.
    FNames = source->FNames;
    FCounts = source->FCounts;
  }
}

bool TLicenseManagementDashboardUnderLicensed::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseManagementDashboardUnderLicensed*>(&AObj);
  // Order and length count, and amounts must match exactly: counts of 1, 2 and 2, 1 are different
  // states.
  return other && inherited::IsStateEqualTo(AObj) && FNames == other->FNames && FCounts == other->FCounts;
}

void TLicenseManagementDashboardExpiringLicenses::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseManagementDashboardExpiringLicenses*>(&ASource);
      source && source != this) {
    // All three lists must be taken from the same source, or a name would stand beside another
    // licence's amount or date.
    FNames = source->FNames;
    FAmounts = source->FAmounts;
    FExpirationDates = source->FExpirationDates;
  }
}

bool TLicenseManagementDashboardExpiringLicenses::IsStateEqualTo(const TQuilData& AObj) const {
  // The four-iterator form of std::equal also compares lengths, so lists of two and three dates
  // are unequal and neither is read past its end.
  auto other = dynamic_cast<const TLicenseManagementDashboardExpiringLicenses*>(&AObj);
  // dates as the document holds them, to the millisecond
  return other && inherited::IsStateEqualTo(AObj) && FNames == other->FNames && FAmounts == other->FAmounts &&
         std::equal(FExpirationDates.begin(), FExpirationDates.end(), other->FExpirationDates.begin(),
                    other->FExpirationDates.end(), SameDateTime);
}

void TComparexVersionInfo::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TComparexVersionInfo*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TComparexVersionInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TComparexVersionInfo*>(&AObj);
  // IDs are compared ignoring case, since the same GUID may be written with upper- or lower-case
  // digits.
  return other && SameText(GetID(), other->GetID()) && DeclaredFieldsEqual(*other);
}

// Names all eight record classes of the header, including the five whose methods come from the
// macro.
QUIL_DEFINE_CLASSES(TLicenseManagementDashboardCompliance, TLicenseManagementDashboardUnderLicensed,
                    TLicenseManagementDashboardExpiringLicenses, TLicenseManagementDashboardDetectionPatterns,
                    TLicenseManagementDashboardUnassignedSoftware, TComparexVersionInfo, TComparexProcessingStatus,
                    TTarnCatalogRecalcLog);

} // namespace quil
