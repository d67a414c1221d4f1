/*
 * Copies, compares and normalises the state of the antivirus data objects: configuration profiles,
 * file items, event rows, licences, dashboard widgets and job actions. An Assign lets the
 * inherited class copy first, then narrows the source to its own class and copies its own fields
 * if that succeeds. The matching IsStateEqualTo covers the same fields, so a field added to one
 * has to be added to the other. Date setters turn values at or below 0 into NoDateTime before
 * storing them. The lists at the end name the classes for the type system.
 */
#include "datamodel/assets/antivirus/AviraManagement.h"

#include "datamodel/assets/antivirus/AviraJobActions.h"

namespace quil {

namespace {
// Null when the source is of another class or is the target itself. Assign then leaves the class's
// own fields alone, while the inherited part has already had its turn, so a source that shares
// only a base class still passes on the base's data.
template <class T>
const T* OwnSource(const T& ATarget, const TObject& ASource) {
  const auto* source = dynamic_cast<const T*>(&ASource);
  return source != &ATarget ? source : nullptr;
}
} // namespace

// The usual steps: the inherited copy or comparison, then the fields the class declares.
#define QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(CLASS)                                                                      \
  void CLASS::Assign(const TObject& ASource) {                                                                         \
    inherited::Assign(ASource);                                                                                        \
    if (const auto* source = OwnSource(*this, ASource))                                                                \
      AssignDeclaredFields(*source);                                                                                   \
  }                                                                                                                    \
  bool CLASS::IsStateEqualTo(const TQuilData& AObj) const {                                                            \
    const auto* other = dynamic_cast<const CLASS*>(&AObj);                                                             \
    return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);                                    \
  }

// The cast alone would also accept a descendant, so the class descriptions are compared by address
// to require the same class. After that only ID, name and parent decide; the inherited comparison
// is not called.
bool TConfigurationProfileOverview::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TConfigurationProfileOverview*>(&AObj);
  return other && &other->ClassInfo() == &ClassInfo() && GetID() == other->GetID() && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId();
}

// The macro suits classes whose own state lies wholly in the declared fields and whose comparison
// takes a TQuilData. State kept outside those fields would be neither copied nor compared, which
// is why other classes below write the pair by hand.
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TConfigurationProfile)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TConfigurationProfileLink)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TClientConfigurationProfileLink)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TAviraDashboardClientConnectivity)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TAviraDashboardInstallerDownloadStatus)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TAviraDashboardClientProductInfo)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TAviraDashboardClientModuleStatus)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TAviraDashboardClientAdditionalInfo)
QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(TAviraDashboardLicenseInformationData)

// ---- file item ----

namespace {
// Equal to the millisecond is no change; no date for a value at or below 0.
bool StoreDownloadDate(TDateTime& AField, TDateTime AValue) {
  // Normalised before the comparison, so storing 0 or -1.5 in a field that already holds
  // NoDateTime is no change.
  const TDateTime value = AValue <= 0 ? NoDateTime : AValue;
  if (AField == value || SameDateTime(AField, value))
    return false;
  // Reached only for a real change; a value within the same millisecond leaves the old one in
  // place.
  AField = value;
  return true;
}
} // namespace

// The object is marked as edited only when the stored date changed, so setting the same date again
// leaves its edit state alone.
void TFileItem::SetLastDownload(TDateTime AValue) {
  if (StoreDownloadDate(FLastSuccessfulDownload, AValue))
    QuilMarkEdited();
}

// Follows the same rule as SetLastDownload, for the date of the last attempt.
void TFileItem::SetLastDownloadTry(TDateTime AValue) {
  if (StoreDownloadDate(FLastDownloadTry, AValue))
    QuilMarkEdited();
}

void TFileItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = OwnSource(*this, ASource)) {
    AssignDeclaredFields(*source);
    // Copied by hand beside the declared fields, and straight into the field: the source's value
    // has no need of the setter's normalising, and the setter's edit mark is not triggered here.
    FLastSuccessfulDownload = source->FLastSuccessfulDownload;
  }
}

bool TFileItem::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TFileItem*>(&AObj);
  // The inherited comparison is not used; ID, name, declared fields and this date decide. The date
  // must match exactly, whereas the setter works to the millisecond.
  return other && GetID() == other->GetID() && GetName() == other->GetName() && DeclaredFieldsEqual(*other) &&
         FLastSuccessfulDownload == other->FLastSuccessfulDownload;
}

// ---- event row, licence ----

void TEventQueryRecord::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = OwnSource(*this, ASource))
    AssignDeclaredFields(*source);
}

// Takes a TQueryRecord instead of a TQuilData, so the macro's signature does not fit and the same
// steps are written out.
bool TEventQueryRecord::IsStateEqualTo(const TQueryRecord& AOther) const {
  const auto* other = dynamic_cast<const TEventQueryRecord*>(&AOther);
  return other && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*other);
}

// The ID alone decides: two licences with the same ID are equal even if their other data differ,
// so this cannot be used to detect a changed licence.
bool OTCLicense::IsStateEqualTo(const TQuilData& AObj) const {
  return dynamic_cast<const OTCLicense*>(&AObj) && GetID() == AObj.GetID();
}

