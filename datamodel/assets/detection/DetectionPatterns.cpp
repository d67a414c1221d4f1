/*
 * Keeps paired values of a software release in step: a date as text and as a date, a manufacturer
 * as a reference and as ID and name, a licence type and its external number. The manual kind adds
 * a filter tree and a set of links, and listens to both, so a change deep inside them marks the
 * whole pattern as edited. Expression texts are generated from that tree by generators set from
 * outside, while the bound expressions are built from it on request. Bulk changes belong between
 * BeginUpdate and EndUpdate, which also cover the tree and the links.
 */
#include "datamodel/assets/detection/DetectionPatterns.h"

#include "core/text/UlvexStringUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// The enum's value is the index into the table, so the table needs one entry for each enum member,
// in the same order. Example: rlLicenseDependant has index 4 and gives 8.
std::int32_t LicenseTypeToComparexLicenseType(TDetectionPatternLicenseType AType) noexcept {
  return CComparexLicenseTypes[static_cast<std::size_t>(AType)];
}

const TFormatSettings& LicenceDateFormat() {
  // Built once, on the first call, from the settings in force at that moment; later changes to the
  // general settings do not reach it. Fixing the pattern and separator keeps the texts independent
  // of the machine's regional date order.
  static const TFormatSettings format = [] {
    TFormatSettings settings = FormatSettings();
    settings.ShortDateFormat = "yyyy-MM-dd";
    settings.DateSeparator = '-';
    return settings;
  }();
  return format;
}

TDateTime LicenceDateOf(std::string_view AText) {
  TDateTime date;
  return TryStrToDate(AText, date, LicenceDateFormat()) ? date : NoDateTime;
}

// ---------------- detection pattern ----------------

void TDetectionPattern::SetReleaseDate(const std::string& AValue) {
  // The text is kept as given even when it is no date; the typed value is then NoDateTime. Both
  // fields are written directly, since going through the other setter would rewrite the text.
  if (AValue == FReleaseDate)
    return;
  FReleaseDate = AValue;
  FReleaseDateDateType = LicenceDateOf(AValue);
  QuilMarkEdited();
}

void TDetectionPattern::SetReleaseDateDateType(TDateTime AValue) {
  // Only the day counts: a value on the same day with another time is no change and leaves the
  // text alone.
  if (SameDate(AValue, FReleaseDateDateType))
    return;
  FReleaseDateDateType = AValue;
  FReleaseDate = AValue == NoDateTime ? std::string() : DateToStr(AValue, LicenceDateFormat());
  QuilMarkEdited();
}

// The reference is always replaced, but only another ID counts as an edit. Attaching the company
// object to a record that was read with just its ID therefore leaves the record unedited, and the
// stored name stays as read. Passing null clears ID and name, and is an edit only if there was an
// ID.
void TDetectionPattern::SetManufacturer(TCompany* AValue) {
  FManufacturer = AValue;
  if (AValue) {
    if (AValue->GetID() != FManufacturerId) {
      FManufacturerId = AValue->GetID();
      FManufacturerName = AValue->GetName();
      QuilMarkEdited();
    }
  } else if (!FManufacturerId.empty()) {
    FManufacturerId.clear();
    FManufacturerName.clear();
    QuilMarkEdited();
  }
}

void TDetectionPattern::SetComparexLicenseType(std::int32_t AValue) {
  // Reverse lookup of LicenseTypeToComparexLicenseType: 8 is found at index 4 and selects
  // rlLicenseDependant, while 4 is not in the table and changes nothing.
  for (std::size_t i = 0; i < CComparexLicenseTypes.size(); ++i)
    if (CComparexLicenseTypes[i] == AValue) {
      SetLicenseType(static_cast<TDetectionPatternLicenseType>(i));
      return;
    }
}

void TDetectionPattern::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDetectionPattern*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
  // The reference is a plain member outside the property declarations, so it is copied separately.
  // Both patterns then refer to the same company.
  FManufacturer = source->FManufacturer;
}

