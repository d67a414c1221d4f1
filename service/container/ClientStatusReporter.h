#pragma once
// Reports the agent's current activity to the management server.

#include "agentruntime/interfaces/ContainerServicesIntf.h"
#include "model/servercalls/ServerRequestSenderIntf.h"

#include <filesystem>
#include <functional>

namespace quil {

// The client ID as it stands when a report is sent.
using TClientIdSource = std::function<std::string()>;

class TClientStatusReporter : public IClientStatusReporter {
public:
  static constexpr const char* FunctionCode = "{2F3F868C-8824-4B4E-A4A8-49DA115A484D}";

  // AAgentDir holds the uninstall mark; the program's folder by default.
  TClientStatusReporter(IServerRequestSenderPtr ARequestSender, TClientIdSource AClientId,
                        std::filesystem::path AAgentDir = {});
  // Nothing is sent for a blank status or while the agent is marked for uninstallation;
  // the server's answer is not looked at.
  void ReportStatus(const std::string& AStatus) override;
  const char* ClassName() const noexcept { return "TClientStatusReporter"; }

private:
  IServerRequestSenderPtr FRequestSender;
  TClientIdSource FClientId;
  std::filesystem::path FAgentDir;
};

} // namespace quil
