/*
 * Checks the constants that the software class objects answer and the way those objects lead to
 * records and back. The first test walks a table of expected values, finds each class by its kind
 * and again by its ordinal, and then creates a link and a record from the class to see that both
 * point back to it. The second test covers version, manufacturer and edition, whose setters store
 * a value without touching the edit state, and shows that Assign still carries manufacturer and
 * edition over.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/softwareclasses/SoftwareClasses.h"

namespace quil::test {
namespace {

// Expected answers of one software class. A null linkClass means that the class must have no link
// class at all, which the loop checks in a branch of its own.
struct ClassRow {
  TSoftwareClassKind kind;
  const char* recordClass;
  // Spelled out per row because it can't be derived from the row's position: the ordinals run from
  // 0 to 8 and then jump to 100.
  std::int32_t ordinal;
  const char* tableId;
  const char* tableName;
  const char* idField;
  const char* icon;
  const char* ignoreTable;
  const char* linkClass;
};

TEST(SoftwareClasses, AnswerTheirConstantsWithoutAnInstance) {
  const ClassRow rows[] = {
      {TSoftwareClassKind::skSetup, "TSetupSoftware", 0, "{6135508D-45E2-4E85-B2C2-7095123E978E}",
       "VW_SW_Setup_Installations", "SWSetupId", "Ico_Software_Setup", "SYS_SW_Setup_Ignored",
       "TSetupSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skOperatingSystem, "TOperatingSystemSoftware", 1, "{1A3B16FC-2892-4BEE-AE47-D3A85ACF747B}",
       "VW_OperatingSystem_Installations", "OsId", "Ico_SoftWareOS", "SYS_OperatingSystem_Ignored",
       "TOperatingSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skClientCommand, "TClientCommandSoftware", 2, "{A1147470-ACDE-4398-B34D-E53FF5D1F8D9}",
       "SYS_SW_ClientCommands", "SwId", "Ico_ClientCommand", "SYS_SW_ClientCommands_Ignored",
       "TClientCommandSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skLinux, "TLinuxSoftware", 3, "{4729DB89-00AC-47E6-B42C-5A816B8AAC86}",
       "VW_SW_Linux_Installations", "SwLinuxId", "Ico_OSLinux", "SYS_SW_Linux_Ignored",
       "TLinuxSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skMacOs, "TMacOsSoftware", 4, "{3A62AC0B-8093-4A43-83F9-D9C36561DC6B}",
       "VW_SW_MacOs_Installations", "SwMacOsId", "Ico_OSMac", "SYS_SW_MacOs_Ignored",
       "TMacOsSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skWindowsStoreApp, "TWindowsStoreAppSoftware", 5, "{C7D97408-7A2D-4484-AD0C-F2391D06F8B9}",
       "VW_SW_WindowsStoreAppPackages_Installations", "SwAppPackageId", "Ico_Software_WindowsStoreApp",
       "SYS_SW_WindowsStoreAppPackages_Ignored", "TWindowsStoreAppSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skAndroid, "TAndroidSoftware", 6, "{95F1806A-5DDA-4560-9C45-7E40C4A8CE2B}",
       "VW_SW_Android_Installations", "SwAndroidId", "Ico_ClientTypeMobileClientAndroid", "SYS_SW_Android_Ignored",
       "TAndroidSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skIos, "TIosSoftware", 7, "{E43CE029-E8FE-4B80-9D69-6852A26747F3}",
       "VW_SW_IOS_Installations", "SwIosId", "Ico_ClientTypeMobileClientiOS", "SYS_SW_Ios_Ignored",
       "TiOsSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skWindowsMobile, "TWindowsMobileSoftware", 8, "{64270DB6-0DC3-47E3-86F5-9454893E1E4E}",
       "VW_SW_WinMobile_Installations", "SwWinMobileId", "Ico_ClientTypeMobileClientWindows",
       "SYS_SW_WinMobile_Ignored", "TWinMobileSoftwareItemManualDetectionPatternLink"},
      {TSoftwareClassKind::skUnrestricted, "TUnrestrictedSoftware", 100, "", "", "", "Ico_Software", "", nullptr},
  };
  for (const ClassRow& row : rows) {
    // The rows share the same assertions, so the record class name in the trace is what tells
    // which row failed.
    SCOPED_TRACE(row.recordClass);
    TSoftwareClass cls = SoftwareClassOfKind(row.kind);
    EXPECT_EQ(cls->RecordClass().Name(), row.recordClass);
    EXPECT_EQ(cls->GetOrdinalValue(), row.ordinal);
    // Both lookups must end at the same class; ordinal 100, for example, has to give what
    // skUnrestricted gives.
    EXPECT_EQ(SoftwareClassOfOrdinal(row.ordinal), cls);
    EXPECT_EQ(cls->GetTableId(), row.tableId);
    EXPECT_EQ(cls->GetTableName(), row.tableName);
    EXPECT_EQ(cls->GetIdFieldName(), row.idField);
    EXPECT_EQ(cls->GetIconName(), row.icon);
    EXPECT_EQ(cls->GetIgnoreTableName(), row.ignoreTable);
    if (row.linkClass) {
      // An ASSERT, because the lines below dereference the link class. A failure ends the whole
      // test, so the remaining rows are not checked.
      ASSERT_NE(cls->GetSoftwareLinkClass(), nullptr);
      EXPECT_EQ(cls->GetSoftwareLinkClass()->Name(), row.linkClass);
      // the link answers with its software class's table
      auto link = cls->GetSoftwareLinkClass()->Create();
      // The cast to a reference throws std::bad_cast when the link doesn't implement ISoftware, so
      // the test fails here instead of going on with a null pointer.
      auto& software = dynamic_cast<ISoftware&>(*link);
      EXPECT_EQ(software.GetParentTableId(), row.tableId);
      EXPECT_EQ(software.GetLinkClass(), cls->GetSoftwareLinkClass());
    } else {
      EXPECT_EQ(cls->GetSoftwareLinkClass(), nullptr);
    }
    // The way back: a record created through the class must name that class as its own.
    auto record = cls->RecordClass().Create();
    EXPECT_EQ(dynamic_cast<TSoftware&>(*record).GetSoftwareClass(), cls);
  }
  // 9 lies in the gap between 8 and 100. An ordinal without a class gives null, not some fallback
  // class, so callers have to check the result.
  EXPECT_EQ(SoftwareClassOfOrdinal(9), nullptr);
}

TEST(SoftwareClasses, VersionManufacturerAndEditionAreNotChangeTracked) {
  TLinuxSoftware software;
  TLinuxSoftwareItemManualDetectionPatternLink link;
  // The list type is written out because the two addresses have different types, from which no
  // common element type could be deduced.
  for (ISoftware* item : std::initializer_list<ISoftware*>{&software, &link}) {
    item->SetVersion("1.2");
    item->SetManufacturer("Maker");
    item->SetEdition("Pro");
    EXPECT_EQ(item->GetVersion(), "1.2");
  }
  EXPECT_EQ(software.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(link.GetAction(), TElementAction::eaNone);
  // The counter-check: the name is tracked, so the eaNone above comes from the three setters and
  // not from a record that ignores changes.
  software.SetName("kernel");
  EXPECT_EQ(software.GetAction(), TElementAction::eaEdit);

  TLinuxSoftware copy;
  copy.Assign(software);
  EXPECT_EQ(copy.GetManufacturer(), "Maker");
  EXPECT_EQ(copy.GetEdition(), "Pro");
  EXPECT_TRUE(copy.IsStateEqualTo(software));
}

} // namespace
} // namespace quil::test
