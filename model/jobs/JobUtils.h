#pragma once
// Helpers around jobs: how a kind of condition repeats, start conditions of manual jobs,
// ordering jobs by priority, copies that keep what the conditions remember.

#include <memory>

#include "model/jobs/Job.h"
#include "model/jobs/JobManagement.h"
#include "model/jobs/StartConditionFacade.h"

namespace quil {

TConditionExecutionMode CalcConditionExecMode(TCondition ACondition) noexcept;

// A facade without owner job holding one switched-off condition of the kind (coSpecificTime
// or coShutDown); the caller owns it.
std::unique_ptr<TStartConditionFacade> CreateManualJobStartCondition(TCondition ACondition);
// Replaces the facade's conditions by one switched-off condition of the kind and marks the
// facade eaAdd. Any other kind raises EArgumentOutOfRangeException and leaves the facade as it
// was.
void InitStartConditionForManualJob(TStartConditionFacade& AFacade, TCondition ACondition);
// Ascending priority, without change notifications; equal priorities keep no particular order.
void SortJobsByPriority(TObjectList<TJob>& AJobs);
// A copy of the job whose conditions also hold their storages' states (a job's Assign leaves
// them out); when the condition lists do not match up, an error is logged and the copy keeps
// fresh storages.
std::unique_ptr<TJob> CopyJobWithStorages(const TJob& ASource);

} // namespace quil
