#pragma once
// The folder archives of the Squash library beside this one, bound by name on first use.

#include <string>

namespace quil::repokeeper {

// Packs the folder into a new archive file; false with the reason.
[[nodiscard]] bool CompressFolder(const std::string& AArchive, const std::string& ASourceDir, std::string& AError);
// Extracts into the folder; entries that would land outside it are refused and nothing is
// written. False with the reason.
[[nodiscard]] bool ExtractArchive(const std::string& AArchive, const std::string& ATargetDir, std::string& AError);

} // namespace quil::repokeeper
