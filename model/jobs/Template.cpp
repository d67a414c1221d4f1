/*
 * Keeps a template in step with its job list. Changes to the list arrive in JobsChanged, which
 * also subscribes to each added job, and changes inside a job arrive in JobChanged; both lead to
 * UpdateJobPriorities. That method is idle while an update is pending, so Assign, which works
 * inside one, sorts the jobs and sets their owner itself.
 */
#include "model/jobs/Template.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "model/jobs/JobUtils.h"

namespace quil {

TTemplate::TTemplate() {
  auto jobs = std::make_shared<TObjectList<TJob>>(true);
  // The raw pointer is taken before the move below empties the shared pointer; the base keeps the
  // list alive from then on.
  FJobs = jobs.get();
  InitChildren(std::move(jobs));
  SetOwnsChildren(true);
  FJobsSubscription = FJobs->OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { JobsChanged(AItem, AAction); });
}

TTemplate::~TTemplate() {
  // The callbacks capture this, and the list held by the base outlives this class's own members,
  // so the subscriptions end before the list is torn down.
  FJobsSubscription.Unsubscribe();
  FJobSubscriptions.clear();
}

void TTemplate::SetInheritedFromContainerId(const std::string& AValue) {
  FInheritedFromContainerId = AValue;
  FIsInherited = !AValue.empty();
}

void TTemplate::JobsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* job = static_cast<TJob*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    SetAction(TElementAction::eaEdit);
    // SetAction may leave another action in place; outside an update the edit state is then
    // forced.
    if (GetAction() != TElementAction::eaEdit && !IsUpdatePending())
      ForceAction(TElementAction::eaEdit);
    if (!IsUpdatePending()) {
      UpdateJobPriorities();
      job->SetAction(TElementAction::eaEdit);
      job->SetOwnerTemplate(this);
    }
    // Subscribed after the setters above, so that they do not come back through JobChanged for a
    // newly added job.
    FJobSubscriptions[job] = job->GetOnChanged().Subscribe([this](TObject*) { JobChanged(); });
    if (const int i = FOldJobLinkIds.IndexOf(job->GetID()); i >= 0)
      FOldJobLinkIds.Delete(i);
    CalcJobKinds();
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FJobSubscriptions.erase(job);
    // a job that leaves its owner is marked moved, so that its links are rewritten
    if (job->GetOwnerTemplate() == this)
      job->SetOwnerTemplate(nullptr);
    // Must follow the owner change, which is what sets the action tested here. The ID stays listed
    // until a job with that ID is added again or ResetAction runs.
    if (job->GetAction() == TElementAction::eaMove)
      FOldJobLinkIds.Add(job->GetID());
    SetAction(TElementAction::eaEdit);
    CalcJobKinds();
    UpdateJobPriorities();
    break;
  case TCollectionChangedAction::caMoved:
    UpdateJobPriorities();
    break;
  default:
    break;
  }
}

void TTemplate::JobChanged() {
  SetAction(TElementAction::eaEdit);
  UpdateJobPriorities();
}

// For jobs A, B (deleted) and C the ranks are 0, 1 and 1: a deleted job shares the rank of the
// next live one. UpdateJobPriorities assigns the same numbers and must keep to the same rule.
std::int32_t TTemplate::CalcJobPriority(const TJob& AJob) const {
  std::int32_t rank = 0;
  for (auto* j : *FJobs) {
    if (j == &AJob)
      return rank;
    if (!j->IsDeleted())
      ++rank;
  }
  return 0;
}

void TTemplate::UpdateJobPriorities() {
  if (IsUpdatePending() || FUpdatingPriorities)
    return;
  // a job's change reports back here; one pass sets every rank
  FUpdatingPriorities = true;
  // Clears the flag on every way out, exceptions included; a flag left set would turn later calls
  // into no-ops.
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{FUpdatingPriorities};
  std::int32_t rank = 0;
  for (auto* j : *FJobs) {
    j->SetPriority(rank);
    if (!j->IsDeleted())
      ++rank;
  }
}

void TTemplate::CalcJobKinds() {
  // Rebuilt from nothing, because several jobs can share a kind and removing one of them does not
  // prove its kind gone.
  FJobKinds.Clear();
  for (auto* j : *FJobs)
    if (!j->IsDeleted())
      FJobKinds.Include(j->GetJobKind());
}

void TTemplate::UpdateOwnerTemplateOfJobs() {
  for (auto* j : *FJobs) {
    TUpdateScope update(*j);
    j->SetOwnerTemplate(this);
  }
}

void TTemplate::ResetAction() {
  inherited::ResetAction();
  for (auto* j : *FJobs)
    j->ResetAction();
  FOldJobLinkIds.Clear();
}

void TTemplate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TTemplate*>(&ASource);
  if (!source || source == this)
    return;
  FName = source->FName;
  FDescription = source->FDescription;
  FIsSystemTemplate = source->FIsSystemTemplate;
  FIsClientSpecific = source->FIsClientSpecific;
  FIsReferenceCounted = source->FIsReferenceCounted;
  FInheritedFromContainerId = source->FInheritedFromContainerId;
  FIsInherited = source->FIsInherited;
  // Pending until the method returns, so jobs added by the next step get no rank or owner in
  // JobsChanged.
  TUpdateScope update(*this);
  TCollectionUpdater<TJob>::UpdateSingleList(*source->FJobs, *FJobs, AllUpdateActions);
  SortJobsByPriority(*FJobs);
  UpdateOwnerTemplateOfJobs();
}

bool TTemplate::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TTemplate*>(&AObj);
  return other && other->GetID() == GetID();
}

bool TTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TTemplate*>(&AObj);
  if (!other || GetID() != other->GetID() || GetName() != other->GetName() || GetParentId() != other->GetParentId() ||
      GetAction() != other->GetAction() || !DeclaredFieldsEqual(*other) || FJobs->Count() != other->FJobs->Count())
    return false;
  // Compares position by position, so the same jobs in another order count as a different state.
  // The equal counts checked above keep the index valid in both lists.
  for (std::size_t i = 0; i < FJobs->Count(); ++i)
    if (!(*FJobs)[i]->IsStateEqualTo(*(*other->FJobs)[i]))
      return false;
  return true;
}

QUIL_DEFINE_CLASSES(TTemplate);

} // namespace quil
