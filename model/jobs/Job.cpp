/*
 * Ties a job to its start conditions and its single action. Both report changes through
 * subscriptions, which mark the job as edited. Update brackets, resets, copying and comparison run
 * over the job first and then over the two parts. The content ID, parallel flag and execution ID
 * are kept in the action, so their setters depend on whether one is assigned. Reading and writing
 * go through the object mapper.
 */
#include "model/jobs/Job.h"

#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

TJob::TJob() {
  // The condition facade is a member and lives as long as the job, so one subscription made here
  // is enough. The action can be replaced and is subscribed in SetJobAction.
  FConditionSubscription = FCondition.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

TJob::~TJob() {
  // Both callbacks capture this, so they are cut off before the members are destroyed.
  FActionSubscription.Unsubscribe();
  FConditionSubscription.Unsubscribe();
}

void TJob::SetJobAction(std::unique_ptr<TJobAction> AValue) {
  // Also covers null replacing null. Without the release, the parameter's destructor would delete
  // the action the job still holds.
  if (AValue.get() == FJobAction.get()) {
    AValue.release(); // the same object: we hold it already
    return;
  }
  // Must come before the assignment below, which destroys the old action.
  FActionSubscription.Unsubscribe();
  FJobAction = std::move(AValue);
  if (!FJobAction)
    return;
  FJobAction->SetJobId(GetID());
  FActionSubscription = FJobAction->GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

std::unique_ptr<TJobAction> TJob::ExtractJobAction() {
  // Once handed out, the action may outlive the job, so it must no longer call back into it.
  FActionSubscription.Unsubscribe();
  return std::move(FJobAction);
}

void TJob::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  // Reads the ID back through GetID so that the action gets what the base setter stored.
  if (FJobAction)
    FJobAction->SetJobId(GetID());
}

void TJob::SetContentId(const std::string& AValue) {
  // the value a job without action already answers is no change, so a stored job without
  // action reads back
  if (!FJobAction && AValue.empty())
    return;
  // The content ID is kept in the action, so without one a real value has nowhere to go.
  if (!FJobAction)
    throw EArgumentNilException("JobAction is not assigned");
  FJobAction->SetContentId(AValue);
}

void TJob::SetCanRunParallel(bool AValue) {
  // False is what a job without action already reports, so it is accepted silently; true raises
  // the exception below.
  if (!FJobAction && !AValue)
    return;
  if (!FJobAction)
    throw EArgumentNilException("JobAction is not assigned");
  FJobAction->SetCanRunParallel(AValue);
}

void TJob::SetJobExecId(const std::string& AValue) {
  if (FJobAction)
    FJobAction->SetJobExecId(AValue);
}

void TJob::SetOwnerTemplate(TObject* AValue) {
  if (AValue == FOwnerTemplate)
    return;
  // The first owner sets no mark, as the job is not moved from anywhere. Going from one template
  // to another, or to null, does.
  if (FOwnerTemplate)
    SetAction(TElementAction::eaMove);
  FOwnerTemplate = AValue;
}

void TJob::SetSystemRunInfo(TSystemRunInfo* AValue) {
  if (AValue == FSystemRunInfo)
    return;
  FSystemRunInfo = AValue;
  for (auto* c : FCondition.GetConditions())
    c->SetSystemRunInfo(AValue);
}

void TJob::Init() {
  FCondition.Init();
}

// Calls must be paired with EndUpdate, because each one is passed on to the conditions and to the
// action held at that moment.
void TJob::BeginUpdate() {
  inherited::BeginUpdate();
  FCondition.BeginUpdate();
  if (FJobAction)
    FJobAction->BeginUpdate();
}

void TJob::EndUpdate() {
  inherited::EndUpdate();
  FCondition.EndUpdate();
  if (FJobAction)
    FJobAction->EndUpdate();
}

void TJob::ResetAction() {
  inherited::ResetAction();
  FCondition.ResetAction();
  if (FJobAction)
    FJobAction->ResetAction();
}

void TJob::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TJob*>(&ASource);
  if (!source || source == this)
    return;
  FContainerId = source->FContainerId;
  FNextExecution = source->FNextExecution;
  FIsManualJob = source->FIsManualJob;
  FDescription = source->FDescription;
  FPriority = source->FPriority;
  FRequireRegisterClient = source->FRequireRegisterClient;
  FOrigin = source->FOrigin;
  FJobKind = source->FJobKind;
  FState = source->FState;
  FOwnerTemplate = source->FOwnerTemplate;
  FServerId = source->FServerId;
  FCreationDate = source->FCreationDate;
  FQueuePosition = source->FQueuePosition;
  FSystemRunInfo = source->FSystemRunInfo;
  FCondition.Assign(source->FCondition);
  // A job without action first gets an empty one of the source's runtime class, so that the Assign
  // below can copy the subclass fields too. Going through SetJobAction also subscribes it and
  // gives it the job's ID.
  if (!FJobAction && source->FJobAction) {
    // The static_cast holds because the class info was taken from a TJobAction.
    auto object = source->FJobAction->ClassInfo().Create();
    SetJobAction(std::unique_ptr<TJobAction>(static_cast<TJobAction*>(object.release())));
  }
  if (FJobAction && source->FJobAction)
    FJobAction->Assign(*source->FJobAction);
}

bool TJob::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TJob*>(&AObj);
  // Class infos are compared by address, so a job and an instance of a subclass are never equal,
  // whatever their fields hold.
  if (!other || &other->ClassInfo() != &ClassInfo())
    return false;
  // Run-time values such as State, OwnerTemplate and SystemRunInfo are left out: two jobs that
  // differ only there count as equal.
  const bool fields = GetID() == other->GetID() && GetName() == other->GetName() && GetAction() == other->GetAction() &&
                      FContainerId == other->FContainerId && GetConditionCheckSum() == other->GetConditionCheckSum() &&
                      FNextExecution == other->FNextExecution && FIsManualJob == other->FIsManualJob &&
                      FDescription == other->FDescription && FPriority == other->FPriority &&
                      FContainerPriority == other->FContainerPriority && FOrigin == other->FOrigin &&
                      FJobKind == other->FJobKind && FServerId == other->FServerId &&
                      FCreationDate == other->FCreationDate && FQueuePosition == other->FQueuePosition;
  if (!fields || !FCondition.IsStateEqualTo(other->FCondition))
    return false;
  // Two jobs without action match here; if just one has an action, they differ.
  if (!FJobAction || !other->FJobAction)
    return !FJobAction && !other->FJobAction;
  return FJobAction->IsStateEqualTo(*other->FJobAction);
}

// A job that fails inside a list fails the list, as any other item would.
void TJob::Serialize(TSerializer& ASerializer) {
  // The mapper reports failure by its return value, which is turned into an exception here so that
  // it can't pass unnoticed.
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetID());
}

void TJob::Deserialize(TSerializer& ASerializer) {
  // The ID in the message is the one held at that moment, which may still be the one from before
  // the read.
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

QUIL_DEFINE_CLASSES(TJob);

} // namespace quil
