#include "model/jobs/JobUtils.h"

#include <algorithm>
#include <vector>

#include "model/jobs/StartConditions.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

TConditionExecutionMode CalcConditionExecMode(TCondition ACondition) noexcept {
  switch (ACondition) {
  case TCondition::coStartInterval:
    return TConditionExecutionMode::emRecurring;
  case TCondition::coStartUp:
  case TCondition::coLogIn:
  case TCondition::coSpecificDate:
  case TCondition::coShutDown:
  case TCondition::coNow:
  case TCondition::coStartDate:
    return TConditionExecutionMode::emSingleRun;
  default:
    return TConditionExecutionMode::emAll;
  }
}

std::unique_ptr<TStartConditionFacade> CreateManualJobStartCondition(TCondition ACondition) {
  auto LFacade = std::make_unique<TStartConditionFacade>();
  InitStartConditionForManualJob(*LFacade, ACondition);
  return LFacade;
}

void InitStartConditionForManualJob(TStartConditionFacade& AFacade, TCondition ACondition) {
  std::unique_ptr<TStartCondition> LCondition;
  if (ACondition == TCondition::coSpecificTime) LCondition = std::make_unique<TStartConditionOnSpecificTime>();
  else if (ACondition == TCondition::coShutDown) LCondition = std::make_unique<TStartConditionOnShutDown>();
  else throw EArgumentOutOfRangeException("Unsupported condition kind");
  AFacade.Clear();
  LCondition->SetAction(TElementAction::eaAdd);
  LCondition->SetID(NewGuidString());
  AFacade.GetConditions().Add(std::move(LCondition));
  AFacade.SetEnabled(false);
  AFacade.SetAction(TElementAction::eaAdd);
}

void SortJobsByPriority(TObjectList<TJob>& AJobs) {
  auto& LEvent = AJobs.OnChanged();
  const bool LWasEnabled = LEvent.Enabled();
  LEvent.SetEnabled(false);
  struct TRestore {
    TCollectionChangedEvent& Event;
    bool Enabled;
    ~TRestore() { Event.SetEnabled(Enabled); }
  } LRestore{LEvent, LWasEnabled};
  std::vector<TJob*> LSorted;
  LSorted.reserve(AJobs.Count());
  for (auto* j : AJobs) LSorted.push_back(j);
  std::stable_sort(LSorted.begin(), LSorted.end(),
                   [](const TJob* a, const TJob* b) { return a->GetPriority() < b->GetPriority(); });
  for (std::size_t i = 0; i < LSorted.size(); ++i) {
    const auto j = static_cast<std::size_t>(AJobs.IndexOf(LSorted[i]));
    if (j != i) AJobs.Move(j, i);
  }
}

} // namespace quil
