/*
 * Keeps the deployment tree's records consistent when they are edited, copied and compared.
 * Setters drop unchanged values, store the new one, mark the record edited and, for computers and
 * domains, derive the ID again from the names. Assign calls the base class first and then copies
 * fields directly, past the setters, while tree nodes update their child list and take the
 * children as their own. IsStateEqualTo mostly narrows the base result with the class's own
 * fields. An installation rule also passes its update brackets on to its condition.
 */
#include "datamodel/assets/deploytree/DeploymentTree.h"

#include "core/common/HashGuid.h"
#include "core/conversion/ConvertFunctions.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---------------- computers ----------------

std::string TComputer::GetComputedId() const {
  // Built from the current domain and name, so it has to be computed again after either changes.
  return GetHashGUID(FDomainName + GetName());
}

bool TComputer::IsSameComputer(std::string_view AComputerName) const {
  return SameText(GetName(), AComputerName);
}

void TComputer::UpdateId() {
  // Calls the virtual GetComputedId, so a descendant can change the formula without touching the
  // setters.
  FID = GetComputedId();
}

void TComputer::SetName(const std::string& AValue) {
  inherited::SetName(AValue);
  // Runs after the inherited setter, because the hash reads the name back through GetName.
  UpdateId();
}

void TComputer::SetDomainName(const std::string& AValue) {
  if (AValue == FDomainName)
    return;
  FDomainName = AValue;
  // Upper-casing first makes "corp" and "CORP" give one hash, the same value TDomain::SetName
  // computes as the domain's ID. That match ties a computer to its domain node.
  FHashedComputerDomain = GetHashGUID(UpperCase(AValue));
  QuilMarkEdited();
  // Must follow the assignment of FDomainName, which the ID is computed from.
  UpdateId();
}

std::string TComputer::GetIpAddressZeroFilled() const {
  std::string zeroFilled;
  // On failure an empty text is returned rather than whatever the conversion left in the buffer.
  return TryConvertDottedDecimalIP(FIpAddress, zeroFilled) ? zeroFilled : std::string();
}

void TComputer::SetIpAddress(const std::string& AValue) {
  if (AValue == FIpAddress)
    return;
  FIpAddress = AValue;
  QuilMarkEdited();
  UpdateId();
}

void TComputer::SetLastUpdate(TDateTime AValue) {
  // Does not mark the record edited, unlike the domain and address setters, so a new timestamp
  // alone does not make it count as changed by this setter.
  FLastUpdate = AValue;
}

std::string TComputer::GetDisplayLastUpdate() const {
  // The value -1 is the field's default and stands for no update; 0 is treated as a real date and
  // goes on to DateToStr.
  return FLastUpdate == -1 ? std::string() : DateToStr(FLastUpdate);
}

const TClassInfo* TComputer::ResolveSourceClass(std::string_view AClassName) {
  const TClassInfo* classRef = FindClass(AClassName);
  // The null test comes first, since an unknown name finds no class to ask for its ancestry.
  return classRef && classRef->InheritsFrom(TComputer::StaticClassInfo()) ? classRef : nullptr;
}

void TComputer::SetSourceClassName(const std::string& AValue) {
  // Compares with the effective name, so setting the record's own class name while none is stored
  // leaves the field empty. Unknown names and classes outside TComputer are dropped without an
  // error.
  if (AValue == GetSourceClassName() || !ResolveSourceClass(AValue))
    return;
  FSourceClassName = AValue;
  QuilMarkEdited();
}

void TComputer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TComputer*>(&ASource);
  if (!source || source == this)
    return;
  // Copies the fields directly: the hashed domain comes over as it is instead of being hashed
  // again, and the setters' edit marks are not triggered.
  FNodeType = source->FNodeType;
  FNetMessage = source->FNetMessage;
  FLastUpdate = source->FLastUpdate;
  FDomainName = source->FDomainName;
  FHashedComputerDomain = source->FHashedComputerDomain;
  FIpAddress = source->FIpAddress;
  FSourceClassName = source->FSourceClassName;
}

