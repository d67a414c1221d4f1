#pragma once
// Tells the management server when job executions, and the children of parent jobs, change
// their state; the server may answer a start with an abort.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/pipeline/JobExecStateReporterIntf.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/Posix.h"
#include "platform/collections/Events.h"

namespace quil {

struct TJobExecStateReport {
  std::string ExecId;
  std::string JobId;
  TJobExecState NewState = TJobExecState::esSending;
  TJobResult JobResult = TJobResult::jrNone;
  std::string ClientId;
};

struct TJobExecStateOutboxOptions {
  // The journal of the reports and of the running executions, which survives a restart;
  // empty: none.
  std::filesystem::path File;
  // The most reports kept; beyond it the oldest is given up.
  std::size_t MaxReports = 1000;
  // The least wait between two tries while reports are kept; a share of it is added at random.
  std::chrono::milliseconds RetryInterval{30000};
};

// Every state report is written to a journal before it goes to the server, and marked there
// once the server took it; so is the start of each execution until its end is written. A start
// of the agent sends again what the journal holds, in order, and an execution the journal
// saw start and never end is reported aborted. Reports go out oldest first, once each: a
// report the server did not take waits, with every newer one behind it, for the next try,
// which comes at the retry timer or as soon as another call to the server succeeds.
// Each report and each answer is one appended line; before a report goes out the journal is
// put on disk once for it and for every report written down behind it, so that a burst of
// reports from many jobs costs a sync per round of sends, not per report. It is rewritten
// whole only when it has grown and at a start.
class TJobExecStateOutbox {
public:
  TJobExecStateOutbox(IServerRequestSenderPtr ARequestSender, TJobExecStateOutboxOptions AOptions);
  ~TJobExecStateOutbox();
  TJobExecStateOutbox(const TJobExecStateOutbox&) = delete;
  TJobExecStateOutbox& operator=(const TJobExecStateOutbox&) = delete;

  // Writes the report down, then sends what is kept up to it; 0 and the server's answer when
  // it went out, else the failure code and srAllowed, the report then kept.
  std::pair<int, TJobStartResult> Send(const TJobExecStateReport& AReport);
  // Sends the kept reports until one fails; true when none is left.
  [[nodiscard]] bool Flush();
  std::vector<TJobExecStateReport> Kept() const;
  std::vector<std::string> RunningExecIds() const;
  // Started and not ended, or a state of it not yet taken by the server.
  bool IsUnsettled(const std::string& AExecId) const;
  // The journal's syncs of appended lines so far.
  std::uint64_t SyncCount() const;
  // Ends the retries; a later Send still works.
  void Stop();

private:
  struct TEntry {
    std::uint64_t Seq = 0;
    TJobExecStateReport Report;
  };
  // A start that has not ended, and the place of its report.
  struct TRunning {
    std::uint64_t Seq = 0;
    TJobExecStateReport Start;
  };

  [[nodiscard]] int Deliver(const TJobExecStateReport& AReport, TJobStartResult& AStartResult);
  // With FSendLock held: sends from the oldest on until AUpTo is gone (0: all) or one fails;
  // the code of the failure, 0 when none.
  [[nodiscard]] int FlushUpTo(std::uint64_t AUpTo);
  std::uint64_t RecordLocked(const TJobExecStateReport& AReport);
  void TakenLocked(std::uint64_t ASeq, bool AStartAborted);
  void TrackLocked(std::uint64_t ASeq, const TJobExecStateReport& AReport);
  void LoadLocked();
  void ReadJournalLocked(const std::string& AText);
  // Writes the journal anew from what is kept; false when it could not.
  bool RewriteLocked();
  void AppendLocked(const std::string& ALine);
  // Puts the journal on disk up to ASeq, with every line written before it, unless it is there.
  void SyncLocked(std::uint64_t ASeq);
  void EnsureRetryThread();
  void Wake();
  void RetryLoop();

