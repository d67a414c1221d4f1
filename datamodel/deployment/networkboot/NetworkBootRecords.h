#pragma once
// The network side of operating-system deployment: the boot server's network bindings with
// their boot loaders, the MAC-address filters that decide which PCs may boot from the network,
// the PCs known from a network boot and the readiness of the deployment feature.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "datamodel/repos/DistribFileRepo.h"
#include "model/jobs/ClientType.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// The processor-architecture codes a PXE client sends; the ordinal is the code on the wire.
QUIL_ENUM(TClientSystemArchitecture, std::uint8_t, Intel_x86, NEC_PC98, EFI_Itanium, DEC_Alpha, Arc_x86,
          Intel_Lean_Client, EFI_IA32, EFI_BC, EFI_Xscale, EFI_x86_64);
namespace ClientSystemArchitecture {
std::uint16_t Convert(TClientSystemArchitecture AValue) noexcept;
// A code no architecture has gives Intel_x86.
TClientSystemArchitecture Convert(std::uint16_t ACode) noexcept;
} // namespace ClientSystemArchitecture

QUIL_ENUM(TNetworkBindingStatus, std::uint8_t, bsDisabled, bsEnabled);

// The boot program offered to one client architecture.
class TBootLoader : public TQuilData {
  QUIL_RECORD(TBootLoader, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{});
  QUIL_PROPERTY(std::string, FileName, {}, Mapping{});
  QUIL_PROPERTY(std::string, AbortFileName, {}, Mapping{});
  QUIL_PROPERTY(TClientSystemArchitecture, ClientSystemArchitecture, TClientSystemArchitecture::Intel_x86, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TBootLoaderList = TObjectList<TBootLoader>;

// One network interface of the boot server on which network boot is offered.
class TNetworkBinding : public TQuilData {
  QUIL_RECORD(TNetworkBinding, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY(std::string, HostFQDN, {}, Mapping{});
  QUIL_PROPERTY(std::string, IPv4Address, {}, Mapping{});
  QUIL_PROPERTY(std::string, SubnetMask, {}, Mapping{});
  QUIL_PROPERTY(std::string, BroadcastAddress, {}, Mapping{});
  QUIL_PROPERTY(std::string, TFTPRoot, {}, Mapping{});
  QUIL_PROPERTY(std::string, TFTPRootUsername, {}, Mapping{"Username"});
  QUIL_PROPERTY(std::string, TFTPRootPassword, {}, Mapping{"Password", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(std::string, DistribFileRepoId, {}, Mapping{});
  QUIL_PROPERTY(TNetworkBindingStatus, Status, TNetworkBindingStatus::bsDisabled, Mapping{});
  QUIL_OBJECT(TBootLoaderList, BootLoader, (true), Mapping{});
  QUIL_PROPERTY(bool, AllowAbortBoot, false, Mapping{});

public:
  // The loaders offered when a boot is aborted; not copied by Assign.
  TBootLoaderList& GetAbortBootLoader() noexcept { return FAbortBootLoader; }

  // Not owned; the binding's TFTP root and repository ID follow the repository set.
  TDistribFileRepo* GetDistribFileRepo() const noexcept { return FDistribFileRepo; }
  void SetDistribFileRepo(TDistribFileRepo* AValue);

  // Then reports the change once more, unless an update is pending.
  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  // Subnet mask, broadcast address and host name exactly; the ID does not take part.
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TBootLoaderList FAbortBootLoader{true};
  TDistribFileRepo* FDistribFileRepo = nullptr;
};

// One MAC-address mask that decides which PCs may boot from the network.
class TMacAddressFilter : public TQuilData {
  QUIL_RECORD(TMacAddressFilter, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {TDatabaseMappingOption::dmoKeyField}});
  QUIL_PROPERTY(bool, Active, false, Mapping{});
  QUIL_PROPERTY(std::string, AddressMask, {}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

inline constexpr const char* NetworkBootHostName = "[NETWORK BOOT]";

// A PC known from a network boot, identified by its MAC address.
class TBootClientInfo : public TQuilData, public ISerializable {
  QUIL_RECORD(TBootClientInfo, TQuilData, ObjectMapping{}, MappedTableName{"CLT_Clients_TABLE"},
              Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ClientID", {dmoKeyField}}, Mapping{"ClientID"});
  QUIL_PROPERTY(std::string, IPv4Address, {}, Mapping{"PrimaryIp"});
  QUIL_PROPERTY(std::string, IPv4DisplayAddress, {}, Mapping{"DisplayIp"});
  QUIL_PROPERTY(std::string, MacAddress, {}, DatabaseMapping{"MacAddress", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, ClassIdentifier, {}, SerializationMapping{});
  QUIL_PROPERTY_SETTER(std::string, HostName, NetworkBootHostName, Mapping{"ComputerName"});
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctNetworkBootClient, Mapping{"ManagementAppIsService"});
  QUIL_PROPERTY(TDateTime, LastUpdate, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(TDateTime, CreationTime, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, IsManaged, false, Mapping{});

public:
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// What the network-boot side needs to know of a PC that is to be rolled out.
class TRolloutInfo : public TQuilData, public ISerializable {
  QUIL_RECORD(TRolloutInfo, TQuilData, ObjectMapping{}, Implements<ISerializable>{});
  QUIL_PROPERTY(bool, MarkedForRollout, false, Mapping{});
  QUIL_PROPERTY(std::string, MacAddress, {}, Mapping{});
  QUIL_PROPERTY(std::string, RolloutTemplateId, {}, Mapping{});
  QUIL_PROPERTY(std::string, TftpPath, {}, Mapping{});

public:
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A client that shares its MAC address with another.
class TDuplicatedMacAddresses : public TQuilData {
  QUIL_RECORD(TDuplicatedMacAddresses, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"ComputerName"});
  QUIL_PROPERTY(std::string, MacAddress, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TIpAddress : public TQuilData {
  QUIL_RECORD(TIpAddress, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, IPv4Address, "0.0.0.0", Mapping{});
  QUIL_PROPERTY(std::string, SubnetMask, "0.0.0.0", Mapping{});
  QUIL_PROPERTY(std::string, BroadcastAddress, "0.0.0.0", Mapping{});

public:
  // Takes the source's action as it is, without the transition rule.
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A server offered for deployment.
class TServerInfo : public TQuilData {
  QUIL_RECORD(TServerInfo, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, FQDN, {}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::string, Domain, {}, Mapping{});

public:
  // Takes the source's action as it is, without the transition rule.
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Readiness of the deployment feature.
class TOsdStatus : public TQuilData {
  QUIL_RECORD(TOsdStatus, TQuilData, ObjectMapping{}, MappedTableName{"VW_OSD_Status"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY(bool, IsRolloutPossible, false, SerializationMapping{});
  QUIL_PROPERTY(bool, IsBootImageAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, IsOperatingSystemAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, IsAnswerFileAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, IsProductKeyAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, IsRolloutTemplateAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, IsDriverAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, IsJobCollectionAvailable, false, Mapping{});
  QUIL_PROPERTY(bool, IsNetworkBootServiceReady, false, SerializationMapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
