#include "model/jobs/StartConditionFacade.h"

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

TStartConditionFacade::TStartConditionFacade() : TStartConditionFacade(nullptr) {}

TStartConditionFacade::TStartConditionFacade(TQuilData* AOwnerJob) : FOwnerJob(AOwnerJob) {
  FConditionsSubscription = FConditions.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { ConditionsChanged(AItem, AAction); });
}

TStartConditionFacade::~TStartConditionFacade() {
  FConditionsSubscription.Unsubscribe();
  FConditionSubscriptions.clear();
}

void TStartConditionFacade::ConditionsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  UpdateConditionText();
  auto* LCondition = static_cast<TStartCondition*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    FConditionKinds.Include(LCondition->GetConditionType());
    if (auto* LStorage = LCondition->GetStorage()) FConditionStorages.Add(LStorage);
    FConditionSubscriptions[LCondition] =
        LCondition->GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
    if (!IsUpdatePending()) DoChanged(LCondition);
    LCondition->Init();
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted: {
    // the kind stays while another condition of that kind remains
    const auto LKind = LCondition->GetConditionType();
    bool LRemains = false;
    for (auto* c : FConditions)
      if (c != LCondition && c->GetConditionType() == LKind) LRemains = true;
    if (!LRemains) FConditionKinds.Exclude(LKind);
    if (auto* LStorage = LCondition->GetStorage()) FConditionStorages.Remove(LStorage);
    FConditionSubscriptions.erase(LCondition);
    if (!IsUpdatePending()) DoChanged(LCondition);
    break;
  }
  default:
    break;
  }
}

TDateTime TStartConditionFacade::CalcNextExecution(TDateTime ANow) {
  std::size_t LEnabled = 0;
  std::size_t LMet = 0;
  for (auto* c : FConditions) {
    if (!c->GetEnabled()) continue;
    ++LEnabled;
    if (c->CalcNextExecution(ANow) != CNotMet) ++LMet;
  }
  return LMet > 0 && LMet == LEnabled ? ANow : CNotMet;
}

void TStartConditionFacade::Init() {
  for (auto* c : FConditions) c->Init();
}

void TStartConditionFacade::Clear() { FConditions.Clear(); }

void TStartConditionFacade::SetEnabled(bool AValue) {
  for (auto* c : FConditions) c->SetEnabled(AValue);
}

bool TStartConditionFacade::GetEnabled() const { return !FConditions.Empty() && FConditions.First()->GetEnabled(); }

void TStartConditionFacade::SetAlreadyRunFlag(bool AValue) {
  for (auto* c : FConditions)
    if (auto* LStorage = dynamic_cast<TRunOnceConditionStorage*>(c->GetStorage())) LStorage->SetIsAlreadyRun(AValue);
}

void TStartConditionFacade::UpdateConditionText() {
  if (FConditionTextGenerator) FConditionText = FConditionTextGenerator->GetConditionText(FConditions);
}

bool TStartConditionFacade::GetIsReEvaluationRun() const {
  for (auto* c : FConditions)
    if (c->GetIsReEvaluationRun()) return true;
  return false;
}

void TStartConditionFacade::SetIsReEvaluationRun(bool AValue) {
  for (auto* c : FConditions) c->SetIsReEvaluationRun(AValue);
}

bool TStartConditionFacade::GetReEvaluateBeforeRun() const {
  for (auto* c : FConditions)
    if (c->GetReEvaluateConditionBeforeRun()) return true;
  return false;
}

void TStartConditionFacade::ResetAction() {
  inherited::ResetAction();
  ResetListActions(FConditions);
}

void TStartConditionFacade::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TStartConditionFacade*>(&ASource);
  if (!LSource || LSource == this) return;
  if (LSource->FConditionTextGenerator) FConditionTextGenerator = LSource->FConditionTextGenerator;
  {
    TUpdateScope LUpdate(*this);
    TCollectionUpdater<TStartCondition>::UpdateSingleList(LSource->FConditions, FConditions, AllUpdateActions);
  }
  if (FConditionTextGenerator) UpdateConditionText();
  else FConditionText = LSource->FConditionText;
  FConditionCheckSum = LSource->FConditionCheckSum;
  if (FOwnerJob) FOwnerJob->SetAction(GetAction());
}

bool TStartConditionFacade::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TStartConditionFacade*>(&AObj);
  if (!LOther || LOther->FConditions.Count() != FConditions.Count() || LOther->FConditionText != FConditionText)
    return false;
  for (std::size_t i = 0; i < FConditions.Count(); ++i)
    if (!FConditions[i]->IsStateEqualTo(*LOther->FConditions[i])) return false;
  return true;
}

QUIL_DEFINE_CLASSES(TStartConditionFacade);

} // namespace quil
