/*
 * Keeps the path text of an item and, while tracking is active, passes changes down the tree. A
 * new path runs from SetPath through Changed and NotifyChildren to ParentChanged of each child,
 * which sets its own path and so repeats the round one level deeper. A subscription to the child
 * list covers items that come or go later.
 */
#include "core/folders/HierarchyPath.h"

namespace quil {

namespace {

constexpr char PathDelimiter = '\\';

} // namespace

IHierarchyPath* HierarchyPathOf(TObject* AItem) noexcept {
  return dynamic_cast<IHierarchyPath*>(AItem);
}

TCustomHierarchyPath::TCustomHierarchyPath(TQuilData& AQuilData, bool AActive) : FData(AQuilData) {
  SetActive(AActive);
}

TCustomHierarchyPath::~TCustomHierarchyPath() {
  // The handler captures this object, so it must not outlive it.
  FChildrenSubscription.Unsubscribe();
}

void TCustomHierarchyPath::SetPath(const std::string& AValue) {
  std::string_view path = AValue;
  // One trailing delimiter is dropped, so "A\" and "A" count as the same path and GetFullPath does
  // not double it.
  if (!path.empty() && path.back() == PathDelimiter)
    path.remove_suffix(1);
  if (path == FPath)
    return;
  FPath = path;
  Changed();
}

void TCustomHierarchyPath::SetFullPath(const std::string& AValue) {
  // The separator stays in the cut: "C:\A" gives "C:\", stored as "C:". Without any separator the
  // path becomes empty.
  const auto end = AValue.find_last_of("\\:");
  SetPath(end == std::string::npos ? std::string() : AValue.substr(0, end + 1));
}

std::string TCustomHierarchyPath::GetFullPath() const {
  return FPath.empty() ? FData.GetName() : FPath + PathDelimiter + FData.GetName();
}

void TCustomHierarchyPath::Changed() {
  if (FActive && !FData.IsUpdatePending())
    NotifyChildren();
}

void THierarchyPath::Changed() {
  // Runs even with tracking off, which stops only the notice to the children.
  GetData().SetAction(TElementAction::eaEdit);
  TCustomHierarchyPath::Changed();
}

void TCustomHierarchyPath::NotifyChildren() {
  auto* hierarchy = dynamic_cast<TQuilHierarchyData*>(&FData);
  if (!hierarchy)
    return;
  const TObjectListBase& children = hierarchy->GetChildren();
  for (std::size_t i = 0; i < children.Count(); ++i)
    if (IHierarchyPath* child = HierarchyPathOf(children.ObjectAt(i)))
      child->ParentChanged(this);
}

void TCustomHierarchyPath::ParentChanged(IHierarchyPath* AParent) {
  // An inactive child keeps its path, and the change goes no deeper through it.
  if (FActive)
    SetPath(AParent ? AParent->GetFullPath() : std::string());
}

void TCustomHierarchyPath::SetActive(bool AValue) {
  if (AValue == FActive)
    return;
  FActive = AValue;
  auto* hierarchy = dynamic_cast<TQuilHierarchyData*>(&FData);
  if (!hierarchy)
    return;
  if (FActive) {
    FChildrenSubscription = hierarchy->GetChildren().OnChanged().Subscribe(
        [this](TObjectListBase&, TObject* AChild, TCollectionChangedAction AAction) {
          HandleItemsChanged(AChild, AAction);
        });
    if (!FData.IsUpdatePending())
      NotifyChildren();
  } else {
    FChildrenSubscription.Unsubscribe();
  }
}

void TCustomHierarchyPath::HandleItemsChanged(TObject* AChild, TCollectionChangedAction AAction) {
  IHierarchyPath* child = HierarchyPathOf(AChild);
  if (!child || FData.IsUpdatePending())
    return;
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    child->ParentChanged(this);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    child->ParentChanged(nullptr);
    break;
  default:
    break;
  }
}

} // namespace quil
