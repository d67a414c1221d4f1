/*
 * Implements copying, state comparison and identifiers for software inventory records: installed
 * programs, store packages and scanned files, together with the offline scanner's settings. Assign
 * carries a record's content over after the base copy, and the owners of nested lists bring those
 * in line through a shared updater. IsStateEqualTo tells whether two records differ in the fields
 * that matter to their category, mostly through a field comparison built once per class. Some
 * fields are copied but not compared, so a new field has to be considered for both.
 */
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

// Pads each dotted part to ten characters and drops the dots, so that plain text order follows
// numeric order: "10.2" becomes "00000000100000000002" and sorts after "9.5", which becomes
// "00000000090000000005". An empty version stays empty, while an empty part, as in "1..2", becomes
// ten zeros.
std::string GenerateZeroPaddedVersionString(std::string_view AVersion) {
  constexpr std::size_t partWidth = 10, maxLength = 100;
  std::string result;
  if (AVersion.empty())
    return result;
  std::size_t start = 0;
  while (result.size() < maxLength) {
    const std::size_t end = AVersion.find('.', start);
    const std::string_view part = AVersion.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.size() < partWidth)
      result.append(partWidth - part.size(), '0');
    // A part longer than ten characters is kept whole, which shifts the parts after it out of
    // their columns.
    result += part;
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  // Ten parts of normal width fill the limit exactly; only an overlong part can push the text past
  // it.
  if (result.size() > maxLength)
    result.resize(maxLength);
  return result;
}

namespace {
// The position of a text is the numeric value of its TAppPackageArchitecture, in both directions
// of the conversion, so the order here must follow the enumeration.
constexpr std::array<std::string_view, 5> KAppPackageArchitectureTexts{"not available", "x86", "x64", "neutral", "ARM"};
// Updates of the lists a software record holds: add, update and delete.
template <class T>
TCollectionUpdater<T>& ListUpdater() {
  // One updater per item type, created at first use and shared by all records that hold such a
  // list.
  static const auto updater = std::make_shared<TCollectionUpdater<T>>(AllUpdateActions);
  return *updater;
}
} // namespace

// Case is ignored, so "X64" gives the value 2; a text not in the table, an empty one included,
// gives apaNone.
TAppPackageArchitecture GetAppPackageArchitecture(std::string_view AText) {
  for (std::size_t i = 0; i < KAppPackageArchitectureTexts.size(); ++i)
    if (SameText(KAppPackageArchitectureTexts[i], AText))
      return static_cast<TAppPackageArchitecture>(i);
  return TAppPackageArchitecture::apaNone;
}

std::string ConvertAppPackageArchitectureToString(TAppPackageArchitecture AValue) {
  // A value outside the table raises std::out_of_range through at().
  return std::string(KAppPackageArchitectureTexts.at(static_cast<std::size_t>(AValue)));
}

// ---------------- installer products and programs ----------------

QUIL_INVENTORY_ASSIGN(TMSIScanDataSoftware)

bool TMSIScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  // Built on the first call and kept. InstallDate is taken out of the default comparison, so
  // neither rounding nor letter case is forgiven there.
  static const auto fields =
      TFieldComparison::Of(StaticClassInfo(),
                           {"VersionMajor", "VersionMinor", "ID", "InstName", "VersionString", "InstallLocation",
                            "InstallDate", "InstallSource", "RegCompany", "RegOwner", "LocalPackage", "UrlInfoAbout",
                            "UrlUpdateInfo", "HelpLink", "HelpTelephone", "PackageCode"})
          .Exact({"InstallDate"});
  if (!inherited::IsStateEqualTo(AObj) || !fields.Equal(*this, AObj))
    return false;
  // The cast is unchecked and relies on AObj being of this class by now. A publisher of 95
  // characters equals its own first 80; shorter texts are compared whole.
  const auto& other = static_cast<const TMSIScanDataSoftware&>(AObj);
  // publishers are kept to 80 characters by some of the tables they come from
  return SameText(std::string_view(FPublisher).substr(0, 80), std::string_view(other.FPublisher).substr(0, 80));
}

