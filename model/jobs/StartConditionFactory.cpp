/*
 * Maps a kind of condition to its class and builds a ready-to-add condition from it. The lookup is
 * static and creates nothing; creation uses it and then fills in kind, run information, ID and
 * action. The run information is passed on as a plain pointer, so it has to outlive its use by the
 * created conditions.
 */
#include "model/jobs/StartConditionFactory.h"

#include "model/jobs/StartConditions.h"
#include "platform/rtl/Guid.h"

namespace quil {

const TClassInfo* TStartConditionFactory::ConditionClass(TCondition AConditionType) noexcept {
  switch (AConditionType) {
  case TCondition::coStartUp:
    return &TStartConditionOnStartUp::StaticClassInfo();
  case TCondition::coTimeFrame:
    return &TStartConditionOnTimeFrame::StaticClassInfo();
  case TCondition::coLogIn:
    return &TStartConditionOnLogin::StaticClassInfo();
  case TCondition::coConnect:
    return nullptr;
  case TCondition::coStartInterval:
    return &TStartConditionOnStartInterval::StaticClassInfo();
  case TCondition::coSpecificTime:
    return &TStartConditionOnSpecificTime::StaticClassInfo();
  case TCondition::coSpecificDate:
    return &TStartConditionOnSpecificDate::StaticClassInfo();
  case TCondition::coDayOfWeek:
    return &TStartConditionOnDayOfWeek::StaticClassInfo();
  case TCondition::coDayOfMonth:
    return &TStartConditionOnDayOfMonth::StaticClassInfo();
  case TCondition::coShutDown:
    return &TStartConditionOnShutDown::StaticClassInfo();
  case TCondition::coNow:
    return &TStartConditionOnNow::StaticClassInfo();
  case TCondition::coStartDate:
    return &TStartConditionOnStartDate::StaticClassInfo();
  case TCondition::coDelay:
    return &TStartConditionOnDelay::StaticClassInfo();
  }
  // Reached only by a value outside the listed kinds.
  return nullptr;
}

std::unique_ptr<TStartCondition> TStartConditionFactory::CreateCondition(TCondition AConditionType) {
  const TClassInfo* classRef = ConditionClass(AConditionType);
  // Callers have to expect null for a kind without a class.
  if (!classRef)
    return nullptr;
  // The cast is unchecked, so ConditionClass may return only classes derived from TStartCondition.
  std::unique_ptr<TStartCondition> condition(static_cast<TStartCondition*>(classRef->Create().release()));
  condition->SetConditionType(AConditionType);
  condition->SetSystemRunInfo(FSystemRunInfo);
  // Also passes the new ID to the storage, if the class created one.
  condition->SetID(NewGuidString());
  // Set last, so eaAdd replaces any action the setters above may have left.
  condition->SetAction(TElementAction::eaAdd);
  return condition;
}

} // namespace quil