bool TComputer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TComputer*>(&AObj);
  // Requires the exact same class, not just a common base. IDs match regardless of case, but names
  // must match exactly, so "PC1" and "pc1" differ.
  return other && &other->ClassInfo() == &ClassInfo() && SameText(GetID(), other->GetID()) &&
         GetName() == other->GetName() && FSourceClassName == other->FSourceClassName && DeclaredFieldsEqual(*other);
}

void TIpRangeComputer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TIpRangeComputer*>(&ASource); source && source != this)
    FIpRangeId = source->FIpRangeId;
}

bool TIpRangeComputer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TIpRangeComputer*>(&AObj);
  // The cast is repeated here because the range ID is not visible through TComputer; the inherited
  // call does the exact class check.
  return other && inherited::IsStateEqualTo(AObj) && FIpRangeId == other->FIpRangeId;
}

void TInventoryComputer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TInventoryComputer*>(&ASource); source && source != this)
    FClientType = source->FClientType;
}

bool TInventoryComputer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TInventoryComputer*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && FClientType == other->FClientType;
}

// ---------------- tree nodes ----------------

TDeploymentCustomData::TDeploymentCustomData() {
  auto list = std::make_shared<TObjectList<TQuilData>>(true);
  // The raw pointer is taken before the list is moved into the base class, since the local pointer
  // is empty afterwards.
  FChildList = list.get();
  InitChildren(std::move(list));
  SetOwnsChildren(true);
}

void TDeploymentCustomData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDeploymentCustomData*>(&ASource);
  if (!source)
    return;
  // Brings the existing child list in line with the source's instead of replacing the list, so
  // FChildList stays valid.
  SharedCollectionUpdater<TDeploymentCustomData, TQuilData>().UpdateList(*source->FChildList, *FChildList);
  // Points every child at this node, whether it was already here or came with the update;
  // otherwise a child could refer to another parent.
  for (TQuilData* child : *FChildList)
    child->SetParent(this);
}

bool TDeploymentCustomData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDeploymentCustomData*>(&AObj);
  // The counts are compared here so that the loop below can index both lists with one counter.
  if (!other || &other->ClassInfo() != &ClassInfo() || !SameText(GetID(), other->GetID()) ||
      GetName() != other->GetName() || FChildList->Count() != other->FChildList->Count())
    return false;
  // Children are compared by position, so the same children in another order count as a different
  // state.
  for (std::size_t i = 0; i < FChildList->Count(); ++i)
    if (!(*FChildList)[i]->IsStateEqualTo(*(*other->FChildList)[i]))
      return false;
  return true;
}

void TDomain::SetName(const std::string& AValue) {
  inherited::SetName(AValue);
  // An empty name keeps the previous ID instead of replacing it with the hash of an empty text.
  if (!AValue.empty())
    FID = GetHashGUID(UpperCase(AValue));
}

void TDomain::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // The self check is needed again, because the early return in the inherited Assign does not end
  // this method.
  if (auto source = dynamic_cast<const TDomain*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TDomain::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDomain*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

void TIpRangeConfig::SetName(const std::string& AValue) {
  // A change of case alone is ignored: with "Lab" stored, setting "LAB" keeps "Lab" and never
  // reaches the inherited setter.
  if (SameText(AValue, GetName()))
    return;
  inherited::SetName(AValue);
}

void TIpRangeConfig::SetRangeStart(const std::string& AValue) {
  if (SameText(AValue, FRangeStart))
    return;
  FRangeStart = AValue;
  QuilMarkEdited();
}

void TIpRangeConfig::SetRangeEnd(const std::string& AValue) {
  if (SameText(AValue, FRangeEnd))
    return;
  FRangeEnd = AValue;
  QuilMarkEdited();
}

void TIpRangeConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TIpRangeConfig*>(&ASource); source && source != this) {
    FRangeStart = source->FRangeStart;
    FRangeEnd = source->FRangeEnd;
  }
}

