#pragma once
// Reading and writing the job pipeline's own files in its storage folder.

#include <cstdint>
#include <string>

#include "core/serialization/Serializers.h"

namespace quil {

// Far above what a pipeline writes; a larger file is damaged.
inline constexpr std::uintmax_t kMaxStorageFileSize = 64u << 20;

// Loads the document of AFileName; false when there is no such file. Anything but a regular
// file, a file that is too large, or one that is not a well-formed document raises; nothing
// at the path can make the load wait.
[[nodiscard]] bool LoadStorageFile(TXmlSerializer& ASerializer, const std::string& AFileName);
// Replaces AFileName with the document text, through a temporary file, readable by the owner only;
// creates the folder with its parents. A file that holds the text already is left as it is.
void SaveStorageFile(const std::string& AXml, const std::string& AFileName);
// Moves a file that could not be read to "<name>.corrupt" (replacing an older one), so that
// it can be inspected and the next save does not overwrite it; answers the new name, or empty
// when it could not be moved.
std::string KeepCorruptFileAside(const std::string& AFileName);

} // namespace quil
