#pragma once
// Closing a file to everyone but its owner.

#include <filesystem>

namespace quil::platform {

// Gives an existing regular file the mode 0600; a link is not followed. True when the file
// has that mode afterwards or does not exist.
[[nodiscard]] bool RestrictToOwner(const std::filesystem::path& AFileName);

} // namespace quil::platform