  IServerRequestSenderPtr FRequestSender;
  TJobExecStateOutboxOptions FOptions;
  mutable std::mutex FLock;
  std::deque<TEntry> FKept;
  std::atomic<std::size_t> FKeptCount{0};
  // By execution ID.
  std::map<std::string, TRunning> FRunning;
  std::uint64_t FNextSeq = 1;
  // The answers to the reports whose senders wait for them, by place.
  std::map<std::uint64_t, std::optional<TJobStartResult>> FAnswers;
  platform::TFileDescriptor FJournal;
  std::uintmax_t FJournalSize = 0;
  std::uintmax_t FRewrittenSize = 0;
  // The last place whose line was appended, and the last one the disk holds.
  std::uint64_t FWrittenSeq = 0;
  std::uint64_t FSyncedSeq = 0;
  std::uint64_t FSyncs = 0;
  // Orders the deliveries; taken after FLock is let go, never inside it.
  std::mutex FSendLock;
  std::atomic<std::thread::id> FDelivering{};
  TSubscription FWakeSubscription;
  std::mutex FRetryLock;
  std::condition_variable FRetryWake;
  bool FStopped = false;
  bool FWoken = false;
  std::thread FRetryThread;
};

using TJobExecStateOutboxPtr = std::shared_ptr<TJobExecStateOutbox>;

// A failed report lets the job run (srAllowed).
class TJobExecStateReporter : public IJobExecStateReporter, public IJobExecStateLedger {
public:
  // The requests carry the client ID passed to each call, not AClientId. With an outbox, a
  // report the server does not take is kept and sent again.
  TJobExecStateReporter(IServerRequestSenderPtr ARequestSender, std::string AClientId,
                        TJobExecStateOutboxPtr AOutbox = nullptr);

  void AddOrSetJobLog(const std::string& AJobId, const std::string& AJobName, const std::string& ACreatorName,
                      const std::string& AContainerId, TJobOrigin AOrigin, TQuilItemKind AJobKind,
                      const std::string& AContentId, const std::string& AClientId,
                      const std::string& AConditionText) override;
  void ReportSending(const std::string& AExecId, const std::string& AJobId, const std::string& AClientId) override;
  // One report per pair of the two lists, in order.
  void ReportSending(std::span<const std::string> AExecIds, const std::string& AJobId,
                     std::span<const std::string> AClientIds) override;
  void ReportReceived(const std::string& AExecId, const std::string& AJobId, const std::string& AClientId) override;
  TJobStartResult ReportStarted(const std::string& AExecId, const std::string& AJobId,
                                const std::string& AClientId) override;
  void ReportFinished(const std::string& AExecId, const std::string& AJobId, TJobResult AResult,
                      const std::string& AClientId) override;
  void ReportAborted(const std::string& AExecId, const std::string& AJobId, const std::string& AClientId) override;
  // Only what an outbox keeps; false without one.
  bool IsExecutionUnsettled(const std::string& AExecId) override;

protected:
  TJobStartResult ChangeState(const std::string& AExecId, const std::string& AJobId, TJobExecState AState,
                              TJobResult AResult, const std::string& AClientId);

  IServerRequestSenderPtr FRequestSender;
  std::string FClientId;
  TJobExecStateOutboxPtr FOutbox;
};

class TClientJobExecStateReporter final : public TJobExecStateReporter {
public:
  using TJobExecStateReporter::TJobExecStateReporter;
};

// A failed start report stops the parent's remaining children (srAborted).
class TSubJobExecStateReporter final : public ISubJobExecStateReporter {
public:
  explicit TSubJobExecStateReporter(IServerRequestSenderPtr ARequestSender);

  TJobStartResult ReportStarted(const std::string& AParentExecId, const std::string& AChildExecId,
                                const std::string& AJobId, TJobLogMessageCode AMessageCode,
                                TQuilItemKind AJobKind) override;
  TJobStartResult ReportStarted(const std::string& AParentExecId, const std::string& AChildExecId,
                                const std::string& AJobId, const std::string& ANativeMessage,
                                TQuilItemKind AJobKind) override;
  void ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId, const std::string& AJobId,
                      TJobResult AResult, TJobLogMessageCode AErrorCode) override;
  void ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId, const std::string& AJobId,
                      TJobResult AResult, const std::string& ANativeErrorMessage) override;

private:
  TJobStartResult ChangeState(const std::string& AParentExecId, const std::string& AChildExecId,
                              const std::string& AJobId, TJobExecState AState, TJobResult AResult,
                              TJobLogMessageCode AMessageCode, TJobLogMessageCode AErrorCode,
                              const std::string& ANativeMessage, const std::string& ANativeErrorMessage,
                              TQuilItemKind AJobKind);

  IServerRequestSenderPtr FRequestSender;
};

} // namespace quil
