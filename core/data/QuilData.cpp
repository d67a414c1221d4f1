/*
 * Keeps a data item's identity, parent link and edit state, and lets a hierarchy item follow its
 * children list. Setters store the value first and then pass a state through SetAction, which
 * applies ChangeAction and raises the change event only if the state really moved. Assign and
 * ForceAction write the fields directly and so stay silent. In a hierarchy item, the subscription
 * made by InitChildren routes list changes to ChildrenChanged, which sets or clears each child's
 * parent.
 */
#include "core/data/QuilData.h"

#include "core/data/QuilExceptions.h"
#include "core/data/RecordRef.h"
#include "core/text/UlvexStringUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// The anchor can outlive the item; detaching it makes the remaining references read as none
// instead of dangling.
TQuilData::~TQuilData() {
  if (FAnchor)
    detail::DetachAnchor(FAnchor);
}

void TQuilData::Assign(const TObject& ASource) {
  const auto* source = dynamic_cast<const TQuilData*>(&ASource);
  if (!source || source == this)
    return;
  FAction = source->GetAction();
  // Must precede AssignParent, which compares the present parent's ID with the newly copied
  // FParentId.
  FParentId = source->FParentId;
  AssignParent(*source);
  FID = source->GetID();
  FName = source->GetName();
  FHashCode = source->FHashCode;
}

void TQuilData::AssignParent(const TQuilData& ASource) {
  // keep our parent object when the source has none and ours still matches the parent ID
  const TQuilData* parent = GetParent();
  if (!ASource.GetParent() && parent && parent->GetID() == FParentId)
    return;
  FParent = ASource.FParent;
}

void TQuilData::DoChanged(TObject* ASender) {
  if (FOnChanged && FOnChanged->CanInvoke())
    FOnChanged->Invoke(ASender);
}

// A request made during an update is dropped, not queued: the setters still store their values,
// but EndUpdate replays neither state nor event.
void TQuilData::SetAction(TElementAction AValue) {
  if (IsUpdatePending())
    return;
  if (ChangeAction(FAction, AValue))
    DoChanged(this);
}

void TQuilData::SetParentId(const std::string& AValue) {
  if (SameText(FParentId, AValue))
    return;
  FParentId = AValue;
  SetAction(TElementAction::eaMove);
}

// Unlike the other setters, leaves the edit state alone. An ID differing only in ASCII case counts
// as the same, so the old spelling stays.
void TQuilData::SetID(const std::string& AValue) {
  if (SameText(FID, AValue))
    return;
  FID = AValue;
  // Zero marks the hash as not computed; without this, GetHashCode would go on answering for the
  // old ID.
  FHashCode = 0;
}

void TQuilData::SetName(const std::string& AValue) {
  if (FName == AValue)
    return;
  FName = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQuilData::BeginUpdate() {
  ++FUpdateCount;
}

void TQuilData::EndUpdate() {
  // A surplus call is ignored, so the count never goes negative and a later BeginUpdate still
  // takes effect.
  if (FUpdateCount > 0)
    --FUpdateCount;
}

void TQuilData::ResetAction() {
  FAction = TElementAction::eaNone;
}

void TQuilData::ForceAction(TElementAction AValue) {
  FAction = AValue;
}

bool TQuilData::IsStateEqualTo(const TQuilData&) const {
  throw ENotImplemented::CreateFmt("{}.IsStateEqualTo", ClassName());
}

bool TQuilData::IsDeleted() const {
  const auto a = GetAction();
  return a == TElementAction::eaDelete || a == TElementAction::eaAddedButDeleted;
}

// An eaDelete item counts as both deleted and modified, an eaAddedButDeleted one only as deleted.
bool TQuilData::IsModified() const {
  const auto a = GetAction();
  return a != TElementAction::eaNone && a != TElementAction::eaAddedButDeleted;
}

std::unique_ptr<TQuilData> TQuilData::Clone() const {
  auto object = ClassInfo().Create();
  auto* data = dynamic_cast<TQuilData*>(object.get());
  // Checked while object still owns the instance, so that one of the wrong class is freed when
  // this throws.
  if (!data)
    throw EInvalidOperation::CreateFmt("{} creates no data item", ClassName());
  object.release();
  std::unique_ptr<TQuilData> clone(data);
  clone->Assign(*this);
  return clone;
}

bool TQuilData::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TQuilData*>(&AObj);
  return other && SameText(other->GetID(), GetID());
}

std::int32_t TQuilData::GetHashCode() const {
  if (FHashCode == 0) {
    // over the upper-cased ID: equal IDs ignoring case hash alike
    FHashCode = CalculateHash(UpperCase(GetID()));
  }
  return FHashCode;
}

TNotifyEvent& TQuilData::GetOnChanged() {
  if (!FOnChanged)
    FOnChanged = std::make_unique<TNotifyEvent>();
  return *FOnChanged;
}

void TQuilData::TriggerChanged() {
  DoChanged(this);
}

// Items without a kind fall back to their class name as the key.
std::string TQuilData::GetDataVersionKey() const {
  return HasQuilItemKind() ? CalcDataVersionKey(GetQuilItemKind()) : ClassName();
}

std::string TQuilData::GetDeleteFolderPermissionId() const {
  throw ENotImplemented::CreateFmt(
      "{}.GetDeleteFolderPermissionId - You must return the corresponding QUIL permission id", ClassName());
}

std::string TQuilData::GetDeleteItemPermissionId() const {
  throw ENotImplemented::CreateFmt(
      "{}.GetDeleteItemPermissionId - You must return the corresponding QUIL permission id", ClassName());
}

// ---- TQuilHierarchyData ----

TQuilHierarchyData::TQuilHierarchyData() {
  // During construction the virtual call reaches this class's own CreateChildrenList, so a
  // descendant's override has no effect here.
  InitChildren(CreateChildrenList());
}

// The handler captures this, and the list is shared and may live on, so it must be disconnected
// before the item goes.
TQuilHierarchyData::~TQuilHierarchyData() {
  FChildrenSubscription.Unsubscribe();
  if (FChildren)
    FChildren->OnChanged().Clear();
}

std::shared_ptr<TObjectListBase> TQuilHierarchyData::CreateChildrenList() {
  return std::make_shared<TObjectList<TQuilData>>(false);
}

void TQuilHierarchyData::InitChildren(std::shared_ptr<TObjectListBase> AList) {
  if (!AList || !AList->ItemClass().InheritsFrom(TQuilData::StaticClassInfo()))
    throw EArgumentException("A children list holds data items");
  // Done before FChildren is replaced, so that changes in the former list no longer alter parents
  // here.
  FChildrenSubscription.Unsubscribe();
  FChildren = std::move(AList);
  FChildren->SetOwnsObjects(FOwnsChildren);
  FChildrenSubscription = FChildren->OnChanged().Subscribe(
      [this](TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction) {
        ChildrenChanged(ASender, AItem, AAction);
      });
}

void TQuilHierarchyData::SetOwnsChildren(bool AValue) {
  if (AValue == FOwnsChildren)
    return;
  FOwnsChildren = AValue;
  FChildren->SetOwnsObjects(AValue);
}

void TQuilHierarchyData::ChildrenChanged(TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
  // The cast is unchecked because InitChildren accepts only lists whose item class derives from
  // TQuilData.
  auto* item = static_cast<TQuilData*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    // Only the object link follows the list; FParentId and the edit state stay as they were.
    item->SetParent(this);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    item->SetParent(nullptr);
    break;
  default:
    break;
  }
}

QUIL_DEFINE_CLASSES(TQuilData, TQuilHierarchyData);

} // namespace quil
