#include "service/communication/JobExecStateReporter.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/AtomicFile.h"
#include "service/communication/JobExecStateDataTransfer.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace quil {

namespace {

constexpr int kOutboxFormat = 1;
// A file of ours that grew beyond any sane count of reports is not read.
constexpr std::uintmax_t kMaxOutboxFileSize = 64u << 20;

nlohmann::json ToJson(const TJobExecStateReport& AReport) {
  return {{"ExecId", AReport.ExecId},
          {"JobId", AReport.JobId},
          {"NewState", static_cast<int>(AReport.NewState)},
          {"JobResult", static_cast<int>(AReport.JobResult)},
          {"ClientId", AReport.ClientId}};
}

TJobExecStateReport ReportFromJson(const nlohmann::json& AValue) {
  TJobExecStateReport report;
  report.ExecId = AValue.at("ExecId").get<std::string>();
  report.JobId = AValue.at("JobId").get<std::string>();
  report.ClientId = AValue.at("ClientId").get<std::string>();
  const int state = AValue.at("NewState").get<int>();
  const int result = AValue.at("JobResult").get<int>();
  if (state < 0 || state > static_cast<int>(TJobExecState::esAborted) || result < 0 ||
      result > static_cast<int>(TJobResult::jrSkipped))
    throw EConvertError("A kept state report names an unknown state or result");
  report.NewState = static_cast<TJobExecState>(state);
  report.JobResult = static_cast<TJobResult>(result);
  return report;
}

// The server's answer to one state; a failed call allows the start.
int SendExecState(IServerRequestSender& ASender, const TJobExecStateReport& AReport, TJobStartResult& AStartResult) {
  TChangeJobExecStateRequest request;
  request.SetExecId(AReport.ExecId);
  request.SetJobId(AReport.JobId);
  request.SetJobResult(AReport.JobResult);
  request.SetNewState(AReport.NewState);
  request.SetClientId(AReport.ClientId);
  TChangeJobExecStateResponse response;
  const int result = ASender.ExecuteCommand(request, response);
  AStartResult = result == 0 ? response.GetJobStartResult() : TJobStartResult::srAllowed;
  return result;
}

} // namespace

// ---- TJobExecStateOutbox ------------------------------------------------------------------

TJobExecStateOutbox::TJobExecStateOutbox(IServerRequestSenderPtr ARequestSender, TJobExecStateOutboxOptions AOptions)
    : FRequestSender(std::move(ARequestSender)), FOptions(std::move(AOptions)) {
  if (!FRequestSender)
    throw EArgumentNilException("[ARequestSender] is nil.");
  FOptions.MaxReports = std::max<std::size_t>(FOptions.MaxReports, 1);
  std::lock_guard lock(FLock);
  LoadLocked();
  // What ran when the agent went down ended with it.
  for (const auto& [execId, start] : FRunning) {
    TJobExecStateReport aborted = start;
    aborted.NewState = TJobExecState::esAborted;
    aborted.JobResult = TJobResult::jrNone;
    UlvexLogger()->LogWarning(fmt::format("Execution [{}] of job [{}] ended with the agent; reporting it aborted",
                                          execId, start.JobId));
    KeepLocked(aborted);
  }
  if (!FRunning.empty()) {
    FRunning.clear();
    SaveLocked();
  }
}

TJobExecStateOutbox::~TJobExecStateOutbox() { Stop(); }

void TJobExecStateOutbox::Stop() {
  {
    std::lock_guard lock(FRetryLock);
    FStopped = true;
  }
  FRetryWake.notify_all();
  if (FRetryThread.joinable() && FRetryThread.get_id() != std::this_thread::get_id())
    FRetryThread.join();
}

void TJobExecStateOutbox::LoadLocked() {
  if (FOptions.File.empty())
    return;
  std::error_code error;
  const auto size = std::filesystem::file_size(FOptions.File, error);
  if (error)
    return;
  try {
    if (size > kMaxOutboxFileSize)
      throw EConvertError("The file is larger than " + std::to_string(kMaxOutboxFileSize) + " bytes");
    std::ifstream in(FOptions.File, std::ios::binary);
    const nlohmann::json document = nlohmann::json::parse(in);
    if (document.at("Format").get<int>() != kOutboxFormat)
      throw EConvertError("Unknown format");
    for (const auto& item : document.at("Kept"))
      KeepLocked(ReportFromJson(item));
    for (const auto& item : document.at("Running")) {
      TJobExecStateReport start = ReportFromJson(item);
      if (FRunning.size() < FOptions.MaxReports)
        FRunning.emplace(start.ExecId, std::move(start));
    }
  } catch (const std::exception& e) {
    // A damaged file must not stop the agent; what it held is lost, and said so.
    UlvexLogger()->LogException(e, "Kept job execution states not readable from " + FOptions.File.string());
    FKept.clear();
    FRunning.clear();
  }
}

void TJobExecStateOutbox::SaveLocked() {
  if (FOptions.File.empty())
    return;
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& report : FKept)
    kept.push_back(ToJson(report));
  nlohmann::json running = nlohmann::json::array();
  for (const auto& [execId, start] : FRunning)
    running.push_back(ToJson(start));
  const nlohmann::json document{{"Format", kOutboxFormat}, {"Kept", kept}, {"Running", running}};
  try {
    std::filesystem::create_directories(FOptions.File.parent_path());
    AtomicSaveFile(FOptions.File.string(), document.dump(), 0600);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "Job execution states not saved to " + FOptions.File.string());
  }
}

