#include "datamodel/deployment/inventory/SoftwareScanData.h"

#include <array>

#include "core/common/HashGuid.h"
#include "core/data/QuilExceptions.h"
#include "core/lists/CollectionUpdater.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

std::string GenerateZeroPaddedVersionString(std::string_view AVersion) {
  constexpr std::size_t LPartWidth = 10, LMaxLength = 100;
  std::string LResult;
  if (AVersion.empty()) return LResult;
  std::size_t LStart = 0;
  while (LResult.size() < LMaxLength) {
    const std::size_t LEnd = AVersion.find('.', LStart);
    const std::string_view LPart = AVersion.substr(LStart, LEnd == std::string_view::npos ? LEnd : LEnd - LStart);
    if (LPart.size() < LPartWidth) LResult.append(LPartWidth - LPart.size(), '0');
    LResult += LPart;
    if (LEnd == std::string_view::npos) break;
    LStart = LEnd + 1;
  }
  if (LResult.size() > LMaxLength) LResult.resize(LMaxLength);
  return LResult;
}

namespace {
constexpr std::array<std::string_view, 5> KAppPackageArchitectureTexts{"not available", "x86", "x64", "neutral", "ARM"};
// Updates of the lists a software record holds: add, update and delete.
template <class T>
TCollectionUpdater<T>& ListUpdater() {
  static const auto LUpdater = std::make_shared<TCollectionUpdater<T>>(AllUpdateActions);
  return *LUpdater;
}
} // namespace

TAppPackageArchitecture GetAppPackageArchitecture(std::string_view AText) {
  for (std::size_t i = 0; i < KAppPackageArchitectureTexts.size(); ++i)
    if (SameText(KAppPackageArchitectureTexts[i], AText)) return static_cast<TAppPackageArchitecture>(i);
  return TAppPackageArchitecture::apaNone;
}

std::string ConvertAppPackageArchitectureToString(TAppPackageArchitecture AValue) {
  return std::string(KAppPackageArchitectureTexts.at(static_cast<std::size_t>(AValue)));
}

// ---------------- installer products and programs ----------------

QUIL_INVENTORY_ASSIGN(TMSIScanDataSoftware)

bool TMSIScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto LFields =
      TFieldComparison::Of(StaticClassInfo(),
                           {"VersionMajor", "VersionMinor", "ID", "InstName", "VersionString", "InstallLocation",
                            "InstallDate", "InstallSource", "RegCompany", "RegOwner", "LocalPackage", "UrlInfoAbout",
                            "UrlUpdateInfo", "HelpLink", "HelpTelephone", "PackageCode"})
          .Exact({"InstallDate"});
  if (!inherited::IsStateEqualTo(AObj) || !LFields.Equal(*this, AObj)) return false;
  const auto& LOther = static_cast<const TMSIScanDataSoftware&>(AObj);
  // publishers are kept to 80 characters by some of the tables they come from
  return SameText(std::string_view(FPublisher).substr(0, 80), std::string_view(LOther.FPublisher).substr(0, 80));
}

std::string TSetupScanDataSoftware::GetIdentifier() const {
  return FEdition.empty() ? GetName() + "|" + FDispVersion : GetName() + "|" + FDispVersion + "|" + FEdition;
}

void TSetupScanDataSoftware::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TSetupScanDataSoftware*>(&ASource);
  if (!LSource) return;
  FInstPath = LSource->FInstPath;
  FSourcePath = LSource->FSourcePath;
  FInstDate = LSource->FInstDate;
  FInstDateTime = LSource->FInstDateTime;
  FPublisher = LSource->FPublisher;
  FDispVersion = LSource->FDispVersion;
  FEdition = LSource->FEdition;
  FUninstPath = LSource->FUninstPath;
  ListUpdater<TSetupUserRelatedDataSoftware>().UpdateList(LSource->FUserRelatedSoftwares, FUserRelatedSoftwares);
  FLanguage = LSource->FLanguage;
  FLanguageId = LSource->FLanguageId;
  FMajorVersion = LSource->FMajorVersion;
  FMinorVersion = LSource->FMinorVersion;
  FPatchLevel = LSource->FPatchLevel;
  FBuildNumber = LSource->FBuildNumber;
  FArchitecture = LSource->FArchitecture;
}

bool TSetupScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto LFields =
      TFieldComparison::Of(StaticClassInfo(), {"InstPath", "SourcePath", "InstDate", "DispVersion", "Edition",
                                               "UninstPath", "MajorVersion", "MinorVersion", "PatchLevel", "BuildNumber"});
  return inherited::IsStateEqualTo(AObj) && LFields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TSetupInstanceScanDataSoftware)

