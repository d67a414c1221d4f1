#pragma once
// Tells the management server when job executions, and the children of parent jobs, change
// their state; the server may answer a start with an abort.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/pipeline/JobExecStateReporterIntf.h"
#include "model/servercalls/ServerRequestSenderIntf.h"

namespace quil {

struct TJobExecStateReport {
  std::string ExecId;
  std::string JobId;
  TJobExecState NewState = TJobExecState::esSending;
  TJobResult JobResult = TJobResult::jrNone;
  std::string ClientId;
};

struct TJobExecStateOutboxOptions {
  // Where the kept reports and the running executions survive a restart; empty: nowhere.
  std::filesystem::path File;
  // The most reports kept; beyond it the oldest is given up.
  std::size_t MaxReports = 1000;
  // How long the outbox waits between two tries while it keeps reports.
  std::chrono::milliseconds RetryInterval{30000};
};

// Keeps the state reports the server did not take and sends them again, oldest first, before
// any newer one; remembers which executions started and have not ended, so that after a
// restart their end reaches the server as an abort.
class TJobExecStateOutbox {
public:
  TJobExecStateOutbox(IServerRequestSenderPtr ARequestSender, TJobExecStateOutboxOptions AOptions);
  ~TJobExecStateOutbox();
  TJobExecStateOutbox(const TJobExecStateOutbox&) = delete;
  TJobExecStateOutbox& operator=(const TJobExecStateOutbox&) = delete;

  // Sends the report after those kept; 0 and the server's answer when it went out, else the
  // failure code and srAllowed, the report then kept.
  std::pair<int, TJobStartResult> Send(const TJobExecStateReport& AReport);
  // Sends the kept reports until one fails; true when none is left.
  bool Flush();
  std::vector<TJobExecStateReport> Kept() const;
  std::vector<std::string> RunningExecIds() const;
  // Ends the retries; a later Send still works.
  void Stop();

private:
  int Deliver(const TJobExecStateReport& AReport, TJobStartResult& AStartResult);
  bool FlushLocked();
  void KeepLocked(const TJobExecStateReport& AReport);
  // Notes the start or the end of an execution; true when the note changed.
  bool TrackLocked(const TJobExecStateReport& AReport, TJobStartResult AStartResult);
  void LoadLocked();
  void SaveLocked();
  void RetryLoop();

  IServerRequestSenderPtr FRequestSender;
  TJobExecStateOutboxOptions FOptions;
  mutable std::mutex FLock;
  std::deque<TJobExecStateReport> FKept;
  // By execution ID: the start of each execution that has not ended.
  std::map<std::string, TJobExecStateReport> FRunning;
  std::mutex FRetryLock;
  std::condition_variable FRetryWake;
  bool FStopped = false;
  std::thread FRetryThread;
};

using TJobExecStateOutboxPtr = std::shared_ptr<TJobExecStateOutbox>;

// A failed report lets the job run (srAllowed).
class TJobExecStateReporter : public IJobExecStateReporter {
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
