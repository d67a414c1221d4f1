#pragma once
// The install manifest: the files an install put into the agent folder, one path relative to
// the folder a line, in "install-manifest.txt" of the folder. `cmake --install` and the
// launcher's install write it; the uninstaller removes what it names and nothing else it does
// not know. Header-only, so that the uninstaller links the platform library alone.

#include "platform/rtl/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace quil::launcher {

inline constexpr const char* kInstallManifestName = "install-manifest.txt";
// More lines than any install holds: a manifest beyond it is not read.
inline constexpr std::size_t kMaxInstallManifestLines = 100000;

// A manifest line that names a place inside the folder: relative, without "." or ".." parts.
inline bool IsManifestEntry(const std::filesystem::path& AEntry) {
  if (AEntry.empty() || AEntry.is_absolute() || AEntry.has_root_name())
    return false;
  return std::none_of(AEntry.begin(), AEntry.end(), [](const std::filesystem::path& APart) {
    return APart == "." || APart == ".." || APart.empty();
  });
}

// The entries of the folder's manifest; none when there is none or it cannot be read whole.
// Lines that name no place inside the folder are left out.
inline std::optional<std::set<std::filesystem::path>> ReadInstallManifest(const std::filesystem::path& AFolder) {
  std::error_code error;
  const std::filesystem::path file = AFolder / kInstallManifestName;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
    return std::nullopt;
  std::ifstream in(file);
  if (!in)
    return std::nullopt;
  std::set<std::filesystem::path> entries;
  std::string line;
  for (std::size_t count = 0; std::getline(in, line); ++count) {
    if (count >= kMaxInstallManifestLines)
      return std::nullopt;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (IsManifestEntry(line))
      entries.insert(std::filesystem::path(line).lexically_normal());
  }
  if (in.bad())
    return std::nullopt;
  return entries;
}

// Saves the manifest (through a temporary file and a rename); it names itself.
inline void WriteInstallManifest(const std::filesystem::path& AFolder, std::set<std::filesystem::path> AEntries) {
  AEntries.insert(kInstallManifestName);
  std::string text;
  for (const std::filesystem::path& entry : AEntries)
    if (IsManifestEntry(entry))
      text += entry.generic_string() + "\n";
  AtomicSaveFile((AFolder / kInstallManifestName).string(), text, 0644);
}

} // namespace quil::launcher