bool TDetectionPattern::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDetectionPattern*>(&AObj);
  // A deleted pattern equals nothing, not even an identical one. IDs are compared without regard
  // to case, names exactly.
  return other && !IsDeleted() && SameText(GetID(), other->GetID()) && GetName() == other->GetName() &&
         DeclaredFieldsEqual(*other);
}

// ---------------- manual detection pattern ----------------

TManualDetectionPattern::TManualDetectionPattern() {
  FReleaseKind = TDetectionPatternKind::rkManualRelease;
  FFilterGroup.BindTable(ConsumerBaseTableName, ConsumerIdFieldName);
  // While the pattern is between BeginUpdate and EndUpdate, changes to the tree neither mark it as
  // edited nor regenerate the text. Outside an update each change renews the consumer text at
  // once; the software text waits for UpdateFilterExpression.
  FGroupSubscription = FFilterGroup.GetOnChanged().Subscribe([this](TObject*) {
    if (IsUpdatePending())
      return;
    QuilMarkEdited();
    if (FConsumerFilterExpressionGenerator)
      SetConsumerFilterExpression(FConsumerFilterExpressionGenerator->GenerateExpression(FFilterGroup));
  });
  FBindingSubscription = filterbinding::BindOwner(FFilterGroup, *this, FFilterItems);
  FSoftwareItemCollection.SetOwner(this);
  FLinksSubscription = FSoftwareItemCollection.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  FLinkChangedSubscription =
      FSoftwareItemCollection.GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
  // A new pattern starts with setup software. The ordinal is set along with the class because it
  // is the ordinal that is mapped to the SoftwareClass column.
  FSoftwareClass = TSetupSoftware::SoftwareClass();
  FSoftwareClassOrdinalValue = FSoftwareClass->GetOrdinalValue();
}

TManualDetectionPattern::~TManualDetectionPattern() {
  // The callbacks capture this pattern, so they are removed before any of its members is
  // destroyed, in the reverse order of their setup.
  FLinkChangedSubscription.Unsubscribe();
  FLinksSubscription.Unsubscribe();
  FBindingSubscription.Unsubscribe();
  FGroupSubscription.Unsubscribe();
}

void TManualDetectionPattern::SetSoftwareClass(TSoftwareClass AValue) {
  if (AValue == FSoftwareClass)
    return;
  FSoftwareClass = AValue;
  if (AValue)
    FSoftwareClassOrdinalValue = AValue->GetOrdinalValue();
  QuilMarkEdited();
}

void TManualDetectionPattern::UpdateFilterExpression() {
  if (FConsumerFilterExpressionGenerator)
    SetConsumerFilterExpression(FConsumerFilterExpressionGenerator->GenerateExpression(FFilterGroup));
  if (FSoftwareFilterExpressionGenerator && FSoftwareClass != TUnrestrictedSoftware::SoftwareClass()) {
    // The generator must know the class before it generates, as the same tree is translated for
    // whichever class is current.
    FSoftwareFilterExpressionGenerator->ChangeSoftwareClass(FSoftwareClass);
    SetSoftwareFilterExpression(FSoftwareFilterExpressionGenerator->GenerateExpression(FFilterGroup));
  }
}

TBoundFilterExpression TManualDetectionPattern::GetBoundConsumerFilterExpression() const {
  return GenerateBoundExpression(FFilterGroup, ConsumerBaseTableName, ConsumerIdFieldName);
}

TBoundFilterExpression TManualDetectionPattern::GetBoundSoftwareFilterExpression() const {
  // A local generator is used, so the result does not depend on whether a text generator has been
  // set, and the set one keeps its state.
  TBoundFilterExpressionGenerator generator;
  if (!FSoftwareClass)
    return {};
  generator.ChangeSoftwareClass(FSoftwareClass);
  return generator.Generate(FFilterGroup);
}

void TManualDetectionPattern::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  // The link collection holds an ID of its own and has to follow, or it would keep the former one.
  FSoftwareItemCollection.SetID(AValue);
}

