#include "datamodel/assets/dashboard/DashboardLayout.h"

#include <functional>

#include "core/data/RecordLists.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

namespace quil {

TLayoutElement::~TLayoutElement() {
  // the parent's list must not keep a dangling element; extracting clears our parent link
  if (FParentElement) FParentElement->GetElements().Extract(this).release();
}

bool TLayoutElement::HasParent(const TLayoutElement* AElement) const {
  for (const TLayoutElement* p = FParentElement; p; p = p->FParentElement)
    if (p == AElement) return true;
  return false;
}

std::int32_t TLayoutElement::GetHashCode() const {
  return static_cast<std::int32_t>(std::hash<const void*>{}(this));
}

void TLayoutElement::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLayoutElement*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TLayoutElement::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLayoutElement*>(&AObj);
  return LOther && &AObj.ClassInfo() == &ClassInfo() && !IsDeleted() && DeclaredFieldsEqual(*LOther);
}

THierarchyLayoutElement::THierarchyLayoutElement() {
  FElementsSubscription = FElements.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        auto* LElement = static_cast<TLayoutElement*>(AItem);
        if (AAction == TCollectionChangedAction::caAdded) {
          // an element lives in one list only: a move takes it out of its old one
          if (LElement->FParentElement && LElement->FParentElement != this)
            LElement->FParentElement->GetElements().Extract(LElement).release();
          LElement->FParentElement = this;
        } else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted) {
          LElement->FParentElement = nullptr;
        }
      });
}

THierarchyLayoutElement::~THierarchyLayoutElement() {
  FElementsSubscription.Unsubscribe();
  for (TLayoutElement* LElement : FElements) LElement->FParentElement = nullptr;
}

void THierarchyLayoutElement::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  const TTreeWalkGuard LLevel;
  auto LSource = dynamic_cast<const THierarchyLayoutElement*>(&ASource);
  // a source inside our own tree would be freed while it is copied
  if (LSource && LSource->HasParent(this)) {
    auto LCopy = LSource->Clone();
    Assign(*LCopy);
    return;
  }
  inherited::Assign(ASource);
  if (!LSource) return;
  AssignDeclaredFields(*LSource);
  FElements.Clear();
  for (const TLayoutElement* LElement : LSource->FElements)
    FElements.Add(std::unique_ptr<TLayoutElement>(static_cast<TLayoutElement*>(LElement->Clone().release())));
}

bool THierarchyLayoutElement::IsStateEqualTo(const TQuilData& AObj) const {
  const TTreeWalkGuard LLevel;
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const THierarchyLayoutElement&>(AObj)) &&
         ListsNestedStateEqual(FElements, static_cast<const THierarchyLayoutElement&>(AObj).FElements);
}

void TLayoutCell::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TLayoutCell*>(&ASource)) AssignCustomInfo(*LSource);
}

void TLayoutCell::AssignCustomInfo(const TLayoutCell&) {}

void TDashboardLayoutCell::AssignCustomInfo(const TLayoutCell& ASource) {
  inherited::AssignCustomInfo(ASource);
  auto LSource = dynamic_cast<const TDashboardLayoutCell*>(&ASource);
  if (!LSource) return;
  FWidgetClassId = LSource->FWidgetClassId;
  FDataID = LSource->FDataID;
  const TDashboardConfiguration* LConfig = LSource->FConfiguration.get();
  if (!LConfig) {
    FConfiguration.reset();
    return;
  }
  if (!FConfiguration || &FConfiguration->ClassInfo() != &LConfig->ClassInfo())
    FConfiguration.reset(static_cast<TDashboardConfiguration*>(LConfig->ClassInfo().Create().release()));
  FConfiguration->Assign(*LConfig);
}

bool TDashboardLayoutCell::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj)) return false;
  const auto& LOther = static_cast<const TDashboardLayoutCell&>(AObj);
  return DeclaredFieldsEqual(LOther) && NestedStateEqual(FConfiguration.get(), LOther.FConfiguration.get());
}

void TDashboardLayout::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FLayout.SetID(AValue);
}

void TDashboardLayout::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TDashboardLayout*>(&ASource)) {
    FUserId = LSource->FUserId;
    FLayout.Assign(LSource->FLayout);
  }
}

bool TDashboardLayout::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDashboardLayout*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && FUserId == LOther->FUserId &&
         FLayout.IsStateEqualTo(LOther->FLayout);
}

void TDashboardLayoutTemplate::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDashboardLayoutTemplate*>(&ASource);
  if (!LSource) return;
  if (!LSource->FLayout) FLayout.reset();
  else if (FLayout) FLayout->Assign(*LSource->FLayout);
  else FLayout.reset(static_cast<TLayoutDefinition*>(LSource->FLayout->Clone().release()));
}

bool TDashboardLayoutTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         NestedStateEqual(FLayout.get(), static_cast<const TDashboardLayoutTemplate&>(AObj).FLayout.get());
}

QUIL_DEFINE_CLASSES(
    TLayoutElement, THierarchyLayoutElement, TLayoutSpan, TLayoutCell, TDashboardLayoutCell,
    TLayoutDefinition, TDashboardLayout, TDashboardLayoutTemplateOverview, TDashboardLayoutTemplate);

} // namespace quil
