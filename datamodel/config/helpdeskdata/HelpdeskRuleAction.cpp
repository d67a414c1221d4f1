/*
 * Decides equality by comparing class-info addresses, so a derived action differs from its base.
 */
#include "datamodel/config/helpdeskdata/HelpdeskRuleAction.h"

namespace quil {

bool THDRuleActionData::IsStateEqualTo(const TQuilData& AObj) const {
  return &AObj.ClassInfo() == &ClassInfo();
}

QUIL_DEFINE_CLASSES(THDRuleActionData);

} // namespace quil
