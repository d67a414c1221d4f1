/*
 * Combines a job's conditions into one answer and keeps data derived from them up to date. Changes
 * to the list arrive in ConditionsChanged, which maintains the kinds, the non-owning list of
 * storages, the text and one change subscription per condition. An evaluation turns the given time
 * into a single moment, shared by the enabled conditions. Assign updates the list inside an update
 * scope, so that separate change notifications are held back while it runs.
 */
#include "model/jobs/StartConditionFacade.h"

#include <optional>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

TStartConditionFacade::TStartConditionFacade() : TStartConditionFacade(nullptr) {}

TStartConditionFacade::TStartConditionFacade(TQuilData* AOwnerJob) : FOwnerJob(AOwnerJob) {
  FConditionsSubscription =
      FConditions.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        ConditionsChanged(AItem, AAction);
      });
}

// Unsubscribes first, since emptying the list during destruction could otherwise call back into
// members that are already gone.
TStartConditionFacade::~TStartConditionFacade() {
  FConditionsSubscription.Unsubscribe();
  FConditionSubscriptions.clear();
}

void TStartConditionFacade::ConditionsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  UpdateConditionText();
  auto* condition = static_cast<TStartCondition*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    // The kind and storage are read at this point, so a condition needs both before it is added.
    FConditionKinds.Include(condition->GetConditionType());
    if (auto* storage = condition->GetStorage())
      FConditionStorages.Add(storage);
    FConditionSubscriptions[condition] =
        condition->GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
    if (!IsUpdatePending())
      DoChanged(condition);
    condition->Init();
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted: {
    // the kind stays while another condition of that kind remains
    const auto kind = condition->GetConditionType();
    bool remains = false;
    for (auto* c : FConditions)
      if (c != condition && c->GetConditionType() == kind)
        remains = true;
    if (!remains)
      FConditionKinds.Exclude(kind);
    if (auto* storage = condition->GetStorage())
      FConditionStorages.Remove(storage);
    FConditionSubscriptions.erase(condition);
    if (!IsUpdatePending())
      DoChanged(condition);
    break;
  }
  default:
    break;
  }
}

// The loop has no early exit, because evaluating a condition can change what it remembers. With
// three conditions, one disabled and one of the other two met, enabled is 2 and met is 1, so the
// answer is CNotMet. With none enabled, met stays 0 and the answer is CNotMet as well.
TDateTime TStartConditionFacade::CalcNextExecution(TDateTime ANow) {
  std::size_t enabled = 0;
  std::size_t met = 0;
  std::optional<TConditionMoment> moment;
  for (auto* c : FConditions) {
    if (!c->GetEnabled())
      continue;
    ++enabled;
    // Converted once, at the first enabled condition, so that conditions measuring elapsed time
    // share one instant.
    if (!moment)
      moment = TConditionMoment::Of(ANow);
    if (c->Evaluate(*moment) != CNotMet)
      ++met;
  }
  return met > 0 && met == enabled ? ANow : CNotMet;
}

void TStartConditionFacade::Init() {
  for (auto* c : FConditions)
    c->Init();
}

void TStartConditionFacade::Clear() {
  FConditions.Clear();
}

void TStartConditionFacade::SetEnabled(bool AValue) {
  for (auto* c : FConditions)
    c->SetEnabled(AValue);
}

bool TStartConditionFacade::GetEnabled() const {
  return !FConditions.Empty() && FConditions.First()->GetEnabled();
}

void TStartConditionFacade::SetAlreadyRunFlag(bool AValue) {
  for (auto* c : FConditions)
    if (auto* storage = dynamic_cast<TRunOnceConditionStorage*>(c->GetStorage()))
      storage->SetIsAlreadyRun(AValue);
}

void TStartConditionFacade::UpdateConditionText() {
  if (FConditionTextGenerator)
    FConditionText = FConditionTextGenerator->GetConditionText(FConditions);
}

bool TStartConditionFacade::GetIsReEvaluationRun() const {
  for (auto* c : FConditions)
    if (c->GetIsReEvaluationRun())
      return true;
  return false;
}

void TStartConditionFacade::SetIsReEvaluationRun(bool AValue) {
  for (auto* c : FConditions)
    c->SetIsReEvaluationRun(AValue);
}

bool TStartConditionFacade::GetReEvaluateBeforeRun() const {
  for (auto* c : FConditions)
    if (c->GetReEvaluateConditionBeforeRun())
      return true;
  return false;
}

void TStartConditionFacade::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FConditions);
}

void TStartConditionFacade::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartConditionFacade*>(&ASource);
  if (!source || source == this)
    return;
  // A source without a generator leaves this facade's own in place.
  if (source->FConditionTextGenerator)
    FConditionTextGenerator = source->FConditionTextGenerator;
  {
    TUpdateScope update(*this);
    TCollectionUpdater<TStartCondition>::UpdateSingleList(source->FConditions, FConditions, AllUpdateActions);
  }
  // Conditions assigned in place do not pass through ConditionsChanged as added or removed, so the
  // text is generated again here. Without a generator the source's text is taken over.
  if (FConditionTextGenerator)
    UpdateConditionText();
  else
    FConditionText = source->FConditionText;
  FConditionCheckSum = source->FConditionCheckSum;
  // Runs after the list update, so the job receives the facade's resulting action.
  if (FOwnerJob)
    FOwnerJob->SetAction(GetAction());
}

bool TStartConditionFacade::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TStartConditionFacade*>(&AObj);
  if (!other || other->FConditions.Count() != FConditions.Count() || other->FConditionText != FConditionText)
    return false;
  // Compares by position, so the same conditions in another order count as different.
  for (std::size_t i = 0; i < FConditions.Count(); ++i)
    if (!FConditions[i]->IsStateEqualTo(*other->FConditions[i]))
      return false;
  return true;
}

QUIL_DEFINE_CLASSES(TStartConditionFacade);

} // namespace quil
