/*
 * Shared behaviour of start conditions: turning a local time into a moment for Evaluate, and
 * keeping a condition's ID, copied settings and storage consistent. The storage is keyed by the
 * condition's ID, so both ways of changing the ID here pass it on. Assign leaves the storage's
 * remembered state alone.
 */
#include "model/jobs/StartCondition.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// A local time with exactly one occurrence converts directly; any other count is resolved near the
// current UTC. The instant is in milliseconds, so a UTC value of 1.5 days becomes 129,600,000.
TConditionMoment TConditionMoment::Of(TDateTime ALocal) {
  TDateTime occurrences[2];
  // the clock is asked only to tell two occurrences apart
  const TDateTime utc =
      LocalTimeOccurrences(ALocal, occurrences) == 1 ? occurrences[0] : LocalToUtcNear(ALocal, UtcNow());
  return {ALocal, DateTimeToMSecs(utc)};
}

TStartCondition::~TStartCondition() = default;

TDateTime TStartCondition::CalcNextExecution(TDateTime ANow) {
  return Evaluate(TConditionMoment::Of(ANow));
}

bool TStartCondition::IsAlreadyRun() const noexcept {
  const auto* storage = dynamic_cast<const TRunOnceConditionStorage*>(FStorage.get());
  return storage && storage->GetIsAlreadyRun();
}

void TStartCondition::SetID(const std::string& AValue) {
  // A change of letter case alone is ignored, and the old spelling stays.
  if (SameText(GetID(), AValue))
    return;
  inherited::SetID(AValue);
  if (FStorage)
    FStorage->SetConditionId(GetID());
}

void TStartCondition::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartCondition*>(&ASource);
  if (!source || source == this)
    return;
  FConditionType = source->FConditionType;
  FRunOnce = source->FRunOnce;
  FEnabled = source->FEnabled;
  // Goes through the virtual setters so that a kind overriding them also sees the copied values.
  SetReEvaluateConditionBeforeRun(source->FReEvaluateConditionBeforeRun);
  SetSystemRunInfo(source->FSystemRunInfo);
  if (FStorage)
    FStorage->SetConditionId(GetID());
}

bool TStartCondition::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TStartCondition*>(&AObj);
  return other && SameText(other->GetID(), GetID());
}

// Stricter than Equals: the class must be identical and the ID must match in case as well. Two
// conditions without storage can be equal, but one with and one without cannot.
bool TStartCondition::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TStartCondition*>(&AObj);
  if (!other || &other->ClassInfo() != &ClassInfo())
    return false;
  if (GetID() != other->GetID() || GetAction() != other->GetAction() || !DeclaredFieldsEqual(*other) ||
      FReEvaluateConditionBeforeRun != other->FReEvaluateConditionBeforeRun)
    return false;
  if (!FStorage || !other->FStorage)
    return !FStorage && !other->FStorage;
  return FStorage->IsStateEqualTo(*other->FStorage);
}

QUIL_DEFINE_CLASSES(TStartCondition);

} // namespace quil
