/*
 * Stateless helpers that classify kinds of condition, fill facades for manual jobs, sort job lists
 * and copy jobs. Creating a facade runs the same initialisation as refilling an existing one, so
 * both accept the same two kinds. The order of steps matters when filling a facade, because the
 * facade reacts to changes in the conditions it holds.
 */
#include "model/jobs/JobUtils.h"

#include <algorithm>
#include <vector>

#include "core/logging/UlvexLogger.h"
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
  auto facade = std::make_unique<TStartConditionFacade>();
  InitStartConditionForManualJob(*facade, ACondition);
  return facade;
}

void InitStartConditionForManualJob(TStartConditionFacade& AFacade, TCondition ACondition) {
  // Built before the facade is touched, so an unsupported kind throws while the old conditions are
  // still in place.
  std::unique_ptr<TStartCondition> condition;
  if (ACondition == TCondition::coSpecificTime)
    condition = std::make_unique<TStartConditionOnSpecificTime>();
  else if (ACondition == TCondition::coShutDown)
    condition = std::make_unique<TStartConditionOnShutDown>();
  else
    throw EArgumentOutOfRangeException("Unsupported condition kind");
  AFacade.Clear();
  condition->SetAction(TElementAction::eaAdd);
  condition->SetID(NewGuidString());
  AFacade.GetConditions().Add(std::move(condition));
  // Has to follow Add, as it reaches only conditions already in the list.
  AFacade.SetEnabled(false);
  // Comes last because a change event from the contained condition marks the facade eaEdit.
  AFacade.SetAction(TElementAction::eaAdd);
}

void SortJobsByPriority(TObjectList<TJob>& AJobs) {
  auto& event = AJobs.OnChanged();
  const bool wasEnabled = event.Enabled();
  event.SetEnabled(false);
  // Restores the earlier state on an exception too; a list that was already silent stays silent.
  struct TRestore {
    TCollectionChangedEvent& Event;
    bool Enabled;
    ~TRestore() { Event.SetEnabled(Enabled); }
  } restore{event, wasEnabled};
  std::vector<TJob*> sorted;
  sorted.reserve(AJobs.Count());
  for (auto* j : AJobs)
    sorted.push_back(j);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TJob* a, const TJob* b) { return a->GetPriority() < b->GetPriority(); });
  // Positions before i are final, so j is never below i. Priorities 3, 1, 2 become 1, 3, 2 and
  // then 1, 2, 3.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const auto j = static_cast<std::size_t>(AJobs.IndexOf(sorted[i]));
    if (j != i)
      AJobs.Move(j, i);
  }
}

std::unique_ptr<TJob> CopyJobWithStorages(const TJob& ASource) {
  auto copy = std::make_unique<TJob>();
  copy->Assign(ASource);
  const auto& from = ASource.GetCondition().GetConditions();
  const auto& to = copy->GetCondition().GetConditions();
  if (from.Count() != to.Count()) {
    UlvexLogger()->LogError("Failed to assign storages, as both lists contain different amounts of items");
    return copy;
  }
  // Pairs conditions by index, so it relies on Assign keeping their order.
  for (std::size_t i = 0; i < from.Count(); ++i)
    if (from[i]->GetStorage() && to[i]->GetStorage())
      to[i]->GetStorage()->Assign(*from[i]->GetStorage());
  return copy;
}

} // namespace quil
