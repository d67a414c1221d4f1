#include "model/jobs/StartConditionFactory.h"

#include "model/jobs/StartConditions.h"
#include "platform/rtl/Guid.h"

namespace quil {

const TClassInfo* TStartConditionFactory::ConditionClass(TCondition AConditionType) noexcept {
  switch (AConditionType) {
  case TCondition::coStartUp: return &TStartConditionOnStartUp::StaticClassInfo();
  case TCondition::coTimeFrame: return &TStartConditionOnTimeFrame::StaticClassInfo();
  case TCondition::coLogIn: return &TStartConditionOnLogin::StaticClassInfo();
  case TCondition::coConnect: return nullptr;
  case TCondition::coStartInterval: return &TStartConditionOnStartInterval::StaticClassInfo();
  case TCondition::coSpecificTime: return &TStartConditionOnSpecificTime::StaticClassInfo();
  case TCondition::coSpecificDate: return &TStartConditionOnSpecificDate::StaticClassInfo();
  case TCondition::coDayOfWeek: return &TStartConditionOnDayOfWeek::StaticClassInfo();
  case TCondition::coDayOfMonth: return &TStartConditionOnDayOfMonth::StaticClassInfo();
  case TCondition::coShutDown: return &TStartConditionOnShutDown::StaticClassInfo();
  case TCondition::coNow: return &TStartConditionOnNow::StaticClassInfo();
  case TCondition::coStartDate: return &TStartConditionOnStartDate::StaticClassInfo();
  case TCondition::coDelay: return &TStartConditionOnDelay::StaticClassInfo();
  }
  return nullptr;
}

std::unique_ptr<TStartCondition> TStartConditionFactory::CreateCondition(TCondition AConditionType) {
  const TClassInfo* LClass = ConditionClass(AConditionType);
  if (!LClass) return nullptr;
  std::unique_ptr<TStartCondition> LCondition(static_cast<TStartCondition*>(LClass->Create().release()));
  LCondition->SetConditionType(AConditionType);
  LCondition->SetSystemRunInfo(FSystemRunInfo);
  LCondition->SetID(NewGuidString());
  LCondition->SetAction(TElementAction::eaAdd);
  return LCondition;
}

} // namespace quil
