/*
 * Holds what conditions remember between evaluations and moves it through the serializer, copies
 * and comparisons. Each kind extends the base step with its own values, and AfterLoad then adjusts
 * a storage that has just been read. The interval storage pairs its local LastRun with a UTC
 * instant, and derives that instant again when LastRun no longer matches the value it was worked
 * out for.
 */
#include "model/jobs/StartConditionStorage.h"

#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "model/jobs/StartCondition.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// An owner still being constructed may not have its final ID yet; its SetID passes later changes
// on.
TStartConditionStorage::TStartConditionStorage(TStartCondition* AOwner) : FOwner(AOwner) {
  if (FOwner)
    FConditionId = FOwner->GetID();
}

// The condition's ID is the storage's key and part of its state; the data-root part is not.
void TStartConditionStorage::Assign(const TObject& ASource) {
  if (const auto* source = dynamic_cast<const TStartConditionStorage*>(&ASource))
    FConditionId = source->FConditionId;
}

bool TStartConditionStorage::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TStartConditionStorage*>(&AObj);
  return other && SameText(other->FConditionId, FConditionId);
}

bool TStartConditionStorage::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TStartConditionStorage*>(&AObj);
  // Inheritance in both directions means the same class, which lets the derived comparisons use
  // static_cast after this check.
  return other && other->ClassInfo().InheritsFrom(ClassInfo()) && ClassInfo().InheritsFrom(other->ClassInfo()) &&
         SameText(other->FConditionId, FConditionId);
}

void TStartConditionStorage::Serialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), FConditionId);
}

void TStartConditionStorage::Deserialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), FConditionId);
}

void TRunOnceConditionStorage::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // A source of another kind contributes only its ConditionId.
  if (const auto* source = dynamic_cast<const TRunOnceConditionStorage*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TRunOnceConditionStorage::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TRunOnceConditionStorage&>(AObj));
}

void TRunOnceConditionStorage::AfterLoad() {
  inherited::AfterLoad();
  // Without an owner there is no RunOnce to consult, so the loaded flag stays.
  if (GetOwner() && !GetOwner()->GetRunOnce())
    FIsAlreadyRun = false;
}

void TStartConditionOnStartIntervalStorage::SetLastRunAt(TDateTime ALocal, std::int64_t AUtc) noexcept {
  FLastRun = ALocal;
  // Records which LastRun the instant belongs to, so GetLastRunUtc returns it without deriving it.
  FLastRunUtcOf = ALocal;
  FLastRunUtc = AUtc;
}

std::int64_t TStartConditionOnStartIntervalStorage::GetLastRunUtc() {
  // any other write of LastRun leaves the instant behind
  if (FLastRunUtcOf && *FLastRunUtcOf == FLastRun)
    return FLastRunUtc;
  TDateTime occurrences[2];
  const std::int64_t now = DateTimeToMSecs(UtcNow());
  // Fallback for a local time with no occurrence, or with none up to now.
  std::int64_t utc = DateTimeToMSecs(LocalToUtc(FLastRun));
  // Tries the latest occurrence first. If 02:30 occurs at 00:30 and 01:30 UTC, a clock at 01:00
  // UTC selects 00:30 and a clock at 05:00 selects 01:30.
  for (int i = LocalTimeOccurrences(FLastRun, occurrences) - 1; i >= 0; --i)
    if (const std::int64_t at = DateTimeToMSecs(occurrences[i]); at <= now) {
      utc = at;
      break;
    }
  // Keeps the choice, so later calls give the same instant even after the clock has passed the
  // other occurrence.
  FLastRunUtcOf = FLastRun;
  FLastRunUtc = utc;
  return utc;
}

void TStartConditionOnStartIntervalStorage::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnStartIntervalStorage*>(&ASource)) {
    AssignDeclaredFields(*source);
    // Copied along because deriving the instant again could pick the other occurrence of a
    // repeated hour.
    FLastRunUtcOf = source->FLastRunUtcOf;
    FLastRunUtc = source->FLastRunUtc;
  }
}

void TStartConditionOnStartIntervalStorage::AfterLoad() {
  inherited::AfterLoad();
  // Called for the instant it stores; the result itself is not needed.
  GetLastRunUtc();
}

bool TStartConditionOnStartIntervalStorage::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const TStartConditionOnStartIntervalStorage&>(AObj));
}

QUIL_DEFINE_CLASSES(TStartConditionStorage, TRunOnceConditionStorage, TStartConditionOnStartIntervalStorage);

} // namespace quil
