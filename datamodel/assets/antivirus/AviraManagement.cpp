#include "datamodel/assets/antivirus/AviraManagement.h"

#include "datamodel/assets/antivirus/AviraJobActions.h"

namespace quil {

namespace {
template <class T> const T *OwnSource(const T &ATarget, const TObject &ASource) {
  const auto *LSource = dynamic_cast<const T *>(&ASource);
  return LSource != &ATarget ? LSource : nullptr;
}
} // namespace

// The usual steps: the inherited copy or comparison, then the fields the class declares.
#define QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE(CLASS)                                                  \
  void CLASS::Assign(const TObject &ASource) {                                                     \
    inherited::Assign(ASource);                                                                    \
    if (const auto *LSource = OwnSource(*this, ASource))                                           \
      AssignDeclaredFields(*LSource);                                                              \
  }                                                                                                \
  bool CLASS::IsStateEqualTo(const TQuilData &AObj) const {                                        \
    const auto *LOther = dynamic_cast<const CLASS *>(&AObj);                                       \
    return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);              \
  }

bool TConfigurationProfileOverview::IsStateEqualTo(const TQuilData &AObj) const {
  const auto *LOther = dynamic_cast<const TConfigurationProfileOverview *>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && GetID() == LOther->GetID() &&
         GetName() == LOther->GetName() && GetParentId() == LOther->GetParentId();
}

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
bool StoreDownloadDate(TDateTime &AField, TDateTime AValue) {
  const TDateTime value = AValue <= 0 ? NoDateTime : AValue;
  if (AField == value || SameDateTime(AField, value))
    return false;
  AField = value;
  return true;
}
} // namespace

void TFileItem::SetLastDownload(TDateTime AValue) {
  if (StoreDownloadDate(FLastSuccessfulDownload, AValue))
    QuilMarkEdited();
}

void TFileItem::SetLastDownloadTry(TDateTime AValue) {
  if (StoreDownloadDate(FLastDownloadTry, AValue))
    QuilMarkEdited();
}

void TFileItem::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (const auto *LSource = OwnSource(*this, ASource)) {
    AssignDeclaredFields(*LSource);
    FLastSuccessfulDownload = LSource->FLastSuccessfulDownload;
  }
}

bool TFileItem::IsStateEqualTo(const TQuilData &AObj) const {
  const auto *LOther = dynamic_cast<const TFileItem *>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         DeclaredFieldsEqual(*LOther) && FLastSuccessfulDownload == LOther->FLastSuccessfulDownload;
}

// ---- event row, licence ----

void TEventQueryRecord::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (const auto *LSource = OwnSource(*this, ASource))
    AssignDeclaredFields(*LSource);
}

bool TEventQueryRecord::IsStateEqualTo(const TQueryRecord &AOther) const {
  const auto *LOther = dynamic_cast<const TEventQueryRecord *>(&AOther);
  return LOther && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*LOther);
}

bool OTCLicense::IsStateEqualTo(const TQuilData &AObj) const {
  return dynamic_cast<const OTCLicense *>(&AObj) && GetID() == AObj.GetID();
}

// ---- widgets with lists ----

void TAviraDashboardLastDetection::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (const auto *LSource = OwnSource(*this, ASource)) {
    FLastDetectionCount = LSource->FLastDetectionCount;
    FLastDetectionDate = LSource->FLastDetectionDate;
  }
}

bool TAviraDashboardLastDetection::IsStateEqualTo(const TQuilData &AObj) const {
  const auto *LOther = dynamic_cast<const TAviraDashboardLastDetection *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) &&
         FLastDetectionCount == LOther->FLastDetectionCount &&
         FLastDetectionDate == LOther->FLastDetectionDate;
}

void TAviraDashboardTopInfectedClients::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (const auto *LSource = OwnSource(*this, ASource)) {
    FComputerNames = LSource->FComputerNames;
    FComputerIPs = LSource->FComputerIPs;
    FInfectionCount = LSource->FInfectionCount;
  }
}

bool TAviraDashboardTopInfectedClients::IsStateEqualTo(const TQuilData &AObj) const {
  const auto *LOther = dynamic_cast<const TAviraDashboardTopInfectedClients *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FComputerNames == LOther->FComputerNames &&
         FComputerIPs == LOther->FComputerIPs && FInfectionCount == LOther->FInfectionCount;
}

void TAviraDashboardLatestProductVersion::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (const auto *LSource = OwnSource(*this, ASource)) {
    FProductVersion = LSource->FProductVersion;
    FProductDate = LSource->FProductDate;
    FProductCount = LSource->FProductCount;
  }
}

bool TAviraDashboardLatestProductVersion::IsStateEqualTo(const TQuilData &AObj) const {
  const auto *LOther = dynamic_cast<const TAviraDashboardLatestProductVersion *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FProductVersion == LOther->FProductVersion &&
         FProductDate == LOther->FProductDate && FProductCount == LOther->FProductCount;
}

// ---- client additional info ----

namespace {
TDateTime DateOrNone(TDateTime AValue) noexcept {
  return AValue <= 0 ? NoDateTime : AValue;
}
} // namespace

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

void TInstallationJobAction::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (const auto *LSource = OwnSource(*this, ASource)) {
    AssignDeclaredFields(*LSource);
    FSetupInf.Assign(LSource->FSetupInf);
  }
}

bool TInstallationJobAction::IsStateEqualTo(const TQuilData &AObj) const {
  const auto *LOther = dynamic_cast<const TInstallationJobAction *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther) &&
         FSetupInf.GetText() == LOther->FSetupInf.GetText();
}

#undef QUIL_OWN_FIELDS_ASSIGN_AND_COMPARE

// Stored job actions and widget data come back by their class names.
QUIL_REGISTER_CLASSES(TAviraJobAction, TInstallationJobAction, TUninstallationJobAction,
                      TConfigurationProfileJobAction, TLicenseUpdateJobAction,
                      TUpdateCheckJobAction, TSystemScanJobAction, TStartQuilAviraScannerJobAction,
                      TDelayedJobRequestJobAction, TAviraDashboardClientConnectivity,
                      TAviraDashboardLastDetection, TAviraDashboardTopInfectedClients,
                      TAviraDashboardLatestProductVersion, TAviraDashboardInstallerDownloadStatus,
                      TAviraDashboardClientProductInfo, TAviraDashboardClientModuleStatus,
                      TAviraDashboardClientAdditionalInfo);

QUIL_DEFINE_CLASSES(
    TConfigurationProfileFolder, TConfigurationProfileOverview, TConfigurationProfile,
    TConfigurationProfileLink, TContainerConfigurationProfileLink, TClientConfigurationProfileLink,
    TFileItem, TEventQueryRecord, OTCLicense, TAviraDashboardClientConnectivity,
    TAviraDashboardLastDetection, TAviraDashboardTopInfectedClients,
    TAviraDashboardLatestProductVersion, TAviraDashboardInstallerDownloadStatus,
    TAviraDashboardClientProductInfo, TAviraDashboardClientModuleStatus,
    TAviraDashboardClientAdditionalInfo, TAviraDashboardLicenseInformationData);

} // namespace quil
