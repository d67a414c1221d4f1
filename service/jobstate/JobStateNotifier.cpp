/*
 * Keeps copies of the reported jobs with their state and turns the reports into broadcasts. The
 * table, the providers and the run info share one recursive lock, since the reporting methods call
 * one another while they hold it. Broadcasts about the table go out under that lock, so they leave
 * in the order in which the table changed. SyncQueue collects jobs from the providers, adds them
 * to the table and then replays it as a queue list followed by the started jobs.
 */
#include "service/jobstate/JobStateNotifier.h"

#include "core/logging/UlvexLogger.h"
#include "model/jobs/JobUtils.h"
#include "platform/rtl/Clock.h"
#include "service/jobstate/PipeServer.h"

#include <algorithm>

namespace quil {

namespace {

constexpr char RecordMark = '\x04';
constexpr char FieldMark = '\x03';

} // namespace

TJobStateNotifier::TJobStateNotifier(TPipeServer& AServer)
    : TJobStateNotifier(
          [&AServer](std::uint8_t AMSGID, const std::string& AData) { AServer.SendBroadCast(AMSGID, AData); }) {}

TJobStateNotifier::TJobStateNotifier(TBroadcast ABroadcast)
    : FBroadcast(std::move(ABroadcast)), FFormatSettings(FormatSettings()) {
  // Fixes the decimal sign for the times in the queue list, whatever the system's settings say.
  FFormatSettings.DecimalSeparator = '.';
}

TJobStateNotifier::~TJobStateNotifier() {
  std::lock_guard guard(FCriticalSection);
  FProvider.clear();
  FQueue.clear();
}

std::string TJobStateNotifier::QueueListText(std::span<TJob* const> AJobs) const {
  // A record opens with RecordMark and holds seven fields with FieldMark between them: id, name,
  // conditions, action class, next execution, manual flag, priority. Two conditions A and B become
  // "A|B"; a job without an action leaves its field empty but keeps the mark, so the positions
  // stay fixed.
  std::string text;
  for (TJob* job : AJobs) {
    text += RecordMark;
    text += job->GetID();
    text += FieldMark;
    std::string name = Trim(job->GetName());
    text += name.empty() ? job->GetDescription() : name;
    text += FieldMark;
    bool first = true;
    const auto& conditions = job->GetCondition().GetConditions();
    for (std::size_t i = 0; i < conditions.Count(); ++i) {
      if (!first)
        text += '|';
      first = false;
      text += QuilEnumInfo(TCondition{}).NameOf(static_cast<int>(conditions[i]->GetConditionType()));
    }
    text += FieldMark;
    if (job->GetJobAction())
      text += job->GetJobAction()->ClassName();
    text += FieldMark;
    text += FloatToStr(job->GetNextExecution(), FFormatSettings);
    text += FieldMark;
    text += job->GetIsManualJob() ? "True" : "False";
    text += FieldMark;
    text += std::to_string(job->GetPriority());
  }
  return text;
}

void TJobStateNotifier::JobsInQueue(std::span<TJob* const> AJobs) {
  auto track = UlvexLogger()->TrackMethod(this, "JobsInQueue");
  std::lock_guard guard(FCriticalSection);
  for (TJob* job : AJobs)
    CheckJob(*job, TJobQueueState::Queued);
  FBroadcast(JobStateMessage::JobsInQueue, QueueListText(AJobs));
}

void TJobStateNotifier::CheckJob(TJob& AJob, TJobQueueState AState) {
  auto it = FQueue.find(AJob.GetID());
  if (it == FQueue.end()) {
    // The table holds its own copy, so an entry does not depend on how long the caller's job
    // lives.
    auto copy = std::make_unique<TJob>();
    copy->Assign(AJob);
    const std::string id = copy->GetID();
    it = FQueue.emplace(id, TJobQueueItem{TJobQueueState::Queued, std::move(copy)}).first;
    if (AState == TJobQueueState::Started || AState == TJobQueueState::Finished) {
      // A job first heard of as started or finished is announced as queued beforehand, so clients
      // know its id. The entry is already in the table, so the nested CheckJob finds it and the
      // recursion ends there; the Queued state it sets is overwritten below.
      TJob* only[] = {&AJob};
      JobsInQueue(only);
    }
  }
  it->second.FState = AState;
}

void TJobStateNotifier::RemoveJob(const TJob& AJob) {
  FQueue.erase(AJob.GetID());
}

void TJobStateNotifier::JobStarted(TJob& AJob) {
  auto track = UlvexLogger()->TrackMethod(this, "JobStarted");
  std::lock_guard guard(FCriticalSection);
  CheckJob(AJob, TJobQueueState::Started);
  FBroadcast(JobStateMessage::JobStarted, AJob.GetID());
}

void TJobStateNotifier::JobFinished(TJob& AJob) {
  auto track = UlvexLogger()->TrackMethod(this, "JobFinished");
  std::lock_guard guard(FCriticalSection);
  CheckJob(AJob, TJobQueueState::Finished);
  RemoveJob(AJob);
  FBroadcast(JobStateMessage::JobFinished, AJob.GetID());
}

void TJobStateNotifier::JobDropped(TJob& AJob) {
  auto track = UlvexLogger()->TrackMethod(this, "JobDropped");
  std::lock_guard guard(FCriticalSection);
  RemoveJob(AJob);
  FBroadcast(JobStateMessage::JobDropped, AJob.GetID());
}

void TJobStateNotifier::JobAborted(TJob& AJob) {
  auto track = UlvexLogger()->TrackMethod(this, "JobAborted");
  std::lock_guard guard(FCriticalSection);
  RemoveJob(AJob);
  FBroadcast(JobStateMessage::JobAborted, AJob.GetID());
}

void TJobStateNotifier::AllJobsDone() {
  auto track = UlvexLogger()->TrackMethod(this, "AllJobsDone");
  FBroadcast(JobStateMessage::AllJobsDone, std::string());
}

void TJobStateNotifier::RegisterJobListProvider(const IJobListProviderPtr& AProvider) {
  auto track = UlvexLogger()->TrackMethod(this, "RegisterJobListProvider");
  std::lock_guard guard(FCriticalSection);
  FProvider.push_back(AProvider);
  UlvexLogger()->LogMessage("Added Provider");
}

void TJobStateNotifier::UnregisterJobListProvider(const IJobListProviderPtr& AProvider) {
  auto track = UlvexLogger()->TrackMethod(this, "UnregisterJobListProvider");
  std::lock_guard guard(FCriticalSection);
  // Drops every entry of the provider, even if it was registered more than once.
  std::erase(FProvider, AProvider);
}

int TJobStateNotifier::GetJobCount() const {
  std::lock_guard guard(FCriticalSection);
  return static_cast<int>(FQueue.size());
}

void TJobStateNotifier::PrepareConditions(TJob& AJob) {
  try {
    const auto& conditions = AJob.GetCondition().GetConditions();
    for (std::size_t i = 0; i < conditions.Count(); ++i) {
      TStartCondition* condition = conditions[i];
      if (condition->GetSystemRunInfo())
        FSystemRunInfo.Assign(*condition->GetSystemRunInfo());
      // The conditions are set up as if the system were shutting down.
      FSystemRunInfo.SetIsShuttingDown(true);
      condition->SetSystemRunInfo(&FSystemRunInfo);
    }
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "PrepareConditions");
  }
}

