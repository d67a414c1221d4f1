#include "datamodel/deployment/networkboot/NetworkBootRecords.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "core/text/UlvexStringUtils.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {

void ReadThroughMapper(TQuilData& AData, TSerializer& ASerializer) {
  TUpdateScope LUpdate(AData);
  TSerializerObjectMapper::ReadFromSerializer(AData, ASerializer);
}

// A hash over the fields Equals compares, so that equal records hash alike.
std::int32_t HashOf(std::initializer_list<std::string_view> AParts) {
  std::string LKey;
  for (auto LPart : AParts) {
    LKey += LPart;
    LKey += '\x1f';
  }
  return CalculateHash(LKey);
}

} // namespace

std::uint16_t ClientSystemArchitecture::Convert(TClientSystemArchitecture AValue) noexcept {
  return static_cast<std::uint16_t>(AValue);
}

TClientSystemArchitecture ClientSystemArchitecture::Convert(std::uint16_t ACode) noexcept {
  if (ACode > static_cast<std::uint16_t>(TClientSystemArchitecture::EFI_x86_64)) return TClientSystemArchitecture::Intel_x86;
  return static_cast<TClientSystemArchitecture>(ACode);
}

void TBootLoader::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TBootLoader*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TBootLoader::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TBootLoader*>(&AObj);
  return LOther && GetID() == LOther->GetID();
}

bool TBootLoader::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TBootLoader*>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetParentId() == LOther->GetParentId() &&
         DeclaredFieldsEqual(*LOther);
}

void TNetworkBinding::SetDistribFileRepo(TDistribFileRepo* AValue) {
  if (AValue != FDistribFileRepo) {
    FDistribFileRepo = AValue;
    SetAction(TElementAction::eaEdit);
  }
  if (!AValue) return;
  if (auto* LClient = AValue->GetClientConfiguration()) SetTFTPRoot(LClient->GetUncPath());
  SetDistribFileRepoId(AValue->GetID());
}

void TNetworkBinding::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void TNetworkBinding::Assign(const TObject& ASource) {
  if (auto LSource = dynamic_cast<const TNetworkBinding*>(&ASource); LSource && LSource != this) {
    AssignDeclaredFields(*LSource);
    TCollectionUpdater<TBootLoader>::UpdateSingleList(LSource->FBootLoader, FBootLoader, AllUpdateActions);
  }
  inherited::Assign(ASource);
}

bool TNetworkBinding::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TNetworkBinding*>(&AObj);
  return LOther && FSubnetMask == LOther->FSubnetMask && FBroadcastAddress == LOther->FBroadcastAddress &&
         FHostFQDN == LOther->FHostFQDN;
}

std::int32_t TNetworkBinding::GetHashCode() const { return HashOf({FSubnetMask, FBroadcastAddress, FHostFQDN}); }

bool TNetworkBinding::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNetworkBinding*>(&AObj);
  // the boot loaders do not take part
  return LOther && !IsDeleted() && DeclaredFieldsEqual(*LOther);
}

void TMacAddressFilter::Assign(const TObject& ASource) {
  if (auto LSource = dynamic_cast<const TMacAddressFilter*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
  inherited::Assign(ASource);
}

bool TMacAddressFilter::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMacAddressFilter*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

// ---- TBootClientInfo

void TBootClientInfo::SetHostName(const std::string& AValue) {
  std::string LName = Trim(AValue).empty() ? std::string(NetworkBootHostName) : AValue;
  if (LName == FHostName) return;
  FHostName = std::move(LName);
  SetAction(TElementAction::eaEdit);
}

void TBootClientInfo::Serialize(TSerializer& ASerializer) { TSerializerObjectMapper::WriteToSerializer(*this, ASerializer); }
void TBootClientInfo::Deserialize(TSerializer& ASerializer) { ReadThroughMapper(*this, ASerializer); }

void TBootClientInfo::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TBootClientInfo*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TBootClientInfo::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TBootClientInfo*>(&AObj);
  return LOther && FMacAddress == LOther->FMacAddress;
}

std::int32_t TBootClientInfo::GetHashCode() const { return HashOf({FMacAddress}); }

bool TBootClientInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TBootClientInfo*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

// ---- TRolloutInfo

void TRolloutInfo::Serialize(TSerializer& ASerializer) { TSerializerObjectMapper::WriteToSerializer(*this, ASerializer); }
void TRolloutInfo::Deserialize(TSerializer& ASerializer) { ReadThroughMapper(*this, ASerializer); }

void TRolloutInfo::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TRolloutInfo*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TRolloutInfo::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TRolloutInfo*>(&AObj);
  return LOther && FMacAddress == LOther->FMacAddress;
}

std::int32_t TRolloutInfo::GetHashCode() const { return HashOf({FMacAddress}); }

bool TRolloutInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRolloutInfo*>(&AObj);
  return LOther && !IsDeleted() && DeclaredFieldsEqual(*LOther);
}

// ---- TDuplicatedMacAddresses

void TDuplicatedMacAddresses::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TDuplicatedMacAddresses*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TDuplicatedMacAddresses::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDuplicatedMacAddresses*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         DeclaredFieldsEqual(*LOther);
}

// ---- TIpAddress

void TIpAddress::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  if (auto LSource = dynamic_cast<const TIpAddress*>(&ASource)) {
    AssignDeclaredFields(*LSource);
    ForceAction(LSource->GetAction());
  }
  inherited::Assign(ASource);
}

bool TIpAddress::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TIpAddress*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

std::int32_t TIpAddress::GetHashCode() const { return HashOf({FIPv4Address, FSubnetMask, FBroadcastAddress}); }

bool TIpAddress::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TIpAddress*>(&AObj);
  return LOther && !IsDeleted() && DeclaredFieldsEqual(*LOther);
}

// ---- TServerInfo

void TServerInfo::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  if (auto LSource = dynamic_cast<const TServerInfo*>(&ASource)) {
    AssignDeclaredFields(*LSource);
    ForceAction(LSource->GetAction());
  }
  inherited::Assign(ASource);
}

bool TServerInfo::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TServerInfo*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

std::int32_t TServerInfo::GetHashCode() const { return HashOf({FFQDN, FDescription, FDomain}); }

bool TServerInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TServerInfo*>(&AObj);
  return LOther && !IsDeleted() && GetName() == LOther->GetName() && DeclaredFieldsEqual(*LOther);
}

// ---- TOsdStatus

void TOsdStatus::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TOsdStatus*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TOsdStatus::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TOsdStatus*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TBootLoader, TNetworkBinding, TMacAddressFilter, TBootClientInfo, TRolloutInfo,
    TDuplicatedMacAddresses, TIpAddress, TServerInfo, TOsdStatus);

} // namespace quil
