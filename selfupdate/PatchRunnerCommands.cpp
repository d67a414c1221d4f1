/*
 * Builds shell command lines for the patch program. Each one starts with the quoted program path,
 * followed by an /Action taken by position from PatchRunnerActions, so reordering that array
 * changes what the commands do. Values supplied by callers pass through ShellQuote; action names
 * and switches are written bare.
 */
#include "selfupdate/PatchRunnerCommands.h"

#include "platform/PlatformPaths.h"

namespace quil {

namespace {

std::filesystem::path AgentDir(const std::filesystem::path& AAgentDir) {
  return AAgentDir.empty() ? platform::ProgramDir() : AAgentDir;
}

std::string ServiceCommand(std::string_view AAction, const std::string& AServiceName,
                           const std::filesystem::path& AAgentDir) {
  // Level 0 selects the main patch program, not one unpacked for a patch level.
  return ShellQuote(GetPatchRunnerExeLocation(0, AAgentDir).string()) + " /Action=" + std::string(AAction) +
         " /ServiceName=" + ShellQuote(AServiceName);
}

} // namespace

std::string ShellQuote(std::string_view AText) {
  std::string result = "'";
  for (char ch : AText) {
    // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it'\''s'.
    if (ch == '\'')
      result += "'\\''";
    else
      result += ch;
  }
  return result + "'";
}

std::filesystem::path GetPatchRunnerExeLocation(std::int32_t APatchLevel, const std::filesystem::path& AAgentDir) {
  const std::filesystem::path dir = AgentDir(AAgentDir);
  // With /opt/agent, level 3 gives /opt/agent/PatchUpdate/3/Patcher/PatchRunner; 0 or a negative
  // level gives /opt/agent/Patcher/PatchRunner.
  if (APatchLevel > 0)
    return dir / "PatchUpdate" / std::to_string(APatchLevel) / "Patcher" / "PatchRunner";
  return dir / "Patcher" / "PatchRunner";
}

std::string GetPatcherExecuteCommandString(const std::string& AScriptFile, const std::string& ALogFile,
                                           const std::string& ATargetDir, std::int32_t APatchLevel, bool ACheck,
                                           const std::filesystem::path& AAgentDir) {
  std::string result = ShellQuote(GetPatchRunnerExeLocation(APatchLevel, AAgentDir).string());
  result += " /Action=" + std::string(PatchRunnerActions[0]);
  result += " /Script=" + ShellQuote(AScriptFile);
  // An empty log file or target folder leaves its switch out altogether, while /Script is written
  // in any case.
  if (!ALogFile.empty())
    result += " /Log=" + ShellQuote(ALogFile);
  if (!ATargetDir.empty())
    result += " /TargetDir=" + ShellQuote(ATargetDir);
  if (ACheck)
    result += " /Check";
  return result;
}

std::string GetPatcherStartServiceCommandString(const std::string& AServiceName,
                                                const std::filesystem::path& AAgentDir) {
  return ServiceCommand(PatchRunnerActions[1], AServiceName, AAgentDir);
}

std::string GetPatcherStopServiceCommandString(const std::string& AServiceName,
                                               const std::filesystem::path& AAgentDir) {
  return ServiceCommand(PatchRunnerActions[2], AServiceName, AAgentDir);
}

} // namespace quil
