/*
 * Carries the course of an execution to the job log, from sending and receipt to its start and its
 * finish or abort. TCustomJobProcessor calls ReportStarted before the run and ReportFinished after
 * it, with the execution ID held by the job's action. The start calls return a result and so can
 * influence what the caller does next, while the other reports return nothing. A separate ledger
 * interface answers whether an execution is still open, and the sub-job interface ties a child
 * execution to its parent.
 */
#pragma once
// Reports executions, and the steps of composite jobs, to the server's job log.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/data/QuilItemKind.h"
#include "model/jobs/JobManagement.h"

namespace quil {

class IJobExecStateReporter {
public:
  static constexpr std::string_view IID = "{692C2C1E-BE25-4E25-B5F5-04FE40C1DFAD}";
  virtual ~IJobExecStateReporter() = default;
  virtual void AddOrSetJobLog(const std::string& AJobId, const std::string& AJobName, const std::string& ACreatorName,
                              const std::string& AContainerId, TJobOrigin AOrigin, TQuilItemKind AJobKind,
                              const std::string& AContentId, const std::string& AClientId,
                              const std::string& AConditionText) = 0;
  virtual void ReportSending(const std::string& AExecId, const std::string& AJobId, const std::string& AClientId) = 0;
  // Covers several executions of one job in a single call. The spans only view the caller's
  // strings, so an implementation that needs them after the call has to copy them.
  virtual void ReportSending(std::span<const std::string> AExecIds, const std::string& AJobId,
                             std::span<const std::string> AClientIds) = 0;
  virtual void ReportReceived(const std::string& AExecId, const std::string& AJobId, const std::string& AClientId) = 0;
  // srAborted tells the caller not to run the job.
  virtual TJobStartResult ReportStarted(const std::string& AExecId, const std::string& AJobId,
                                        const std::string& AClientId) = 0;
  // AResult is jrNone when TCustomJobProcessor's run ended in an exception, so that value does not
  // show by itself that the run returned normally.
  virtual void ReportFinished(const std::string& AExecId, const std::string& AJobId, TJobResult AResult,
                              const std::string& AClientId) = 0;
  virtual void ReportAborted(const std::string& AExecId, const std::string& AJobId, const std::string& AClientId) = 0;
};
using IJobExecStateReporterPtr = std::shared_ptr<IJobExecStateReporter>;

// Offered by a reporter that keeps the states the server has not taken yet.
class IJobExecStateLedger {
public:
  virtual ~IJobExecStateLedger() = default;
  // True while the execution started and has not ended, or a state of it waits for the server.
  virtual bool IsExecutionUnsettled(const std::string& AExecId) = 0;
};

// Its calls name two executions, the parent's first and then the child's; both are plain strings,
// so the compiler does not notice when they are swapped.
class ISubJobExecStateReporter {
public:
  static constexpr std::string_view IID = "{955465DB-3059-4434-A283-A466BB9F4B70}";
  virtual ~ISubJobExecStateReporter() = default;
  virtual TJobStartResult ReportStarted(const std::string& AParentExecId, const std::string& AChildExecId,
                                        const std::string& AJobId, TJobLogMessageCode AMessageCode,
                                        TQuilItemKind AJobKind) = 0;
  // Differs from the overload above only in taking text instead of a message code; the type of the
  // fourth argument selects between them.
  virtual TJobStartResult ReportStarted(const std::string& AParentExecId, const std::string& AChildExecId,
                                        const std::string& AJobId, const std::string& ANativeMessage,
                                        TQuilItemKind AJobKind) = 0;
  virtual void ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId,
                              const std::string& AJobId, TJobResult AResult, TJobLogMessageCode AErrorCode) = 0;
  // Here the last argument selects the overload: an error code or the error as text.
  virtual void ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId,
                              const std::string& AJobId, TJobResult AResult,
                              const std::string& ANativeErrorMessage) = 0;
};
using ISubJobExecStateReporterPtr = std::shared_ptr<ISubJobExecStateReporter>;

} // namespace quil
