#pragma once
// Deleting directory trees with guards, and the failure log "SecureDelete.log" beside the
// program. Nothing here follows a link: a link is removed as itself.

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h" // MatchesFileMask, the blacklist rule

#include <filesystem>
#include <string>

namespace quil {

QUIL_DECLARE_EXCEPTION(ESecureDeleteError, Exception);

// Deletes the directory (or the file or link of that name) with everything below it. False
// when the path is empty, relative or the filesystem root (each noted in the failure log) or
// when deleting failed; true when there was nothing to delete.
[[nodiscard]] bool SecureDeleteDir(const std::string& ADirectory, bool AUnused = false);

// Deletes the content of the directory except what the blacklist protects: entries ending in
// "/" (or "\") keep that folder with its content, other entries are masks ("*", "?") matched,
// ignoring case, against each file's path relative to the directory. Folders left empty are
// removed; the directory itself stays. Bad paths raise ESecureDeleteError after being noted in
// the failure log. ABlacklist may be null.
void SecureDeleteDirBlacklist(const std::string& ADirectory, const TStringList* ABlacklist);

// The failure log: "SecureDelete.log" in the program's folder unless set otherwise.
std::filesystem::path SecureDeleteLogFile();
void SetSecureDeleteLogFile(std::filesystem::path AFileName);
// Appends "[dd.mm.yyyy hh:nn:ss]<message> - "<path>"".
void WriteSecureDeleteLog(const std::string& AMessage, const std::string& APath);

} // namespace quil
