#pragma once
// Tells the management server when job executions, and the children of parent jobs, change
// their state; the server may answer a start with an abort.

#include <string>

#include "model/pipeline/JobExecStateReporterIntf.h"
#include "model/servercalls/ServerRequestSenderIntf.h"

namespace quil {

// A failed report lets the job run (srAllowed).
class TJobExecStateReporter : public IJobExecStateReporter {
public:
  // The requests carry the client ID passed to each call, not AClientId.
  TJobExecStateReporter(IServerRequestSenderPtr ARequestSender, std::string AClientId);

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
