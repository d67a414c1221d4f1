#include "datamodel/assets/licenceproducts/ProductOverview.h"

#include "datamodel/assets/detection/DetectionPatterns.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

void TLicenseProductOverview::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseProductOverview*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TLicenseProductOverview::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseProductOverview*>(&AObj);
  return LOther && !IsDeleted() && SameText(GetID(), LOther->GetID()) && GetName() == LOther->GetName() &&
         GetParentId() == LOther->GetParentId() && DeclaredFieldsEqual(*LOther);
}

void TLicenseProductOverviewDetectionPattern::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseProductOverviewDetectionPattern*>(&ASource);
      LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TLicenseProductOverviewDetectionPattern::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseProductOverviewDetectionPattern*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

void TNewVersionRightLinkItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TNewVersionRightLinkItem*>(&ASource); LSource && LSource != this) {
    FReleaseVersion = LSource->FReleaseVersion;
    FReleaseDate = LSource->FReleaseDate;
  }
}

bool TNewVersionRightLinkItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNewVersionRightLinkItem*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetName() == LOther->GetName() && FLinkKind == LOther->FLinkKind &&
         FReleaseVersion == LOther->FReleaseVersion && FReleaseDate == LOther->FReleaseDate;
}

void TLicenseNewVersionRightDetectionPatternLink::SetReleaseDate(TDateTime AValue) {
  FReleaseDate = AValue;
  FReleaseDateStr = AValue == NoDateTime ? std::string() : DateToStr(AValue, LicenceDateFormat());
}

void TLicenseNewVersionRightDetectionPatternLink::SetReleaseDateStr(const std::string& AValue) {
  if (AValue == FReleaseDateStr) return;
  FReleaseDateStr = AValue;
  FReleaseDate = LicenceDateOf(AValue);
  QuilMarkEdited();
}

void TLicenseNewVersionRightDetectionPatternLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLicenseNewVersionRightDetectionPatternLink*>(&ASource);
      LSource && LSource != this)
    FReleaseDateStr = LSource->FReleaseDateStr;
}

QUIL_DEFINE_CLASSES(
    TLicenseProductOverview, TLicenseProductOverviewDetectionPattern, TLicenseLicenseProductLink,
    TNewVersionRightLinkItem, TLicenseNewVersionRightProductLink,
    TLicenseNewVersionRightDetectionPatternLink);

} // namespace quil
