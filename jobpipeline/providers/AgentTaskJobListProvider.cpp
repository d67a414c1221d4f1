/*
 * Supplies the agent tasks as jobs: those the server assigns, and those other modules queue by
 * task ID. LoadJobs asks the server through the base class, which queues manual jobs itself and
 * leaves the other jobs to be copied into the caller's list. The enqueue methods build a job with
 * CreateAgentTaskJob and pass it to AddManualJob, so both routes end in the same manual list under
 * the same lock. RunAndWaitForAgentTask goes round the lists and gives an action straight to the
 * dispatcher.
 */
#include "jobpipeline/providers/AgentTaskJobListProvider.h"

#include <array>
#include <utility>

#include "core/logging/UlvexLogger.h"
#include "model/jobs/StartConditions.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// AgentTaskDisplayName compares these IDs exactly, so an entry must be spelled with braces and
// upper-case letters. The array size is part of the type and has to grow with each new entry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> CDisplayNames{{
    {"{B3A5474A-E933-4CC0-8567-C80F6591AC19}", "Computer Scanner"},
    {"{072BE601-5372-4618-9A6D-2571D230278E}", "Software Scanner"},
    {"{08A781AF-FC85-4227-8D4F-5CCA2DDC568E}", "Windows Updates Scanner"},
    {"{A046534C-AC00-413F-ACA6-DEC327F1FCCA}", "Security Scanner"},
    {"{BCC3C8C0-EDC0-4572-BD1B-7B8330050C09}", "Rules"},
    {"{F5C78CFA-15A8-434E-812F-6FB8908CB015}", "Client Commands Scanner"},
    {"{7D9556ED-EA9D-433B-B195-5ED49A47AF14}", "Last user Scanner"},
    {"{EE727092-AD9C-42F3-B73D-053CAD48C72B}", "Settings watch"},
    {"{D1831D0F-0620-4A5C-A0BE-0EBE5F41D040}", "Restart Quil agent"},
    {"{0D2B8D0A-0A1E-4669-AD9C-4A589A3DE402}", "Vulnerabilities Scanner"},
    {"{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}", "File Scanner"},
    {"{DC5FBA18-C580-49E8-A0A9-9407EB83B2FE}", "Avira Scanner"},
    {"{618CA3BE-5F82-4C99-AB31-254E81096110}", "Avira Configuration Scanner"},
}};

// EnqueueAllAgentTasks queues these in this order. Five tasks named above are left out, among them
// the agent restart and the settings watch, so queuing everything does not restart the agent.
constexpr std::array<std::string_view, 8> CAllAgentTasks{
    "{B3A5474A-E933-4CC0-8567-C80F6591AC19}", "{072BE601-5372-4618-9A6D-2571D230278E}",
    "{08A781AF-FC85-4227-8D4F-5CCA2DDC568E}", "{A046534C-AC00-413F-ACA6-DEC327F1FCCA}",
    "{BCC3C8C0-EDC0-4572-BD1B-7B8330050C09}", "{F5C78CFA-15A8-434E-812F-6FB8908CB015}",
    "{7D9556ED-EA9D-433B-B195-5ED49A47AF14}", "{F21E8F93-BA40-41E7-A9FB-A0771FA3480B}"};

// How long a settings watch queued for an empty answer waits: the server is asked again after
// it, not at every pass.
constexpr int CSettingsWatchDelayHours = 1;

} // namespace

// Case counts here, unlike in the SameText comparisons below: an ID in lower case gets an empty
// name.
std::string AgentTaskDisplayName(std::string_view AAgentTaskId) {
  for (const auto& [id, name] : CDisplayNames)
    if (id == AAgentTaskId)
      return std::string(name);
  return {};
}

// An ID without a class of its own still gets a plain scanner action, so the result is never null,
// even for an unknown task.
std::unique_ptr<TScannerJobAction> CreateAgentTaskAction(const std::string& AAgentTaskId) {
  std::unique_ptr<TScannerJobAction> action;
  if (AAgentTaskId == TSoftwareScannerJobAction::CContentId)
    action = std::make_unique<TSoftwareScannerJobAction>();
  else if (AAgentTaskId == TFileScannerJobAction::CContentId)
    action = std::make_unique<TFileScannerJobAction>();
  else if (AAgentTaskId == TAviraScannerJobAction::CContentId)
    action = std::make_unique<TAviraScannerJobAction>();
  else
    action = std::make_unique<TScannerJobAction>();
  // Set for every class, so the action carries the requested ID whichever branch made it.
  action->SetContentId(AAgentTaskId);
  action->SetCanRunParallel(false);
  return action;
}

// The class name of TScannerJobAction serves as the lock's name, so every provider built with that
// name shares one job list lock.
TAgentTaskJobListProvider::TAgentTaskJobListProvider(IServerRequestSenderPtr ARequestSender,
                                                     TLazy<IAgentTaskDispatcher> AAgentTaskDispatcher,
                                                     TClientIdSource AClientId,
                                                     IManualJobListProviderPtr AManualJobListLoader,
                                                     IManualJobSaverPtr AManualJobListSaver,
                                                     IStartConditionStorageManagerPtr AStartConditionStorageManager)
    : TClientJobListProvider(std::move(ARequestSender), TScannerJobAction::StaticClassInfo().Name(),
                             std::move(AClientId), std::move(AManualJobListLoader), std::move(AManualJobListSaver),
                             std::move(AStartConditionStorageManager)),
      FAgentTaskDispatcher(std::move(AAgentTaskDispatcher)) {}

