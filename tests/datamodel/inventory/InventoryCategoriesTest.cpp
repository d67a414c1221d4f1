// Every inventory category against a table transcribed from the category list: class, data
// file, tables, one identifier; each goes through its document and compares equal in state,
// and an object of a foreign class raises the exact message or gives false.
#include <gtest/gtest.h>

#include "datamodel/assets/vulnerabilities/VulnerabilityData.h"
#include "datamodel/deployment/inventory/AntivirusScanData.h"
#include "datamodel/deployment/inventory/HardwareScanData.h"
#include "datamodel/deployment/inventory/SoftwareScanData.h"
#include "datamodel/deployment/inventory/SystemScanData.h"
#include "datamodel/deployment/inventory/WindowsUpdateData.h"
#include "tests/datamodel/inventory/InventoryTestSupport.h"

namespace quil::test {
namespace {

// One expected category: how a record is made and filled, and what it must then report. A test
// makes a record from the class name, gives it the client ID and the settings, and compares its
// data file, table and identifier with the row; the same rows also drive the check with an object
// of a foreign class. A second table of value pairs, further down, covers which differences the
// state comparison overlooks.
struct TCategoryRow {
  // Used to create the record and again, letter for letter, in the expected exception text.
  const char* Class;
  // Empty for TFileEntry, which names no data file.
  const char* DataFile;
  // Empty when no table name is expected for the class, as for TFileInfo.
  const char* Table;
  TSettings Settings; // applied after the client ID "C1"
  // The identifier; "md5:" before a text means the hash GUID of that text.
  std::string Identifier;
  // Comparing with a foreign class raises an exception by default; true marks the classes that
  // answer false instead, such as TCPUScanData.
  bool ForeignGivesFalse = false;
};

// Shared by the three operating system rows. The identifier joins these eight values in this order
// with bars, 10|0|2|1031|1|256|48|64-bit, and leaves out the client ID.
const TSettings KOsKey{{"MajVersion", "10"}, {"MinVersion", "0"},    {"PlatformStr", "2"}, {"OSLanguageID", "1031"},
                       {"ProductType", "1"}, {"OSSuiteMask", "256"}, {"SKU", "48"},        {"Architecture", "64-bit"}};

const std::vector<TCategoryRow>& Categories() {
  // Built once, on the first call, and shared by the tests that walk it. A class may take several
  // rows when its identifier depends on a value: TEnvironmentData ends in -1 with IsFolderValue
  // set to 1 and in 0 without it, and TSetupScanDataSoftware gains a third part, as in
  // Tool|2.0|Pro, when there is an edition.
  static const std::vector<TCategoryRow> LRows{
      {"TADScanData", "ActiveDirectory.xml", "CLT_ActiveDirectory", {}, ""},
      {"TAntiSpywareScanData", "AntiSpyware.xml", "CLT_SECCENTER_ANTISPYWARE", {{"Id", "{S1}"}}, "{S1}"},
      {"TAntiVirusScanData", "AntiVirus.xml", "CLT_SECCENTER_ANTIVIRUS", {{"Id", "{S2}"}}, "{S2}"},
      {"TFirewallScanData", "Firewall.xml", "CLT_SECCENTER_FIREWALL", {{"Id", "{S3}"}}, "{S3}"},
      {"TAutomaticUpdateScanData", "AutomaticUpdates.xml", "CLT_SECCENTER_AUTOMATIC_UPDATES", {}, ""},
      {"TBatteryScanData", "Battery.xml", "CLT_HDW_BATTERY", {}, ""},
      {"TBiosScanData", "Bios.xml", "CLT_HDW_BIOS", {}, ""},
      {"TCDRomData", "CDRom.xml", "CLT_HDW_CDROMS", {{"Drive", "D:"}}, "D:"},
      {"TClientScanData", "Client.xml", "CLT_Clients_Table", {}, ""},
      {"TCPUScanData", "CPU.xml", "CLT_HDW_CPU", {{"ProcessorName", "Core i7"}}, "Core i7", true},
      {"TDeviceScanData", "Devices.xml", "CLT_HDW_Devices", {{"RegKey", "PCI\\VEN_8086"}}, "PCI\\VEN_8086"},
      {"TDisplayScanData", "Display.xml", "CLT_HDW_Display", {{"ID", "DISPLAY1"}}, "DISPLAY1"},
      {"TDriveSummaryScanData", "DriveSummary.xml", "CLT_Drive_Summaries", {}, ""},
      {"TEnvironmentData",
       "Environment.xml",
       "CLT_Environment",
       {{"Name", "PATH"}, {"IsFolderValue", "1"}},
       "C1|PATH|-1"},
      {"TEnvironmentData", "Environment.xml", "CLT_Environment", {{"Name", "TEMP"}}, "C1|TEMP|0"},
      {"TFloppyScanData", "Floppy.xml", "CLT_HDW_FLOPPYS", {{"Name", "A:"}}, "C1|A:"},
      {"THardDriveData", "HardDrives.xml", "CLT_HDW_HARDDRIVES", {{"HaId", "2"}}, "C1|2"},
      {"TLogicalDriveData", "LogicalDrives.xml", "CLT_HDW_LDRIVES", {{"Name", "C:"}}, "C1|C:"},
      {"TMachineScanData", "Machine.xml", "CLT_HDW_Machine", {}, ""},
      {"TMainboardScanData", "Mainboard.xml", "CLT_HDW_Mainboard", {}, ""},
      {"TMemoryScanData", "Memory.xml", "CLT_HDW_Memory", {}, ""},
      {"TMemoryDeviceScanData",
       "MemoryDevices.xml",
       "CLT_HDW_MemorySlots",
       {{"DeviceLocator", "DIMM0"}, {"SerialNumber", "SN7"}, {"SlotID", "3"}},
       "DIMM0SN73"},
      {"TMobileDeviceScanData", "MobileClient.xml", "VW_CLT_MOBILE", {}, ""},
      {"TMonitorScanData", "Monitors.xml", "CLT_HDW_Monitors", {{"RegKey", "DISPLAY\\DEL4098"}}, "DISPLAY\\DEL4098"},
      {"TNetworkAdapterData",
       "NetworkAdapters.xml",
       "CLT_HDW_NETCARDS",
       {{"Name", "eth0"}, {"MACAddress", "00-11"}},
       "eth0|00-11|C1"},
      {"TBaseNetworkAdapterData",
       "NetworkAdapters.xml",
       "",
       {{"ID", "{N1}"}, {"IPAddress", "10.0.0.1"}},
       "{N1}|C1|10.0.0.1"},
      {"TNetworkAdapterAddressIPv6Data",
       "NetworkAdapters.xml",
       "CLT_HDW_NETCARDS_IPv6",
       {{"ID", "{N1}"}, {"IPAddress", "fe80::1"}},
       "{N1}|C1|fe80::1"},
      {"TNetworkAdapterGatewayIPv6Data",
       "NetworkAdapters.xml",
       "CLT_HDW_NETCARDS_GATEWAYS_IPv6",
       {{"ID", "{N1}"}, {"IPAddress", "fe80::2"}},
       "{N1}|C1|fe80::2"},
      {"TNetworkAdapterDNSServerIPv4Data",
       "NetworkAdapters.xml",
       "CLT_HDW_NETCARDS_DNSSERVER_IPv4",
       {{"ID", "{N1}"}, {"IPAddress", "10.0.0.2"}},
       "{N1}|C1|10.0.0.2"},
      {"TNetworkAdapterDNSServerIPv6Data",
       "NetworkAdapters.xml",
       "CLT_HDW_NETCARDS_DNSSERVER_IPv6",
       {{"ID", "{N1}"}, {"IPAddress", "fe80::3"}},
       "{N1}|C1|fe80::3"},
      {"TNetworkProtocolScanData", "NetworkProtocol.xml", "CLT_NET_Protocols", {{"Name", "TCP/IP"}}, "C1|TCP/IP"},
      {"TNetworkServiceScanData", "NetworkService.xml", "CLT_NET_Services", {{"Name", "DHCP"}}, "C1|DHCP"},
      {"TOsNormalizedDataNoClientIdMapping", "Os.xml", "", KOsKey, "10|0|2|1031|1|256|48|64-bit"},
      {"TOsNormalizedData", "Os.xml", "SYS_OperatingSystem", KOsKey, "10|0|2|1031|1|256|48|64-bit"},
      {"TOSScanData", "Os.xml", "VW_OperatingSystem", KOsKey, "10|0|2|1031|1|256|48|64-bit"},
      {"TOperatingSystemUserData",
       "OsUsers.xml",
       "SYS_OperatingSystem_Users",
       {{"SID", "S-1-5-21-1004"}},
       "md5:S-1-5-21-1004|C1"},
      {"TPrinterScanData", "Printer.xml", "CLT_HDW_Printers", {{"Name", "HP LaserJet"}}, "HP LaserJet"},
      {"TServiceScanData", "Services.xml", "CLT_Services", {{"Name", "Spooler"}}, "Spooler"},
      {"TSessionScanData", "Session.xml", "CLT_SessionType", {}, ""},
      {"TShareScanData", "Shares.xml", "CLT_Shares", {{"Name", "C$"}}, "C$"},
      {"THyperVData", "HyperV.xml", "CLT_Virtualization_HyperV", {}, "C1", true},
      {"TWindowsSuiteData", "WindowsSuites.xml", "CLT_WindowsSuites", {{"Name", "Terminal Server"}}, "Terminal Server"},
      {"THyperVGuestData", "HyperVGuests.xml", "", {{"Name", "guest1"}}, "", true},
      {"TvSphereVirtualMachineData", "vSphereVirtualMachineData.xml", "", {{"Name", "vm1"}}, "", true},
      {"TMSIScanDataSoftware", "MSI.xml", "VW_SW_MSI", {{"ID", "{M1}"}}, "{M1}"},
      {"TSetupScanDataSoftware", "Setup.xml", "VW_SW_SETUP", {{"Name", "Tool"}, {"DispVersion", "2.0"}}, "Tool|2.0"},
      {"TSetupScanDataSoftware",
       "Setup.xml",
       "VW_SW_SETUP",
       {{"Name", "Tool"}, {"DispVersion", "2.0"}, {"Edition", "Pro"}},
       "Tool|2.0|Pro"},
      {"TSetupInstanceScanDataSoftware",
       "SetupInstance.xml",
       "CLT_SW_SETUP_Instance",
       {{"SWSetupId", "{S}"}, {"InstanceName", "MSSQL"}},
       "C1|{S}|MSSQL"},
      {"TSetupUserRelatedDataSoftware",
       "SetupUserRelated.xml",
       "CLT_SW_SETUP_UserRelated",
       {{"ID", "{S}"}, {"OSUserId", "Jürgen"}},
       "md5:{S}|C1|Jürgen"},
      {"TInternetExplorerScanDataSoftware", "InternetExplorer.xml", "CLT_SW_InternetExplorer", {}, ""},
      {"TLinuxScanDataSoftware", "Linux.xml", "VW_SW_Linux", {{"Name", "bash"}}, ""},
      {"TMacOsScanDataSoftware", "MacOs.xml", "VW_SW_MacOs", {{"Name", "Safari"}}, ""},
      {"TMobileClientScanDataSoftware", "MobileClientSW.xml", "VW_SW_MobileClient", {{"Identifier", "com.app"}}, ""},
      {"TStorePackageData", "StoreApps.xml", "VW_SW_WindowsStoreAppPackages", {{"PackageID", "Pkg_1"}}, "Pkg_1", true},
      {"TFileInfo", "FileInfo.xml", "", {{"Name", "a.exe"}}, ""},
      {"TFI", "FileInfo.xml", "", {{"Name", "a.exe"}}, ""},
      {"TFileEntry", "", "CLT_Files", {{"Name", "a.exe"}, {"PathID", "{P}"}}, "C1|a.exe|{P}", true},
      {"TUpdateBaseInfo", "WindowsUpdates.xml", "VW_WindowsUpdates", {}, ""},
      {"TUpdate", "WindowsUpdates.xml", "VW_WindowsUpdates", {{"Title", "KB1"}}, ""},
      {"TAviraGuardModule", "AviraGuardModuleInfo.xml", "CLT_Sec_Avira_ModuleInfo_Guard", {}, ""},
      {"TAviraMailGuardModule", "AviraMailGuardModuleInfo.xml", "CLT_Sec_Avira_ModuleInfo_MailGuard", {}, ""},
      {"TAviraWebGuardModule", "AviraWebGuardModuleInfo.xml", "CLT_Sec_Avira_ModuleInfo_WebGuard", {}, ""},
      {"TAviraProductInfo", "AviraProductInfo.xml", "CLT_Sec_Avira_ProductInfo", {}, ""},
      {"TAviraScannerInfo", "AviraScannerInfo.xml", "CLT_Sec_Avira_ModuleInfo_Scanner", {}, ""},
      {"TAviraUpdaterInfo", "AviraUpdaterInfo.xml", "CLT_Sec_Avira_UpdaterInfo", {}, ""},
      {"TAviraModuleStatus", "AviraModuleStatus.xml", "CLT_Sec_Avira_ModuleStatus", {}, ""},
  };
  return LRows;
}

// Turns a missing attribute into an empty text, so a row can expect no table with the same
// comparison as a name.
std::string OwnTable(const TClassInfo& AClass) {
  const auto* LTable = AClass.GetAttribute<MappedTableNameAttribute>();
  return LTable ? LTable->Name() : std::string();
}

TEST(InventoryCategories, EachHasItsFileTableAndIdentifierAndComesBackFromItsDocument) {
  for (const TCategoryRow& LRow : Categories()) {
    SCOPED_TRACE(LRow.Class);
    auto LRecord = CreateRecord(LRow.Class);
    auto* LScan = dynamic_cast<TCustomScanData*>(LRecord.get());
    // The lines below use the pointer, so a class that isn't a scan record ends the test here, and
    // the rows after it are not run.
    ASSERT_NE(LScan, nullptr);
    EXPECT_EQ(LScan->GetDataFileName(), LRow.DataFile);
    EXPECT_EQ(OwnTable(LScan->ClassInfo()), LRow.Table);
    // The client ID is part of many identifiers, such as C1|PATH|-1, so it must be set before
    // GetIdentifier is asked.
    LScan->SetClientId("C1");
    Apply(*LScan, LRow.Settings);
    // Cuts off the four characters of the mark and hashes the rest: md5:{S}|C1|Jürgen expects the
    // GUID for {S}|C1|Jürgen. The ü makes that row depend on the text encoding that goes into the
    // hash.
    const std::string LExpected =
        LRow.Identifier.starts_with("md5:") ? PeerHashGuid(LRow.Identifier.substr(4)) : LRow.Identifier;
    EXPECT_EQ(LScan->GetIdentifier(), LExpected);

    const std::string LXml = WriteXml(*LScan);
    // The second record starts without the client ID and the settings, so what it holds of them
    // afterwards came from the document.
    auto LRead = CreateRecord(LRow.Class);
    ReadXml(*LRead, LXml);
    EXPECT_TRUE(LRead->IsStateEqualTo(*LScan)) << LXml;
    // State equality passes over some differences, for example SCSIPort 1 and 3 in THardDriveData,
    // so the two texts are compared as well; a value lost in reading and ignored by the comparison
    // would show up here.
    EXPECT_EQ(WriteXml(*LRead), LXml);
    // The client ID needs its own check because the state comparison doesn't look at it, as the
    // records with C1 and C2 further down show.
    EXPECT_EQ(static_cast<TCustomScanData&>(*LRead).GetClientId(), "C1");
  }
}

TEST(InventoryCategories, AForeignClassRaisesTheExactMessageOrGivesFalse) {
  for (const TCategoryRow& LRow : Categories()) {
    SCOPED_TRACE(LRow.Class);
    auto LRecord = CreateRecord(LRow.Class);
    // The foreign object has to be of another class. TSessionScanData serves for the other rows,
    // so its own row takes TBiosScanData instead.
    const bool LIsSession = std::string(LRow.Class) == "TSessionScanData";
    auto LForeign = CreateRecord(LIsSession ? "TBiosScanData" : "TSessionScanData");
    // These classes answer without an exception, so the row ends here and must not reach the try
    // block, where a normal return counts as a failure.
    if (LRow.ForeignGivesFalse) {
      EXPECT_FALSE(LRecord->IsStateEqualTo(*LForeign));
      continue;
    }
    try {
      (void)LRecord->IsStateEqualTo(*LForeign);
      // Reached when the call returns normally. Without it a class that stopped raising would pass
      // unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const EArgumentException& E) {
      // EXPECT_THROW would check the type alone; catching the exception gives access to the text.
      // It names the class of the object asked, not of the one passed in:
      // TCDRomData.IsStateEqualTo: AObj is not of class [TCDRomData].
      EXPECT_EQ(std::string(E.what()),
                std::string(LRow.Class) + ".IsStateEqualTo: AObj is not of class [" + LRow.Class + "]");
    }
  }
  TBiosScanData LBios;
  TCPUScanData LCpu;
  // The object on the left decides: the same pair raises when TBiosScanData is asked and gives
  // false when TCPUScanData is asked, so swapping the two sides changes what a caller must expect.
  EXPECT_THROW((void)LBios.IsStateEqualTo(LCpu), EArgumentException);
  EXPECT_FALSE(LCpu.IsStateEqualTo(LBios));
}

// Records of other kinds: where the server reads them from and writes them to.
TEST(InventoryCategories, OtherRecordsNameTheirTables) {
  // Read is the name on the class's table attribute, Write the one on its separate write
  // attribute. TOSScanData has both: it is read from VW_OperatingSystem and written to
  // CLT_OperatingSystem.
  struct TRow {
    const char* Class;
    const char* Read;
    const char* Write;
  };
  const TRow LRows[] = {
      {"TStoreAppData", "SYS_SW_WindowsStoreApps", ""},
      {"TPathEntry", "CLT_Files_Paths", ""},
      {"TFileVersionEntry", "CLT_Files_VersionInfo", ""},
      {"TADComputer", "CLT_Clients", ""},
      {"TOSScanData", "VW_OperatingSystem", "CLT_OperatingSystem"},
      {"TUpdateResult", "CLT_WINDOWSUPDATES_LOGS", ""},
      {"TVulnerabilityItem", "VW_SYS_Sec_OvalDefinitions", "SYS_Sec_OvalDefinitions"},
      {"TVulnerabilityExcludedItem", "VW_SYS_Sec_OvalDefinitions_Exclusions", "SYS_Sec_OvalDefinitions"},
      {"TVulnerabilityExcludedClientItem", "VW_CLT_Sec_OvalDefinitions_Exclusions", ""},
      {"TVulnerabilityClientItem", "VW_CLT_Sec_OvalDefinitions_Exclusions", ""},
      {"TVulnerabilityReferenceLink", "SYS_Sec_OvalDefinitions_References", ""},
      {"TVulnerabilityProductLink", "VW_SYS_Sec_OvalDefinitions_ProductsOfVulnerability",
       "SYS_Sec_OvalDefinitions_ProductsOfVulnerability"},
      {"TVulnerabilityClientLink", "VW_CLT_Sec_OvalDefinitions_Results", "CLT_Sec_OvalDefinitions_Results"},
      {"TVulnerabilityExcludedClientLink", "VW_CLT_Sec_OvalDefinitions_Results_Excluded",
       "CLT_Sec_OvalDefinitions_Results_Excluded"},
      {"TVulnerabilityContainerLink", "VW_SYS_Sec_OvalDefinitions_Containers", "SYS_Sec_OvalDefinitions_Containers"},
      {"TVulnerabilityProduct", "SYS_Sec_OvalDefinitions_Products", ""},
      {"TVulnerabilityItemScore", "SYS_Sec_VulnerabilityScoreDefinitions", ""},
      {"TEventLogComment", "VW_CLT_Sec_Avira_Events", ""},
      {"TEventLog", "VW_CLT_Sec_Avira_Events", ""},
      {"TInfoEventLog", "VW_CLT_Sec_Avira_Events_Info", "CLT_Sec_Avira_Events_Info"},
      {"TWarningEventLog", "VW_CLT_Sec_Avira_Events_Warning", "CLT_Sec_Avira_Events_Warning"},
      {"TErrorEventLog", "VW_CLT_Sec_Avira_Events_Error", "CLT_Sec_Avira_Events_Error"},
      {"TDetectionEventLog", "VW_CLT_Sec_Avira_Events_Detection", "CLT_Sec_Avira_Events_Detection"},
  };
  for (const TRow& LRow : LRows) {
    SCOPED_TRACE(LRow.Class);
    // Both attributes belong to the class, so no record has to be created.
    const TClassInfo* LClass = FindClass(LRow.Class);
    ASSERT_NE(LClass, nullptr);
    EXPECT_EQ(OwnTable(*LClass), LRow.Read);
    const auto* LWrite = LClass->GetAttribute<MappedWriteTableNameAttribute>();
    // A missing write attribute and an empty expected name meet here as the same empty text, so
    // adding a write table to such a class makes its row fail.
    EXPECT_EQ(LWrite ? LWrite->Name() : std::string(), LRow.Write);
  }
}

// One rule per row: two records alike but for one value, equal in state or not.
struct TRuleRow {
  const char* Class;
  // Set by name through SetValue; apart from the client ID, the other properties keep what a new
  // record has.
  const char* Property;
  const char* A;
  const char* B;
  // True for a difference the comparison overlooks or tolerates, false for one it must see.
  bool Equal;
};

// Some rows sit on both sides of a limit. Usage may differ by 5: 40 equals 45 but not 46.
// FreeSpace of TLogicalDriveData may differ by 307200: 1000000 equals 1307200 but not 1307201. In
// TBatteryScanData the whole part of a date decides: 45000.1 equals 45000.9, while 45000.9 and
// 45001.1 lie closer together and differ. Rules go with the class, not the property name:
// InstallDate 1 and 2 are equal in TCPUScanData. Letter case is also settled property by property:
// there Vendor ignores it and Stepping does not.
const TRuleRow KRules[] = {
    {"TDriveSummaryScanData", "Usage", "40", "44", true},
    {"TDriveSummaryScanData", "Usage", "40", "45", true},
    {"TDriveSummaryScanData", "Usage", "40", "46", false},
    {"TDriveSummaryScanData", "FreeSpace", "1", "2", true},
    {"TLogicalDriveData", "FreeSpace", "1000000", "1300000", true},
    {"TLogicalDriveData", "FreeSpace", "1000000", "1307200", true},
    {"TLogicalDriveData", "FreeSpace", "1000000", "1307201", false},
    {"TLogicalDriveData", "FreeSpace", "1000000", "1400000", false},
    {"TLogicalDriveData", "Capacity", "1000000", "1000001", false},
    {"TLogicalDriveData", "DriveLabel", "System", "SYSTEM", true},
    {"TMemoryScanData", "PhysicalFree", "0", "307200", true},
    {"TMemoryScanData", "PageFileFree", "0", "307201", false},
    {"TMemoryScanData", "PhysicalTotal", "0", "1", false},
    {"TMemoryScanData", "PhysicalInUsage", "10", "90", true},
    {"TBatteryScanData", "InstallDate", "45000.1", "45000.9", true},
    {"TBatteryScanData", "ManufactureDate", "45000.9", "45001.1", false},
    {"TBatteryScanData", "Chemistry", "LiIon", "liion", true},
    {"TMainboardScanData", "InstallDate", "45000.1", "45000.9", true},
    {"TMainboardScanData", "Depth", "1.5", "1.5000001", false},
    {"TOSScanData", "InstallDate", "45000.1", "45000.9", true},
    {"TOSScanData", "LastBoot", "45000.9", "45001.1", false},
    {"TOSScanData", "SiteName", "Berlin", "Paris", true},
    {"TOSScanData", "BuildNo", "19041", "19045", false},
    {"TOSScanData", "LegacyMajVersion", "6", "10", false},
    {"TCPUScanData", "Stepping", "a", "A", false},
    {"TCPUScanData", "Vendor", "intel", "INTEL", true},
    {"TCPUScanData", "InstallDate", "1", "2", true},
    {"TCPUScanData", "NXBit", "0", "1", false},
    {"TCDRomData", "ID", "1", "2", true},
    {"TCDRomData", "Size", "1", "2", false},
    {"THardDriveData", "SCSIPort", "1", "3", true},
    {"THardDriveData", "Availability", "a", "b", true},
    {"THardDriveData", "Model", "x", "y", false},
    {"TDisplayScanData", "PnpDeviceId", "x", "y", true},
    {"TDisplayScanData", "DriverDate", "1", "2", false},
    {"TPrinterScanData", "PrinterType", "x", "y", true},
    {"TPrinterScanData", "Queue", "x", "y", false},
    {"TServiceScanData", "State", "Running", "Stopped", true},
    {"TServiceScanData", "StartMode", "Auto", "Manual", false},
    {"TMemoryDeviceScanData", "DeviceLocator", "A", "B", true},
    {"TMemoryDeviceScanData", "SlotID", "1", "2", false},
    {"TADScanData", "ComputerDomainFQDN", "a", "b", true},
    {"TADScanData", "ForestName", "a", "b", false},
    {"TClientScanData", "MacAddress", "a", "b", true},
    {"TClientScanData", "ADObjectGuid", "a", "b", false},
    {"TEnvironmentData", "Value", "C:\\Temp", "c:\\temp", true},
    {"TEnvironmentData", "IsFolderValue", "0", "1", false},
    {"TDeviceScanData", "FriendlyName", "a", "b", true},
    {"TDeviceScanData", "DeviceClassNumber", "1", "2", false},
    {"TNetworkAdapterData", "IPFilderSecurityEnabled", "0", "1", true},
    {"TNetworkAdapterData", "MaxSpeed", "1", "2", false},
    {"TAntiVirusScanData", "CompanyName", "a", "b", false},
    {"TAntiVirusScanData", "ProductUpToDate", "0", "1", false},
    {"TFirewallScanData", "PublicProfileState", "0", "1", false},
    {"THyperVData", "Name", "a", "b", true},
    {"THyperVData", "IsDataComplete", "0", "1", true},
    {"THyperVData", "IsRunning", "0", "1", false},
    {"TWindowsSuiteData", "IsInstalled", "0", "1", false},
    {"TMobileDeviceScanData", "Model", "a", "b", true},
    {"TNetworkProtocolScanData", "Name", "a", "b", false},
    {"TMSIScanDataSoftware", "InstallDate", "2020-01-01a", "2020-01-01A", false},
    {"TMSIScanDataSoftware", "PackageCode", "{abc}", "{ABC}", true},
    {"TMSIScanDataSoftware", "VersionMajor", "1", "2", false},
    {"TSetupScanDataSoftware", "Publisher", "a", "b", true},
    {"TSetupScanDataSoftware", "InstDateTime", "1", "2", true},
    {"TSetupScanDataSoftware", "Edition", "Pro", "Home", false},
    {"TSetupInstanceScanDataSoftware", "InstallDateTime", "1", "2", true},
    {"TSetupInstanceScanDataSoftware", "ClusterState", "1", "2", false},
    {"TSetupUserRelatedDataSoftware", "InstallDateTime", "1", "2", true},
    {"TSetupUserRelatedDataSoftware", "OSUserId", "a", "b", false},
    {"TInternetExplorerScanDataSoftware", "KBNumber", "kb1", "KB1", true},
    {"TInternetExplorerScanDataSoftware", "UpdateVersion", "1", "2", false},
    {"TLinuxScanDataSoftware", "Version", "1", "2", true},
    {"TFileInfo", "Hash", "a", "b", true},
    {"TFileEntry", "PathID", "a", "A", true},
    {"TFileEntry", "VersionID", "a", "b", false},
    {"TAviraScannerInfo", "LastDetection", "Eicar", "EICAR", false},
    {"TAviraGuardModule", "LastDetection", "Eicar", "EICAR", true},
    {"TAviraGuardModule", "Version", "1", "2", false},
    {"TAviraProductInfo", "VDF_Version", "8.1", "8.2", true},
    {"TAviraProductInfo", "EngineVersion", "v", "V", true},
    {"TAviraProductInfo", "EngineDate", "45000.5", "45000.50002", false},
    {"TAviraUpdaterInfo", "NumberOfFilesUpdated", "1", "2", false},
    {"TAviraModuleStatus", "WebGuardStatus", "1", "2", false},
};

TEST(InventoryCategories, EachComparisonRuleFlipsAtItsEdge) {
  for (const TRuleRow& LRow : KRules) {
    // Classes and properties repeat in the table, so the label carries the values too, as in
    // TDriveSummaryScanData.Usage 40 / 45.
    SCOPED_TRACE(std::string(LRow.Class) + "." + LRow.Property + " " + LRow.A + " / " + LRow.B);
    auto a = CreateRecord(LRow.Class);
    auto b = CreateRecord(LRow.Class);
    static_cast<TCustomScanData&>(*a).SetClientId("C1");
    static_cast<TCustomScanData&>(*b).SetClientId("C2"); // never compared
    SetValue(*a, LRow.Property, LRow.A);
    SetValue(*b, LRow.Property, LRow.B);
    // Asked both ways round, because a tolerance that looked at the sign of the difference would
    // pass one way and fail the other: from 40 to 46 is 6 more, from 46 to 40 is 6 less, and both
    // must count as different.
    EXPECT_EQ(a->IsStateEqualTo(*b), LRow.Equal);
    EXPECT_EQ(b->IsStateEqualTo(*a), LRow.Equal);
  }
}

} // namespace
} // namespace quil::test
