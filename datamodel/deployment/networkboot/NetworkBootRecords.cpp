/*
 * Implements copying, comparison, hashing and serialization for the records that describe network
 * boot. Equals and GetHashCode decide whether two records stand for the same thing, while
 * IsStateEqualTo compares their content and, except in TBootLoader, gives false when the record it
 * is called on is deleted. Assign accepts any TObject and tests it with dynamic_cast, so a source
 * of another type contributes only what the base class takes from it. Properties reached through
 * base accessors, such as the ID or the name, are compared by hand beside DeclaredFieldsEqual.
 * Setters written out here report an edit through SetAction.
 */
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
  // The update stays open until the function returns, so the property writes made by the mapper
  // fall inside one update instead of counting as separate edits.
  TUpdateScope update(AData);
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::ReadFromSerializer(AData, ASerializer);
}

// A hash over the fields Equals compares, so that equal records hash alike.
std::int32_t HashOf(std::initializer_list<std::string_view> AParts) {
  std::string key;
  for (auto part : AParts) {
    key += part;
    // The separator keeps the field borders in the key. {"ab", "c"} and {"a", "bc"} would both
    // become "abc" by plain joining; with a separator after each part they stay different.
    key += '\x1f';
  }
  return CalculateHash(key);
}

} // namespace

std::uint16_t ClientSystemArchitecture::Convert(TClientSystemArchitecture AValue) noexcept {
  return static_cast<std::uint16_t>(AValue);
}

TClientSystemArchitecture ClientSystemArchitecture::Convert(std::uint16_t ACode) noexcept {
  // The raw code is tested first because the cast checks nothing. The ordinals run from 0 to 9, so
  // 9 gives EFI_x86_64 and 10 falls back. An architecture appended to the enum must also replace
  // EFI_x86_64 in this test, or its code would come back as Intel_x86.
  if (ACode > static_cast<std::uint16_t>(TClientSystemArchitecture::EFI_x86_64))
    return TClientSystemArchitecture::Intel_x86;
  return static_cast<TClientSystemArchitecture>(ACode);
}

void TBootLoader::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TBootLoader*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

// Identity is the ID alone; IsStateEqualTo adds the parent and the declared fields.
bool TBootLoader::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TBootLoader*>(&AObj);
  return other && GetID() == other->GetID();
}

bool TBootLoader::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TBootLoader*>(&AObj);
  return other && GetID() == other->GetID() && GetParentId() == other->GetParentId() && DeclaredFieldsEqual(*other);
}

// Marks an edit only when the pointer changes, but refreshes the TFTP root and the ID for any
// non-null value, so passing the same repository again picks up a changed UNC path. Null clears
// the pointer and leaves the last root and ID in place. A repository without a client
// configuration leaves the root alone and still sets the ID.
void TNetworkBinding::SetDistribFileRepo(TDistribFileRepo* AValue) {
  if (AValue != FDistribFileRepo) {
    FDistribFileRepo = AValue;
    SetAction(TElementAction::eaEdit);
  }
  if (!AValue)
    return;
  if (auto* client = AValue->GetClientConfiguration())
    SetTFTPRoot(client->GetUncPath());
  SetDistribFileRepoId(AValue->GetID());
}

void TNetworkBinding::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void TNetworkBinding::Assign(const TObject& ASource) {
  if (auto source = dynamic_cast<const TNetworkBinding*>(&ASource); source && source != this) {
    AssignDeclaredFields(*source);
    TCollectionUpdater<TBootLoader>::UpdateSingleList(source->FBootLoader, FBootLoader, AllUpdateActions);
  }
  // Runs for self-assignment and for a source of another type as well, since only the field copy
  // above is guarded.
  inherited::Assign(ASource);
}

bool TNetworkBinding::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TNetworkBinding*>(&AObj);
  return other && FSubnetMask == other->FSubnetMask && FBroadcastAddress == other->FBroadcastAddress &&
         FHostFQDN == other->FHostFQDN;
}

// Uses the three fields Equals compares. A field hashed here but not compared there would let
// equal bindings hash differently.
std::int32_t TNetworkBinding::GetHashCode() const {
  return HashOf({FSubnetMask, FBroadcastAddress, FHostFQDN});
}

bool TNetworkBinding::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNetworkBinding*>(&AObj);
  // the boot loaders do not take part
  return other && !IsDeleted() && DeclaredFieldsEqual(*other);
}