bool TSetupInstanceScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto LFields = TFieldComparison::Of(
      StaticClassInfo(), {"SWSetupId", "InstanceName", "Edition", "Version", "SourcePath", "InstallPath", "UninstallPath",
                          "InstallDate", "Language", "MajorVersion", "MinorVersion", "PatchLevel", "BuildNumber",
                          "LanguageId", "ClusterState"});
  return inherited::IsStateEqualTo(AObj) && LFields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TSetupUserRelatedDataSoftware)

std::string TSetupUserRelatedDataSoftware::GetIdentifier() const {
  return GetHashGUID(GetID() + "|" + GetClientId() + "|" + FOSUserId);
}

bool TSetupUserRelatedDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto LFields = TFieldComparison::Of(
      StaticClassInfo(), {"InstallPath", "SourcePath", "InstallDate", "UninstallPath", "OSUserId"});
  return inherited::IsStateEqualTo(AObj) && LFields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TInternetExplorerScanDataSoftware)

bool TInternetExplorerScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto LFields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && LFields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TLinuxScanDataSoftware)
QUIL_INVENTORY_ASSIGN(TMacOsScanDataSoftware)
bool TLinuxScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const { return inherited::IsStateEqualTo(AObj); }
bool TMacOsScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const { return inherited::IsStateEqualTo(AObj); }

void TMobileClientScanDataSoftware::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* LSource = CopyOwnFields(*this, ASource)) FAppIdentifier = LSource->FAppIdentifier;
}

bool TMobileClientScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

// ---------------- store packages ----------------

void TStoreAppData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TStoreAppData*>(&ASource);
  if (!LSource || LSource == this) return;
  SetID(LSource->GetID());
  AssignDeclaredFields(*LSource);
}

void TStorePackageData::SetID(const std::string& AValue) {
  if (!AValue.empty() && SameText(AValue, GetID())) return;
  inherited::SetID(AValue);
  for (TStoreAppData* LApp : FApps) LApp->SetSWAppPackageID(AValue);
}

void TStorePackageData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TStorePackageData*>(&ASource);
  if (!LSource) return;
  TQuilData::SetID(LSource->GetID());
  FPackageID = LSource->FPackageID;
  FName = LSource->FName;
  FOSMinVersion = LSource->FOSMinVersion;
  FOSMaxVersionTested = LSource->FOSMaxVersionTested;
  FVersion = LSource->FVersion;
  FArchitecture = LSource->FArchitecture;
  FPackageSID = LSource->FPackageSID;
  ListUpdater<TStoreAppData>().UpdateList(LSource->FApps, FApps);
  FOSUserID = LSource->FOSUserID;
}

bool TStorePackageData::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TStorePackageData*>(&AObj);
  if (!LOther || !SameText(FPackageID, LOther->FPackageID) || !SameText(FOSUserID, LOther->FOSUserID)) return false;
  // names in the "@{...}" form are resource references that differ between machines
  if (GetName().starts_with("@{")) return true;
  if (LOther->GetName().starts_with("@{")) return SameText(GetName(), LOther->GetName());
  return true;
}

// ---------------- file scanner ----------------

QUIL_INVENTORY_ASSIGN(TFileInfo)

void TFileInfo::UpdateID() { TQuilData::SetID(GetHashGUID(GetName() + FPathID + FVersionID)); }

bool TFileInfo::IsStateEqualTo(const TQuilData& AObj) const { return inherited::IsStateEqualTo(AObj); }

QUIL_INVENTORY_ASSIGN(TFileEntry)

bool TFileEntry::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TFileEntry*>(&AObj);
  return LOther && SameText(FVersionID, LOther->FVersionID) && SameText(GetName(), LOther->GetName()) &&
         SameText(FPathID, LOther->FPathID);
}

QUIL_INVENTORY_ASSIGN(TFileVersionEntry)
QUIL_INVENTORY_ASSIGN(TADComputer)

// ---------------- offline scanner ----------------

const std::string& TOfflineScannerSettings::GetScanDataDestination() const {
  if (FScanDataDestination.empty()) UseDefaultDirectory();
  return FScanDataDestination;
}

void TOfflineScannerSettings::UseDefaultDirectory() const { FScanDataDestination = (platform::ProgramDir() / "ScanData").string(); }

void TOfflineScannerSettings::Serialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {}", ClassName());
}

void TOfflineScannerSettings::Deserialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {}", ClassName());
}

// Category records come back from their files and lists by their class names.
QUIL_DEFINE_AND_REGISTER_CLASSES(TMSIScanDataSoftware, TSetupScanDataSoftware, TSetupInstanceScanDataSoftware,
                                 TSetupUserRelatedDataSoftware, TInternetExplorerScanDataSoftware,
                                 TLinuxScanDataSoftware, TMacOsScanDataSoftware,
                                 TMobileClientScanDataSoftware, TStorePackageData, TStoreAppData, TFileInfo,
                                 TFI, TFileEntry, TPathEntry, TFileVersionEntry, TADComputer,
                                 TOfflineScannerSettings);

} // namespace quil
