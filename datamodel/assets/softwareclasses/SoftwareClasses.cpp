/*
 * Holds the fixed table that describes the software classes and the lookups into it by kind or
 * stored ordinal. Each concrete software class gets its static SoftwareClass() here, which returns
 * its row, and the class-level getters of the records draw on that row. The file also implements
 * copying and comparison for installed-software records and for their detection pattern links.
 */
#include "datamodel/assets/softwareclasses/SoftwareClasses.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// A typed null for the link class column; GetSoftwareLinkClass tests for it before calling.
constexpr const TClassInfo& (*NoLinkClass)() = nullptr;

// The rows must stand in the order of TSoftwareClassKind, because SoftwareClassOfKind uses the
// kind as index: skLinux is 3 and so takes the fourth row. The columns are kind, record class,
// installations table, its id field, icon, ignore table and link class. The classes are given as
// functions, so no class info is fetched until someone asks.
const TSoftwareClassInfo CSoftwareClasses[] = {
    {TSoftwareClassKind::skSetup, &TSetupSoftware::StaticClassInfo, "VW_SW_Setup_Installations", "SWSetupId",
     "Ico_Software_Setup", "SYS_SW_Setup_Ignored", &TSetupSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skOperatingSystem, &TOperatingSystemSoftware::StaticClassInfo,
     "VW_OperatingSystem_Installations", "OsId", "Ico_SoftWareOS", "SYS_OperatingSystem_Ignored",
     &TOperatingSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skClientCommand, &TClientCommandSoftware::StaticClassInfo, "SYS_SW_ClientCommands", "SwId",
     "Ico_ClientCommand", "SYS_SW_ClientCommands_Ignored",
     &TClientCommandSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skLinux, &TLinuxSoftware::StaticClassInfo, "VW_SW_Linux_Installations", "SwLinuxId",
     "Ico_OSLinux", "SYS_SW_Linux_Ignored", &TLinuxSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skMacOs, &TMacOsSoftware::StaticClassInfo, "VW_SW_MacOs_Installations", "SwMacOsId",
     "Ico_OSMac", "SYS_SW_MacOs_Ignored", &TMacOsSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skWindowsStoreApp, &TWindowsStoreAppSoftware::StaticClassInfo,
     "VW_SW_WindowsStoreAppPackages_Installations", "SwAppPackageId", "Ico_Software_WindowsStoreApp",
     "SYS_SW_WindowsStoreAppPackages_Ignored",
     &TWindowsStoreAppSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skAndroid, &TAndroidSoftware::StaticClassInfo, "VW_SW_Android_Installations", "SwAndroidId",
     "Ico_ClientTypeMobileClientAndroid", "SYS_SW_Android_Ignored",
     &TAndroidSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skIos, &TIosSoftware::StaticClassInfo, "VW_SW_IOS_Installations", "SwIosId",
     "Ico_ClientTypeMobileClientiOS", "SYS_SW_Ios_Ignored",
     &TiOsSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skWindowsMobile, &TWindowsMobileSoftware::StaticClassInfo, "VW_SW_WinMobile_Installations",
     "SwWinMobileId", "Ico_ClientTypeMobileClientWindows", "SYS_SW_WinMobile_Ignored",
     &TWinMobileSoftwareItemManualDetectionPatternLink::StaticClassInfo},
    {TSoftwareClassKind::skUnrestricted, &TUnrestrictedSoftware::StaticClassInfo, "", "", "Ico_Software", "",
     NoLinkClass},
};

} // namespace

TSoftwareClass SoftwareClassOfKind(TSoftwareClassKind AKind) {
  // AKind must be a declared enumerator, as the index is not checked. The pointer leads into
  // static storage: nobody frees it, and the same kind gives the same address each time.
  return &CSoftwareClasses[static_cast<std::size_t>(AKind)];
}

TSoftwareClass SoftwareClassOfOrdinal(std::int32_t AOrdinal) {
  // Searches by value because ordinals are not indexes: 100 finds the row at index 9, while 9
  // finds nothing and gives nullptr.
  for (const TSoftwareClassInfo& classRef : CSoftwareClasses)
    if (classRef.GetOrdinalValue() == AOrdinal)
      return &classRef;
  return nullptr;
}