// AddManualJob stores the answer on the job. Only the agent restart and the settings watch get
// false, whatever the case of their IDs.
bool TAgentTaskJobListProvider::ManualJobNeedsRegisteredClient(const std::string& AJobId) {
  return !SameText(AJobId, agenttask::RestartAgentId) && !SameText(AJobId, agenttask::SettingsWatchId);
}

// Takes the recursive lock again when LoadJobs calls it during a fetch, which already holds it.
bool TAgentTaskJobListProvider::HasManualJob(std::string_view AId) {
  std::lock_guard guard(Synchronizer());
  for (auto* job : ManualJobs())
    if (SameText(job->GetID(), AId))
      return true;
  return false;
}

bool TAgentTaskJobListProvider::LoadJobs(TJobList& AList, std::int32_t& AManualCount) {
  {
    // The count starts with the manual jobs already held, and LoadJobsFromServer adds one for each
    // job it newly queues: 2 held and 1 new give 3.
    std::lock_guard guard(Synchronizer());
    AManualCount = static_cast<std::int32_t>(ManualJobs().Count());
  }
  TJobList serverJobs(true);
  // A false result makes FetchJobList keep its auto jobs and its load flag, so the next fetch asks
  // the server again.
  if (!LoadJobsFromServer(GetClientId(), TQUILItemKinds{TQuilItemKind::aiAgentTask}, serverJobs, AManualCount)) {
    UlvexLogger()->LogBoolean("Result", false);
    return false;
  }
  // Nothing assigned: look again later. One pending watch is enough.
  if (serverJobs.Empty() && LastManualJobCount() == 0 && !HasManualJob(agenttask::SettingsWatchId))
    EnqueueAgentTask(std::string(agenttask::SettingsWatchId), IncHour(Now(), CSettingsWatchDelayHours));
  // An answer made up of ignored jobs leaves AList empty but queues no watch, because the test
  // above looks at serverJobs before this filter.
  for (auto* job : serverJobs) {
    if (SameText(job->GetContentId(), agenttask::IgnoredContentId))
      continue;
    auto copy = std::make_unique<TJob>();
    copy->Assign(*job);
    AList.Add(std::move(copy));
  }
  UlvexLogger()->LogInteger("Amount of found persistent jobs", static_cast<std::int32_t>(AList.Count()));
  UlvexLogger()->LogBoolean("Result", true);
  return true;
}

// The job's ID is the task ID itself, which is what lets HasManualJob find a pending task. The
// caller owns the result; nothing is queued yet.
std::unique_ptr<TJob> TAgentTaskJobListProvider::CreateAgentTaskJob(const std::string& AAgentTaskId, TDateTime ANow) {
  auto job = std::make_unique<TJob>();
  job->SetID(AAgentTaskId);
  job->SetIsManualJob(true);
  job->SetNextExecution(ANow);
  job->SetName(AgentTaskDisplayName(AAgentTaskId));
  job->SetOrigin(TJobOrigin::joPushed);
  job->SetJobKind(TQuilItemKind::aiAgentTask);
  std::unique_ptr<TJobAction> action;
  {
    // Held during the clone, since a fetch on another thread could delete the auto job. Cloning
    // its action gives the manual run the settings the server assigned, which a newly created
    // action would lack.
    std::lock_guard guard(Synchronizer());
    for (auto* autoJob : AutoJobs())
      if (autoJob->GetJobAction() && SameText(autoJob->GetContentId(), AAgentTaskId)) {
        auto clone = autoJob->GetJobAction()->Clone();
        action.reset(static_cast<TJobAction*>(clone.release()));
        break;
      }
  }
  if (!action)
    action = CreateAgentTaskAction(AAgentTaskId);
  job->SetJobAction(std::move(action));
  return job;
}

// AddManualJob takes ownership of the released job.
void TAgentTaskJobListProvider::EnqueueAgentTask(const std::string& AScannerId, TDateTime ANow) {
  AddManualJob(*CreateAgentTaskJob(AScannerId, ANow).release());
}

// The passed time is not used. The next execution stays uncomputed and a delay condition decides
// instead: an AStartDelayInMinutes of 5 becomes a delay of value 5 in minutes.
void TAgentTaskJobListProvider::EnqueueAgentTask(const std::string& AScannerId, TDateTime,
                                                 std::int32_t AStartDelayInMinutes) {
  auto job = CreateAgentTaskJob(AScannerId, CNextExecutionNotComputed);
  auto delay = std::make_unique<TStartConditionOnDelay>();
  delay->SetDelayValue(AStartDelayInMinutes);
  delay->SetValueUnit(TDelayUnit::duMinute);
  job->GetCondition().GetConditions().Add(std::move(delay));
  AddManualJob(*job.release());
}

// Each task is added under its own short lock, so another thread may see the set half queued.
void TAgentTaskJobListProvider::EnqueueAllAgentTasks(TDateTime ANow) {
  for (auto id : CAllAgentTasks)
    EnqueueAgentTask(std::string(id), ANow);
}

// Makes no job and leaves the lists alone. The action is newly created, so it does not carry the
// settings of an auto job as CreateAgentTaskJob's clone does.
void TAgentTaskJobListProvider::RunAndWaitForAgentTask(const std::string& AScannerId) {
  auto action = CreateAgentTaskAction(AScannerId);
  // The dispatcher logs a task it cannot find.
  (void)FAgentTaskDispatcher->StartScanner(*action, [] { return true; });
}

QUIL_DEFINE_CLASSES(TAgentTaskJobListProvider);

} // namespace quil