std::vector<std::unique_ptr<TJob>> TJobStateNotifier::GetJobsFromProvider() {
  std::vector<IJobListProviderPtr> providers;
  {
    std::lock_guard guard(FCriticalSection);
    providers = FProvider;
  }
  // A provider's copy waits for the pass of its pipeline, and that pass reports to this
  // notifier under its lock: the copy is taken without holding ours.
  std::vector<std::unique_ptr<TJob>> copies;
  for (const auto& provider : providers) {
    // Providers with a snapshot hand over copies themselves; the others lend their own list, which
    // is copied here under the lock.
    if (auto* snapshot = dynamic_cast<IJobListSnapshot*>(provider.get())) {
      for (auto& copy : snapshot->CopyJobList())
        copies.push_back(std::move(copy));
      continue;
    }
    std::lock_guard guard(FCriticalSection);
    TJobList& list = provider->FetchJobList();
    for (std::size_t j = 0; j < list.Count(); ++j)
      copies.push_back(CopyJobWithStorages(*list[j]));
  }
  std::lock_guard guard(FCriticalSection);
  std::vector<std::unique_ptr<TJob>> result;
  for (auto& copy : copies) {
    PrepareConditions(*copy);
    const TDateTime next = copy->GetCondition().CalcNextExecution(Now());
    // Jobs whose conditions give no next execution stay out of the result.
    if (next == CNotMet)
      continue;
    copy->SetNextExecution(next);
    result.push_back(std::move(copy));
  }
  return result;
}

void TJobStateNotifier::SyncQueue() {
  auto track = UlvexLogger()->TrackMethod(this, "SyncQueue");
  // Must come before the lock is taken: the mutex is recursive, so a lock held here would stay
  // held through the part of GetJobsFromProvider that has to run without it.
  auto fetched = GetJobsFromProvider();
  std::lock_guard guard(FCriticalSection);
  {
    std::vector<TJob*> jobs;
    for (auto& job : fetched)
      jobs.push_back(job.get());
    JobsInQueue(jobs);
  }
  std::vector<TJob*> listA, listB;
  for (auto& [id, item] : FQueue) {
    if (item.FState == TJobQueueState::Finished)
      continue;
    listA.push_back(item.FJob.get());
    // JobsInQueue below marks each job of listA as Queued, so the ones gathered here go through
    // JobStarted again afterwards, which restores their state.
    if (item.FState == TJobQueueState::Started)
      listB.push_back(item.FJob.get());
  }
  JobsInQueue(listA);
  for (TJob* job : listB)
    JobStarted(*job);
}

} // namespace quil
