#include "model/jobs/WakeUpConfig.h"

namespace quil {

void TStartConditionWakeUpConfig::Assign(const TObject& ASource) {
  if (const auto* LSource = dynamic_cast<const TStartConditionWakeUpConfig*>(&ASource))
    AssignDeclaredFields(*LSource);
}

bool TStartConditionWakeUpConfig::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TStartConditionWakeUpConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(TStartConditionWakeUpConfig);

} // namespace quil
