#pragma once
// The one translation of the system's Windows paths into their Linux form.

#include <filesystem>
#include <string>
#include <string_view>

namespace quil::platform {

// "Plugins\Sys\GrantAll.dll" -> "Plugins/Sys/libGrantAll.so":
// - backslashes become slashes, and a long-path prefix goes ("\\?\UNC\srv\x" -> "//srv/x");
// - a library "Name.dll" becomes "libName.so" in the same folder ("*.dll" -> "lib*.so");
// - a program "Name.exe" becomes "Name", as programs are named on Linux;
// - every other name stays, plug-in files (.mgp, .rcp, .scp, .ccp, .svp, .sco) among them.
// A drive-qualified path ("C:\...") has no Linux counterpart and only gets its slashes.
std::string ToLinuxPath(std::string_view AWindowsPath);

// ToLinuxPath, with a relative result taken below ABaseDir.
std::filesystem::path ToAgentPath(std::string_view AWindowsPath, const std::filesystem::path& ABaseDir);
// ToLinuxPath, with a relative result taken below the agent folder (ProgramDir()).
std::filesystem::path ToAgentPath(std::string_view AWindowsPath);

} // namespace quil::platform
