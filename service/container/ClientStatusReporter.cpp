#include "service/container/ClientStatusReporter.h"

#include "core/logging/UlvexLogger.h"
#include "model/wire/Buffer.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

TClientStatusReporter::TClientStatusReporter(IServerRequestSenderPtr ARequestSender, TClientIdSource AClientId,
                                             std::filesystem::path AAgentDir)
    : FRequestSender(std::move(ARequestSender)), FClientId(std::move(AClientId)),
      FAgentDir(AAgentDir.empty() ? platform::ProgramDir() : std::move(AAgentDir)) {}

void TClientStatusReporter::ReportStatus(const std::string& AStatus) {
  std::error_code LError;
  if (std::filesystem::exists(FAgentDir / "Markunins.dat", LError) || Trim(AStatus).empty())
    return;
  if (!FRequestSender)
    return;
  TUlvexBuffer LRequest(true);
  TUlvexBuffer LAnswer(true);
  LRequest.WriteFields(true, {ClassName(), FClientId ? FClientId() : std::string(), AStatus});
  try {
    FRequestSender->SendBufferRequest(FunctionCode, LRequest, LAnswer);
  } catch (const std::exception& E) {
    // a report is worth nothing to the caller when it cannot be sent
    UlvexLogger()->LogException(E, "ReportStatus");
  }
}

} // namespace quil