bool TIpRangeConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TIpRangeConfig*>(&AObj);
  // Stricter than the setters: name and range ends are compared exactly, and only the ID ignores
  // case.
  return other && SameText(GetID(), other->GetID()) && GetName() == other->GetName() &&
         FRangeStart == other->FRangeStart && FRangeEnd == other->FRangeEnd;
}

void TDeploymentRootItem::Assign(const TObject& ASource) {
  // Saved before the inherited Assign, which may overwrite the name with the source's empty one.
  const std::string name = GetName();
  inherited::Assign(ASource);
  // Written to the field directly, so restoring the old name does not pass through SetName.
  if (GetName().empty())
    FName = name;
}

// ---------------- installation rules ----------------

void TInstallationRuleOverview::SetIsActive(bool AValue) {
  if (AValue == FIsActive)
    return;
  FIsActive = AValue;
  QuilMarkEdited();
  // During a pending update the event is left out and not made up for here; a listener has to read
  // the state itself once the update ends.
  if (!IsUpdatePending())
    FOnActiveChanged.Invoke(this);
}

void TInstallationRuleOverview::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TInstallationRuleOverview*>(&ASource); source && source != this) {
    // Set past SetIsActive, so taking over a state does not raise OnActiveChanged. The listeners
    // themselves are not copied either.
    FIsActive = source->FIsActive;
    FPriority = source->FPriority;
  }
}

bool TInstallationRuleOverview::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TInstallationRuleOverview*>(&AObj);
  return other && SameText(GetID(), other->GetID()) && GetName() == other->GetName() && FIsActive == other->FIsActive &&
         FPriority == other->FPriority;
}

TInstallationRule::TInstallationRule() {
  // Edits inside the account list bypass the rule's setters, so the list reports them and the rule
  // marks itself edited. The handler captures this and must not outlive the rule.
  FAccountIds.SetOnChange([this](TStringList&) { QuilMarkEdited(); });
  FCondition.SetOwner(this);
  // Ties the condition's root group to the network tree table and its computer name column before
  // any condition is loaded or edited.
  FCondition.GetRootGroup().BindTable(ConditionBaseTableName, ConditionIdFieldName);
}

TInstallationRule::~TInstallationRule() {
  // The list is destroyed after this body has run, so the handler is removed first; a late change
  // would otherwise call into a rule that is already being torn down.
  FAccountIds.SetOnChange(nullptr);
}

void TInstallationRule::BeginUpdate() {
  inherited::BeginUpdate();
  FCondition.BeginUpdate();
}

void TInstallationRule::EndUpdate() {
  // Closes in the reverse order of BeginUpdate: the condition finishes while the rule's own update
  // is still open.
  FCondition.EndUpdate();
  inherited::EndUpdate();
}

void TInstallationRule::ResetAction() {
  inherited::ResetAction();
  FCondition.ResetAction();
}

void TInstallationRule::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TInstallationRule*>(&ASource);
  if (!source)
    return;
  FDescription = source->FDescription;
  FAccountIds.Assign(source->FAccountIds);
  FCondition.Assign(source->FCondition);
}

bool TInstallationRule::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TInstallationRule*>(&AObj);
  // The accounts are compared as one text, so their order counts as well as their content.
  return other && inherited::IsStateEqualTo(AObj) && FDescription == other->FDescription &&
         FAccountIds.GetText() == other->FAccountIds.GetText() && FCondition.IsStateEqualTo(other->FCondition);
}

} // namespace quil

// Stands outside the namespace, so the names are qualified. All record classes of the header
// appear here, the nested deploytree::TNetwork included.
QUIL_DEFINE_CLASSES(quil::TComputer, quil::TNetworkComputer, quil::TActiveDirectoryComputer, quil::TIpRangeComputer,
                    quil::TInventoryComputer, quil::TDeploymentCustomData, quil::TDeploymentRootChild, quil::TDomain,
                    quil::TIpRangeConfig, quil::TIpv4RangeConfig, quil::TIPv4RangeGroup, quil::TDeploymentRootItem,
                    quil::deploytree::TNetwork, quil::TIpRangeRoot, quil::TInstallationRuleOverview,
                    quil::TInstallationRule);
