/*
 * Implements copying, comparing and identifying for the system side of the inventory: security
 * products, network adapters, operating systems, users, services and virtual machines. A
 * comparison normally asks the base class first and then a static field list, so each class
 * decides by property names which differences count as a change. Identifiers join the parts that
 * make an item the same item, and values that may change stay out of them. Network adapters and
 * virtual machines hold child lists and therefore copy them by hand, and an adapter also passes
 * its IDs down to its children. The macros at the end make the classes known to the class system.
 */
#include "datamodel/deployment/inventory/SystemScanData.h"

#include <algorithm>

#include "core/common/HashGuid.h"
#include "core/conversion/ConvertFunctions.h"
#include "core/data/RecordLists.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// Classes without child lists get their Assign from this macro. TNetworkAdapterData and
// TVirtualMachineData are left out because their lists need CopyItems; a class that gains a list
// has to move from here to a written Assign.
QUIL_INVENTORY_ASSIGN(TADScanData)
QUIL_INVENTORY_ASSIGN(TSecurityCenterScanData)
QUIL_INVENTORY_ASSIGN(TAntiSpywareScanData)
QUIL_INVENTORY_ASSIGN(TAntiVirusScanData)
QUIL_INVENTORY_ASSIGN(TFirewallScanData)
QUIL_INVENTORY_ASSIGN(TAutomaticUpdateScanData)
QUIL_INVENTORY_ASSIGN(TClientScanData)
QUIL_INVENTORY_ASSIGN(TEnvironmentData)
QUIL_INVENTORY_ASSIGN(TBaseNetworkAdapterData)
QUIL_INVENTORY_ASSIGN(TNetworkAdapterAddressIPv6Data)
QUIL_INVENTORY_ASSIGN(TNetworkAdapterGatewayIPv6Data)
QUIL_INVENTORY_ASSIGN(TNetworkAdapterDNSServerIPv4Data)
QUIL_INVENTORY_ASSIGN(TNetworkAdapterDNSServerIPv6Data)
QUIL_INVENTORY_ASSIGN(TNetworkProtocolScanData)
QUIL_INVENTORY_ASSIGN(TNetworkServiceScanData)
QUIL_INVENTORY_ASSIGN(TOsNormalizedDataNoClientIdMapping)
QUIL_INVENTORY_ASSIGN(TOsNormalizedData)
QUIL_INVENTORY_ASSIGN(TOSScanData)
QUIL_INVENTORY_ASSIGN(TOperatingSystemUserData)
QUIL_INVENTORY_ASSIGN(TServiceScanData)
QUIL_INVENTORY_ASSIGN(TSessionScanData)
QUIL_INVENTORY_ASSIGN(TShareScanData)
QUIL_INVENTORY_ASSIGN(THyperVData)
QUIL_INVENTORY_ASSIGN(TWindowsSuiteData)

