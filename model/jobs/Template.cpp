#include "model/jobs/Template.h"

#include "model/jobs/JobUtils.h"
#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

TTemplate::TTemplate() {
  auto LJobs = std::make_shared<TObjectList<TJob>>(true);
  FJobs = LJobs.get();
  InitChildren(std::move(LJobs));
  SetOwnsChildren(true);
  FJobsSubscription = FJobs->OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { JobsChanged(AItem, AAction); });
}

TTemplate::~TTemplate() {
  FJobsSubscription.Unsubscribe();
  FJobSubscriptions.clear();
}

void TTemplate::SetInheritedFromContainerId(const std::string& AValue) {
  FInheritedFromContainerId = AValue;
  FIsInherited = !AValue.empty();
}

void TTemplate::JobsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* LJob = static_cast<TJob*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    SetAction(TElementAction::eaEdit);
    if (GetAction() != TElementAction::eaEdit && !IsUpdatePending()) ForceAction(TElementAction::eaEdit);
    if (!IsUpdatePending()) {
      UpdateJobPriorities();
      LJob->SetAction(TElementAction::eaEdit);
      LJob->SetOwnerTemplate(this);
    }
    FJobSubscriptions[LJob] = LJob->GetOnChanged().Subscribe([this](TObject*) { JobChanged(); });
    if (const int i = FOldJobLinkIds.IndexOf(LJob->GetID()); i >= 0) FOldJobLinkIds.Delete(i);
    CalcJobKinds();
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FJobSubscriptions.erase(LJob);
    if (LJob->GetOwnerTemplate() == this) {
      // leaving the template is no move of its own
      TUpdateScope LUpdate(*LJob);
      LJob->SetOwnerTemplate(nullptr);
    }
    if (LJob->GetAction() == TElementAction::eaMove) FOldJobLinkIds.Add(LJob->GetID());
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

std::int32_t TTemplate::CalcJobPriority(const TJob& AJob) const {
  std::int32_t LRank = 0;
  for (auto* j : *FJobs) {
    if (j == &AJob) return LRank;
    if (!j->IsDeleted()) ++LRank;
  }
  return 0;
}

void TTemplate::UpdateJobPriorities() {
  if (IsUpdatePending() || FUpdatingPriorities) return;
  // a job's change reports back here; one pass sets every rank
  FUpdatingPriorities = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } LGuard{FUpdatingPriorities};
  std::int32_t LRank = 0;
  for (auto* j : *FJobs) {
    j->SetPriority(LRank);
    if (!j->IsDeleted()) ++LRank;
  }
}

void TTemplate::CalcJobKinds() {
  FJobKinds.Clear();
  for (auto* j : *FJobs)
    if (!j->IsDeleted()) FJobKinds.Include(j->GetJobKind());
}

void TTemplate::UpdateOwnerTemplateOfJobs() {
  for (auto* j : *FJobs) {
    TUpdateScope LUpdate(*j);
    j->SetOwnerTemplate(this);
  }
}

void TTemplate::ResetAction() {
  inherited::ResetAction();
  for (auto* j : *FJobs) j->ResetAction();
  FOldJobLinkIds.Clear();
}

void TTemplate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TTemplate*>(&ASource);
  if (!LSource || LSource == this) return;
  FName = LSource->FName;
  FDescription = LSource->FDescription;
  FIsSystemTemplate = LSource->FIsSystemTemplate;
  FIsClientSpecific = LSource->FIsClientSpecific;
  FIsReferenceCounted = LSource->FIsReferenceCounted;
  FInheritedFromContainerId = LSource->FInheritedFromContainerId;
  FIsInherited = LSource->FIsInherited;
  TUpdateScope LUpdate(*this);
  TCollectionUpdater<TJob>::UpdateSingleList(*LSource->FJobs, *FJobs, AllUpdateActions);
  SortJobsByPriority(*FJobs);
  UpdateOwnerTemplateOfJobs();
}

bool TTemplate::Equals(const TObject& AObj) const {
  const auto* LOther = dynamic_cast<const TTemplate*>(&AObj);
  return LOther && LOther->GetID() == GetID();
}

bool TTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TTemplate*>(&AObj);
  if (!LOther || GetID() != LOther->GetID() || GetName() != LOther->GetName() ||
      GetParentId() != LOther->GetParentId() || GetAction() != LOther->GetAction() || !DeclaredFieldsEqual(*LOther) ||
      FJobs->Count() != LOther->FJobs->Count())
    return false;
  for (std::size_t i = 0; i < FJobs->Count(); ++i)
    if (!(*FJobs)[i]->IsStateEqualTo(*(*LOther->FJobs)[i])) return false;
  return true;
}

QUIL_DEFINE_CLASSES(TTemplate);

} // namespace quil
