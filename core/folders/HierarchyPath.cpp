#include "core/folders/HierarchyPath.h"

namespace quil {

namespace {

constexpr char PathDelimiter = '\\';

} // namespace

IHierarchyPath* HierarchyPathOf(TObject* AItem) noexcept { return dynamic_cast<IHierarchyPath*>(AItem); }

TCustomHierarchyPath::TCustomHierarchyPath(TQuilData& AQuilData, bool AActive) : FData(AQuilData) {
  SetActive(AActive);
}

TCustomHierarchyPath::~TCustomHierarchyPath() { FChildrenSubscription.Unsubscribe(); }

void TCustomHierarchyPath::SetPath(const std::string& AValue) {
  std::string_view LPath = AValue;
  if (!LPath.empty() && LPath.back() == PathDelimiter) LPath.remove_suffix(1);
  if (LPath == FPath) return;
  FPath = LPath;
  Changed();
}

void TCustomHierarchyPath::SetFullPath(const std::string& AValue) {
  const auto LEnd = AValue.find_last_of("\\:");
  SetPath(LEnd == std::string::npos ? std::string() : AValue.substr(0, LEnd + 1));
}

std::string TCustomHierarchyPath::GetFullPath() const {
  return FPath.empty() ? FData.GetName() : FPath + PathDelimiter + FData.GetName();
}

void TCustomHierarchyPath::Changed() {
  if (FActive && !FData.IsUpdatePending()) NotifyChildren();
}

void THierarchyPath::Changed() {
  GetData().SetAction(TElementAction::eaEdit);
  TCustomHierarchyPath::Changed();
}

void TCustomHierarchyPath::NotifyChildren() {
  auto* LHierarchy = dynamic_cast<TQuilHierarchyData*>(&FData);
  if (!LHierarchy) return;
  const TObjectListBase& LChildren = LHierarchy->GetChildren();
  for (std::size_t i = 0; i < LChildren.Count(); ++i)
    if (IHierarchyPath* LChild = HierarchyPathOf(LChildren.ObjectAt(i))) LChild->ParentChanged(this);
}

void TCustomHierarchyPath::ParentChanged(IHierarchyPath* AParent) {
  if (FActive) SetPath(AParent ? AParent->GetFullPath() : std::string());
}

void TCustomHierarchyPath::SetActive(bool AValue) {
  if (AValue == FActive) return;
  FActive = AValue;
  auto* LHierarchy = dynamic_cast<TQuilHierarchyData*>(&FData);
  if (!LHierarchy) return;
  if (FActive) {
    FChildrenSubscription = LHierarchy->GetChildren().OnChanged().Subscribe(
        [this](TObjectListBase&, TObject* AChild, TCollectionChangedAction AAction) { HandleItemsChanged(AChild, AAction); });
    if (!FData.IsUpdatePending()) NotifyChildren();
  } else {
    FChildrenSubscription.Unsubscribe();
  }
}

void TCustomHierarchyPath::HandleItemsChanged(TObject* AChild, TCollectionChangedAction AAction) {
  IHierarchyPath* LChild = HierarchyPathOf(AChild);
  if (!LChild || FData.IsUpdatePending()) return;
  switch (AAction) {
  case TCollectionChangedAction::caAdded: LChild->ParentChanged(this); break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted: LChild->ParentChanged(nullptr); break;
  default: break;
  }
}

} // namespace quil
