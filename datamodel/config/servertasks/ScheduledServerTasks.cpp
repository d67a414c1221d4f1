/*
 * Keeps a table of server job kinds, keyed by the job ID that each kind's action reports, and
 * builds live jobs from its entries. The constructor fills the table but creates no jobs;
 * CreateAndAddJob looks up an ID and picks the clean-up, start-condition or interval path. These
 * paths meet in AddCreatedJob, which hands the job to the owning list, and in Wire, which
 * subscribes the section to later edits. The list's change event drives the reverse: a job that
 * leaves is dropped from the clean-up pointers and the subscription map.
 */
#include "datamodel/config/servertasks/ScheduledServerTasks.h"

#include <algorithm>

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "model/jobactions/CleanupJobAction.h"
#include "model/jobactions/ServerJobAction.h"
#include "model/jobs/StartConditions.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// Creates an action from its class info and narrows it to the server job base. Ownership stays
// with the first pointer until the cast has succeeded, so an object of another kind is freed when
// the exception leaves.
std::unique_ptr<TServerJobAction> NewServerJobAction(const TClassInfo& AClass) {
  auto object = AClass.Create();
  auto action = dynamic_cast<TServerJobAction*>(object.get());
  if (!action)
    throw EArgumentException::CreateFmt("{} is no server job action", AClass.Name());
  object.release();
  return std::unique_ptr<TServerJobAction>(action);
}

std::string JobIdOf(const TClassInfo& AClass) {
  // A throwaway action is built just to ask for its ID; the string copies the text before the
  // temporary dies at the end of the statement.
  return std::string(NewServerJobAction(AClass)->GetJobIdConstant());
}

} // namespace

TScheduledServerTasksConfig::TScheduledServerTasksConfig() {
  // Subscribed before a job can enter the list, so no removal goes past ServerJobsChanged.
  FServerJobsSubscription =
      FServerJobs.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        ServerJobsChanged(AItem, AAction);
      });
  using enum TStartIntervalStep;
  // Once CreateAndAddJob is called with this kind's ID, the job gets one start-interval condition
  // of 5 hours, enabled.
  RegisterJob(TEnumNetworkJobAction::StaticClassInfo(), 5, ivHour, true);
  RegisterJob(TValueDirectoryUpdateJobAction::StaticClassInfo(), 30, ivMinute, true);
  RegisterJob(TOldLicManLicenseRecalcJobAction::StaticClassInfo(), 60, ivMinute, true);
  RegisterJob(TQuilUpdateInstallJobAction::StaticClassInfo(), 60, ivMinute, true);
  RegisterJob(TContainerScheduledRecalcJobAction::StaticClassInfo(), 60, ivMinute, true);
  RegisterJob(THDEscalationJobAction::StaticClassInfo(), 30, ivMinute, true);
  RegisterJob(THDReminderJobAction::StaticClassInfo(), 1, ivMinute, true);
  RegisterJob(TVulnerabilityDefinitionFileDownloadJobAction::StaticClassInfo(), 5, ivHour, true);
  // With false the job can still be created, but its condition starts disabled.
  RegisterJob(TWakeOnLanJobReloadJobAction::StaticClassInfo(), 30, ivMinute, false);
  RegisterJob(TLicManComplianceRecalcJobAction::StaticClassInfo(), 5, ivHour, true);
  RegisterJob(TContractAutoExtensionJobAction::StaticClassInfo(), 1, ivDay, true);
  RegisterJob(TLicManTarnCatalogFullComplianceRecalcJobAction::StaticClassInfo(), 1, ivDay, false);
  RegisterJob(TLicManTarnLicenseUpdateJobAction::StaticClassInfo(), 2, ivMinute, true);
  RegisterJob(TAviraFileDownloadJobAction::StaticClassInfo(), 14, ivDay, false);
  RegisterJob(TAviraLicenseCheckJobAction::StaticClassInfo(), 1, ivDay, false);
  RegisterJob(TAgentInstallationRuleCheckJobAction::StaticClassInfo(), 5, ivHour, true);
  // Registered by start condition: the job gets a single TStartConditionOnStartUp and no interval.
  RegisterJob(TQuilUpdateDatabaseStorageJobAction::StaticClassInfo(), TStartConditionOnStartUp::StaticClassInfo());
  RegisterJob(TvSphereScannerJobAction::StaticClassInfo(), 1, ivDay, true);
  constexpr std::int32_t CCustodyDays = 30;
  // Clean-up kinds also carry a custody range: this job has a 5-hour interval and its action is
  // given 30 days.
  RegisterCleanupJob(TJobLogCleanupJobAction::StaticClassInfo(), 5, ivHour, CCustodyDays, true);
  RegisterCleanupJob(TClientCommandLogCleanupJobAction::StaticClassInfo(), 5, ivHour, CCustodyDays, true);
  RegisterCleanupJob(TWindowsUpdateLogCleanupJobAction::StaticClassInfo(), 5, ivHour, CCustodyDays, true);
  RegisterCleanupJob(TOrphanedJobTemplatesCleanupJobAction::StaticClassInfo(), 1, ivHour, CCustodyDays, true);
  RegisterCleanupJob(TMailServerCleanupJobAction::StaticClassInfo(), 5, ivHour, CCustodyDays, true);
  RegisterCleanupJob(TAviraEventsCleanupJobAction::StaticClassInfo(), 5, ivHour, CCustodyDays, true);
}

