#include "datamodel/assets/clientinfo/ClientInfo.h"

namespace quil {

void TCltClientInfo::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCltClientInfo *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TCltClientInfo::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TCltClientInfo *>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         DeclaredFieldsEqual(*LOther);
}

void TQueryRecord::Assign(const TObject &ASource) {
  if (auto LSource = dynamic_cast<const TQueryRecord *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TQueryRecord::IsStateEqualTo(const TQueryRecord &AOther) const {
  return &AOther.ClassInfo() == &ClassInfo() && DeclaredFieldsEqual(AOther);
}

std::unique_ptr<TClientQueryRecord>
TClientQueryRecord::CreateFromClientInfo(const TCltClientInfo &AInfo) {
  auto LResult = std::make_unique<TClientQueryRecord>();
  LResult->AssignFromClientInfo(AInfo);
  return LResult;
}

void TClientQueryRecord::AssignFromClientInfo(const TCltClientInfo &AInfo) {
  FId = AInfo.GetID();
  FName = AInfo.GetName();
  FPrimaryIp = AInfo.GetPrimaryIp();
  FClientType = AInfo.GetClientType();
  FMacAddress = AInfo.GetMacAddress();
  FItemKind = TQuilItemKind::aiClient;
}

void TClientQueryRecord::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TClientQueryRecord *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TClientQueryRecord::IsStateEqualTo(const TQueryRecord &AOther) const {
  auto LOther = dynamic_cast<const TClientQueryRecord *>(&AOther);
  return LOther && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*LOther);
}

void TAssetQueryRecord::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAssetQueryRecord *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TAssetQueryRecord::IsStateEqualTo(const TQueryRecord &AOther) const {
  auto LOther = dynamic_cast<const TAssetQueryRecord *>(&AOther);
  return LOther && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*LOther);
}

void TJobQueryRecord::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TJobQueryRecord *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TJobQueryRecord::IsStateEqualTo(const TQueryRecord &AOther) const {
  auto LOther = dynamic_cast<const TJobQueryRecord *>(&AOther);
  return LOther && inherited::IsStateEqualTo(AOther) && DeclaredFieldsEqual(*LOther);
}

void TClientLinkItem::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TClientLinkItem *>(&ASource); LSource && LSource != this)
    AssignClientData(*LSource);
}

void TClientLinkItem::AssignClientData(const TClientLinkItem &ASource) {
  if (&ASource == this)
    return;
  FMacAddress = ASource.FMacAddress;
  FComputerDomain = ASource.FComputerDomain;
  FComputerDescription = ASource.FComputerDescription;
  FPrimaryIp = ASource.FPrimaryIp;
  FLastLoggedOnUser = ASource.FLastLoggedOnUser;
  FClientType = ASource.FClientType;
}

void TClientLinkItem::Assign(const TClientQueryRecord &ARecord) {
  SetID(ARecord.GetId());
  FName = ARecord.GetName();
  FMacAddress = ARecord.GetMacAddress();
  FComputerDomain = ARecord.GetComputerDomain();
  FPrimaryIp = ARecord.GetPrimaryIp();
  FClientType = ARecord.GetClientType();
  FLastLoggedOnUser = ARecord.GetLastUser();
}

void TClientLinkItem::AssignTo(TClientQueryRecord &ATarget) const {
  ATarget.SetId(GetID());
  ATarget.SetName(GetName());
  ATarget.SetMacAddress(FMacAddress);
  ATarget.SetComputerDomain(FComputerDomain);
  ATarget.SetPrimaryIp(FPrimaryIp);
  ATarget.SetLastUser(FLastLoggedOnUser);
  ATarget.SetClientType(FClientType);
  ATarget.SetItemKind(TQuilItemKind::aiClient);
}

bool TClientLinkItem::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TClientLinkItem *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && GetName() == LOther->GetName() &&
         DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TCltClientInfo, TQueryRecord, TClientQueryRecord, TAssetQueryRecord, TJobQueryRecord,
    TClientLinkItem, TAssetClientLinkItem);

} // namespace quil
