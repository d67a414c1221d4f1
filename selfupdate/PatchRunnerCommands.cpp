#include "selfupdate/PatchRunnerCommands.h"

#include "platform/PlatformPaths.h"

namespace quil {

namespace {

std::filesystem::path AgentDir(const std::filesystem::path& AAgentDir) {
  return AAgentDir.empty() ? platform::ProgramDir() : AAgentDir;
}

std::string ServiceCommand(std::string_view AAction, const std::string& AServiceName,
                           const std::filesystem::path& AAgentDir) {
  return ShellQuote(GetPatchRunnerExeLocation(0, AAgentDir).string()) + " /Action=" + std::string(AAction) +
         " /ServiceName=" + ShellQuote(AServiceName);
}

} // namespace

std::string ShellQuote(std::string_view AText) {
  std::string LResult = "'";
  for (char LChar : AText) {
    if (LChar == '\'') LResult += "'\\''";
    else LResult += LChar;
  }
  return LResult + "'";
}

std::filesystem::path GetPatchRunnerExeLocation(std::int32_t APatchLevel, const std::filesystem::path& AAgentDir) {
  const std::filesystem::path LDir = AgentDir(AAgentDir);
  if (APatchLevel > 0) return LDir / "PatchUpdate" / std::to_string(APatchLevel) / "Patcher" / "PatchRunner";
  return LDir / "Patcher" / "PatchRunner";
}

std::string GetPatcherExecuteCommandString(const std::string& AScriptFile, const std::string& ALogFile,
                                           const std::string& ATargetDir, std::int32_t APatchLevel, bool ACheck,
                                           const std::filesystem::path& AAgentDir) {
  std::string LResult = ShellQuote(GetPatchRunnerExeLocation(APatchLevel, AAgentDir).string());
  LResult += " /Action=" + std::string(PatchRunnerActions[0]);
  LResult += " /Script=" + ShellQuote(AScriptFile);
  if (!ALogFile.empty()) LResult += " /Log=" + ShellQuote(ALogFile);
  if (!ATargetDir.empty()) LResult += " /TargetDir=" + ShellQuote(ATargetDir);
  if (ACheck) LResult += " /Check";
  return LResult;
}

std::string GetPatcherStartServiceCommandString(const std::string& AServiceName, const std::filesystem::path& AAgentDir) {
  return ServiceCommand(PatchRunnerActions[1], AServiceName, AAgentDir);
}

std::string GetPatcherStopServiceCommandString(const std::string& AServiceName, const std::filesystem::path& AAgentDir) {
  return ServiceCommand(PatchRunnerActions[2], AServiceName, AAgentDir);
}

} // namespace quil
