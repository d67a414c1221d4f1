/*
 * Keeps a list of recipients and finds them by ID, or for e-mail also by address. Deletion is
 * normally a mark on the entry, so lookups say whether marked entries count, and ResetAction later
 * clears the marks. Adding and removing set the collection itself to edited and then announce the
 * change.
 */
#include "model/inventory/AddresseeCollection.h"

#include "core/common/HashGuid.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

bool TAddressee::IsMatchingId(const std::string& AValue) const {
  return SameText(GetID(), AValue);
}

bool TAddressee::IsStateEqualTo(const TQuilData& AObj) const {
  // Comparing the addresses of the class descriptions demands exactly the same class, not merely a
  // related one.
  return &AObj.ClassInfo() == &ClassInfo() && SameText(AObj.GetID(), GetID()) && AObj.GetAction() == GetAction();
}

TEMailAddressee::TEMailAddressee() {
  UpdateId();
}

void TEMailAddressee::SetName(const std::string& AValue) {
  // The name must be stored first, because UpdateId computes the ID from GetName().
  inherited::SetName(AValue);
  UpdateId();
}

void TEMailAddressee::SetID(const std::string&) {
  UpdateId();
}

void TEMailAddressee::UpdateId() {
  // Calls the base version explicitly; the override in this class calls UpdateId again and would
  // recurse without end.
  TQuilData::SetID(GetHashGUID(LowerCase(GetName())));
}

bool TEMailAddressee::IsMatchingId(const std::string& AValue) const {
  return inherited::IsMatchingId(AValue) || SameText(GetName(), AValue);
}

std::vector<TAddressee*> TAddresseeCollection::GetActiveAddressees() const {
  std::vector<TAddressee*> result;
  for (TAddressee* item : FAddressees)
    if (!item->IsDeleted())
      result.push_back(item);
  return result;
}

bool TAddresseeCollection::AddAddressee(std::unique_ptr<TAddressee>& AAddressee) {
  auto tracker = UlvexLogger()->TrackMethod(this, "AddAddressee");
  if (!AAddressee) {
    UlvexLogger()->LogError("Parameter [AAddressee] is not assigned");
    return false;
  }
  // Entries marked deleted do not block, so adding a removed address again puts a new entry beside
  // the marked one.
  if (FindAddressee(AAddressee->GetID(), false))
    return false;
  FAddressees.Add(std::move(AAddressee));
  SetAction(TElementAction::eaEdit);
  DoChanged(this);
  return true;
}

TAddressee* TAddresseeCollection::FindAddressee(const std::string& AIdValue, bool AIgnoreAction) const {
  for (TAddressee* item : FAddressees)
    if (item->IsMatchingId(AIdValue) && (AIgnoreAction || !item->IsDeleted()))
      return item;
  return nullptr;
}

bool TAddresseeCollection::RemoveAddressee(const std::string& AIdValue, bool ARemoveFromList) {
  auto tracker = UlvexLogger()->TrackMethod(this, "RemoveAddressee");
  // The flag doubles as AIgnoreAction: marking an already marked entry answers false, while real
  // removal still finds it.
  TAddressee* item = FindAddressee(AIdValue, ARemoveFromList);
  if (!item)
    return false;
  if (ARemoveFromList)
    FAddressees.Remove(item);
  else
    item->SetAction(TElementAction::eaDelete);
  SetAction(TElementAction::eaEdit);
  DoChanged(this);
  return true;
}

std::string TAddresseeCollection::GetDisplayText() const {
  std::string result;
  for (const TAddressee* item : FAddressees)
    result += item->GetDisplayText() + "; ";
  // "A; B; " loses its last two characters. Without the test, an empty list would make size() - 2
  // wrap to a huge length.
  if (!result.empty())
    result.resize(result.size() - 2);
  return result;
}

void TAddresseeCollection::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TAddresseeCollection*>(&ASource);
  // Assigning to itself stops here, before the updater would get one list as both source and
  // target.
  if (!source || source == this)
    return;
  static const auto updater = std::make_shared<TCollectionUpdater<TAddressee>>(AllUpdateActions);
  updater->UpdateList(source->FAddressees, FAddressees);
}

bool TAddresseeCollection::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TAddresseeCollection*>(&AObj);
  return other && ListsStateEqual(FAddressees, other->FAddressees);
}

void TAddresseeCollection::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FAddressees);
}

QUIL_DEFINE_CLASSES(TAddressee, TQuilGroupAddressee, TEMailAddressee, TContactAddressee, TAddresseeCollection);

} // namespace quil
