#include "service/communication/JobExecStateReporter.h"

#include "core/logging/UlvexLogger.h"
#include "service/communication/JobExecStateDataTransfer.h"

namespace quil {

TJobExecStateReporter::TJobExecStateReporter(IServerRequestSenderPtr ARequestSender, std::string AClientId)
    : FRequestSender(std::move(ARequestSender)), FClientId(std::move(AClientId)) {
  if (!FRequestSender)
    throw EArgumentNilException("[ARequestSender] is nil.");
}

TJobStartResult TJobExecStateReporter::ChangeState(const std::string& AExecId, const std::string& AJobId,
                                                   TJobExecState AState, TJobResult AResult,
                                                   const std::string& AClientId) {
  const auto log = UlvexLogger();
  log->LogMessage(fmt::format("New state for ExecId [{}] is {} (Result: {})", AExecId, static_cast<int>(AState),
                              static_cast<int>(AResult)));
  TChangeJobExecStateRequest request;
  request.SetExecId(AExecId);
  request.SetJobId(AJobId);
  request.SetJobResult(AResult);
  request.SetNewState(AState);
  request.SetClientId(AClientId);
  TChangeJobExecStateResponse response;
  const int result = FRequestSender->ExecuteCommand(request, response);
  if (result != 0) {
    log->LogError("Failed to report execution state");
    return TJobStartResult::srAllowed;
  }
  return response.GetJobStartResult();
}

void TJobExecStateReporter::AddOrSetJobLog(const std::string& AJobId, const std::string& AJobName,
                                           const std::string& ACreatorName, const std::string& AContainerId,
                                           TJobOrigin AOrigin, TQuilItemKind AJobKind, const std::string& AContentId,
                                           const std::string& AClientId, const std::string&) {
  TCreateJobExecLogRequest request;
  request.SetJobId(AJobId);
  request.SetJobName(AJobName);
  request.SetCreatorName(ACreatorName);
  request.SetContainerId(AContainerId);
  request.SetOrigin(AOrigin);
  request.SetJobKind(AJobKind);
  request.SetContentId(AContentId);
  request.SetClientId(AClientId);
  TCreateJobExecLogResponse response;
  FRequestSender->ExecuteCommand(request, response);
}

void TJobExecStateReporter::ReportSending(const std::string& AExecId, const std::string& AJobId,
                                          const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esSending, TJobResult::jrNone, AClientId);
}

void TJobExecStateReporter::ReportSending(std::span<const std::string> AExecIds, const std::string& AJobId,
                                          std::span<const std::string> AClientIds) {
  const std::size_t count = std::min(AExecIds.size(), AClientIds.size());
  if (AExecIds.size() != AClientIds.size())
    UlvexLogger()->LogWarning(fmt::format("ReportSending: {} execution IDs for {} client IDs; {} pairs reported",
                                          AExecIds.size(), AClientIds.size(), count));
  for (std::size_t i = 0; i < count; ++i)
    ReportSending(AExecIds[i], AJobId, AClientIds[i]);
}

void TJobExecStateReporter::ReportReceived(const std::string& AExecId, const std::string& AJobId,
                                           const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esReceived, TJobResult::jrNone, AClientId);
}

TJobStartResult TJobExecStateReporter::ReportStarted(const std::string& AExecId, const std::string& AJobId,
                                                     const std::string& AClientId) {
  return ChangeState(AExecId, AJobId, TJobExecState::esStarted, TJobResult::jrNone, AClientId);
}

void TJobExecStateReporter::ReportFinished(const std::string& AExecId, const std::string& AJobId, TJobResult AResult,
                                           const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esFinished, AResult, AClientId);
}

void TJobExecStateReporter::ReportAborted(const std::string& AExecId, const std::string& AJobId,
                                          const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esAborted, TJobResult::jrNone, AClientId);
}

// ---- TSubJobExecStateReporter -------------------------------------------------------------

TSubJobExecStateReporter::TSubJobExecStateReporter(IServerRequestSenderPtr ARequestSender)
    : FRequestSender(std::move(ARequestSender)) {
  if (!FRequestSender)
    throw EArgumentNilException("[ARequestSender] is nil.");
}

TJobStartResult TSubJobExecStateReporter::ChangeState(const std::string& AParentExecId,
                                                      const std::string& AChildExecId, const std::string& AJobId,
                                                      TJobExecState AState, TJobResult AResult,
                                                      TJobLogMessageCode AMessageCode, TJobLogMessageCode AErrorCode,
                                                      const std::string& ANativeMessage,
                                                      const std::string& ANativeErrorMessage, TQuilItemKind AJobKind) {
  if (AParentExecId.empty())
    return TJobStartResult::srAllowed;
  TChangeSubJobExecStateRequest request;
  request.SetParentExecId(AParentExecId);
  request.SetChildExecId(AChildExecId);
  request.SetJobId(AJobId);
  request.SetNewState(AState);
  request.SetJobResult(AResult);
  request.SetNativeMessage(ANativeMessage);
  request.SetMessageCode(AMessageCode);
  request.SetErrorCode(AErrorCode);
  request.SetNativeErrorMessage(ANativeErrorMessage);
  request.SetJobKind(AJobKind);
  TChangeSubJobExecStateResponse response;
  if (FRequestSender->ExecuteCommand(request, response) != 0)
    return TJobStartResult::srAborted;
  return response.GetJobStartResult();
}

TJobStartResult TSubJobExecStateReporter::ReportStarted(const std::string& AParentExecId,
                                                        const std::string& AChildExecId, const std::string& AJobId,
                                                        TJobLogMessageCode AMessageCode, TQuilItemKind AJobKind) {
  return ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esStarted, TJobResult::jrNone, AMessageCode,
                     -1, "", "", AJobKind);
}

TJobStartResult TSubJobExecStateReporter::ReportStarted(const std::string& AParentExecId,
                                                        const std::string& AChildExecId, const std::string& AJobId,
                                                        const std::string& ANativeMessage, TQuilItemKind AJobKind) {
  return ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esStarted, TJobResult::jrNone, -1, -1,
                     ANativeMessage, "", AJobKind);
}

void TSubJobExecStateReporter::ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId,
                                              const std::string& AJobId, TJobResult AResult,
                                              TJobLogMessageCode AErrorCode) {
  ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esFinished, AResult, -1, AErrorCode, "", "",
              TQuilItemKind::aiNone);
}

void TSubJobExecStateReporter::ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId,
                                              const std::string& AJobId, TJobResult AResult,
                                              const std::string& ANativeErrorMessage) {
  ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esFinished, AResult, -1, -1, "",
              ANativeErrorMessage, TQuilItemKind::aiNone);
}

} // namespace quil