void TMacAddressFilter::Assign(const TObject& ASource) {
  if (auto source = dynamic_cast<const TMacAddressFilter*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
  inherited::Assign(ASource);
}

bool TMacAddressFilter::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMacAddressFilter*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// ---- TBootClientInfo

void TBootClientInfo::SetHostName(const std::string& AValue) {
  // A value that is empty or only blanks becomes the placeholder; anything else is stored
  // untrimmed, so " PC1 " keeps its spaces. The comparison below works on the substituted name, so
  // setting "" on a record that already holds the placeholder is no edit.
  std::string name = Trim(AValue).empty() ? std::string(NetworkBootHostName) : AValue;
  if (name == FHostName)
    return;
  FHostName = std::move(name);
  SetAction(TElementAction::eaEdit);
}

void TBootClientInfo::Serialize(TSerializer& ASerializer) {
  (void)TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}
void TBootClientInfo::Deserialize(TSerializer& ASerializer) {
  ReadThroughMapper(*this, ASerializer);
}

void TBootClientInfo::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TBootClientInfo*>(&ASource))
    AssignDeclaredFields(*source);
}

// The MAC address alone is the identity, compared character by character, so "AA" and "aa" differ.
// GetHashCode relies on the same field.
bool TBootClientInfo::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TBootClientInfo*>(&AObj);
  return other && FMacAddress == other->FMacAddress;
}

std::int32_t TBootClientInfo::GetHashCode() const {
  return HashOf({FMacAddress});
}

bool TBootClientInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TBootClientInfo*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// ---- TRolloutInfo

void TRolloutInfo::Serialize(TSerializer& ASerializer) {
  (void)TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}
void TRolloutInfo::Deserialize(TSerializer& ASerializer) {
  ReadThroughMapper(*this, ASerializer);
}

void TRolloutInfo::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TRolloutInfo*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TRolloutInfo::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TRolloutInfo*>(&AObj);
  return other && FMacAddress == other->FMacAddress;
}

std::int32_t TRolloutInfo::GetHashCode() const {
  return HashOf({FMacAddress});
}

// No ID is compared because this record declares none; the MAC address identifies it.
bool TRolloutInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRolloutInfo*>(&AObj);
  return other && !IsDeleted() && DeclaredFieldsEqual(*other);
}

// ---- TDuplicatedMacAddresses

void TDuplicatedMacAddresses::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TDuplicatedMacAddresses*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TDuplicatedMacAddresses::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDuplicatedMacAddresses*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         DeclaredFieldsEqual(*other);
}

// ---- TIpAddress

void TIpAddress::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // Fields and action are taken over before the base Assign runs, and only from another
  // TIpAddress.
  if (auto source = dynamic_cast<const TIpAddress*>(&ASource)) {
    AssignDeclaredFields(*source);
    ForceAction(source->GetAction());
  }
  inherited::Assign(ASource);
}

bool TIpAddress::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TIpAddress*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

// A field added to Equals but not here costs only more collisions, since equal records still hash
// alike.
std::int32_t TIpAddress::GetHashCode() const {
  return HashOf({FIPv4Address, FSubnetMask, FBroadcastAddress});
}

bool TIpAddress::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TIpAddress*>(&AObj);
  return other && !IsDeleted() && DeclaredFieldsEqual(*other);
}

// ---- TServerInfo

void TServerInfo::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  if (auto source = dynamic_cast<const TServerInfo*>(&ASource)) {
    AssignDeclaredFields(*source);
    ForceAction(source->GetAction());
  }
  inherited::Assign(ASource);
}

// The name takes no part, although IsStateEqualTo tests it: two servers that differ only in name
// are equal here but not in state.
bool TServerInfo::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TServerInfo*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

std::int32_t TServerInfo::GetHashCode() const {
  return HashOf({FFQDN, FDescription, FDomain});
}

bool TServerInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TServerInfo*>(&AObj);
  return other && !IsDeleted() && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// ---- TOsdStatus

void TOsdStatus::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TOsdStatus*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TOsdStatus::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TOsdStatus*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// NetworkBootRegistration.cpp lists the same nine classes; a new record belongs in both lists.
QUIL_DEFINE_CLASSES(TBootLoader, TNetworkBinding, TMacAddressFilter, TBootClientInfo, TRolloutInfo,
                    TDuplicatedMacAddresses, TIpAddress, TServerInfo, TOsdStatus);

} // namespace quil
