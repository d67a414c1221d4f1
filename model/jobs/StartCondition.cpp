#include "model/jobs/StartCondition.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

TStartCondition::~TStartCondition() = default;

bool TStartCondition::IsAlreadyRun() const noexcept {
  const auto* LStorage = dynamic_cast<const TRunOnceConditionStorage*>(FStorage.get());
  return LStorage && LStorage->GetIsAlreadyRun();
}

void TStartCondition::SetID(const std::string& AValue) {
  if (SameText(GetID(), AValue)) return;
  inherited::SetID(AValue);
  if (FStorage) FStorage->SetConditionId(GetID());
}

void TStartCondition::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TStartCondition*>(&ASource);
  if (!LSource || LSource == this) return;
  FConditionType = LSource->FConditionType;
  FRunOnce = LSource->FRunOnce;
  FEnabled = LSource->FEnabled;
  SetReEvaluateConditionBeforeRun(LSource->FReEvaluateConditionBeforeRun);
  SetSystemRunInfo(LSource->FSystemRunInfo);
  if (FStorage) FStorage->SetConditionId(GetID());
}

bool TStartCondition::Equals(const TObject& AObj) const {
  const auto* LOther = dynamic_cast<const TStartCondition*>(&AObj);
  return LOther && SameText(LOther->GetID(), GetID());
}

bool TStartCondition::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TStartCondition*>(&AObj);
  if (!LOther || &LOther->ClassInfo() != &ClassInfo()) return false;
  if (GetID() != LOther->GetID() || GetAction() != LOther->GetAction() || !DeclaredFieldsEqual(*LOther) ||
      FReEvaluateConditionBeforeRun != LOther->FReEvaluateConditionBeforeRun)
    return false;
  if (!FStorage || !LOther->FStorage) return !FStorage && !LOther->FStorage;
  return FStorage->IsStateEqualTo(*LOther->FStorage);
}

QUIL_DEFINE_CLASSES(TStartCondition);

} // namespace quil