void TJobExecStateOutbox::KeepLocked(const TJobExecStateReport& AReport) {
  if (FKept.size() >= FOptions.MaxReports) {
    const TJobExecStateReport& oldest = FKept.front();
    UlvexLogger()->LogError(fmt::format("Gave up the state {} of execution [{}]: {} reports are kept already",
                                        static_cast<int>(oldest.NewState), oldest.ExecId, FKept.size()));
    FKept.pop_front();
  }
  FKept.push_back(AReport);
  std::lock_guard lock(FRetryLock);
  if (!FStopped && !FRetryThread.joinable()) {
    try {
      FRetryThread = std::thread([this] { platform::NameThisThread("ExecStateRetry"); RetryLoop(); });
    } catch (const std::system_error& e) {
      // Kept all the same; the next report sends them.
      UlvexLogger()->LogException(e, "TJobExecStateOutbox");
    }
  }
  FRetryWake.notify_all();
}

bool TJobExecStateOutbox::TrackLocked(const TJobExecStateReport& AReport, TJobStartResult AStartResult) {
  switch (AReport.NewState) {
  case TJobExecState::esStarted:
    // An execution the server aborted at its start does not run.
    if (AStartResult == TJobStartResult::srAborted || AReport.ExecId.empty() ||
        FRunning.size() >= FOptions.MaxReports)
      return false;
    FRunning[AReport.ExecId] = AReport;
    return true;
  case TJobExecState::esFinished:
  case TJobExecState::esAborted:
    return FRunning.erase(AReport.ExecId) > 0;
  default:
    return false;
  }
}

int TJobExecStateOutbox::Deliver(const TJobExecStateReport& AReport, TJobStartResult& AStartResult) {
  try {
    return SendExecState(*FRequestSender, AReport, AStartResult);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ChangeJobExecState");
    AStartResult = TJobStartResult::srAllowed;
    return -1;
  }
}

bool TJobExecStateOutbox::FlushLocked() {
  const std::size_t before = FKept.size();
  while (!FKept.empty()) {
    TJobStartResult ignored;
    if (Deliver(FKept.front(), ignored) != 0)
      break;
    FKept.pop_front();
  }
  if (FKept.size() != before) {
    UlvexLogger()->LogMessage(fmt::format("Sent {} kept job execution states; {} left", before - FKept.size(),
                                          FKept.size()));
    SaveLocked();
  }
  return FKept.empty();
}

bool TJobExecStateOutbox::Flush() {
  std::lock_guard lock(FLock);
  return FlushLocked();
}

std::pair<int, TJobStartResult> TJobExecStateOutbox::Send(const TJobExecStateReport& AReport) {
  std::lock_guard lock(FLock);
  int result = -1;
  TJobStartResult startResult = TJobStartResult::srAllowed;
  // A newer state must not reach the server before an older one.
  if (FlushLocked())
    result = Deliver(AReport, startResult);
  bool changed = TrackLocked(AReport, startResult);
  if (result != 0) {
    KeepLocked(AReport);
    changed = true;
  }
  if (changed)
    SaveLocked();
  return {result, startResult};
}

std::vector<TJobExecStateReport> TJobExecStateOutbox::Kept() const {
  std::lock_guard lock(FLock);
  return {FKept.begin(), FKept.end()};
}

std::vector<std::string> TJobExecStateOutbox::RunningExecIds() const {
  std::lock_guard lock(FLock);
  std::vector<std::string> ids;
  for (const auto& [execId, start] : FRunning)
    ids.push_back(execId);
  return ids;
}

void TJobExecStateOutbox::RetryLoop() {
  for (;;) {
    {
      std::unique_lock lock(FRetryLock);
      if (FRetryWake.wait_for(lock, FOptions.RetryInterval, [this] { return FStopped; }))
        return;
    }
    {
      std::lock_guard lock(FLock);
      if (FKept.empty())
        continue;
      FlushLocked();
    }
  }
}

// ---- TJobExecStateReporter ----------------------------------------------------------------

TJobExecStateReporter::TJobExecStateReporter(IServerRequestSenderPtr ARequestSender, std::string AClientId,
                                             TJobExecStateOutboxPtr AOutbox)
    : FRequestSender(std::move(ARequestSender)), FClientId(std::move(AClientId)), FOutbox(std::move(AOutbox)) {
  if (!FRequestSender)
    throw EArgumentNilException("[ARequestSender] is nil.");
}

TJobStartResult TJobExecStateReporter::ChangeState(const std::string& AExecId, const std::string& AJobId,
                                                   TJobExecState AState, TJobResult AResult,
                                                   const std::string& AClientId) {
  const auto log = UlvexLogger();
  log->LogMessage(fmt::format("New state for ExecId [{}] is {} (Result: {})", AExecId, static_cast<int>(AState),
                              static_cast<int>(AResult)));
  if (FOutbox) {
    const auto [result, startResult] = FOutbox->Send({AExecId, AJobId, AState, AResult, AClientId});
    if (result != 0)
      log->LogError("Failed to report execution state");
    return startResult;
  }
  TJobStartResult startResult;
  if (SendExecState(*FRequestSender, {AExecId, AJobId, AState, AResult, AClientId}, startResult) != 0)
    log->LogError("Failed to report execution state");
  return startResult;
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
