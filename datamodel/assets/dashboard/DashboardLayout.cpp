/*
 * Implements copying, comparing and parent tracking for layout trees, and for the records that
 * hold such a tree. A parent's element list owns its children, and each child keeps a plain
 * pointer back to the parent. That pointer is set and cleared by a handler subscribed to the list,
 * so code that edits a tree changes only the list. Assigning replaces the children with clones,
 * while comparing checks the class and fields first and then the nested elements.
 */
#include "datamodel/assets/dashboard/DashboardLayout.h"

#include <functional>

#include "core/data/RecordLists.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

namespace quil {

// Extract hands back ownership, and release() drops it again. Without that, the element would be
// deleted a second time while its destructor is already running.
TLayoutElement::~TLayoutElement() {
  // the parent's list must not keep a dangling element; extracting clears our parent link
  if (FParentElement)
    FParentElement->GetElements().Extract(this).release();
}

// Starts at the parent, so an element is not its own parent. A null argument gives false, because
// the loop ends before null is compared.
bool TLayoutElement::HasParent(const TLayoutElement* AElement) const {
  for (const TLayoutElement* p = FParentElement; p; p = p->FParentElement)
    if (p == AElement)
      return true;
  return false;
}

// Hashes the address to agree with Equals, which is identity: a clone with the same contents is
// another key.
std::int32_t TLayoutElement::GetHashCode() const {
  return static_cast<std::int32_t>(std::hash<const void*>{}(this));
}

void TLayoutElement::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLayoutElement*>(&ASource))
    AssignDeclaredFields(*source);
}

// Demands the exact same class, not just a related one. Derived comparisons rely on this when they
// static_cast the argument after the inherited call has returned true.
bool TLayoutElement::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLayoutElement*>(&AObj);
  return other && &AObj.ClassInfo() == &ClassInfo() && !IsDeleted() && DeclaredFieldsEqual(*other);
}

THierarchyLayoutElement::THierarchyLayoutElement() {
  FElementsSubscription =
      FElements.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        auto* element = static_cast<TLayoutElement*>(AItem);
        if (AAction == TCollectionChangedAction::caAdded) {
          // an element lives in one list only: a move takes it out of its old one
          if (element->FParentElement && element->FParentElement != this)
            element->FParentElement->GetElements().Extract(element).release();
          // Has to come after the extraction above: the old parent's handler runs during it and
          // sets this link to null.
          element->FParentElement = this;
        } else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted) {
          element->FParentElement = nullptr;
        }
      });
}

THierarchyLayoutElement::~THierarchyLayoutElement() {
  // Children are freed with the list, after this body. Were their parent links still set, each
  // child's destructor would try to extract itself from a list that is being destroyed.
  FElementsSubscription.Unsubscribe();
  for (TLayoutElement* element : FElements)
    element->FParentElement = nullptr;
}

void THierarchyLayoutElement::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // A named local, so it lives until the method returns and nested levels each hold their own.
  const TTreeWalkGuard level;
  auto source = dynamic_cast<const THierarchyLayoutElement*>(&ASource);
  // a source inside our own tree would be freed while it is copied
  if (source && source->HasParent(this)) {
    // The clone stands outside this tree, so the second Assign takes the normal path below. An
    // example is assigning a span to the layout that contains it.
    auto copy = source->Clone();
    Assign(*copy);
    return;
  }
  inherited::Assign(ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  FElements.Clear();
  // Each Add fires the constructor's handler, which points the clone at this element as its
  // parent.
  for (const TLayoutElement* element : source->FElements)
    FElements.Add(std::unique_ptr<TLayoutElement>(static_cast<TLayoutElement*>(element->Clone().release())));
}

bool THierarchyLayoutElement::IsStateEqualTo(const TQuilData& AObj) const {
  const TTreeWalkGuard level;
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const THierarchyLayoutElement&>(AObj)) &&
         ListsNestedStateEqual(FElements, static_cast<const THierarchyLayoutElement&>(AObj).FElements);
}

void TLayoutCell::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLayoutCell*>(&ASource))
    AssignCustomInfo(*source);
}

// Hook for derived cells, called at the end of Assign. A cell class overrides this to copy its own
// fields and needs no Assign of its own.
void TLayoutCell::AssignCustomInfo(const TLayoutCell&) {}

void TDashboardLayoutCell::AssignCustomInfo(const TLayoutCell& ASource) {
  inherited::AssignCustomInfo(ASource);
  auto source = dynamic_cast<const TDashboardLayoutCell*>(&ASource);
  if (!source)
    return;
  FWidgetClassId = source->FWidgetClassId;
  FDataID = source->FDataID;
  const TDashboardConfiguration* config = source->FConfiguration.get();
  if (!config) {
    FConfiguration.reset();
    return;
  }
  // Keeps the present configuration object when its class matches the source's. Otherwise a new
  // object of the source's class is created, since Assign cannot change the class of an existing
  // one.
  if (!FConfiguration || &FConfiguration->ClassInfo() != &config->ClassInfo())
    FConfiguration.reset(static_cast<TDashboardConfiguration*>(config->ClassInfo().Create().release()));
  FConfiguration->Assign(*config);
}

bool TDashboardLayoutCell::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj))
    return false;
  const auto& other = static_cast<const TDashboardLayoutCell&>(AObj);
  return DeclaredFieldsEqual(other) && NestedStateEqual(FConfiguration.get(), other.FConfiguration.get());
}

// Keeps the record and its embedded layout under one ID; setting only the inherited one would let
// them drift apart.
void TDashboardLayout::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FLayout.SetID(AValue);
}

void TDashboardLayout::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TDashboardLayout*>(&ASource)) {
    FUserId = source->FUserId;
    FLayout.Assign(source->FLayout);
  }
}

bool TDashboardLayout::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDashboardLayout*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && FUserId == other->FUserId &&
         FLayout.IsStateEqualTo(other->FLayout);
}

void TDashboardLayoutTemplate::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDashboardLayoutTemplate*>(&ASource);
  if (!source)
    return;
  // Three cases: no source layout removes ours, an existing layout is overwritten in place so
  // pointers to it stay valid, and a missing one is cloned.
  if (!source->FLayout)
    FLayout.reset();
  else if (FLayout)
    FLayout->Assign(*source->FLayout);
  else
    FLayout.reset(static_cast<TLayoutDefinition*>(source->FLayout->Clone().release()));
}

bool TDashboardLayoutTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         NestedStateEqual(FLayout.get(), static_cast<const TDashboardLayoutTemplate&>(AObj).FLayout.get());
}

QUIL_DEFINE_CLASSES(TLayoutElement, THierarchyLayoutElement, TLayoutSpan, TLayoutCell, TDashboardLayoutCell,
                    TLayoutDefinition, TDashboardLayout, TDashboardLayoutTemplateOverview, TDashboardLayoutTemplate);

} // namespace quil
