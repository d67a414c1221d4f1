#pragma once
// File operations the system's code expects of its platform: moves that never replace, copies
// that never leave a half-written target, removal that never follows a link, and moves and
// deletions held back until the next start, kept in a journal that the agent replays early at
// its start (ReplayScheduledFileOperations).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quil::platform {

// Renames a file or folder; fails (errno EEXIST) when the new name exists.
[[nodiscard]] bool RenameNoReplace(const std::filesystem::path& AOld, const std::filesystem::path& ANew);

// Copies a file over the target through a temporary file beside it and a rename, so the
// target is either the old file or the complete new one.
[[nodiscard]] bool CopyFileReplacing(const std::filesystem::path& ASource, const std::filesystem::path& ATarget);

// Moves a file, replacing the target in one step; across file systems through a copy.
[[nodiscard]] bool MoveFileReplacing(const std::filesystem::path& ASource, const std::filesystem::path& ATarget);

// Removes a file, a link (never what it points to) or a folder with everything below it.
// Answers ERROR_SUCCESS or the Windows code of the first failure, which is also the thread's
// last error.
[[nodiscard]] int RemoveTree(const std::filesystem::path& APath);

// The folder of the system's own programs.
std::string SystemDirectory();

// The journal of held-back operations: DataDir()/"PendingFileRenameOperations".
std::filesystem::path FileOperationJournalPath();
// Adds one operation: a move to ADestination, or a deletion when ADestination is empty.
// Needs the right to write the journal (the agent's account).
[[nodiscard]] bool ScheduleFileOperation(const std::filesystem::path& ASource,
                                         const std::filesystem::path& ADestination);
// The operations waiting, in order.
std::vector<std::pair<std::string, std::string>> ScheduledFileOperations();
// Carries out and forgets every waiting operation, in order; answers how many succeeded.
// A journal that others could have written is not trusted and is left alone.
int ReplayScheduledFileOperations();

} // namespace quil::platform
