#pragma once
// The network side of operating-system deployment as the network binding section holds it:
// the boot server's network bindings with their boot loaders, and the MAC-address filters
// that decide which PCs may boot from the network.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/repos/DistribFileRepo.h"
#include "platform/collections/ObjectList.h"

namespace quil {

// The processor-architecture codes a PXE client sends; the ordinal is the code on the wire.
QUIL_ENUM(TClientSystemArchitecture, std::uint8_t, Intel_x86, NEC_PC98, EFI_Itanium, DEC_Alpha, Arc_x86,
          Intel_Lean_Client, EFI_IA32, EFI_BC, EFI_Xscale, EFI_x86_64);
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
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TBootLoaderList FAbortBootLoader{true};
  TDistribFileRepo* FDistribFileRepo = nullptr;
};

// One MAC-address mask that decides which PCs may boot from the network.
class TMacAddressFilter : public TQuilData {
  QUIL_RECORD(TMacAddressFilter, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY(bool, Active, false, Mapping{});
  QUIL_PROPERTY(std::string, AddressMask, {}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
