/*
 * Copies, compares and changes rights records and directory objects. Each Assign lets the base
 * class copy its part first and adds its own fields only if the source is of its class, so a
 * catalogue entry can fill the common part of an assignment. ToggleRightStatus checks the parent,
 * picks the next status, applies it through SetRightStatus, which marks the record as edited, and
 * may then reset the children.
 */
#include "datamodel/assets/users/AccessControl.h"

namespace quil {

// ---------------- TAdObjectInfo ----------------

void TAdObjectInfo::SetObjectGuid(const std::string& AValue) {
  FObjectGuid = AValue;
  // the object GUID is the record's ID; taking it is no edit
  FID = AValue;
  // Zero marks the cached hash as not computed, so none is kept from the old ID.
  FHashCode = 0;
}

void TAdObjectInfo::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAdObjectInfo*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TAdObjectInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAdObjectInfo*>(&AObj);
  return other && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// ---------------- TCustomRightElement ----------------

void TCustomRightElement::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomRightElement*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TCustomRightElement::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomRightElement*>(&AObj);
  return other && GetID() == other->GetID() && GetName() == other->GetName() && GetParentId() == other->GetParentId() &&
         DeclaredFieldsEqual(*other);
}

// ---------------- TRightAssignment ----------------

void TRightAssignment::SetRightStatus(TRightState AValue) {
  // Setting the present status again is no edit, so resetting a child that is already rsNone
  // leaves it unmarked.
  if (AValue == FRightStatus)
    return;
  FRightStatus = AValue;
  SetAction(TElementAction::eaEdit);
}

void TRightAssignment::ToggleRightStatus() {
  // a function changes only while the function it depends on is granted
  if (!GetParentId().empty())
    if (auto parent = dynamic_cast<const TRightAssignment*>(GetParent());
        parent && parent->GetRightStatus() != TRightState::rsGranted)
      return;
  TRightState next;
  switch (FRightStatus) {
  case TRightState::rsNone:
    next = TRightState::rsGranted;
    break;
  case TRightState::rsGranted:
    // From rsGranted a group goes on to rsDenied, a user back to rsNone; a further toggle takes
    // the denied group right to rsNone.
    next = FIsGroup ? TRightState::rsDenied : TRightState::rsNone;
    break;
  default:
    next = TRightState::rsNone;
    break;
  }
  SetRightStatus(next);
  // The children depend on this function, so their status is reset once it ends as rsDenied or
  // rsNone.
  if (next == TRightState::rsGranted)
    return;
  const TObjectListBase& children = GetChildren();
  for (std::size_t i = 0; i < children.Count(); ++i)
    if (auto child = dynamic_cast<TRightAssignment*>(children.ObjectAt(i)))
      child->SetRightStatus(TRightState::rsNone);
}

std::unique_ptr<TImmutableRightAssignment> TRightAssignment::CloneAsImmutable() const {
  auto clone = std::make_unique<TImmutableRightAssignment>();
  clone->Assign(*this);
  return clone;
}

void TRightAssignment::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TRightAssignment*>(&ASource); source && source != this) {
    AssignDeclaredFields(*source);
    // Written to the field directly because TImmutableRightAssignment overrides SetRightStatus to
    // do nothing; through the setter, CloneAsImmutable would always yield rsNone.
    FRightStatus = source->FRightStatus;
  }
}

bool TRightAssignment::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRightAssignment*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other) && FRightStatus == other->FRightStatus;
}

QUIL_DEFINE_CLASSES(TAdObjectInfo, TCustomRightElement, TRightItem, TRightAssignment, TImmutableRightAssignment);

} // namespace quil
