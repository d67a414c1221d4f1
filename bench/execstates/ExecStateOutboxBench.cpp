// What the report outbox's journal costs the disk: one execution's start and end written down,
// answered by a server that takes them at once, and marked taken. As the baseline, what the
// outbox spent before: one atomic replace of its whole file for each of the two reports.
// Prints the ratio; below 1 the journal is the cheaper.

#include "bench/support/BenchSupport.h"

#include "platform/rtl/AtomicFile.h"
#include "service/communication/JobExecStateReporter.h"

#include <benchmark/benchmark.h>

using namespace quil;

namespace {

// Takes every report at once.
class TTakingSender final : public IServerRequestSender {
public:
  // The events are kept only to satisfy the interface; nothing in this class fires them.
  TBeforeSendEvent& GetBeforeSend() override { return FBeforeSend; }
  TAfterSendEvent& GetAfterSend() override { return FAfterSend; }
  // This and the overloads below answer 0 without looking at their arguments, so the sender adds
  // next to no time of its own to what is measured.
  TServerCallResult SendCall(TServerCommandXMLCall&) override { return TServerCallResult(0); }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IServerRequestProgressPtr&) override {
    return TServerCallResult(0);
  }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IStreamAnswerReaderPtr&) override {
    return TServerCallResult(0);
  }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IStreamAnswerReaderPtr&,
                             const IServerRequestProgressPtr&) override {
    return TServerCallResult(0);
  }
  TServerCallResult SendBufferRequest(const std::string&, TUlvexBuffer&, TUlvexBuffer&) override {
    return TServerCallResult(0);
  }
  TServerCallResult SendBufferRequest(const std::string&, TUlvexBuffer&, TUlvexBuffer&,
                                      const IServerRequestProgressPtr&) override {
    return TServerCallResult(0);
  }
  TServerCallResult SendBufferRequest(const std::string&, TUlvexBuffer&, TUlvexBuffer&,
                                      const IServerRequestProgressPtr&, const std::string&) override {
    return TServerCallResult(0);
  }
  TServerCallResult ExecuteCommand(TRequest&, TResponse&) override { return TServerCallResult(0); }
  TServerCallResult ExecuteCommand(TRequest&, TResponse&, const IStreamAnswerReaderPtr&) override {
    return TServerCallResult(0);
  }
  TServerCallResult ExecuteCommand(TRequest&, TResponse&, const IStreamAnswerReaderPtr&,
                                   const IServerRequestProgressPtr&) override {
    return TServerCallResult(0);
  }
  // A fixed answer; no connection to this address is opened here.
  std::string GetCurrentServerName() override { return "127.0.0.1"; }
  int GetCurrentServerPort() override { return 2106; }

private:
  TBeforeSendEvent FBeforeSend;
  TAfterSendEvent FAfterSend;
};

// The loop supplies the time the library prints for one execution. The ratio is measured
// separately after it, with CostPerRound running both lambdas under the same settings.
void BM_JournalPerExecution(benchmark::State& AState) {
  // Declared before the outbox and so destroyed after it: the folder object outlives the journal's
  // user.
  bench::TScratchFolder folder("quil-bench-execstates");
  const auto file = folder.Path() / "JobExecStates.json";
  TJobExecStateOutbox outbox(std::make_shared<TTakingSender>(), TJobExecStateOutboxOptions{file});
  // Shared by all calls of the lambda below and never reset, so the executions measured after the
  // loop also get identifiers not used before.
  std::uint64_t n = 0;
  const auto execution = [&] {
    // Only the first group changes: the first execution is {1-0000-4000-8000-000000000000}, the
    // second starts with {2-.
    const std::string execId = "{" + std::to_string(++n) + "-0000-4000-8000-000000000000}";
    // The answer to the start report is dropped; the first part of the finish report's answer is
    // returned, which gives DoNotOptimize a value to hold on to.
    outbox.Send({execId, "{JOB}", TJobExecState::esStarted, TJobResult::jrNone, ""});
    return outbox.Send({execId, "{JOB}", TJobExecState::esFinished, TJobResult::jrSuccessful, ""}).first;
  };
  // A fixed document with one running execution, so the baseline pays for writing the file but not
  // for building its text.
  const std::string document =
      R"({"Format":1,"Kept":[],"Running":[{"ExecId":"{1-0000-4000-8000-000000000000}","JobId":"{JOB}","NewState":3,"JobResult":0,"ClientId":""}]})";
  const auto replaces = [&] {
    // Two saves to one path stand for the start and the end report. Apart from the very first
    // save, each one replaces a file that already exists.
    AtomicSaveFile((folder.Path() / "Replaced.json").string(), document, 0600);
    AtomicSaveFile((folder.Path() / "Replaced.json").string(), document, 0600);
    return 0;
  };
  for (auto _ : AState)
    benchmark::DoNotOptimize(execution());
  // Runs on the outbox the loop has already used, so creating it is not part of the cost.
  const bench::TCost ours = bench::CostPerRound(execution, 20);
  const bench::TCost baseline = bench::CostPerRound(replaces, 20);
  bench::ReportRatio(AState, "ratio_to_two_replaces", ours, baseline);
}

} // namespace

// Real time matters here because waiting for the disk uses hardly any CPU time; the loop is
// repeated until it has run for at least a second.
BENCHMARK(BM_JournalPerExecution)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
