#include "datamodel/assets/users/AccessControl.h"

namespace quil {

// ---------------- TAdObjectInfo ----------------

void TAdObjectInfo::SetObjectGuid(const std::string& AValue) {
  FObjectGuid = AValue;
  // the object GUID is the record's ID; taking it is no edit
  FID = AValue;
  FHashCode = 0;
}

void TAdObjectInfo::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAdObjectInfo*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TAdObjectInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TAdObjectInfo*>(&AObj);
  return LOther && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

// ---------------- TCustomRightElement ----------------

void TCustomRightElement::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomRightElement*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TCustomRightElement::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TCustomRightElement*>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetName() == LOther->GetName() &&
         GetParentId() == LOther->GetParentId() && DeclaredFieldsEqual(*LOther);
}

// ---------------- TRightAssignment ----------------

void TRightAssignment::SetRightStatus(TRightState AValue) {
  if (AValue == FRightStatus) return;
  FRightStatus = AValue;
  SetAction(TElementAction::eaEdit);
}

void TRightAssignment::ToggleRightStatus() {
  // a function changes only while the function it depends on is granted
  if (!GetParentId().empty())
    if (auto LParent = dynamic_cast<const TRightAssignment*>(GetParent());
        LParent && LParent->GetRightStatus() != TRightState::rsGranted)
      return;
  TRightState LNext;
  switch (FRightStatus) {
  case TRightState::rsNone: LNext = TRightState::rsGranted; break;
  case TRightState::rsGranted: LNext = FIsGroup ? TRightState::rsDenied : TRightState::rsNone; break;
  default: LNext = TRightState::rsNone; break;
  }
  SetRightStatus(LNext);
  if (LNext == TRightState::rsGranted) return;
  const TObjectListBase& LChildren = GetChildren();
  for (std::size_t i = 0; i < LChildren.Count(); ++i)
    if (auto LChild = dynamic_cast<TRightAssignment*>(LChildren.ObjectAt(i)))
      LChild->SetRightStatus(TRightState::rsNone);
}

std::unique_ptr<TImmutableRightAssignment> TRightAssignment::CloneAsImmutable() const {
  auto LClone = std::make_unique<TImmutableRightAssignment>();
  LClone->Assign(*this);
  return LClone;
}

void TRightAssignment::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TRightAssignment*>(&ASource); LSource && LSource != this) {
    AssignDeclaredFields(*LSource);
    FRightStatus = LSource->FRightStatus;
  }
}

bool TRightAssignment::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TRightAssignment*>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther) &&
         FRightStatus == LOther->FRightStatus;
}

QUIL_DEFINE_CLASSES(
    TAdObjectInfo, TCustomRightElement, TRightItem, TRightAssignment, TImmutableRightAssignment);

} // namespace quil
