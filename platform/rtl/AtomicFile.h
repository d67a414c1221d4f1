#pragma once
// Saving a file so that readers see the old content or the new one, never a mix: the bytes go
// into a temporary file in the same folder, which is flushed to disk and renamed over the
// target. On any failure the temporary file is removed and the old file stays as it was.

#include "platform/rtl/Classes.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quil {

// The new file gets AMode; without it, the mode of the file it replaces, or 0600 for a new
// file. Failures raise EFCreateError with the target's name; errors of the writer pass
// unchanged.
void AtomicSaveFile(const std::string& AFileName, std::string_view AContent,
                    std::optional<mode_t> AMode = std::nullopt);
void AtomicSaveFile(const std::string& AFileName, const std::function<void(TStream& AStream)>& AWriter,
                    std::optional<mode_t> AMode = std::nullopt);

} // namespace quil