// The edition is added only when present, so "Tool|2.1" and "Tool|2.1|Pro" are two different
// programs.
std::string TSetupScanDataSoftware::GetIdentifier() const {
  return FEdition.empty() ? GetName() + "|" + FDispVersion : GetName() + "|" + FDispVersion + "|" + FEdition;
}

// Fields are copied one by one, so a field added to the class must be added here too. The check
// for self-assignment keeps the list from being updated from itself.
void TSetupScanDataSoftware::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TSetupScanDataSoftware*>(&ASource);
  if (!source)
    return;
  FInstPath = source->FInstPath;
  FSourcePath = source->FSourcePath;
  FInstDate = source->FInstDate;
  FInstDateTime = source->FInstDateTime;
  FPublisher = source->FPublisher;
  FDispVersion = source->FDispVersion;
  FEdition = source->FEdition;
  FUninstPath = source->FUninstPath;
  // The list is brought in line by adding, updating and deleting items, not by copying it as a
  // field.
  ListUpdater<TSetupUserRelatedDataSoftware>().UpdateList(source->FUserRelatedSoftwares, FUserRelatedSoftwares);
  FLanguage = source->FLanguage;
  FLanguageId = source->FLanguageId;
  FMajorVersion = source->FMajorVersion;
  FMinorVersion = source->FMinorVersion;
  FPatchLevel = source->FPatchLevel;
  FBuildNumber = source->FBuildNumber;
  FArchitecture = source->FArchitecture;
}

bool TSetupScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  // Publisher, language, architecture, InstDateTime and the per-user list are left out, so a
  // change in only these does not make the state differ here.
  static const auto fields = TFieldComparison::Of(
      StaticClassInfo(), {"InstPath", "SourcePath", "InstDate", "DispVersion", "Edition", "UninstPath", "MajorVersion",
                          "MinorVersion", "PatchLevel", "BuildNumber"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TSetupInstanceScanDataSoftware)

bool TSetupInstanceScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::Of(
      StaticClassInfo(),
      {"SWSetupId", "InstanceName", "Edition", "Version", "SourcePath", "InstallPath", "UninstallPath", "InstallDate",
       "Language", "MajorVersion", "MinorVersion", "PatchLevel", "BuildNumber", "LanguageId", "ClusterState"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TSetupUserRelatedDataSoftware)

std::string TSetupUserRelatedDataSoftware::GetIdentifier() const {
  // The user is part of the hashed text, so the same program on the same client gets a separate
  // identifier for each user.
  return GetHashGUID(GetID() + "|" + GetClientId() + "|" + FOSUserId);
}

bool TSetupUserRelatedDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::Of(
      StaticClassInfo(), {"InstallPath", "SourcePath", "InstallDate", "UninstallPath", "OSUserId"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TInternetExplorerScanDataSoftware)

bool TInternetExplorerScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  // A comparable property added to this class later takes part without a change here, unless it is
  // named Name or ClientId.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

QUIL_INVENTORY_ASSIGN(TLinuxScanDataSoftware)
QUIL_INVENTORY_ASSIGN(TMacOsScanDataSoftware)
bool TLinuxScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  // The class's own fields do not take part; the inherited test alone decides.
  return inherited::IsStateEqualTo(AObj);
}
bool TMacOsScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

void TMobileClientScanDataSoftware::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // CopyOwnFields gives null for a source of another class or the record itself, and
  // FAppIdentifier then stays as it is.
  if (const auto* source = CopyOwnFields(*this, ASource))
    FAppIdentifier = source->FAppIdentifier;
}

bool TMobileClientScanDataSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

// ---------------- store packages ----------------

void TStoreAppData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStoreAppData*>(&ASource);
  if (!source || source == this)
    return;
  // The ID goes first, so the declared fields end up with the source's values whatever setting the
  // ID does to them.
  SetID(source->GetID());
  AssignDeclaredFields(*source);
}

// Keeps the apps pointing at their package by passing a new ID on to each. An ID that differs only
// in case is ignored and the old spelling stays; an empty one always goes through. Apps added
// afterwards are not reached from here.
void TStorePackageData::SetID(const std::string& AValue) {
  if (!AValue.empty() && SameText(AValue, GetID()))
    return;
  inherited::SetID(AValue);
  for (TStoreAppData* app : FApps)
    app->SetSWAppPackageID(AValue);
}