void TManualDetectionPattern::BeginUpdate() {
  inherited::BeginUpdate();
  FFilterGroup.BeginUpdate();
  FSoftwareItemCollection.BeginUpdate();
}

void TManualDetectionPattern::EndUpdate() {
  // Closes in the reverse order of BeginUpdate. The pattern's own update ends last, so whatever
  // the tree reports while closing still meets a pending update and is ignored by the handler from
  // the constructor.
  FSoftwareItemCollection.EndUpdate();
  FFilterGroup.EndUpdate();
  inherited::EndUpdate();
  // a read tree names its filters only by ID
  if (!IsUpdatePending())
    filterbinding::UpdateFilterDataReferences(FFilterGroup, FFilterItems);
}

void TManualDetectionPattern::ResetAction() {
  inherited::ResetAction();
  FFilterGroup.ResetAction();
  FSoftwareItemCollection.ResetAction();
}

void TManualDetectionPattern::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TManualDetectionPattern*>(&ASource);
  if (!source)
    return;
  // The update keeps the handler quiet while the tree is replaced. Every path out, including an
  // exception, must close it, or the pattern would stay in update mode.
  BeginUpdate();
  try {
    FFilterGroup.Assign(source->FFilterGroup);
    filterbinding::AssignFilters(source->FFilterItems, FFilterItems);
    // Needs the filter list copied just before, so that the tree refers to this pattern's own
    // filters.
    filterbinding::UpdateFilterDataReferences(FFilterGroup, FFilterItems);
    FSoftwareItemCollection.Assign(source->FSoftwareItemCollection);
    // Written directly, so the texts arrive exactly as the source had them. The generators are not
    // copied.
    FConsumerFilterExpression = source->FConsumerFilterExpression;
    FSoftwareFilterExpression = source->FSoftwareFilterExpression;
    FSoftwareClass = source->FSoftwareClass;
    FSoftwareClassOrdinalValue = source->FSoftwareClassOrdinalValue;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TManualDetectionPattern::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TManualDetectionPattern*>(&AObj);
  // The stored texts count too: two patterns with the same condition but different texts are not
  // equal.
  return other && inherited::IsStateEqualTo(AObj) && FFilterGroup.IsStateEqualTo(other->FFilterGroup) &&
         filterbinding::FiltersStateEqual(FFilterItems, other->FFilterItems) &&
         FSoftwareItemCollection.IsStateEqualTo(other->FSoftwareItemCollection) &&
         FSoftwareClassOrdinalValue == other->FSoftwareClassOrdinalValue &&
         FConsumerFilterExpression == other->FConsumerFilterExpression &&
         FSoftwareFilterExpression == other->FSoftwareFilterExpression;
}

// ---------------- software family ----------------

void TSoftwareFamily::SetName(const std::string& AValue) {
  // A name that differs only in case is not taken over, in line with the identity used by Equals.
  if (SameText(AValue, GetName()))
    return;
  inherited::SetName(AValue);
  FHashCode = 0;
}

bool TSoftwareFamily::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TSoftwareFamily*>(&AObj);
  return other && SameText(GetName(), other->GetName());
}

std::int32_t TSoftwareFamily::GetHashCode() const {
  // Computed on first use and kept until SetName resets it to 0. Upper-casing gives names that
  // Equals treats as the same, such as "Office" and "OFFICE", the same hash.
  if (FHashCode == 0)
    FHashCode = CalculateHash(UpperCase(GetName()));
  return FHashCode;
}

bool TSoftwareFamily::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TSoftwareFamily*>(&AObj);
  // Stricter than Equals: here the case of the name matters.
  return other && GetName() == other->GetName();
}

QUIL_DEFINE_CLASSES(TDetectionPattern, TManualDetectionPattern, TSoftwareFamily, TDetectionPatternQueryRecord,
                    TComplianceProductQueryRecord);

} // namespace quil
