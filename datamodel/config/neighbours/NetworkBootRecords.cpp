/*
 * Copies and compares the records behind network boot: boot loaders, network bindings and
 * MAC-address filters. A binding also takes values from the file repository set on it and reports
 * its changes. Where Equals is overridden it asks whether two records stand for the same thing,
 * while IsStateEqualTo compares their contents.
 */
#include "datamodel/config/neighbours/NetworkBootRecords.h"

#include "core/lists/CollectionUpdater.h"

namespace quil {

void TBootLoader::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TBootLoader*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TBootLoader::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TBootLoader*>(&AObj);
  // The ID alone decides, so a loader with a changed file name still equals its earlier copy;
  // IsStateEqualTo is the one that tells them apart.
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
  // Clearing the repository leaves the earlier TFTP root and repository ID in place.
  if (!AValue) return;
  // Runs even when the same repository is set again, which picks up a changed path. Without a
  // client configuration the old TFTP root stays, but the ID is still taken over.
  if (auto* LClient = AValue->GetClientConfiguration()) SetTFTPRoot(LClient->GetUncPath());
  SetDistribFileRepoId(AValue->GetID());
}

void TNetworkBinding::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // The action is not compared with the current one, so setting eaEdit twice makes this call
  // twice.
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
  // A deleted filter matches nothing, not even itself. Only this side's deletion is tested, so the
  // order of the two operands can matter.
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

} // namespace quil
