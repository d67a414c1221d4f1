#include "datamodel/assets/deploytree/DeploymentTree.h"

#include "core/common/HashGuid.h"
#include "core/conversion/ConvertFunctions.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- computers ----------------

std::string TComputer::GetComputedId() const { return GetHashGUID(FDomainName + GetName()); }

bool TComputer::IsSameComputer(std::string_view AComputerName) const { return SameText(GetName(), AComputerName); }

void TComputer::UpdateId() { FID = GetComputedId(); }

void TComputer::SetName(const std::string& AValue) {
  inherited::SetName(AValue);
  UpdateId();
}

void TComputer::SetDomainName(const std::string& AValue) {
  if (AValue == FDomainName) return;
  FDomainName = AValue;
  FHashedComputerDomain = GetHashGUID(UpperCase(AValue));
  QuilMarkEdited();
  UpdateId();
}

std::string TComputer::GetIpAddressZeroFilled() const {
  std::string LZeroFilled;
  return TryConvertDottedDecimalIP(FIpAddress, LZeroFilled) ? LZeroFilled : std::string();
}

void TComputer::SetIpAddress(const std::string& AValue) {
  if (AValue == FIpAddress) return;
  FIpAddress = AValue;
  QuilMarkEdited();
  UpdateId();
}

void TComputer::SetLastUpdate(TDateTime AValue) { FLastUpdate = AValue; }

std::string TComputer::GetDisplayLastUpdate() const {
  return FLastUpdate == -1 ? std::string() : DateToStr(FLastUpdate);
}

const TClassInfo* TComputer::ResolveSourceClass(std::string_view AClassName) {
  const TClassInfo* LClass = FindClass(AClassName);
  return LClass && LClass->InheritsFrom(TComputer::StaticClassInfo()) ? LClass : nullptr;
}

void TComputer::SetSourceClassName(const std::string& AValue) {
  if (AValue == GetSourceClassName() || !ResolveSourceClass(AValue)) return;
  FSourceClassName = AValue;
  QuilMarkEdited();
}

void TComputer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TComputer*>(&ASource);
  if (!LSource || LSource == this) return;
  FNodeType = LSource->FNodeType;
  FNetMessage = LSource->FNetMessage;
  FLastUpdate = LSource->FLastUpdate;
  FDomainName = LSource->FDomainName;
  FHashedComputerDomain = LSource->FHashedComputerDomain;
  FIpAddress = LSource->FIpAddress;
  FSourceClassName = LSource->FSourceClassName;
}

bool TComputer::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TComputer*>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && SameText(GetID(), LOther->GetID()) &&
         GetName() == LOther->GetName() && FSourceClassName == LOther->FSourceClassName &&
         DeclaredFieldsEqual(*LOther);
}

void TIpRangeComputer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TIpRangeComputer*>(&ASource); LSource && LSource != this)
    FIpRangeId = LSource->FIpRangeId;
}

bool TIpRangeComputer::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TIpRangeComputer*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FIpRangeId == LOther->FIpRangeId;
}

void TInventoryComputer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TInventoryComputer*>(&ASource); LSource && LSource != this)
    FClientType = LSource->FClientType;
}

bool TInventoryComputer::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TInventoryComputer*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FClientType == LOther->FClientType;
}

// ---------------- tree nodes ----------------

TDeploymentCustomData::TDeploymentCustomData() {
  auto LList = std::make_shared<TObjectList<TQuilData>>(true);
  FChildList = LList.get();
  InitChildren(std::move(LList));
  SetOwnsChildren(true);
}

void TDeploymentCustomData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDeploymentCustomData*>(&ASource);
  if (!LSource) return;
  SharedCollectionUpdater<TDeploymentCustomData, TQuilData>().UpdateList(*LSource->FChildList, *FChildList);
  for (TQuilData* LChild : *FChildList) LChild->SetParent(this);
}

bool TDeploymentCustomData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDeploymentCustomData*>(&AObj);
  if (!LOther || &LOther->ClassInfo() != &ClassInfo() || !SameText(GetID(), LOther->GetID()) ||
      GetName() != LOther->GetName() || FChildList->Count() != LOther->FChildList->Count())
    return false;
  for (std::size_t i = 0; i < FChildList->Count(); ++i)
    if (!(*FChildList)[i]->IsStateEqualTo(*(*LOther->FChildList)[i])) return false;
  return true;
}

