#pragma once
// The command lines of the external patch program, as lines of a POSIX shell script: every
// path and value is quoted by shell rules, so spaces, quotes and "$" reach the program whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quil {

inline constexpr std::string_view PatchRunnerActions[] = {"Execute", "StartService", "StopService", "KillProcess"};

// AText in single quotes, each quote in it written as '\''.
std::string ShellQuote(std::string_view AText);

// APatchLevel above 0: the patch program unpacked for that level, else the main one.
// AAgentDir: the agent folder; the running program's folder when empty.
std::filesystem::path GetPatchRunnerExeLocation(std::int32_t APatchLevel, const std::filesystem::path& AAgentDir = {});
std::string GetPatcherExecuteCommandString(const std::string& AScriptFile, const std::string& ALogFile,
                                           const std::string& ATargetDir, std::int32_t APatchLevel, bool ACheck,
                                           const std::filesystem::path& AAgentDir = {});
std::string GetPatcherStartServiceCommandString(const std::string& AServiceName,
                                                const std::filesystem::path& AAgentDir = {});
std::string GetPatcherStopServiceCommandString(const std::string& AServiceName,
                                               const std::filesystem::path& AAgentDir = {});

} // namespace quil
