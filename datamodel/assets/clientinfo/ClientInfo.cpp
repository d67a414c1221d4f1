/*
 * Copies and compares client records level by level: a class first lets its base handle the shared
 * part, then treats the fields it declares itself. A source of a different class therefore
 * contributes only what both have in common. The conversions between client info, query rows and
 * link items are written out field by field, so a new column has to be added to each of them by
 * hand.
 */
#include "datamodel/assets/clientinfo/ClientInfo.h"

namespace quil {

void TCltClientInfo::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCltClientInfo*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

// ID and name are compared explicitly because they are accessors to base values, not fields
// declared in this class.
bool TCltClientInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCltClientInfo*>(&AObj);
  return other && GetID() == other->GetID() && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// The root of the Assign chain for query rows, so there is no inherited call.
void TQueryRecord::Assign(const TObject& ASource) {
  if (auto source = dynamic_cast<const TQueryRecord*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

// Demands exactly the same class. Derived rows reach this through their inherited call, so a
// client row never equals an asset row, even with the same Id, ItemKind, Name and Description.
bool TQueryRecord::IsStateEqualTo(const TQueryRecord& AOther) const {
  return &AOther.ClassInfo() == &ClassInfo() && DeclaredFieldsEqual(AOther);
}

// The caller owns the row. Columns the client info does not supply keep their defaults.
std::unique_ptr<TClientQueryRecord> TClientQueryRecord::CreateFromClientInfo(const TCltClientInfo& AInfo) {
  auto result = std::make_unique<TClientQueryRecord>();
  result->AssignFromClientInfo(AInfo);
  return result;
}

// Description stays as it was too, which matters when a row is reused for another client.
void TClientQueryRecord::AssignFromClientInfo(const TCltClientInfo& AInfo) {
  FId = AInfo.GetID();
  FName = AInfo.GetName();
  FPrimaryIp = AInfo.GetPrimaryIp();
  FClientType = AInfo.GetClientType();
  FMacAddress = AInfo.GetMacAddress();
  FItemKind = TQuilItemKind::aiClient;
}

void TClientQueryRecord::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TClientQueryRecord*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TClientQueryRecord::IsStateEqualTo(const TQueryRecord& AOther) const {
  auto other = dynamic_cast<const TClientQueryRecord*>(&AOther);
  return other && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*other);
}

// Given a client row, for example, this takes Id, ItemKind, Name and Description and leaves the
// asset columns alone.
void TAssetQueryRecord::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetQueryRecord*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TAssetQueryRecord::IsStateEqualTo(const TQueryRecord& AOther) const {
  auto other = dynamic_cast<const TAssetQueryRecord*>(&AOther);
  return other && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*other);
}

void TJobQueryRecord::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TJobQueryRecord*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

// The client counts take part, so a row whose ClientsFinished went from 3 to 4 is no longer equal.
bool TJobQueryRecord::IsStateEqualTo(const TQueryRecord& AOther) const {
  auto other = dynamic_cast<const TJobQueryRecord*>(&AOther);
  return other && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*other);
}

void TClientLinkItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TClientLinkItem*>(&ASource); source && source != this)
    AssignClientData(*source);
}

// Leaves the link's ID, parent and name alone; only the six descriptive columns are taken.
void TClientLinkItem::AssignClientData(const TClientLinkItem& ASource) {
  if (&ASource == this)
    return;
  FMacAddress = ASource.FMacAddress;
  FComputerDomain = ASource.FComputerDomain;
  FComputerDescription = ASource.FComputerDescription;
  FPrimaryIp = ASource.FPrimaryIp;
  FLastLoggedOnUser = ASource.FLastLoggedOnUser;
  FClientType = ASource.FClientType;
}

// The row has no ComputerDescription, so the link keeps its old one. The row's LastUser becomes
// LastLoggedOnUser.
void TClientLinkItem::Assign(const TClientQueryRecord& ARecord) {
  SetID(ARecord.GetId());
  FName = ARecord.GetName();
  FMacAddress = ARecord.GetMacAddress();
  FComputerDomain = ARecord.GetComputerDomain();
  FPrimaryIp = ARecord.GetPrimaryIp();
  FClientType = ARecord.GetClientType();
  FLastLoggedOnUser = ARecord.GetLastUser();
}

// The reverse of the Assign above. The target's Description is not touched, and its kind becomes
// aiClient whatever it was before.
void TClientLinkItem::AssignTo(TClientQueryRecord& ATarget) const {
  ATarget.SetId(GetID());
  ATarget.SetName(GetName());
  ATarget.SetMacAddress(FMacAddress);
  ATarget.SetComputerDomain(FComputerDomain);
  ATarget.SetPrimaryIp(FPrimaryIp);
  ATarget.SetLastUser(FLastLoggedOnUser);
  ATarget.SetClientType(FClientType);
  ATarget.SetItemKind(TQuilItemKind::aiClient);
}

bool TClientLinkItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TClientLinkItem*>(&AObj);
  // The name is an accessor here, not a declared field, so it needs its own comparison.
  return other && inherited::IsStateEqualTo(AObj) && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TCltClientInfo, TQueryRecord, TClientQueryRecord, TAssetQueryRecord, TJobQueryRecord,
                    TClientLinkItem, TAssetClientLinkItem);

} // namespace quil