bool TADScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // Built once, on the first call, and shared by all later ones; C++ makes the initialization of a
  // local static thread-safe. The fields are given by name as texts, so the compiler does not
  // notice a renamed property, and this list has to be changed with it.
  static const auto fields =
      TFieldComparison::Of(StaticClassInfo(), {"DCName", "DCAddress", "ForestName", "ClientSiteName"});
  // The base test comes first and ends the comparison when it fails, so the fields are read only
  // for objects it has accepted.
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// Only these three fields count. A property added to the class is ignored by the comparison until
// its name is added here.
bool TSecurityCenterScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields =
      TFieldComparison::Of(StaticClassInfo(), {"SecurityCenterVersion", "CompanyName", "VersionNumber"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// AllBut without exceptions compares every field, so a property added later counts as a change
// without any edit here. The next three classes do the same.
bool TAntiSpywareScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TAntiVirusScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TFirewallScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TAutomaticUpdateScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

void TClientScanData::SetClientType(TClientType AValue) {
  // An unchanged type returns before the managed flag is touched, so a flag that was set
  // separately survives.
  if (FClientType == AValue)
    return;
  FClientType = AValue;
  // The flag is derived from the type. Writing FClientType directly instead of calling this setter
  // would leave the two out of step.
  FIsManaged = IsManagedClient(AValue);
}

// The client type and the managed flag are not in the list, so a change of type alone is not seen
// by these fields.
bool TClientScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::Of(
      StaticClassInfo(), {"ComputerDomain", "ComputerDescription", "ExeVersion", "SystemHDDId", "ADObjectGuid"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// The flag is part of the identifier, so a folder entry and a plain entry of the same name are two
// items. The value is not, so a changed value is found as the same variable in another state.
std::string TEnvironmentData::GetIdentifier() const {
  return GetClientId() + "|" + GetName() + "|" + BoolIdentifierText(FIsFolderValue);
}

bool TEnvironmentData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"IsFolderValue", "Value"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// The address is the one field all the adapter's child records share; the classes below add their
// own fields to this test.
bool TBaseNetworkAdapterData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"IPAddress"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// Compares the fields of the class on top of the base's address test; the gateway and the two DNS
// server classes follow the same pattern.
bool TNetworkAdapterAddressIPv6Data::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TNetworkAdapterGatewayIPv6Data::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TNetworkAdapterDNSServerIPv4Data::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TNetworkAdapterDNSServerIPv6Data::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// ---------------- network adapter ----------------

namespace {
// A template because the adapter's four lists hold different item types, which one action can
// handle through their common base. Each item is dereferenced without a test, so the lists must
// not contain null.
template <class TList, class F>
void ForEachItem(TList& AList, F AAction) {
  for (auto* item : AList)
    AAction(*item);
}
} // namespace

void TNetworkAdapterData::SetName(const std::string& AValue) {
  // Spaces around the name are cut, so " LAN " and "LAN" become the same adapter name before
  // anything is compared or stored.
  inherited::SetName(Trim(AValue));
}

// The children carry the adapter's ID as their link to it. Only items already in the lists are
// reached, so set the ID after filling them or give later items the ID yourself.
void TNetworkAdapterData::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  const auto set = [&](TBaseNetworkAdapterData& AItem) { AItem.SetID(AValue); };
  ForEachItem(FIPv6AdressList, set);
  ForEachItem(FIPv6DefaultGatewayList, set);
  ForEachItem(FIPv4DNSServerList, set);
  ForEachItem(FIPv6DNSServerList, set);
}

// Works like SetID and has the same limit: an address added afterwards does not get the client ID
// from here. Both setters must cover all four lists, or the children of a forgotten one would keep
// an old owner.
void TNetworkAdapterData::SetClientId(const std::string& AValue) {
  inherited::SetClientId(AValue);
  const auto set = [&](TBaseNetworkAdapterData& AItem) { AItem.SetClientId(AValue); };
  ForEachItem(FIPv6AdressList, set);
  ForEachItem(FIPv6DefaultGatewayList, set);
  ForEachItem(FIPv4DNSServerList, set);
  ForEachItem(FIPv6DNSServerList, set);
}

// Translates only the text that is handed out; the stored text stays as it was, so the flag can be
// switched at any time. An empty text is returned as it is, because it means that there is no
// address to translate.
std::string TNetworkAdapterData::IPv4Text(const std::string& AStored) const {
  return FUseZeroFilledIPv4 && !AStored.empty() ? TranslateIP(AStored) : AStored;
}

void TNetworkAdapterData::Assign(const TObject& ASource) {
  // Without this return the lists below would be copied onto themselves.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  // Gives a null pointer when the source is not a network adapter; then only what the base class
  // could copy has been taken over.
  const auto* source = CopyOwnFields(*this, ASource);
  if (!source)
    return;
  // The address fields are copied as stored and not through IPv4Text, which could return the
  // translated form and so put it in place of the original text. The flag is copied with them, so
  // the copy shows its addresses in the same form as the source.
  FUseZeroFilledIPv4 = source->FUseZeroFilledIPv4;
  FIPv4Gateways = source->FIPv4Gateways;
  FIPv4GatewayMasks = source->FIPv4GatewayMasks;
  FIPv4Addresses = source->FIPv4Addresses;
  FIPv4Netmasks = source->FIPv4Netmasks;
  FDHCPServerIPv4Addresses = source->FDHCPServerIPv4Addresses;
  FDHCPServerIPv4Netmasks = source->FDHCPServerIPv4Netmasks;
  FPrimaryWINSIPAddresses = source->FPrimaryWINSIPAddresses;
  FPrimaryWINSNetmasks = source->FPrimaryWINSNetmasks;
  FSecondaryWINSIPAddresses = source->FSecondaryWINSIPAddresses;
  FSecondaryWINSNetmasks = source->FSecondaryWINSNetmasks;
  FNetAddress = source->FNetAddress;
  // Items are copied into the adapter's own lists, so source and copy do not share children.
  CopyItems(source->FIPv6AdressList, FIPv6AdressList);
  CopyItems(source->FIPv6DefaultGatewayList, FIPv6DefaultGatewayList);
  CopyItems(source->FIPv4DNSServerList, FIPv4DNSServerList);
  CopyItems(source->FIPv6DNSServerList, FIPv6DNSServerList);
}

bool TNetworkAdapterData::IsStateEqualTo(const TQuilData& AObj) const {
  // The IPv4 settings count here because they are fields of the adapter itself. The four child
  // lists are not named; their records have their own IsStateEqualTo.
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"MACAddress",
                                                                      "UseDHCP",
                                                                      "HaveWINS",
                                                                      "AdapterTyp",
                                                                      "IPv4Gateways",
                                                                      "IPv4GatewayMasks",
                                                                      "IPv4Addresses",
                                                                      "IPv4Netmasks",
                                                                      "DHCPServerIPv4Addresses",
                                                                      "DHCPServerIPv4Netmasks",
                                                                      "PrimaryWINSIPAddresses",
                                                                      "PrimaryWINSNetmasks",
                                                                      "SecondaryWINSIPAddresses",
                                                                      "SecondaryWINSNetmasks",
                                                                      "NetAddress",
                                                                      "DNSServerIP",
                                                                      "DNSHostname",
                                                                      "DNSDomain",
                                                                      "MaxSpeed",
                                                                      "CurrentBandwidth",
                                                                      "DNSEnabledForWINSResolution",
                                                                      "Enabled",
                                                                      "IPv4Enabled",
                                                                      "IPv6Enabled",
                                                                      "DHCPv6IAID",
                                                                      "DHCPv6ClientDUID"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// ---------------- protocols, services, operating systems ----------------

bool TNetworkProtocolScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // No field of its own decides: as long as the base test passes, the protocol counts as
  // unchanged. The network service and the two normalized operating system classes do the same.
  return inherited::IsStateEqualTo(AObj);
}
bool TNetworkServiceScanData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

// There is no client ID in it, so clients with the same system share one identifier. Version 10.0,
// platform "P", language 1033, product type "T", suite mask 256, SKU 48 and "64-bit" give
// "10|0|P|1033|T|256|48|64-bit". The order of the parts is part of the identifier; changing it
// separates new records from stored ones.
std::string TOsNormalizedDataNoClientIdMapping::GetIdentifier() const {
  return std::to_string(FMajVersion) + "|" + std::to_string(FMinVersion) + "|" + FPlatformStr + "|" +
         std::to_string(FOSLanguageID) + "|" + FProductType + "|" + std::to_string(FOSSuiteMask) + "|" +
         std::to_string(FSKU) + "|" + FArchitecture;
}

// Everything except "32-bit", in any letter case, counts as 64-bit, and so does an empty
// architecture. Check for an empty text first where "unknown" matters.
bool TOsNormalizedDataNoClientIdMapping::Is64Bit() const {
  return !SameText(FArchitecture, "32-bit");
}

bool TOsNormalizedDataNoClientIdMapping::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

bool TOsNormalizedData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

// Decides by the name alone: "Windows Server 2019" is a server and "Windows 10" is not. The word
// may stand anywhere in any letter case, and an empty name gives false.
bool TOSScanData::IsServerOs() const {
  return LowerCase(GetName()).find("server") != std::string::npos;
}

bool TOSScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // The excluded fields may differ without counting as a change. The install date and last boot
  // are compared by day: boots at 08:00 and 17:00 of one day are equal, while 23:59 and 00:01 of
  // the next day are not.
  static const auto fields =
      TFieldComparison::AllBut(StaticClassInfo(), {"LastLoggedOnUser", "ConnectionType", "LocalLanguage",
                                                   "KeyboardLayout", "OSType", "SuiteMask", "SiteName", "DVDRegion"})
          .ByDay({"InstallDate", "LastBoot"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// A domain account has the same SID on every computer it uses, so the client ID is added to keep
// one record for each client. The same pair gives the same GUID in each scan, which lets the user
// be found again.
std::string TOperatingSystemUserData::GetIdentifier() const {
  return GetHashGUID(FSID + "|" + GetClientId());
}

// The domain comes before the computer name: user "anna" gives "DOM\anna" with a domain,
// "PC7\anna" with only a computer name, and just "anna" with neither.
std::string TOperatingSystemUserData::GetLogonName() const {
  if (!FDomain.empty())
    return FDomain + "\\" + GetName();
  if (!FComputername.empty())
    return FComputername + "\\" + GetName();
  return GetName();
}

bool TOperatingSystemUserData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj);
}

void TServiceScanData::SetPathName(const std::string& AValue) {
  // Ignores a path that differs only in letter case, so the first spelling is kept. The new text
  // still has its quotes at this point, so a quoted path differs from the stored one and is simply
  // stored again with the same result.
  if (SameText(FPathName, AValue))
    return;
  FPathName = AValue;
  // Removes every quote, not just the outer pair: "C:\A B\x.exe" -k becomes C:\A B\x.exe -k.
  // Afterwards, the end of the program path can no longer be found by its quotes.
  std::erase(FPathName, '"');
}

bool TServiceScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // State and exit codes are left out, so starting or stopping a service between two scans is not
  // a change, while fields not named here still count.
  static const auto fields = TFieldComparison::AllBut(
      StaticClassInfo(), {"CreationClassName", "ErrorControl", "ExitCode", "InstallDate", "ServiceSpecificExitCode",
                          "State", "SystemCreationClassName", "SystemName", "TagID", "WaitHint", "DesktopInteract"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TSessionScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TShareScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// Does not call the base test, unlike its neighbours. The cast takes over the type check and must
// stay in front, because the field list may only read objects that have these fields; an object of
// another class gives false.
bool THyperVData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"IsInstalled", "IsRunning"});
  return dynamic_cast<const THyperVData*>(&AObj) && fields.Equal(*this, AObj);
}

// Only the installed flag counts beyond the base test; other details of the suite can differ
// without a change being seen.
bool TWindowsSuiteData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"IsInstalled"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

// ---------------- virtual machines ----------------

void TVirtualMachineData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // The base part is copied first, then the machine's own fields, and its network adapters only
  // when the source is a virtual machine too.
  inherited::Assign(ASource);
  if (const auto* source = CopyOwnFields(*this, ASource))
    CopyItems(source->FNetworkAdapters, FNetworkAdapters);
}

bool TVirtualMachineData::IsStateEqualTo(const TQuilData& AObj) const {
  // Two records are the same machine when ID and name agree ignoring case. Neither the base test
  // nor the network adapters take part, so this tells whether it is the same machine, not whether
  // its settings changed.
  if (const auto* machine = dynamic_cast<const TVirtualMachineData*>(&AObj))
    return SameText(GetID(), machine->GetID()) && SameText(GetName(), machine->GetName());
  // A client's own record (of the asset records, above this family) names the same machine.
  const TClassInfo* clientInfo = FindClass("TCltClientInfo");
  // The class is looked up by name so that this file needs no include of the higher layer. When it
  // is not registered, the pointer is null and the comparison ends with false; the null test must
  // therefore come before InheritsFrom.
  if (clientInfo != nullptr && AObj.InheritsFrom(*clientInfo))
    return SameText(GetID(), AObj.GetID()) && SameText(GetName(), AObj.GetName());
  return false;
}

// Category records come back from their files and lists by their class names.
QUIL_REGISTER_CLASSES(TADScanData, TAntiSpywareScanData, TAntiVirusScanData, TFirewallScanData,
                      TAutomaticUpdateScanData, TClientScanData, TEnvironmentData, TBaseNetworkAdapterData,
                      TNetworkAdapterAddressIPv6Data, TNetworkAdapterGatewayIPv6Data, TNetworkAdapterDNSServerIPv4Data,
                      TNetworkAdapterDNSServerIPv6Data, TNetworkAdapterData, TNetworkProtocolScanData,
                      TNetworkServiceScanData, TOsNormalizedDataNoClientIdMapping, TOsNormalizedData, TOSScanData,
                      TOperatingSystemUserData, TServiceScanData, TSessionScanData, TShareScanData, THyperVData,
                      TWindowsSuiteData, THyperVGuestData, TvSphereVirtualMachineData);

// A new class needs its definition here, and an entry in the registration above as well if it is
// to be created from its class name.
QUIL_DEFINE_CLASSES(TADScanData, TSecurityCenterScanData, TAntiSpywareScanData, TAntiVirusScanData, TFirewallScanData,
                    TAutomaticUpdateScanData, TClientScanData, TEnvironmentData, TBaseNetworkAdapterData,
                    TNetworkAdapterAddressIPv6Data, TNetworkAdapterGatewayIPv6Data, TNetworkAdapterDNSServerIPv4Data,
                    TNetworkAdapterDNSServerIPv6Data, TNetworkAdapterData, TNetworkProtocolScanData,
                    TNetworkServiceScanData, TOsNormalizedDataNoClientIdMapping, TOsNormalizedData, TOSScanData,
                    TOperatingSystemUserData, TServiceScanData, TSessionScanData, TShareScanData, THyperVData,
                    TWindowsSuiteData, TVirtualMachineData, THyperVGuestData, TvSphereVirtualMachineData);

} // namespace quil