TScheduledServerTasksConfig::~TScheduledServerTasksConfig() {
  // The jobs go with the list; nothing may answer their removal any more.
  FServerJobsSubscription = {};
  // FCleanupJobs and this map are declared after the job list and so die before it; a handler
  // running during the list's destruction would reach into destroyed containers.
  FJobSubscriptions.clear();
}

void TScheduledServerTasksConfig::AddRegistration(const TJobRegistrationInfo& AInfo) {
  auto jobId = JobIdOf(*AInfo.ActionClass);
  // The ID is copied into the map key, and a duplicate throws before the vector is touched. Map
  // and vector therefore hold the same IDs, and the local string can be moved afterwards.
  if (!FJobRegistrations.emplace(jobId, AInfo).second)
    throw EListError("Duplicates not allowed");
  FRegisteredJobIds.push_back(std::move(jobId));
}

void TScheduledServerTasksConfig::RegisterJob(const TClassInfo& AActionClass, std::int32_t AInterval,
                                              TStartIntervalStep AUnit, bool AEnabled) {
  AddRegistration({&AActionClass, AInterval, AUnit, AEnabled, nullptr, 0});
}

void TScheduledServerTasksConfig::RegisterJob(const TClassInfo& AActionClass, const TClassInfo& AStartConditionClass) {
  // The 0, ivMinute and false are fillers; the start-condition class is what steers
  // CreateAndAddJob away from the interval path, which would read them.
  AddRegistration({&AActionClass, 0, TStartIntervalStep::ivMinute, false, &AStartConditionClass, 0});
}

void TScheduledServerTasksConfig::RegisterCleanupJob(const TClassInfo& AActionClass, std::int32_t AInterval,
                                                     TStartIntervalStep AUnit, std::int32_t ACustodyDayRange,
                                                     bool AEnabled) {
  AddRegistration({&AActionClass, AInterval, AUnit, AEnabled, nullptr, ACustodyDayRange});
}

const TJobRegistrationInfo* TScheduledServerTasksConfig::FindRegistration(const std::string& AJobId) const {
  auto it = FJobRegistrations.find(AJobId);
  // Points at the entry inside the map. Later registrations may rehash the table, but that does
  // not move its elements, so the pointer stays good as long as the entry exists.
  return it != FJobRegistrations.end() ? &it->second : nullptr;
}

TJob& TScheduledServerTasksConfig::CreateAndAddJob(const std::string& AJobId) {
  auto info = FindRegistration(AJobId);
  if (!info)
    throw Exception::CreateFmt("{}: CreateAndAddJob: No registration found for job id: [{}]", ClassName(), AJobId);
  // Tested first because a clean-up action also needs its custody days. That path takes no enabled
  // flag and creates the job enabled.
  if (info->ActionClass->InheritsFrom(TCleanupJobAction::StaticClassInfo()))
    return CreateAndAddCleanupJob(*info->ActionClass, info->DefaultInterval, info->IntervalUnit, info->CustodyDayRange);
  if (info->StartConditionClass)
    return CreateAndAddServerJob(*info->ActionClass, *info->StartConditionClass);
  return CreateAndAddServerJob(*info->ActionClass, info->DefaultInterval, info->IntervalUnit, info->IsEnabled);
}

TJob& TScheduledServerTasksConfig::AddCreatedJob(std::unique_ptr<TJob> AJob, const TClassInfo& AActionClass) {
  auto action = NewServerJobAction(AActionClass);
  AJob->SetName(std::string(action->GetJobName()));
  AJob->SetJobAction(std::move(action));
  // Taken before the move: the list owns the job from then on, and callers go on configuring it
  // through this reference.
  auto& job = *AJob;
  FServerJobs.Add(std::move(AJob));
  return job;
}

// Later edits of the job mark the section; the fresh job itself counts as unchanged.
TJob& TScheduledServerTasksConfig::Wire(TJob& AJob) {
  // Keyed by the job's address, so ServerJobsChanged can drop both handlers with one erase.
  // Configuration done before this call reaches neither handler.
  auto& subscriptions = FJobSubscriptions[&AJob];
  subscriptions.push_back(AJob.OnChanged().Subscribe([this](TObject* ASender) { ConfigChanged(ASender); }));
  subscriptions.push_back(AJob.OnChanged().Subscribe([this](TObject* ASender) { SingleJobChanged(ASender); }));
  AJob.ResetAction();
  return AJob;
}

