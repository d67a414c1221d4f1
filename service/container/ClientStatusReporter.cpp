#include "service/container/ClientStatusReporter.h"

#include "core/logging/UlvexLogger.h"
#include "model/wire/Buffer.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

TClientStatusReporter::TClientStatusReporter(IServerRequestSenderPtr ARequestSender, TClientIdSource AClientId,
                                             std::filesystem::path AAgentDir)
    : FRequestSender(std::move(ARequestSender)), FClientId(std::move(AClientId)),
      FAgentDir(AAgentDir.empty() ? platform::ProgramDir() : std::move(AAgentDir)) {}

void TClientStatusReporter::ReportStatus(const std::string& AStatus) {
  std::error_code error;
  if (std::filesystem::exists(FAgentDir / kUninstallMarkFileName, error) || Trim(AStatus).empty())
    return;
  if (!FRequestSender)
    return;
  TUlvexBuffer request(true);
  TUlvexBuffer answer(true);
  request.WriteFields(true, {ClassName(), FClientId ? FClientId() : std::string(), AStatus});
  try {
    // a status that does not get through is not sent again: the next one tells the news
    (void)FRequestSender->SendBufferRequest(FunctionCode, request, answer);
  } catch (const std::exception& e) {
    // a report is worth nothing to the caller when it cannot be sent
    UlvexLogger()->LogException(e, "ReportStatus");
  }
}

} // namespace quil
