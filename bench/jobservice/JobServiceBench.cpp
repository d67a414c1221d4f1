// One pass of the job pipeline over 10 000 due jobs (the scheduler queues them, the dispatcher
// hands each to a processor that ends at once), against the due decision of the same jobs
// alone: what the queue, the dispatcher and the pool add to the work the pass cannot avoid.
#include "bench/support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "jobpipeline/dispatcher/JobDispatcher.h"
#include "jobpipeline/dispatcher/JobProcessorPool.h"
#include "jobpipeline/providers/AgentTaskJobListProvider.h"
#include "jobpipeline/queue/JobQueue.h"
#include "jobpipeline/scheduler/JobScheduler.h"
#include "model/jobs/StartConditions.h"
#include "platform/rtl/Clock.h"

namespace {

using namespace quil;
constexpr int CJobs = 10000;

std::unique_ptr<TJob> MakeJob(int AIndex) {
  auto LJob = std::make_unique<TJob>();
  char LId[40];
  std::snprintf(LId, sizeof LId, "{00000000-0000-4000-8000-%012d}", AIndex);
  LJob->SetID(LId);
  LJob->SetName(LId);
  LJob->SetPriority(AIndex % 7);
  LJob->SetJobAction(CreateAgentTaskAction(LId));
  LJob->SetCanRunParallel(true);
  auto LDays = std::make_unique<TStartConditionOnDayOfWeek>();
  LDays->SetWeekDays(TWeekDays::All());
  LJob->GetCondition().GetConditions().Add(std::move(LDays));
  return LJob;
}

// The automatic jobs of a server that assigns CJobs jobs.
class TBenchProvider final : public TClientJobListProvider {
public:
  TBenchProvider() : TClientJobListProvider(nullptr, "TBenchJobAction", {}, nullptr, nullptr, nullptr) {}

protected:
  bool LoadJobs(TJobList& AList, std::int32_t&) override {
    for (int i = 0; i < CJobs; ++i)
      AList.Add(MakeJob(i));
    return true;
  }
};

// Ends its job as soon as it starts, as a processor thread does when its job is done.
class TInstantProcessor final : public IAgentTaskJobProcessor {
public:
  TJob* GetJob() override { return FJob; }
  void SetJob(TJob* AValue) override { FJob = AValue; }
  bool CanProcessJobAction(TJobActionClass) override { return true; }
  TJobResult ProcessAndWaitForJob() override { return TJobResult::jrSuccessful; }
  void ProcessJob(TJob& AJob) override {
    FJob = &AJob;
    AJob.SetState(TJobState::jsFinished);
    auto LPool = std::move(FPool);
    LPool->ReleaseProcessor(IJobProcessorPtr(std::shared_ptr<void>(), static_cast<IJobProcessor*>(this)), true);
  }
  void SetProcessorPool(const IJobProcessorPoolPtr& APool) override { FPool = APool; }
  void SetJobExecStateReporter(const IJobExecStateReporterPtr&) override {}

private:
  TJob* FJob = nullptr;
  IJobProcessorPoolPtr FPool;
};

struct TPipeline {
  std::shared_ptr<TBenchProvider> Provider = std::make_shared<TBenchProvider>();
  std::shared_ptr<TAgentTaskJobProcessorPool> Pool = std::make_shared<TAgentTaskJobProcessorPool>(
      []() -> IAgentTaskJobProcessorPtr { return std::make_shared<TInstantProcessor>(); });
  std::shared_ptr<TJobQueue> Queue = std::make_shared<TJobQueue>(nullptr, nullptr);
  std::shared_ptr<TJobScheduler> Scheduler = std::make_shared<TJobScheduler>(Provider, Queue);
  std::shared_ptr<TJobDispatcher> Dispatcher = std::make_shared<TJobDispatcher>(Queue, Pool, nullptr, Provider);
};

TPipeline& Pipeline() {
  static TPipeline LPipeline;
  return LPipeline;
}

std::int32_t Pass() {
  auto& P = Pipeline();
  const std::int32_t LQueued = P.Scheduler->UpdateQueue(TConditions::All());
  P.Dispatcher->ProcessQueue();
  return LQueued;
}

std::size_t DueDecisions() {
  std::size_t LDue = 0;
  const TDateTime LNow = Now();
  for (auto* LJob : Pipeline().Provider->FetchJobList())
    if (LJob->GetCondition().CalcNextExecution(LNow) != CNotMet)
      ++LDue;
  return LDue;
}

void BM_PassOver10000Jobs(benchmark::State& AState) {
  if (Pass() != CJobs)
    AState.SkipWithError("not every job was due");
  const quil::bench::TCost LBaseline = quil::bench::CostPerRound([] { return DueDecisions(); }, 10);
  quil::bench::TCost LOurs{1e30, 1e30};
  for (auto _ : AState)
    LOurs = quil::bench::TCost::Min(LOurs, quil::bench::Cost([] { benchmark::DoNotOptimize(Pass()); }));
  AState.counters["jobs"] = CJobs;
  AState.counters["us_per_job"] = LOurs.Wall / CJobs * 1e6;
  quil::bench::ReportRatio(AState, "x_due_decision", LOurs, LBaseline);
}
BENCHMARK(BM_PassOver10000Jobs)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
