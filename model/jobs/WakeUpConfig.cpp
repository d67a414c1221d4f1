/*
 * Copies and compares wake-up settings by their declared fields. An object of another class
 * changes nothing in Assign and is unequal in IsStateEqualTo.
 */
#include "model/jobs/WakeUpConfig.h"

namespace quil {

void TStartConditionWakeUpConfig::Assign(const TObject& ASource) {
  if (const auto* source = dynamic_cast<const TStartConditionWakeUpConfig*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TStartConditionWakeUpConfig::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TStartConditionWakeUpConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TStartConditionWakeUpConfig);

} // namespace quil