TJob& TScheduledServerTasksConfig::CreateAndAddServerJob(const TClassInfo& AActionClass,
                                                         const TClassInfo& AStartConditionClass) {
  // Built directly, since CreateJob would add an interval condition and this job is to have only
  // the given one.
  auto job = std::make_unique<TJob>();
  job->SetID(JobIdOf(AActionClass));
  auto& added = AddCreatedJob(std::move(job), AActionClass);
  auto object = AStartConditionClass.Create();
  auto condition = dynamic_cast<TStartCondition*>(object.get());
  if (!condition)
    throw EArgumentException::CreateFmt("{} is no start condition", AStartConditionClass.Name());
  object.release();
  // a condition's storage is matched by its ID, so one without could not be read back
  condition->SetID(NewGuidString());
  added.GetCondition().GetConditions().Add(std::unique_ptr<TStartCondition>(condition));
  return Wire(added);
}

TJob& TScheduledServerTasksConfig::CreateAndAddServerJob(const TClassInfo& AActionClass, std::int32_t AInterval,
                                                         TStartIntervalStep AUnit, bool AEnabled) {
  auto& added = AddCreatedJob(CreateJob(JobIdOf(AActionClass), AInterval, AUnit), AActionClass);
  // Set before Wire, so the initial flag is not reported as an edit.
  added.GetCondition().SetEnabled(AEnabled);
  return Wire(added);
}

TJob& TScheduledServerTasksConfig::CreateAndAddCleanupJob(const TClassInfo& AActionClass, std::int32_t AInterval,
                                                          TStartIntervalStep AUnit, std::int32_t ACustodyDayRange) {
  auto& job = CreateAndAddServerJob(AActionClass, AInterval, AUnit, true);
  // The cast is unchecked, so AActionClass must derive from TCleanupJobAction. CreateAndAddJob has
  // tested this; a direct caller has to ensure it.
  auto& action = static_cast<TCleanupJobAction&>(*job.GetJobAction());
  {
    TUpdateScope update(action);
    action.SetCustodyDayRange(ACustodyDayRange);
  }
  // Not owning; ServerJobsChanged erases the pointer when the job leaves the list.
  FCleanupJobs.push_back(&job);
  return job;
}

std::unique_ptr<TJob> TScheduledServerTasksConfig::CreateJob(const std::string& AJobId, std::int32_t AInterval,
                                                             TStartIntervalStep AUnit) {
  auto job = std::make_unique<TJob>();
  job->SetID(AJobId);
  auto condition = std::make_unique<TStartConditionOnStartInterval>();
  condition->SetID(NewGuidString());
  condition->SetInterval(AInterval);
  condition->SetIntervalUnit(AUnit);
  job->GetCondition().GetConditions().Add(std::move(condition));
  return job;
}

void TScheduledServerTasksConfig::DeleteJob(const std::string& AJobId) {
  for (std::size_t i = 0; i < FServerJobs.Count(); ++i)
    if (SameText(FServerJobs[i]->GetID(), AJobId)) {
      // The removal raises the list's change event, which clears the job's pointer and handlers.
      // Returning at once also avoids walking on with shifted indexes.
      FServerJobs.Delete(i);
      return;
    }
}

// A job that leaves the list leaves the clean-up jobs and loses our handlers with it.
void TScheduledServerTasksConfig::ServerJobsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  // Additions need nothing here, because Wire and CreateAndAddCleanupJob do their own bookkeeping.
  if (AAction != TCollectionChangedAction::caRemoved && AAction != TCollectionChangedAction::caExtracted)
    return;
  // The item serves only as an address to compare; for a job without an entry both erases change
  // nothing.
  std::erase(FCleanupJobs, static_cast<TJob*>(AItem));
  FJobSubscriptions.erase(AItem);
}

void TScheduledServerTasksConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    TCollectionUpdater<TJob>::UpdateSingleList(source->FServerJobs, FServerJobs, AllUpdateActions);
}

bool TScheduledServerTasksConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TScheduledServerTasksConfig*>(&AObj);
  return other && ListsStateEqual(FServerJobs, other->FServerJobs);
}

void TScheduledServerTasksConfig::BeginUpdate() {
  inherited::BeginUpdate();
  for (auto* job : FServerJobs)
    job->BeginUpdate();
}

void TScheduledServerTasksConfig::EndUpdate() {
  // The section's own update closes first, so an edit that a job reports while closing its own is
  // not held back by this level of the section's update.
  inherited::EndUpdate();
  for (auto* job : FServerJobs)
    job->EndUpdate();
}

void TScheduledServerTasksConfig::ResetAction() {
  inherited::ResetAction();
  // Jobs carry their own action state, so resetting the section alone would leave them marked.
  for (auto* job : FServerJobs)
    job->ResetAction();
}

void TScheduledServerTasksConfig::SingleJobChanged(TObject*) {
  SetAction(TElementAction::eaEdit);
}

QUIL_DEFINE_CLASSES(TScheduledServerTasksConfig);

} // namespace quil