void TStorePackageData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStorePackageData*>(&ASource);
  if (!source)
    return;
  // The qualified call bypasses this class's SetID, so the ID is not passed to the apps held at
  // this moment; the list update below brings them in line with the source.
  TQuilData::SetID(source->GetID());
  FPackageID = source->FPackageID;
  FName = source->FName;
  FOSMinVersion = source->FOSMinVersion;
  FOSMaxVersionTested = source->FOSMaxVersionTested;
  FVersion = source->FVersion;
  FArchitecture = source->FArchitecture;
  FPackageSID = source->FPackageSID;
  ListUpdater<TStoreAppData>().UpdateList(source->FApps, FApps);
  FOSUserID = source->FOSUserID;
}

// Package ID and user decide first, without the inherited test. Version and architecture are not
// compared, so a change in them alone leaves the state equal.
bool TStorePackageData::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TStorePackageData*>(&AObj);
  if (!other || !SameText(FPackageID, other->FPackageID) || !SameText(FOSUserID, other->FOSUserID))
    return false;
  // names in the "@{...}" form are resource references that differ between machines
  if (GetName().starts_with("@{"))
    return true;
  // Reached only when this record's name is plain, so the result depends on the side asked:
  // "Notes" differs from "@{Notes}", but "@{Notes}" equals "Notes".
  if (other->GetName().starts_with("@{"))
    return SameText(GetName(), other->GetName());
  // Two plain names are not compared; the matching package and user are enough.
  return true;
}

// ---------------- file scanner ----------------

QUIL_INVENTORY_ASSIGN(TFileInfo)

void TFileInfo::UpdateID() {
  // The ID is derived from name, path ID and version ID, so call this again after changing any of
  // them.
  TQuilData::SetID(GetHashGUID(GetName() + FPathID + FVersionID));
}

bool TFileInfo::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

QUIL_INVENTORY_ASSIGN(TFileEntry)

bool TFileEntry::IsStateEqualTo(const TQuilData& AObj) const {
  // Compares just the three values that make up an entry, without the inherited test; an object of
  // another class is never equal.
  const auto* other = dynamic_cast<const TFileEntry*>(&AObj);
  return other && SameText(FVersionID, other->FVersionID) && SameText(GetName(), other->GetName()) &&
         SameText(FPathID, other->FPathID);
}

QUIL_INVENTORY_ASSIGN(TFileVersionEntry)
QUIL_INVENTORY_ASSIGN(TADComputer)

// ---------------- offline scanner ----------------

const std::string& TOfflineScannerSettings::GetScanDataDestination() const {
  // The default is filled in at the first read, so even this const getter may change the object.
  // The returned reference is to the member and follows later changes.
  if (FScanDataDestination.empty())
    UseDefaultDirectory();
  return FScanDataDestination;
}

void TOfflineScannerSettings::UseDefaultDirectory() const {
  // Overwrites whatever is set; only the getter checks for an empty value first.
  FScanDataDestination = (platform::ProgramDir() / "ScanData").string();
}

void TOfflineScannerSettings::Serialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {}", ClassName());
}

void TOfflineScannerSettings::Deserialize(TSerializer& ASerializer) {
  // The mapper reports failure by its result; raising here keeps a failed read from passing for
  // loaded settings.
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {}", ClassName());
}

// Category records come back from their files and lists by their class names.
QUIL_DEFINE_AND_REGISTER_CLASSES(TMSIScanDataSoftware, TSetupScanDataSoftware, TSetupInstanceScanDataSoftware,
                                 TSetupUserRelatedDataSoftware, TInternetExplorerScanDataSoftware,
                                 TLinuxScanDataSoftware, TMacOsScanDataSoftware, TMobileClientScanDataSoftware,
                                 TStorePackageData, TStoreAppData, TFileInfo, TFI, TFileEntry, TPathEntry,
                                 TFileVersionEntry, TADComputer, TOfflineScannerSettings);

} // namespace quil
