/*
 * Copies and compares product overviews, their detection patterns and the links for new version
 * rights. Each Assign runs the base first and then adds the fields of its own class if the source
 * has that class. The detection pattern link also holds its release date twice, as a date and as
 * text, and its two setters keep both in step.
 */
#include "datamodel/assets/licenceproducts/ProductOverview.h"

#include "datamodel/assets/detection/DetectionPatterns.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

void TLicenseProductOverview::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseProductOverview*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TLicenseProductOverview::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseProductOverview*>(&AObj);
  // The inherited comparison is not called; ID, name and parent are checked here instead. A
  // deleted overview equals nothing, and because TLicenseProduct builds on this method, the same
  // holds for a deleted product.
  return other && !IsDeleted() && SameText(GetID(), other->GetID()) && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && DeclaredFieldsEqual(*other);
}

void TLicenseProductOverviewDetectionPattern::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLicenseProductOverviewDetectionPattern*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TLicenseProductOverviewDetectionPattern::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseProductOverviewDetectionPattern*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

void TNewVersionRightLinkItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TNewVersionRightLinkItem*>(&ASource); source && source != this) {
    FReleaseVersion = source->FReleaseVersion;
    FReleaseDate = source->FReleaseDate;
  }
}

bool TNewVersionRightLinkItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNewVersionRightLinkItem*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && GetName() == other->GetName() && FLinkKind == other->FLinkKind &&
         FReleaseVersion == other->FReleaseVersion && FReleaseDate == other->FReleaseDate;
}

void TLicenseNewVersionRightDetectionPatternLink::SetReleaseDate(TDateTime AValue) {
  FReleaseDate = AValue;
  // No date gives an empty text instead of a formatted placeholder date.
  FReleaseDateStr = AValue == NoDateTime ? std::string() : DateToStr(AValue, LicenceDateFormat());
}

void TLicenseNewVersionRightDetectionPatternLink::SetReleaseDateStr(const std::string& AValue) {
  // Unchanged text returns early, so it neither parses the date again nor marks the record edited.
  if (AValue == FReleaseDateStr)
    return;
  // The text is kept exactly as entered and is not formatted again from the parsed date.
  FReleaseDateStr = AValue;
  FReleaseDate = LicenceDateOf(AValue);
  QuilMarkEdited();
}

void TLicenseNewVersionRightDetectionPatternLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // The text is copied as it stands, not derived from the date, so the form in which it was
  // entered survives.
  if (auto source = dynamic_cast<const TLicenseNewVersionRightDetectionPatternLink*>(&ASource);
      source && source != this)
    FReleaseDateStr = source->FReleaseDateStr;
}

QUIL_DEFINE_CLASSES(TLicenseProductOverview, TLicenseProductOverviewDetectionPattern, TLicenseLicenseProductLink,
                    TNewVersionRightLinkItem, TLicenseNewVersionRightProductLink,
                    TLicenseNewVersionRightDetectionPatternLink);

} // namespace quil