void TDomain::SetName(const std::string& AValue) {
  inherited::SetName(AValue);
  if (!AValue.empty()) FID = GetHashGUID(UpperCase(AValue));
}

void TDomain::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TDomain*>(&ASource); LSource && LSource != this) AssignDeclaredFields(*LSource);
}

bool TDomain::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDomain*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

void TIpRangeConfig::SetName(const std::string& AValue) {
  if (SameText(AValue, GetName())) return;
  inherited::SetName(AValue);
}

void TIpRangeConfig::SetRangeStart(const std::string& AValue) {
  if (SameText(AValue, FRangeStart)) return;
  FRangeStart = AValue;
  QuilMarkEdited();
}

void TIpRangeConfig::SetRangeEnd(const std::string& AValue) {
  if (SameText(AValue, FRangeEnd)) return;
  FRangeEnd = AValue;
  QuilMarkEdited();
}

void TIpRangeConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TIpRangeConfig*>(&ASource); LSource && LSource != this) {
    FRangeStart = LSource->FRangeStart;
    FRangeEnd = LSource->FRangeEnd;
  }
}

bool TIpRangeConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TIpRangeConfig*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID()) && GetName() == LOther->GetName() &&
         FRangeStart == LOther->FRangeStart && FRangeEnd == LOther->FRangeEnd;
}

void TDeploymentRootItem::Assign(const TObject& ASource) {
  const std::string LName = GetName();
  inherited::Assign(ASource);
  if (GetName().empty()) FName = LName;
}

// ---------------- installation rules ----------------

void TInstallationRuleOverview::SetIsActive(bool AValue) {
  if (AValue == FIsActive) return;
  FIsActive = AValue;
  QuilMarkEdited();
  if (!IsUpdatePending()) FOnActiveChanged.Invoke(this);
}

void TInstallationRuleOverview::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TInstallationRuleOverview*>(&ASource); LSource && LSource != this) {
    FIsActive = LSource->FIsActive;
    FPriority = LSource->FPriority;
  }
}

bool TInstallationRuleOverview::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TInstallationRuleOverview*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID()) && GetName() == LOther->GetName() &&
         FIsActive == LOther->FIsActive && FPriority == LOther->FPriority;
}

TInstallationRule::TInstallationRule() {
  FAccountIds.SetOnChange([this](TStringList&) { QuilMarkEdited(); });
  FCondition.SetOwner(this);
  FCondition.GetRootGroup().BindTable(ConditionBaseTableName, ConditionIdFieldName);
}

TInstallationRule::~TInstallationRule() { FAccountIds.SetOnChange(nullptr); }

void TInstallationRule::BeginUpdate() {
  inherited::BeginUpdate();
  FCondition.BeginUpdate();
}

void TInstallationRule::EndUpdate() {
  FCondition.EndUpdate();
  inherited::EndUpdate();
}

void TInstallationRule::ResetAction() {
  inherited::ResetAction();
  FCondition.ResetAction();
}

void TInstallationRule::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TInstallationRule*>(&ASource);
  if (!LSource) return;
  FDescription = LSource->FDescription;
  FAccountIds.Assign(LSource->FAccountIds);
  FCondition.Assign(LSource->FCondition);
}

bool TInstallationRule::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TInstallationRule*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && FDescription == LOther->FDescription &&
         FAccountIds.GetText() == LOther->FAccountIds.GetText() && FCondition.IsStateEqualTo(LOther->FCondition);
}

} // namespace quil

QUIL_DEFINE_CLASSES(
    quil::TComputer, quil::TNetworkComputer, quil::TActiveDirectoryComputer, quil::TIpRangeComputer,
    quil::TInventoryComputer, quil::TDeploymentCustomData, quil::TDeploymentRootChild, quil::TDomain,
    quil::TIpRangeConfig, quil::TIpv4RangeConfig, quil::TIPv4RangeGroup, quil::TDeploymentRootItem,
    quil::deploytree::TNetwork, quil::TIpRangeRoot, quil::TInstallationRuleOverview,
    quil::TInstallationRule);