// ---- widgets with lists ----

void TAviraDashboardLastDetection::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // A source of another class leaves the count and date as they were.
  if (const auto* source = OwnSource(*this, ASource)) {
    FLastDetectionCount = source->FLastDetectionCount;
    FLastDetectionDate = source->FLastDetectionDate;
  }
}

bool TAviraDashboardLastDetection::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TAviraDashboardLastDetection*>(&AObj);
  // The null test stands first because the later terms read through the pointer; a differing
  // inherited state also ends the comparison before the fields are looked at.
  return other && inherited::IsStateEqualTo(AObj) && FLastDetectionCount == other->FLastDetectionCount &&
         FLastDetectionDate == other->FLastDetectionDate;
}

void TAviraDashboardTopInfectedClients::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // The three members are named one by one here and again in IsStateEqualTo, so both places must
  // be kept in step.
  if (const auto* source = OwnSource(*this, ASource)) {
    FComputerNames = source->FComputerNames;
    FComputerIPs = source->FComputerIPs;
    FInfectionCount = source->FInfectionCount;
  }
}

bool TAviraDashboardTopInfectedClients::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TAviraDashboardTopInfectedClients*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && FComputerNames == other->FComputerNames &&
         FComputerIPs == other->FComputerIPs && FInfectionCount == other->FInfectionCount;
}

void TAviraDashboardLatestProductVersion::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // Self-assignment also skips this block, since OwnSource answers null for it.
  if (const auto* source = OwnSource(*this, ASource)) {
    FProductVersion = source->FProductVersion;
    FProductDate = source->FProductDate;
    FProductCount = source->FProductCount;
  }
}

bool TAviraDashboardLatestProductVersion::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TAviraDashboardLatestProductVersion*>(&AObj);
  // Version, date and count must all match; a difference in one makes the widgets unequal.
  return other && inherited::IsStateEqualTo(AObj) && FProductVersion == other->FProductVersion &&
         FProductDate == other->FProductDate && FProductCount == other->FProductCount;
}

// ---- client additional info ----

namespace {
// Negative dates and 0 both become NoDateTime, so readers have one value to test for; 45000.25 is
// kept as it is.
TDateTime DateOrNone(TDateTime AValue) noexcept {
  return AValue <= 0 ? NoDateTime : AValue;
}
} // namespace

// Unlike the setters of TFileItem, this one and the two below store without comparing and do not
// call QuilMarkEdited.
void TAviraDashboardClientAdditionalInfo::SetUpdateDate(TDateTime AValue) {
  FUpdateDate = DateOrNone(AValue);
}
void TAviraDashboardClientAdditionalInfo::SetDetectionDate(TDateTime AValue) {
  FDetectionDate = DateOrNone(AValue);
}
void TAviraDashboardClientAdditionalInfo::SetLastScan(TDateTime AValue) {
  FLastScan = DateOrNone(AValue);
}

// ---- job actions ----

void TInstallationJobAction::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = OwnSource(*this, ASource)) {
    AssignDeclaredFields(*source);
    // The setup data is copied through its own Assign, so the target keeps its own object and
    // takes over the contents.
    FSetupInf.Assign(source->FSetupInf);
  }
}

bool TInstallationJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TInstallationJobAction*>(&AObj);
  // The setup data is compared as one whole text, so any difference in that text makes the actions
  // unequal.
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other) &&
         FSetupInf.GetText() == other->FSetupInf.GetText();
}

#undef QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE

// Stored job actions and widget data come back by their class names.
QUIL_REGISTER_CLASSES(TAviraJobAction, TInstallationJobAction, TUninstallationJobAction, TConfigurationProfileJobAction,
                      TLicenseUpdateJobAction, TUpdateCheckJobAction, TSystemScanJobAction,
                      TStartQuilAviraScannerJobAction, TDelayedJobRequestJobAction, TAviraDashboardClientConnectivity,
                      TAviraDashboardLastDetection, TAviraDashboardTopInfectedClients,
                      TAviraDashboardLatestProductVersion, TAviraDashboardInstallerDownloadStatus,
                      TAviraDashboardClientProductInfo, TAviraDashboardClientModuleStatus,
                      TAviraDashboardClientAdditionalInfo);

// This list and the registration above differ. The eight dashboard widgets registered by name
// stand in both, the job actions only above, and the profiles, links, TFileItem,
// TEventQueryRecord, OTCLicense and TAviraDashboardLicenseInformationData only here. A new widget
// that is stored by class name belongs in both.
QUIL_DEFINE_CLASSES(TConfigurationProfileFolder, TConfigurationProfileOverview, TConfigurationProfile,
                    TConfigurationProfileLink, TContainerConfigurationProfileLink, TClientConfigurationProfileLink,
                    TFileItem, TEventQueryRecord, OTCLicense, TAviraDashboardClientConnectivity,
                    TAviraDashboardLastDetection, TAviraDashboardTopInfectedClients,
                    TAviraDashboardLatestProductVersion, TAviraDashboardInstallerDownloadStatus,
                    TAviraDashboardClientProductInfo, TAviraDashboardClientModuleStatus,
                    TAviraDashboardClientAdditionalInfo, TAviraDashboardLicenseInformationData);

} // namespace quil
