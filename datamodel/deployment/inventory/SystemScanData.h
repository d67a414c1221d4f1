/*
 * Holds scanned facts about a machine as records that can be copied, compared, written to a data
 * file and, for the records that name a table, stored as database rows. A concrete class names or
 * inherits its data file, while intermediate bases without a table carry the properties that
 * sibling records share. A class that adds properties overrides both Assign and IsStateEqualTo, so
 * a property added to a record has to be considered in both. GetIdentifier gives the text by which
 * entries are matched, and this is often not the database key. A network adapter also holds lists
 * of child records that carry its ID and client, so its setters for those two values have to reach
 * the lists as well.
 */
#pragma once
// The system categories of the inventory: directory, security center, client, environment,
// network, operating system, services, sessions, shares and virtualisation. The property names
// are the element and column names, so they and their order are fixed.

#include <cstdint>
#include <string>

#include "datamodel/deployment/inventory/ScanDataCommon.h"
#include "model/inventory/Inventory.h"
#include "model/jobs/ClientType.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// The directory data of a client. It declares neither an ID property nor a GetIdentifier of its
// own, so its identity is whatever TCustomScanData supplies.
class TADScanData : public TCustomScanData {
  QUIL_RECORD(TADScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_ActiveDirectory"});
  // An empty Mapping takes the property name itself, so renaming the property would rename what is
  // stored. Where the member and the stored name have to differ, the name is given explicitly, as
  // with Name and Mapping{"ComputerName"} in TClientScanData.
  QUIL_PROPERTY(std::string, DCName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DCAddress, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ForestName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ClientSiteName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ComputerDomainFQDN, {}, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "ActiveDirectory.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// What the security center of Windows reports of one protection product.
class TSecurityCenterScanData : public TCustomScanData {
  // No table is named here because this is only the shared part; the antispyware, antivirus and
  // firewall records each name their own table and inherit these properties.
  QUIL_RECORD(TSecurityCenterScanData, TCustomScanData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // The property Id works on the inherited ID through GetID and SetID, so there is one value
  // behind both names. Its column is InstanceId, which is marked as the key.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"InstanceId", {dmoKeyField}});
  // Serialized as Name but stored in the column DisplayName. An empty name is marked to go to the
  // database as NULL, so queries on that column have to expect NULL rather than an empty text.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"DisplayName", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, CompanyName, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, VersionNumber, {}, Direct, Mapping{}, NullIfEmpty{});
  // Starts as scvNotAvailable, so a record that was never filled does not claim a particular
  // version of the security center.
  QUIL_PROPERTY(TSecurityCenterVersion, SecurityCenterVersion, TSecurityCenterVersion::scvNotAvailable, Direct,
                Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The ID rather than the display name tells products apart, so two entries with the same name
  // stay distinct and a renamed product keeps its identity.
  std::string GetIdentifier() const override { return GetID(); }
};

// Adds two plain flags to the shared product data. Both start as false, so an unfilled record
// reads as switched off and out of date.
class TAntiSpywareScanData : public TSecurityCenterScanData {
  QUIL_RECORD(TAntiSpywareScanData, TSecurityCenterScanData, ObjectMapping{},
              MappedTableName{"CLT_SECCENTER_ANTISPYWARE"});
  QUIL_PROPERTY(bool, ProductEnabled, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, ProductUpToDate, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "AntiSpyware.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Has the shape of the antispyware record except that its switch is named OnAccessScanningEnabled
// instead of ProductEnabled. Code that handles both kinds of product cannot read the switch under
// one name.
class TAntiVirusScanData : public TSecurityCenterScanData {
  QUIL_RECORD(TAntiVirusScanData, TSecurityCenterScanData, ObjectMapping{}, MappedTableName{"CLT_SECCENTER_ANTIVIRUS"});
  QUIL_PROPERTY(bool, OnAccessScanningEnabled, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, ProductUpToDate, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "AntiVirus.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TFirewallScanData : public TSecurityCenterScanData {
  QUIL_RECORD(TFirewallScanData, TSecurityCenterScanData, ObjectMapping{}, MappedTableName{"CLT_SECCENTER_FIREWALL"});
  // A TFirewallState here, whereas the antispyware record has a bool of the same name, so the two
  // cannot be handled by the same code without a conversion.
  QUIL_PROPERTY(TFirewallState, ProductEnabled, TFirewallState::fsDisabled, Direct, Mapping{});
  QUIL_PROPERTY(bool, ProductUpToDate, false, Direct, Mapping{});
  // The three profile states are held separately from ProductEnabled. Each starts as fsDisabled,
  // so a profile that was never filled in cannot be told from one that was reported as disabled.
  QUIL_PROPERTY(TFirewallState, DomainProfileState, TFirewallState::fsDisabled, Direct, Mapping{});
  QUIL_PROPERTY(TFirewallState, PrivateProfileState, TFirewallState::fsDisabled, Direct, Mapping{});
  QUIL_PROPERTY(TFirewallState, PublicProfileState, TFirewallState::fsDisabled, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Firewall.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The update settings of a client. They sit in a security center table but do not derive from
// TSecurityCenterScanData, since there is no product with an ID, name or version behind them.
class TAutomaticUpdateScanData : public TCustomScanData {
  QUIL_RECORD(TAutomaticUpdateScanData, TCustomScanData, ObjectMapping{},
              MappedTableName{"CLT_SECCENTER_AUTOMATIC_UPDATES"});
  // NullIfEmpty stands on every property of this record, numbers and flags included, so the
  // columns can hold NULL. A query that compares them with 0 or false has to allow for that.
  QUIL_PROPERTY(std::int32_t, AUOption, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, SchedInstallDay, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, SchedInstallTime, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, UseWSUS, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, WSUSServer, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, TargetGroupEnabled, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, TargetGroup, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, DetectionFrequencyEnabled, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, DetectionFrequency, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, AutoInstallMinorUpdates, false, Direct, Mapping{}, NullIfEmpty{});

public:
  std::string GetDataFileName() const override { return "AutomaticUpdates.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TClientScanData : public TCustomScanData {
  QUIL_RECORD(TClientScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Clients_Table"});
  using enum TDatabaseMappingOption;
  // The computer name is kept in the inherited Name but appears outside as ComputerName, so code
  // uses GetName while files and queries use the longer name.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"ComputerName"});
  QUIL_PROPERTY(std::string, ComputerDomain, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ComputerDescription, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ExeVersion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SystemHDDId, {}, Direct, Mapping{});
  // Kept under the name ManagementAppIsService in both the file and the database, although the
  // value is a TClientType and not a bool. The column is read-only: a changed type in memory is
  // not written back when the record is saved.
  QUIL_PROPERTY_SETTER(TClientType, ClientType, TClientType::ctApplication,
                       DatabaseMapping{"ManagementAppIsService", {dmoReadOnly}}, Mapping{"ManagementAppIsService"});
  // Read-only columns such as this one are loaded with the record but left out when it is saved. A
  // scan that carries an old or empty value therefore cannot overwrite what the database holds.
  QUIL_PROPERTY(std::string, PrimaryIp, {}, Direct, Mapping{}, DatabaseMapping{"PrimaryIp", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, InstalledQuilVersion, {}, Direct, Mapping{},
                DatabaseMapping{"InstalledQuilVersion", {dmoReadOnly}});
  // The two forms use different names: the file says IsRunning, the column is
  // ManagementAppRunning. Keep both names as they are when changing the member.
  QUIL_PROPERTY(bool, IsRunning, false, Direct, DatabaseMapping{"ManagementAppRunning", {dmoReadOnly}},
                Mapping{"IsRunning"});
  QUIL_PROPERTY(bool, IsManaged, false, Direct, Mapping{}, DatabaseMapping{"ISMANAGED", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, MacAddress, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ComputerSid, {}, Direct, Mapping{});
  // Both stored forms use ActiveDirectoryObjectId instead of the member's name. An empty value is
  // marked to be stored as NULL, so a client without a directory object has no ID there rather
  // than an empty one.
  QUIL_PROPERTY(std::string, ADObjectGuid, {}, Direct, DatabaseMapping{"ActiveDirectoryObjectId", {dmoSetNullIfEmpty}},
                Mapping{"ActiveDirectoryObjectId"});
  // Also read-only in the database, so setting the flag on a record and saving it does not retire
  // a client.
  QUIL_PROPERTY(bool, IsRetired, false, Direct, Mapping{}, DatabaseMapping{"IsRetired", {dmoReadOnly}});

public:
  std::string GetDataFileName() const override { return "Client.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One variable per record, so a client has as many of these as it has variables. Name and Value
// form the pair, while the key column is the separate Id.
class TEnvironmentData : public TCustomScanData {
  QUIL_RECORD(TEnvironmentData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Environment"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Value, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsFolderValue, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Environment.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  std::string GetIdentifier() const override;
};

// One address, gateway or DNS server of an adapter; the adapter's ID and client go with it.
class TBaseNetworkAdapterData : public TCustomScanData {
  // Without a table of its own: the four derived records each name one, because addresses,
  // gateways and the two kinds of DNS server are stored apart.
  QUIL_RECORD(TBaseNetworkAdapterData, TCustomScanData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // This is the ID of the adapter and not one of the item's own; the column has the same name as
  // the key column of TNetworkAdapterData, which ties the rows together. It therefore repeats for
  // as many items as the adapter has.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"CLTHDWNCID"}, DatabaseMapping{"CLTHDWNCID", {dmoKeyField}});
  // Completes the key, since the adapter's ID alone is not unique here. An adapter 7 with the
  // addresses fe80::1 and fe80::2 gives the two keys (7, fe80::1) and (7, fe80::2).
  QUIL_PROPERTY(std::string, IPAddress, {}, Direct, Mapping{}, DatabaseMapping{"IPAddress", {dmoKeyField}});

public:
  // The same file as the adapter's own, since the items are serialized within the lists of
  // TNetworkAdapterData.
  std::string GetDataFileName() const override { return "NetworkAdapters.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Adapter 7 of client 42 with the address fe80::1 gives "7|42|fe80::1". The ID and client must
  // be set before items are matched, or the first two parts are empty. Prefix, metric and priority
  // of the derived records are not included, so an item that changed only in those keeps its
  // identifier.
  std::string GetIdentifier() const override { return GetID() + "|" + GetClientId() + "|" + FIPAddress; }
};

// An IPv6 address of an adapter. There is no matching record for IPv4, whose addresses and
// netmasks are kept as texts on the adapter itself.
class TNetworkAdapterAddressIPv6Data : public TBaseNetworkAdapterData {
  QUIL_RECORD(TNetworkAdapterAddressIPv6Data, TBaseNetworkAdapterData, ObjectMapping{},
              MappedTableName{"CLT_HDW_NETCARDS_IPv6"});
  QUIL_PROPERTY(std::string, Prefix, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsLinkLocalIPv6Address, false, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TNetworkAdapterGatewayIPv6Data : public TBaseNetworkAdapterData {
  QUIL_RECORD(TNetworkAdapterGatewayIPv6Data, TBaseNetworkAdapterData, ObjectMapping{},
              MappedTableName{"CLT_HDW_NETCARDS_GATEWAYS_IPv6"});
  // Not part of the key or the identifier: a gateway with a new metric is the same gateway in a
  // changed state, and not a second one.
  QUIL_PROPERTY(std::int32_t, Metric, 0, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The only IPv4 record among the adapter's child records, the other IPv4 values being texts of the
// adapter. The priority keeps the order of the servers as a value, so it does not depend on the
// order in which rows are read.
class TNetworkAdapterDNSServerIPv4Data : public TBaseNetworkAdapterData {
  QUIL_RECORD(TNetworkAdapterDNSServerIPv4Data, TBaseNetworkAdapterData, ObjectMapping{},
              MappedTableName{"CLT_HDW_NETCARDS_DNSSERVER_IPv4"});
  QUIL_PROPERTY(std::int32_t, Priority, 0, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The same shape as the IPv4 record. It is a class of its own because the table name belongs to
// the class, so a change to one of the two usually has to be made in the other.
class TNetworkAdapterDNSServerIPv6Data : public TBaseNetworkAdapterData {
  QUIL_RECORD(TNetworkAdapterDNSServerIPv6Data, TBaseNetworkAdapterData, ObjectMapping{},
              MappedTableName{"CLT_HDW_NETCARDS_DNSSERVER_IPv6"});
  QUIL_PROPERTY(std::int32_t, Priority, 0, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TNetworkAdapterAddressIPv6List = TObjectList<TNetworkAdapterAddressIPv6Data>;
using TNetworkAdapterGatewayIPv6List = TObjectList<TNetworkAdapterGatewayIPv6Data>;
using TNetworkAdapterDNSServerIPv4List = TObjectList<TNetworkAdapterDNSServerIPv4Data>;
using TNetworkAdapterDNSServerIPv6List = TObjectList<TNetworkAdapterDNSServerIPv6Data>;

// One network adapter of a client. The IPv4 texts can be read in the zero-filled form that
// the server's queries sort and compare by.
class TNetworkAdapterData : public TCustomScanData {
  QUIL_RECORD(TNetworkAdapterData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_NETCARDS"});
  using enum TDatabaseMappingOption;
  // The database key only; GetIdentifier does not use it. The child records hold a copy of this
  // value, so it should be changed through SetID and not in the field alone.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"CLTHDWNCID", {dmoKeyField}}, Mapping{"CLTHDWNCID"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // Stored as Mac, whereas TClientScanData keeps its MacAddress under the full name. Queries
  // cannot use one column name for both tables.
  QUIL_PROPERTY(std::string, MACAddress, {}, Direct, Mapping{"Mac"});
  QUIL_PROPERTY(bool, UseDHCP, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, HaveWINS, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, AdapterTyp, {}, Direct, Mapping{});
  // From here to NetAddress the eleven IPv4 texts are mapped through their accessors and not as
  // Direct fields. What is read through the property therefore depends on the zero-filled setting,
  // which has to be off when an adapter is saved, or the shortened form is stored in place of the
  // full text.
  QUIL_PROPERTY_ACCESSORS(std::string, IPv4Gateways, Mapping{"Gateways"});
  QUIL_PROPERTY_ACCESSORS(std::string, IPv4GatewayMasks, Mapping{"GatewayMasks"});
  QUIL_PROPERTY_ACCESSORS(std::string, IPv4Addresses, Mapping{"IPs"});
  QUIL_PROPERTY_ACCESSORS(std::string, IPv4Netmasks, Mapping{"Netmasks"});
  QUIL_PROPERTY_ACCESSORS(std::string, DHCPServerIPv4Addresses, Mapping{"DHCPServerIPs"});
  QUIL_PROPERTY_ACCESSORS(std::string, DHCPServerIPv4Netmasks, Mapping{"DHCPServerNetmasks"});
  QUIL_PROPERTY_ACCESSORS(std::string, PrimaryWINSIPAddresses, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, PrimaryWINSNetmasks, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, SecondaryWINSIPAddresses, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, SecondaryWINSNetmasks, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, NetAddress, Mapping{});
  // A Direct property, unlike the IPv4 texts above, so it reads as stored even while the
  // zero-filled form is switched on.
  QUIL_PROPERTY(std::string, DNSServerIP, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DNSHostname, {}, Direct, Mapping{"IPv4DNSServerHostname"});
  QUIL_PROPERTY(std::string, DNSDomain, {}, Direct, Mapping{"IPv4DNSServerDomainname"});
  QUIL_PROPERTY(std::int64_t, MaxSpeed, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, CurrentBandwidth, 0, Direct, Mapping{});
  // Serialized only, with no column, so an adapter loaded from the database has false here
  // whatever the scan found. The spelling is part of the file format and has to stay.
  QUIL_PROPERTY(bool, IPFilderSecurityEnabled, false, Direct, SerializationMapping{});
  QUIL_PROPERTY(bool, DNSEnabledForWINSResolution, false, Direct, Mapping{"DNSEnabledForWINSResolution"});
  QUIL_PROPERTY(bool, Enabled, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IPv4Enabled, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IPv6Enabled, false, Direct, Mapping{});
  // The lists are written to the file inside the adapter, but the adapter's table has no column
  // for them, hence dmoNotAvailable. Their rows live in the tables of the child records, so
  // reading or writing an adapter row alone does not cover them.
  QUIL_OBJECT(TNetworkAdapterAddressIPv6List, IPv6AdressList, (true), SerializationMapping{},
              DatabaseMapping{"IPv6AdressList", {dmoNotAvailable}});
  QUIL_OBJECT(TNetworkAdapterGatewayIPv6List, IPv6DefaultGatewayList, (true), SerializationMapping{},
              DatabaseMapping{"IPv6DefaultGatewayList", {dmoNotAvailable}});
  QUIL_OBJECT(TNetworkAdapterDNSServerIPv4List, IPv4DNSServerList, (true), SerializationMapping{},
              DatabaseMapping{"IPv4DNSServerList", {dmoNotAvailable}});
  QUIL_OBJECT(TNetworkAdapterDNSServerIPv6List, IPv6DNSServerList, (true), SerializationMapping{},
              DatabaseMapping{"IPv6DNSServerList", {dmoNotAvailable}});
  QUIL_PROPERTY(std::string, DHCPv6IAID, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DHCPv6ClientDUID, {}, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "NetworkAdapters.xml"; }
  // Joins name, MAC address and client but leaves out the ID, so an adapter found by a new scan
  // can match a stored one before it has that ID. Since SetName stores the name trimmed, " LAN "
  // and "LAN" lead to the same identifier. The parts are in a different order than in the child
  // records, so the two kinds of identifier are not comparable.
  std::string GetIdentifier() const override { return GetName() + "|" + FMACAddress + "|" + GetClientId(); }
  // Stored trimmed.
  void SetName(const std::string& AValue) override;
  // The adapter's and every list item's.
  void SetID(const std::string& AValue) override;
  // The child identifiers contain the client as well as the adapter's ID, so a new client has to
  // reach the list items too. If only the adapter changed, its items would still be matched under
  // the old client.
  void SetClientId(const std::string& AValue) override;

  // Whether the IPv4 texts read in the zero-filled form (first address only, twelve digits).
  bool GetUseZeroFilledIPv4() const noexcept { return FUseZeroFilledIPv4; }
  // Changes only how the texts are read, so it can be switched back without loss. Padding each
  // octet to three digits makes text order agree with number order: as plain text "9" sorts after
  // "10", but "009" sorts before "010". Because IsStateEqualTo reads through the getters, set both
  // adapters alike before comparing them, or equal addresses can appear different.
  void SetUseZeroFilledIPv4(bool AValue) noexcept { FUseZeroFilledIPv4 = AValue; }

  // Getter and setter are not symmetric, here and in the pairs below: the setter stores the text
  // as given, the getter passes it through IPv4Text. Writing a value that was read in the
  // zero-filled form back into the setter would lose any address after the first.
  std::string GetIPv4Gateways() const { return IPv4Text(FIPv4Gateways); }
  void SetIPv4Gateways(const std::string& AValue) { FIPv4Gateways = AValue; }
  std::string GetIPv4GatewayMasks() const { return IPv4Text(FIPv4GatewayMasks); }
  void SetIPv4GatewayMasks(const std::string& AValue) { FIPv4GatewayMasks = AValue; }
  std::string GetIPv4Addresses() const { return IPv4Text(FIPv4Addresses); }
  void SetIPv4Addresses(const std::string& AValue) { FIPv4Addresses = AValue; }
  // Netmasks take the same path as addresses, so an address and its mask are always read in the
  // same form.
  std::string GetIPv4Netmasks() const { return IPv4Text(FIPv4Netmasks); }
  void SetIPv4Netmasks(const std::string& AValue) { FIPv4Netmasks = AValue; }
  std::string GetDHCPServerIPv4Addresses() const { return IPv4Text(FDHCPServerIPv4Addresses); }
  void SetDHCPServerIPv4Addresses(const std::string& AValue) { FDHCPServerIPv4Addresses = AValue; }
  std::string GetDHCPServerIPv4Netmasks() const { return IPv4Text(FDHCPServerIPv4Netmasks); }
  void SetDHCPServerIPv4Netmasks(const std::string& AValue) { FDHCPServerIPv4Netmasks = AValue; }
  std::string GetPrimaryWINSIPAddresses() const { return IPv4Text(FPrimaryWINSIPAddresses); }
  void SetPrimaryWINSIPAddresses(const std::string& AValue) { FPrimaryWINSIPAddresses = AValue; }
  std::string GetPrimaryWINSNetmasks() const { return IPv4Text(FPrimaryWINSNetmasks); }
  void SetPrimaryWINSNetmasks(const std::string& AValue) { FPrimaryWINSNetmasks = AValue; }
  std::string GetSecondaryWINSIPAddresses() const { return IPv4Text(FSecondaryWINSIPAddresses); }
  void SetSecondaryWINSIPAddresses(const std::string& AValue) { FSecondaryWINSIPAddresses = AValue; }
  std::string GetSecondaryWINSNetmasks() const { return IPv4Text(FSecondaryWINSNetmasks); }
  void SetSecondaryWINSNetmasks(const std::string& AValue) { FSecondaryWINSNetmasks = AValue; }
  // The last of the eleven converted texts. A further IPv4 text needs the same getter, or it would
  // keep its stored form while the others change.
  std::string GetNetAddress() const { return IPv4Text(FNetAddress); }
  void SetNetAddress(const std::string& AValue) { FNetAddress = AValue; }

  void Assign(const TObject& ASource) override;
  // The addresses through their getters; the filter flag and the four lists do not take part.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // The one place through which the eleven getters pass, so the choice between the stored and the
  // zero-filled form is made in a single spot. It is const and returns a new string, which leaves
  // the stored text untouched.
  std::string IPv4Text(const std::string& AStored) const;

  // Off by default, so a new adapter gives its texts as they were set. It is not declared as a
  // property and so is neither serialized nor stored; a reloaded adapter has to be switched again.
  bool FUseZeroFilledIPv4 = false;
  // These fields hold the texts exactly as set, and one text may contain several addresses.
  // Reading a field directly bypasses the zero-filled setting, which is right for copying but not
  // for comparing with values from the getters.
  std::string FIPv4Gateways;
  std::string FIPv4GatewayMasks;
  std::string FIPv4Addresses;
  std::string FIPv4Netmasks;
  std::string FDHCPServerIPv4Addresses;
  std::string FDHCPServerIPv4Netmasks;
  std::string FPrimaryWINSIPAddresses;
  std::string FPrimaryWINSNetmasks;
  std::string FSecondaryWINSIPAddresses;
  std::string FSecondaryWINSNetmasks;
  std::string FNetAddress;
};

// One network protocol of a client, as a row with its own key.
class TNetworkProtocolScanData : public TCustomScanData {
  QUIL_RECORD(TNetworkProtocolScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_NET_Protocols"});
  using enum TDatabaseMappingOption;
  // One ID under three names: Id as property, CLTPrtId as element and as key column, and GetID and
  // SetID in code.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{"CLTPrtId"}, DatabaseMapping{"CLTPrtId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});

public:
  std::string GetDataFileName() const override { return "NetworkProtocol.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // For the protocol "TCP" of client 42 this gives "42|TCP". The row ID is left out, so a scanned
  // entry without one can still match its stored row, and a renamed protocol counts as a new
  // entry.
  std::string GetIdentifier() const override { return GetClientId() + "|" + GetName(); }
};

// Built like the protocol record, with a table and key column of its own. It is separate from
// TServiceScanData, which describes services with their start mode and state and is stored in
// another table.
class TNetworkServiceScanData : public TCustomScanData {
  QUIL_RECORD(TNetworkServiceScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_NET_Services"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{"CLTNetSvcId"},
                    DatabaseMapping{"CLTNetSvcId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});

public:
  std::string GetDataFileName() const override { return "NetworkService.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Client and name, as for protocols. The same service name on two clients gives two identifiers,
  // so entries of several clients can share one list.
  std::string GetIdentifier() const override { return GetClientId() + "|" + GetName(); }
};

// The normalised key of an operating system, without a column of the client.
class TOsNormalizedDataNoClientIdMapping : public TCustomScanData {
  // Names no table, as it serves two: the catalogue record and the client's record both derive
  // from it and add their own keys and mappings.
  QUIL_RECORD(TOsNormalizedDataNoClientIdMapping, TCustomScanData, ObjectMapping{});
  // The text behind Is64Bit. As only "32-bit" counts as not 64-bit there, an empty value, which is
  // also the default, gives true.
  QUIL_PROPERTY(std::string, Architecture, {}, Direct, Mapping{"OSArchitecture"});
  // A number, and a different value from the text SuiteMask of TOSScanData. Both exist side by
  // side in the client's record, so take care which one is meant.
  QUIL_PROPERTY(std::int32_t, OSSuiteMask, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ProductType, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MajVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MinVersion, 0, Direct, Mapping{});
  // The member is called PlatformStr but is stored as Platform, and the client's record repeats
  // that name when it redeclares the property.
  QUIL_PROPERTY(std::string, PlatformStr, {}, Direct, Mapping{"Platform"});
  QUIL_PROPERTY(std::int32_t, OSLanguageID, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, SKU, 0, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Os.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  std::string GetIdentifier() const override;
  // Anything but "32-bit", an unknown architecture included.
  bool Is64Bit() const;
};

// One distinct operating system of the catalogue.
class TOsNormalizedData : public TOsNormalizedDataNoClientIdMapping {
  QUIL_RECORD(TOsNormalizedData, TOsNormalizedDataNoClientIdMapping, ObjectMapping{},
              MappedTableName{"SYS_OperatingSystem"});
  using enum TDatabaseMappingOption;
  // OsId is the key in the catalogue, whereas in TOSScanData the same name is an ordinary column
  // that points to a catalogue row.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"OsId"}, DatabaseMapping{"OsId", {dmoKeyField}});
  // Redeclared only to switch the column off: a catalogue row describes a system that many clients
  // can share, so it belongs to none of them. The property still exists for the file form.
  QUIL_PROPERTY_ACCESSORS(std::string, ClientId, Mapping{}, DatabaseMapping{"ClientId", {dmoNotAvailable}});
  // The column is OsName here but OSString in the client's record, so the two tables cannot be
  // queried for the name with the same column.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"OsName", {}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The operating system of one client. The normalised key is read from the joined catalogue
// row; the legacy columns carry the same values under their old names.
class TOSScanData : public TOsNormalizedDataNoClientIdMapping {
  // Reads and writes go to different places: rows are loaded from VW_OperatingSystem and saved to
  // CLT_OperatingSystem. A column that only the view offers must be marked dmoReadOnly, or saving
  // would try to write it to the table.
  QUIL_RECORD(TOSScanData, TOsNormalizedDataNoClientIdMapping, ObjectMapping{}, MappedTableName{"VW_OperatingSystem"},
              MappedWriteTableName{"CLT_OperatingSystem"});
  using enum TDatabaseMappingOption;
  // The client is the key, so there is at most one operating system row per client. A new scan
  // replaces the values of that row and does not add another.
  QUIL_PROPERTY_ACCESSORS(std::string, ClientId, Mapping{}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"OsId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"OSString"});
  QUIL_PROPERTY(std::string, OSNumber, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ServicePack, {}, Direct, Mapping{});
  // Read-only, so the user shown here comes from the database side and is not changed by saving a
  // scan. LoggedIn below has no such mark and is saved normally.
  QUIL_PROPERTY(std::string, LastLoggedOnUser, {}, Direct, Mapping{},
                DatabaseMapping{"LastLoggedOnUser", {dmoReadOnly}});
  QUIL_PROPERTY(bool, LoggedIn, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, DeployedByQCK, false, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TimeZone, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, TimeZoneRegion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, TimeZoneStandardName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TimeZoneStandardBias, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, TimeZoneDaylightName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TimeZoneDaylightBias, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Language, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Browser, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, MailClient, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ProxyServer, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ConnectionType, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, OSIdNumber, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, BuildNo, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ReleaseId, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, PatchLevel, {}, Direct, Mapping{});
  // Separate from OSLanguageID, which belongs to the normalised key and is redeclared below;
  // setting one does not change the other.
  QUIL_PROPERTY(std::int32_t, LanguageID, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, OSLanguage, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, QCKInventoryNumber, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, WMIVersion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Version, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ProductID, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RegisteredUser, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RegisteredOrg, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, LocalLanguage, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, KeyboardLayout, {}, Direct, Mapping{});
  // AsDateTime marks the value as a date, and 0.0 is the state before anything was set. Code that
  // shows or compares the date should treat 0.0 as unknown, since in the TDateTime convention it
  // would otherwise read as a day in 1899.
  QUIL_PROPERTY(TDateTime, InstallDate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(TDateTime, LastBoot, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::int32_t, NumberOfUsers, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SerialNumber, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, OSType, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SuiteMask, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, WindowsDirectory, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SiteName, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, DeployedByOSD, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DVDRegion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ServicePackMajorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ServicePackMinorVersion, 0, Direct, Mapping{});
  // From here to SKU the properties of the normalised key are declared again over the inherited
  // accessors, only to mark their columns read-only. No second value is created: GetArchitecture
  // returns the same text whether it is called on this class or on the base.
  QUIL_PROPERTY_ACCESSORS(std::string, Architecture, Mapping{"OSArchitecture"},
                          DatabaseMapping{"OSArchitecture", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, OSSuiteMask, Mapping{}, DatabaseMapping{"OSSuiteMask", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, ProductType, Mapping{}, DatabaseMapping{"ProductType", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, MajVersion, Mapping{}, DatabaseMapping{"MajVersion", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, MinVersion, Mapping{}, DatabaseMapping{"MinVersion", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, PlatformStr, Mapping{"Platform"}, DatabaseMapping{"Platform", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, OSLanguageID, Mapping{}, DatabaseMapping{"OSLanguageID", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, SKU, Mapping{}, DatabaseMapping{"SKU", {dmoReadOnly}});
  // From here on the legacy columns are further names for the inherited values, using the same
  // getters and setters. After SetMajVersion(10), saving writes 10 to LegacyMajVersion, while
  // MajVersion is skipped as read-only. On loading, both columns feed the one value, so if they
  // differ, the one applied last remains. They have only a database mapping and so do not appear
  // in the file.
  QUIL_PROPERTY_VIA(std::string, LegacyPRODUCTTYPE, GetProductType, SetProductType,
                    DatabaseMapping{"LegacyPRODUCTTYPE", {}});
  QUIL_PROPERTY_VIA(std::int32_t, LegacyMajVersion, GetMajVersion, SetMajVersion,
                    DatabaseMapping{"LegacyMajVersion", {}});
  QUIL_PROPERTY_VIA(std::int32_t, LegacyMinVersion, GetMinVersion, SetMinVersion,
                    DatabaseMapping{"LegacyMinVersion", {}});
  QUIL_PROPERTY_VIA(std::string, LegacyPlatform, GetPlatformStr, SetPlatformStr, DatabaseMapping{"LegacyPlatform", {}});
  QUIL_PROPERTY_VIA(std::int32_t, LegacyOSLanguageID, GetOSLanguageID, SetOSLanguageID,
                    DatabaseMapping{"LegacyOSLanguageID", {}});
  QUIL_PROPERTY_VIA(std::int32_t, LegacyOSSuiteMask, GetOSSuiteMask, SetOSSuiteMask,
                    DatabaseMapping{"LegacyOSSuiteMask", {}});
  QUIL_PROPERTY_VIA(std::int32_t, LegacySKU, GetSKU, SetSKU, DatabaseMapping{"LegacySKU", {}});
  // The eighth and last legacy name, matching the eight read-only properties above. A new part of
  // the normalised key needs both: a read-only property to load it and a writable column to save
  // it.
  QUIL_PROPERTY_VIA(std::string, LegacyOSArchitecture, GetArchitecture, SetArchitecture,
                    DatabaseMapping{"LegacyOSArchitecture", {}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The name names a server edition.
  bool IsServerOs() const;
};

// A user account known on an operating system. The table is one of the SYS tables and the account
// carries its own computer and domain, on which GetLogonName builds.
class TOperatingSystemUserData : public TCustomScanData {
  QUIL_RECORD(TOperatingSystemUserData, TCustomScanData, ObjectMapping{}, MappedTableName{"SYS_OperatingSystem_Users"});
  using enum TDatabaseMappingOption;
  // The member is ID and so is the element, but the key column is OSUserID.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"OSUserID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Domain, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Computername, {}, Direct, Mapping{});
  // On Windows the SID stays with an account when its name changes, so it is a steadier way to
  // recognise a user than the name.
  QUIL_PROPERTY(std::string, SID, {}, Direct, Mapping{});
  // Has no column and so exists only in the file; a user loaded from the database has an empty
  // path.
  QUIL_PROPERTY(std::string, ProfileImagePath, {}, Direct, SerializationMapping{});

public:
  std::string GetDataFileName() const override { return "OsUsers.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  std::string GetIdentifier() const override;
  // "Domain\name", else "Computer\name", else the bare name.
  std::string GetLogonName() const;
};

class TServiceScanData : public TCustomScanData {
  QUIL_RECORD(TServiceScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Services"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(bool, AcceptPause, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, AcceptStop, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Direct, Mapping{"ServiceCaption"});
  // Properties with only a SerializationMapping, such as this one, ErrorControl or ExitCode, reach
  // the file but not the database. A service loaded from the table has 0 or an empty text in them,
  // which must not be taken for a scanned value.
  QUIL_PROPERTY(std::int32_t, CheckPoint, 0, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, CreationClassName, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{"ServiceDescription"});
  QUIL_PROPERTY(std::string, DisplayName, {}, Direct, Mapping{"ServiceDisplayName"});
  QUIL_PROPERTY(std::string, ErrorControl, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, ExitCode, 0, Direct, SerializationMapping{});
  // A text here, unlike the TDateTime of the same name in TOSScanData, so it has to be parsed
  // before it can be compared with a date.
  QUIL_PROPERTY(std::string, InstallDate, {}, Direct, Mapping{});
  // The service name is the key field, in the column ServiceName; the record declares no ID of its
  // own. DisplayName and Caption are descriptive only and may change without making it another
  // service.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"ServiceName", {dmoKeyField}});
  // Has a setter of its own, unlike the Direct properties around it, so code inside the class
  // should also assign through the setter.
  QUIL_PROPERTY_SETTER(std::string, PathName, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, ServiceSpecificExitCode, 0, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, ServiceType, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, Started, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, StartMode, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, StartName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, State, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SystemCreationClassName, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, SystemName, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, TagID, 0, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, WaitHint, 0, Direct, SerializationMapping{});
  QUIL_PROPERTY(bool, DesktopInteract, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Services.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The name alone, without the client that the network records include. The same service on two
  // machines gives the same identifier, so match only lists that belong to one client.
  std::string GetIdentifier() const override { return GetName(); }
};

// The kind of session a client runs in, as one flag per environment. The flags are independent, so
// several can be set at once, for example a terminal session inside a virtual machine, and code
// must not stop at the first one that is true.
class TSessionScanData : public TCustomScanData {
  QUIL_RECORD(TSessionScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_SessionType"});
  QUIL_PROPERTY(bool, IsLocal, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsVMWare, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsVirtualPC, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsVirtualBox, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsQEMU, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsTerminal, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsCitrix, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Session.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TShareScanData : public TCustomScanData {
  QUIL_RECORD(TShareScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Shares"});
  using enum TDatabaseMappingOption;
  // The share name is the key field and is called ShareName in both stored forms, while code reads
  // it through GetName.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, DatabaseMapping{"ShareName", {dmoKeyField}}, Mapping{"ShareName"});
  QUIL_PROPERTY(std::string, Caption, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Path, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{}, NullIfEmpty{});
  // The file uses ShareType but the column is called Type, and an empty value is marked to be
  // stored there as NULL.
  QUIL_PROPERTY(std::string, ShareType, {}, Direct, Mapping{}, DatabaseMapping{"Type", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(bool, AllowMaximum, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, MaximumAllowed, 0, Direct, Mapping{}, NullIfEmpty{});

public:
  std::string GetDataFileName() const override { return "Shares.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // As with services, the client is not included. A share name that exists on many machines gives
  // the same identifier on each, so compare within one client only.
  std::string GetIdentifier() const override { return GetName(); }
};

// The state of Hyper-V on the client itself; the guests found there are separate THyperVGuestData
// records in another file.
class THyperVData : public TCustomScanData {
  QUIL_RECORD(THyperVData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Virtualization_HyperV"});
  // Goes into the file but has no column. A record loaded from the database therefore has false
  // here even if the scan was complete, so the flag means something only for a record that came
  // from a scan.
  QUIL_PROPERTY(bool, IsDataComplete, false, Direct, SerializationMapping{});
  QUIL_PROPERTY(bool, IsInstalled, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsRunning, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "HyperV.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The client's ID alone is enough because a client has one such record, not a list of them.
  std::string GetIdentifier() const override { return GetClientId(); }
};

class TWindowsSuiteData : public TCustomScanData {
  QUIL_RECORD(TWindowsSuiteData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_WindowsSuites"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetID, Mapping{}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(bool, IsInstalled, false, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "WindowsSuites.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Matches by name although the database key is Id, so a freshly scanned suite can be found
  // before it has an ID. Two suites of the same name, even on different clients, cannot be told
  // apart by this.
  std::string GetIdentifier() const override { return GetName(); }
};

using TNetworkAdapterList = TObjectList<TNetworkAdapterData>;

// A guest machine found by a virtualisation scanner.
class TVirtualMachineData : public TCustomScanData {
  // No table is named here or in the two derived classes, so guests are carried by their data
  // files.
  QUIL_RECORD(TVirtualMachineData, TCustomScanData, ObjectMapping{});
  // Serialized as ComputerName, the same name TClientScanData uses, but with no mapping to a
  // database column.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, SerializationMapping{"ComputerName"});
  // Uses the same adapter record as a client, so the rules for IDs, clients and the zero-filled
  // form hold for the guests' adapters too.
  QUIL_OBJECT(TNetworkAdapterList, NetworkAdapters, (true), SerializationMapping{"NetworkAdapters"});
  // Not persisted.
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctApplication, Direct, Mapping{});

public:
  // Pure virtual, so this class cannot be created itself. A new kind of scanner needs a derived
  // class that returns its own name here and its own data file.
  virtual std::string GetScannerName() const = 0;
  void Assign(const TObject& ASource) override;
  // Another machine by ID and name, a client of the console by ID and computer name (both
  // ignoring case); anything else is not equal. Never raises.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Adds no properties, so the inherited Assign and comparison cover it completely. A property added
// here would need overrides of both, or it would be lost in copies and ignored in comparisons.
class THyperVGuestData : public TVirtualMachineData {
  QUIL_RECORD(THyperVGuestData, TVirtualMachineData, ObjectMapping{});

public:
  std::string GetScannerName() const override { return "Hyper-V Scanner"; }
  // Kept apart from "HyperV.xml", which holds the state of the host in THyperVData.
  std::string GetDataFileName() const override { return "HyperVGuests.xml"; }
};

// Differs from the Hyper-V guest only in its scanner and file names. The separate type lets code
// tell by class which scanner found a machine.
class TvSphereVirtualMachineData : public TVirtualMachineData {
  QUIL_RECORD(TvSphereVirtualMachineData, TVirtualMachineData, ObjectMapping{});

public:
  std::string GetScannerName() const override { return "vSphere Scanner"; }
  std::string GetDataFileName() const override { return "vSphereVirtualMachineData.xml"; }
};

} // namespace quil
