#pragma once
// Saving a file so that readers see the old content or the new one, never a mix: the bytes go
// into a temporary file in the same folder, which is flushed to disk and renamed over the
// target. On any failure the temporary file is removed and the old file stays as it was. The
// temporary file has no name while it is written where the file system allows it; one left
// named by a killed process (".<name>.quilsave-XXXXXX") is removed by the next save of the
// same file.

#include "platform/rtl/Classes.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quil {

// The new file gets AMode; without it, the mode of the file it replaces, or 0600 for a new
// file. Failures, a failed write of the stream among them, raise EFCreateError with the
// target's name and the system's reason ("No space left on device"); other errors of the
// writer pass unchanged.
void AtomicSaveFile(const std::string& AFileName, std::string_view AContent,
                    std::optional<mode_t> AMode = std::nullopt);
void AtomicSaveFile(const std::string& AFileName, const std::function<void(TStream& AStream)>& AWriter,
                    std::optional<mode_t> AMode = std::nullopt);

// True when AFileName is a regular file of this process's user, with no other name and mode
// AMode, that holds exactly AContent: saving AContent again would change nothing. Whatever is
// at the path, the check never waits for it.
[[nodiscard]] bool FileHoldsContent(const std::string& AFileName, std::string_view AContent, mode_t AMode) noexcept;

} // namespace quil
