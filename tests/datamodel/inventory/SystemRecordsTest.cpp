// Behaviour of the hardware and system categories beyond storing fields: adapters, operating
// systems, clients, services, users and virtual machines, and what they write to the server's
// database (a real SQLite database through the database mapper).
#include <gtest/gtest.h>

#include "core/dbmapping/DatabaseObjectMapper.h"
#include "datamodel/assets/clientinfo/ClientInfo.h"
#include "datamodel/deployment/inventory/HardwareScanData.h"
#include "datamodel/deployment/inventory/SystemScanData.h"
#include "tests/datamodel/inventory/InventoryTestSupport.h"

namespace quil::test {
namespace {

// The flag changes what the getters return, not what is stored: the full text comes back as it was
// set while the flag is off.
TEST(SystemRecords, AdapterReadsItsIPv4TextsZeroFilledOnRequest) {
  TNetworkAdapterData LAdapter;
  LAdapter.SetIPv4Addresses("\"10.1.2.3\",\"192.168.0.1\"");
  LAdapter.SetNetAddress("");
  LAdapter.SetIPv4Gateways("10.0.0.254");
  EXPECT_EQ(LAdapter.GetIPv4Addresses(), "\"10.1.2.3\",\"192.168.0.1\"");
  LAdapter.SetUseZeroFilledIPv4(true);
  EXPECT_EQ(LAdapter.GetIPv4Addresses(), "010001002003");
  EXPECT_EQ(LAdapter.GetIPv4Gateways(), "010000000254");
  EXPECT_EQ(LAdapter.GetNetAddress(), "") << "an empty text stays empty";

  // the state test reads through the getters: the same address in either form compares equal
  TNetworkAdapterData LOther;
  // This record has the flag off and holds the filled form as its raw text, so its getters return
  // the same digits as those of the first adapter.
  LOther.SetIPv4Addresses("010001002003");
  LOther.SetIPv4Gateways("010000000254");
  EXPECT_TRUE(LAdapter.IsStateEqualTo(LOther));
  // Nothing stored has changed, yet the records now differ, because the first adapter returns its
  // quoted and dotted text again.
  LAdapter.SetUseZeroFilledIPv4(false);
  EXPECT_FALSE(LAdapter.IsStateEqualTo(LOther));
}

// Items are added before the ID and client are set, so the setters must reach items already in all
// four lists.
TEST(SystemRecords, AdapterPassesItsIdAndClientToItsItemsAndTrimsItsName) {
  TNetworkAdapterData LAdapter;
  LAdapter.GetIPv6AdressList().Add(std::make_unique<TNetworkAdapterAddressIPv6Data>());
  LAdapter.GetIPv6DefaultGatewayList().Add(std::make_unique<TNetworkAdapterGatewayIPv6Data>());
  LAdapter.GetIPv4DNSServerList().Add(std::make_unique<TNetworkAdapterDNSServerIPv4Data>());
  LAdapter.GetIPv6DNSServerList().Add(std::make_unique<TNetworkAdapterDNSServerIPv6Data>());
  LAdapter.SetID("{A1}");
  LAdapter.SetClientId("C7");
  LAdapter.SetName("  Ethernet 2 \t");
  EXPECT_EQ(LAdapter.GetName(), "Ethernet 2");
  // The four lists hold different classes; their common base is enough to check what was passed
  // down.
  const TBaseNetworkAdapterData* LItems[] = {LAdapter.GetIPv6AdressList()[0], LAdapter.GetIPv6DefaultGatewayList()[0],
                                             LAdapter.GetIPv4DNSServerList()[0], LAdapter.GetIPv6DNSServerList()[0]};
  for (const auto* LItem : LItems) {
    EXPECT_EQ(LItem->GetID(), "{A1}") << LItem->ClassName();
    EXPECT_EQ(LItem->GetClientId(), "C7") << LItem->ClassName();
  }

  // the lists travel with the adapter's document and its copies, but do not take part in
  // the state test
  LAdapter.GetIPv6AdressList()[0]->SetPrefix("64");
  TNetworkAdapterData LRead;
  ReadXml(LRead, WriteXml(LAdapter));
  ASSERT_EQ(LRead.GetIPv6AdressList().Count(), 1u);
  EXPECT_EQ(LRead.GetIPv6AdressList()[0]->GetPrefix(), "64");
  // Clone returns a base type, so the cast is needed to reach the lists; the copy must bring its
  // items along.
  auto LCopy = LAdapter.Clone();
  EXPECT_EQ(static_cast<TNetworkAdapterData&>(*LCopy).GetIPv4DNSServerList().Count(), 1u);
  // The list is emptied on one side only, so the equality that follows shows that the state test
  // does not look at it.
  LRead.GetIPv6AdressList().Clear();
  EXPECT_TRUE(LRead.IsStateEqualTo(LAdapter));
}

// A system counts as 64-bit unless its text says 32-bit, in any letter case. An empty architecture
// therefore gives true, not false.
TEST(SystemRecords, OperatingSystemKeyAndItsLegacyColumns) {
  struct {
    const char* Architecture;
    bool Is64Bit;
  } const LCases[] = {{"64-bit", true}, {"", true}, {"32-bit", false}, {"32-BIT", false}, {"ARM 64-bit", true}};
  for (const auto& LCase : LCases) {
    TOsNormalizedData LOs;
    LOs.SetArchitecture(LCase.Architecture);
    EXPECT_EQ(LOs.Is64Bit(), LCase.Is64Bit) << LCase.Architecture;
  }

  TOSScanData LOs;
  // Whether a system is a server is read from its name, so a renamed record changes its answer.
  LOs.SetName("Windows Server 2022 Standard");
  EXPECT_TRUE(LOs.IsServerOs());
  LOs.SetName("Windows 11 Pro");
  EXPECT_FALSE(LOs.IsServerOs());
  // The legacy properties are second names for the current fields: a value written through one
  // shows in the normal getter, and below a value set normally is read back through the legacy
  // name.
  SetValue(LOs, "LegacyMajVersion", "10");
  EXPECT_EQ(LOs.GetMajVersion(), 10);
  LOs.SetPlatformStr("2");
  EXPECT_EQ(LOs.ClassInfo().FindProperty("LegacyPlatform")->GetString(LOs), "2");
  LOs.SetArchitecture("64-bit");
  EXPECT_EQ(LOs.ClassInfo().FindProperty("LegacyOSArchitecture")->GetString(LOs), "64-bit");
}

TEST(SystemRecords, SmallRulesOfSingleCategories) {
  TClientScanData LClient;
  // The managed state follows from the client type: a service client is managed and an imported
  // one is not, without a separate call.
  LClient.SetClientType(TClientType::ctService);
  EXPECT_TRUE(LClient.GetIsManaged());
  LClient.SetClientType(TClientType::ctADImported);
  EXPECT_FALSE(LClient.GetIsManaged());
  EXPECT_EQ(LClient.GetAction(), TElementAction::eaNone) << "category setters mark nothing";

  TServiceScanData LService;
  // The setter removes the quotes around the program and keeps the arguments after it.
  LService.SetPathName("\"C:\\Program Files\\Svc\\svc.exe\" -k");
  EXPECT_EQ(LService.GetPathName(), "C:\\Program Files\\Svc\\svc.exe -k");
  // The comparison runs on the path without its quotes; since it matches apart from letter case,
  // the first spelling stays.
  LService.SetPathName("C:\\PROGRAM FILES\\Svc\\svc.exe -K");
  EXPECT_EQ(LService.GetPathName(), "C:\\Program Files\\Svc\\svc.exe -k") << "the same path ignoring case is no change";

  TPrinterScanData LPrinter;
  LPrinter.SetName(" HP LaserJet ");
  EXPECT_EQ(LPrinter.GetName(), "HP LaserJet");

  struct {
    const char* Domain;
    const char* Computer;
    // The logon name takes the domain as prefix, falls back to the computer name if the domain is
    // empty, and is the bare name without a backslash if both are empty.
    const char* Logon;
  } const LUsers[] = {{"CORP", "PC1", "CORP\\anna"}, {"", "PC1", "PC1\\anna"}, {"", "", "anna"}};
  for (const auto& LCase : LUsers) {
    TOperatingSystemUserData LUser;
    LUser.SetName("anna");
    LUser.SetDomain(LCase.Domain);
    LUser.SetComputername(LCase.Computer);
    EXPECT_EQ(LUser.GetLogonName(), LCase.Logon);
  }

  // a property without a mapping of its own still travels under its own name
  THardDriveData LDrive;
  // A value other than zero is used so that a port lost on the way could not pass as a default in
  // the record read back.
  LDrive.SetSCSIPort(3);
  const std::string LXml = WriteXml(LDrive);
  EXPECT_NE(LXml.find("<SCSIPort>3</SCSIPort>"), std::string::npos) << LXml;
  THardDriveData LRead;
  ReadXml(LRead, LXml);
  EXPECT_EQ(LRead.GetSCSIPort(), 3);
}

// ID and name must both match, each without regard to letter case, and the other side may be of a
// different class.
TEST(SystemRecords, VirtualMachineComparesWithMachinesAndConsoleClients) {
  THyperVGuestData LGuest;
  LGuest.SetID("{VM1}");
  LGuest.SetName("Build-01");
  EXPECT_EQ(LGuest.GetScannerName(), "Hyper-V Scanner");
  EXPECT_EQ(TvSphereVirtualMachineData().GetScannerName(), "vSphere Scanner");

  // A Hyper-V guest and a vSphere machine can be equal: the kind of host takes no part in the
  // comparison.
  TvSphereVirtualMachineData LOther;
  LOther.SetID("{vm1}");
  LOther.SetName("BUILD-01");
  EXPECT_TRUE(LGuest.IsStateEqualTo(LOther));
  LOther.SetName("Build-02");
  EXPECT_FALSE(LGuest.IsStateEqualTo(LOther));

  // The client record comes from the asset classes, not the scan categories, and is compared by
  // the same two values.
  TCltClientInfo LClient;
  LClient.SetID("{VM1}");
  LClient.SetName("build-01");
  EXPECT_TRUE(LGuest.IsStateEqualTo(LClient));
  // The name still matches here, so the differing ID alone makes the records unequal.
  LClient.SetID("{VM2}");
  EXPECT_FALSE(LGuest.IsStateEqualTo(LClient));
  // A record of an unrelated category is answered with false rather than an exception.
  EXPECT_FALSE(LGuest.IsStateEqualTo(TBiosScanData()));
}

// Gives each test a new SQLite file in a temporary directory of its own, so no test sees another's
// tables or rows.
class SystemRecordsInDatabase : public ::testing::Test {
protected:
  void SetUp() override { FDb = std::make_unique<TSqliteConnection>((FDir / "server.db").string()); }
  // A table with a column for every mapped property of the class.
  void CreateTableOf(const TClassInfo& AClass, const std::string& ATable) {
    // The columns come from the provider of mapped properties, so the table follows the class: a
    // newly mapped property gets its column here without a change to the tests.
    TDatabaseMappedPropertyProvider LProvider;
    std::string LColumns;
    const auto LProperties = LProvider.GetMappedProperties(AClass);
    for (const auto& LProperty : *LProperties)
      LColumns += (LColumns.empty() ? "" : ", ") + QuoteIdentifier(LProperty->FieldName());
    // The columns have no declared type, so SQLite keeps each value in the type it was bound with.
    // The checks that read a string or an integer from a row rely on this.
    FDb->Execute("CREATE TABLE " + QuoteIdentifier(ATable) + " (" + LColumns + ")");
  }
  // The directory is declared before the connection, because members are destroyed in reverse
  // order: the database is closed before its directory goes.
  TempDir FDir;
  std::unique_ptr<TSqliteConnection> FDb;
};

// Some columns are read but never written by the mapper. The test checks both directions: first
// that set values do not reach the table, then that values placed there reach the record.
TEST_F(SystemRecordsInDatabase, ClientWritesNoReadOnlyColumnsAndReadsThem) {
  CreateTableOf(TClientScanData::StaticClassInfo(), "CLT_Clients_Table");
  TClientScanData LClient;
  LClient.SetClientId("C1");
  LClient.SetName("PC-01");
  // This sets two of the checked columns at once, the service flag and the managed state that is
  // derived from the type.
  LClient.SetClientType(TClientType::ctService);
  LClient.SetPrimaryIp("10.0.0.9");
  LClient.SetInstalledQuilVersion("5.1");
  LClient.SetIsRunning(true);
  LClient.SetIsRetired(true);
  TDatabaseObjectMapper LWriter(*FDb);
  LWriter.SetMappedObject(&LClient);
  // The table is still empty, so the update has to insert the row that the query below finds.
  ASSERT_TRUE(LWriter.UpdateDataSource());
  auto LRow = FDb->QueryFirstRow("SELECT * FROM CLT_Clients_Table");
  ASSERT_TRUE(LRow);
  EXPECT_EQ(std::get<std::string>(LRow->at("ComputerName")), "PC-01");
  // std::monostate stands for NULL. The record held a value for every one of these columns, so
  // NULL means that the mapper left them out, not that there was nothing to write.
  for (const char* LColumn : {"ManagementAppIsService", "PrimaryIp", "InstalledQuilVersion", "ManagementAppRunning",
                              "ISMANAGED", "IsRetired"})
    EXPECT_TRUE(std::holds_alternative<std::monostate>(LRow->at(LColumn))) << LColumn;

  // Plain SQL fills the columns, since the mapper does not write them.
  FDb->Execute("UPDATE CLT_Clients_Table SET ManagementAppIsService = 1, PrimaryIp = '10.0.0.7', "
               "InstalledQuilVersion = '6.0', ManagementAppRunning = 1, ISMANAGED = 1, IsRetired = 1");
  TClientScanData LRead;
  // The client ID is all the reader is given; it is the key by which the row is found, and
  // everything checked below comes from the table.
  LRead.SetClientId("C1");
  TDatabaseObjectMapper LReader(*FDb);
  LReader.SetMappedObject(&LRead);
  ASSERT_TRUE(LReader.ReadFromDatasource());
  // The type is rebuilt from the service flag: 1 in the column becomes ctService.
  EXPECT_EQ(LRead.GetClientType(), TClientType::ctService);
  EXPECT_EQ(LRead.GetPrimaryIp(), "10.0.0.7");
  EXPECT_EQ(LRead.GetInstalledQuilVersion(), "6.0");
  EXPECT_TRUE(LRead.GetIsRunning());
  EXPECT_TRUE(LRead.GetIsManaged());
  EXPECT_TRUE(LRead.GetIsRetired());
}

TEST_F(SystemRecordsInDatabase, EmptyValuesOfNullableColumnsAreWrittenAsNull) {
  CreateTableOf(TBatteryScanData::StaticClassInfo(), "CLT_HDW_BATTERY");
  TBatteryScanData LBattery;
  LBattery.SetClientId("C1");
  // The charge status is deliberately not set, so one row shows an empty text beside a filled one.
  LBattery.SetPowerStatus("online");
  TDatabaseObjectMapper LWriter(*FDb);
  LWriter.SetMappedObject(&LBattery);
  ASSERT_TRUE(LWriter.UpdateDataSource());
  auto LRow = FDb->QueryFirstRow("SELECT ChargeStatus, PowerStatus, BatteryExists FROM CLT_HDW_BATTERY");
  ASSERT_TRUE(LRow);
  // The empty text arrives as NULL and not as '', so queries on this column have to test for IS
  // NULL.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LRow->at("ChargeStatus")));
  EXPECT_EQ(std::get<std::string>(LRow->at("PowerStatus")), "online");
  // The flag was never set either, but false is a value and is stored as 0 instead of NULL.
  EXPECT_EQ(std::get<std::int64_t>(LRow->at("BatteryExists")), 0) << "a column of its own name is written as it is";
}

} // namespace
} // namespace quil::test