// The bodies are defined here because the table is visible only inside this source file.
#define QUIL_SOFTWARE_CLASS_OF(CLASS, KIND)                                                                            \
  TSoftwareClass CLASS::SoftwareClass() {                                                                              \
    return SoftwareClassOfKind(TSoftwareClassKind::KIND);                                                              \
  }
// Each class must be paired with its own kind; a wrong pairing would compile and answer with
// another class's tables.
QUIL_SOFTWARE_CLASS_OF(TSetupSoftware, skSetup)
QUIL_SOFTWARE_CLASS_OF(TOperatingSystemSoftware, skOperatingSystem)
QUIL_SOFTWARE_CLASS_OF(TClientCommandSoftware, skClientCommand)
QUIL_SOFTWARE_CLASS_OF(TLinuxSoftware, skLinux)
QUIL_SOFTWARE_CLASS_OF(TMacOsSoftware, skMacOs)
QUIL_SOFTWARE_CLASS_OF(TWindowsStoreAppSoftware, skWindowsStoreApp)
QUIL_SOFTWARE_CLASS_OF(TAndroidSoftware, skAndroid)
QUIL_SOFTWARE_CLASS_OF(TIosSoftware, skIos)
QUIL_SOFTWARE_CLASS_OF(TWindowsMobileSoftware, skWindowsMobile)
QUIL_SOFTWARE_CLASS_OF(TUnrestrictedSoftware, skUnrestricted)
#undef QUIL_SOFTWARE_CLASS_OF

void TSoftware::Assign(const TObject& ASource) {
  // Runs even for self-assignment; the test against this below covers only the three fields of
  // this class.
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TSoftware*>(&ASource); source && source != this) {
    FVersion = source->FVersion;
    FManufacturer = source->FManufacturer;
    FEdition = source->FEdition;
  }
}

bool TSoftware::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TSoftware*>(&AObj);
  // Both objects must be of exactly the same class, so a Linux row never equals a setup row with
  // the same id. A deleted receiver equals nothing. Ids are compared ignoring case, but names,
  // versions, manufacturers and editions exactly.
  return other && &other->ClassInfo() == &ClassInfo() && !IsDeleted() && SameText(GetID(), other->GetID()) &&
         GetName() == other->GetName() && FVersion == other->FVersion && FManufacturer == other->FManufacturer &&
         FEdition == other->FEdition;
}

void TSoftwareItemManualDetectionPatternLink::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // The cast yields null for a source that is no pattern link, and then only the base part has
  // been copied.
  if (auto source = dynamic_cast<const TSoftwareItemManualDetectionPatternLink*>(&ASource); source && source != this) {
    FManufacturer = source->FManufacturer;
    FEdition = source->FEdition;
    FVersion = source->FVersion;
  }
}

bool TSoftwareItemManualDetectionPatternLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TSoftwareItemManualDetectionPatternLink*>(&AObj);
  // Unlike TSoftware, this builds on the base comparison and adds the name and the three
  // descriptive fields.
  return other && inherited::IsStateEqualTo(AObj) && GetName() == other->GetName() && FVersion == other->FVersion &&
         FManufacturer == other->FManufacturer && FEdition == other->FEdition;
}

// The two abstract bases are listed along with the concrete classes; a new software or link class
// has to be added here as well.
QUIL_DEFINE_CLASSES(TSoftware, TSetupSoftware, TOperatingSystemSoftware, TClientCommandSoftware, TLinuxSoftware,
                    TMacOsSoftware, TWindowsStoreAppSoftware, TUnrestrictedSoftware,
                    TSoftwareItemManualDetectionPatternLink, TAndroidSoftware, TIosSoftware, TWindowsMobileSoftware,
                    TSetupSoftwareItemManualDetectionPatternLink, TClientCommandSoftwareItemManualDetectionPatternLink,
                    TOperatingSoftwareItemManualDetectionPatternLink, TLinuxSoftwareItemManualDetectionPatternLink,
                    TMacOsSoftwareItemManualDetectionPatternLink,
                    TWindowsStoreAppSoftwareItemManualDetectionPatternLink,
                    TAndroidSoftwareItemManualDetectionPatternLink, TiOsSoftwareItemManualDetectionPatternLink,
                    TWinMobileSoftwareItemManualDetectionPatternLink);

} // namespace quil
