#include "model/inventory/AddresseeCollection.h"

#include "core/common/HashGuid.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

bool TAddressee::IsMatchingId(const std::string& AValue) const { return SameText(GetID(), AValue); }

bool TAddressee::IsStateEqualTo(const TQuilData& AObj) const {
  return &AObj.ClassInfo() == &ClassInfo() && SameText(AObj.GetID(), GetID()) && AObj.GetAction() == GetAction();
}

TEMailAddressee::TEMailAddressee() { UpdateId(); }

void TEMailAddressee::SetName(const std::string& AValue) {
  inherited::SetName(AValue);
  UpdateId();
}

void TEMailAddressee::SetID(const std::string&) { UpdateId(); }

void TEMailAddressee::UpdateId() { TQuilData::SetID(GetHashGUID(LowerCase(GetName()))); }

bool TEMailAddressee::IsMatchingId(const std::string& AValue) const {
  return inherited::IsMatchingId(AValue) || SameText(GetName(), AValue);
}

std::vector<TAddressee*> TAddresseeCollection::GetActiveAddressees() const {
  std::vector<TAddressee*> LResult;
  for (TAddressee* LItem : FAddressees)
    if (!LItem->IsDeleted()) LResult.push_back(LItem);
  return LResult;
}

bool TAddresseeCollection::AddAddressee(std::unique_ptr<TAddressee>& AAddressee) {
  auto LTracker = UlvexLogger()->TrackMethod(this, "AddAddressee");
  if (!AAddressee) {
    UlvexLogger()->LogError("Parameter [AAddressee] is not assigned");
    return false;
  }
  if (FindAddressee(AAddressee->GetID(), false)) return false;
  FAddressees.Add(std::move(AAddressee));
  SetAction(TElementAction::eaEdit);
  DoChanged(this);
  return true;
}

TAddressee* TAddresseeCollection::FindAddressee(const std::string& AIdValue, bool AIgnoreAction) const {
  for (TAddressee* LItem : FAddressees)
    if (LItem->IsMatchingId(AIdValue) && (AIgnoreAction || !LItem->IsDeleted())) return LItem;
  return nullptr;
}

bool TAddresseeCollection::RemoveAddressee(const std::string& AIdValue, bool ARemoveFromList) {
  auto LTracker = UlvexLogger()->TrackMethod(this, "RemoveAddressee");
  TAddressee* LItem = FindAddressee(AIdValue, ARemoveFromList);
  if (!LItem) return false;
  if (ARemoveFromList)
    FAddressees.Remove(LItem);
  else
    LItem->SetAction(TElementAction::eaDelete);
  SetAction(TElementAction::eaEdit);
  DoChanged(this);
  return true;
}

std::string TAddresseeCollection::GetDisplayText() const {
  std::string LResult;
  for (const TAddressee* LItem : FAddressees) LResult += LItem->GetDisplayText() + "; ";
  if (!LResult.empty()) LResult.resize(LResult.size() - 2);
  return LResult;
}

void TAddresseeCollection::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TAddresseeCollection*>(&ASource);
  if (!LSource || LSource == this) return;
  static const auto LUpdater = std::make_shared<TCollectionUpdater<TAddressee>>(AllUpdateActions);
  LUpdater->UpdateList(LSource->FAddressees, FAddressees);
}

bool TAddresseeCollection::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TAddresseeCollection*>(&AObj);
  return LOther && ListsStateEqual(FAddressees, LOther->FAddressees);
}

void TAddresseeCollection::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FAddressees);
}

QUIL_DEFINE_CLASSES(
    TAddressee, TQuilGroupAddressee, TEMailAddressee, TContactAddressee, TAddresseeCollection);

} // namespace quil
