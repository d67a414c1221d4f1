#pragma once
// Copy, rename and replace operations that cope with targets in use (moving the occupied
// target aside and deleting it at the next start), deletion of folders now or at the next
// start, and the temporary and system folders.

#include "core/osutils/PathTypes.h"
#include "platform/rtl/SysUtils.h"

#include <string>

namespace quil {

QUIL_DECLARE_EXCEPTION(EInOutError, Exception);

// These answer false, or a result code, and raise nothing for file-system failures; what
// went wrong goes to the log.
bool SafeCopyFile(const std::string& ASource, const std::string& ATarget);
// Copies every file below the source folder to the same place below the target folder.
bool SafeCopyDirectory(const std::string& ASource, const std::string& ATarget);
// Renames without replacing: when ANew is taken, tries ANew + "$", "$$", ... (ten names).
[[nodiscard]] bool RenameFileEx(const std::string& AOldName, const std::string& ANewName, bool ADeleteAtRestart);
// Puts the new file in the place of the old one in one step; the old file is never removed
// before the new one is in place.
[[nodiscard]] bool ReplaceFile(const std::string& AFileName, const std::string& ANewFileName);
// Opens the file's folder in the desktop's file manager, where there is one.
void ShowFileInExplorer(const std::string& AFileName);
// Removes the folder with its content; 0 on success, else the system's error code.
[[nodiscard]] int DeleteDirectory(const std::string& AFolder, bool AToRecycleBin);
// The temporary folder, ending with a separator; empty when there is none.
std::string GetWindowsTempPath();
// Creates a new, empty, uniquely named file in the temporary folder; raises EInOutError.
std::string GetWindowsTempFile();
bool GetSystemDirectory(std::string& APath);

class TFileHelper {
public:
  [[nodiscard]] static bool DeleteOnReboot(const std::string& AFileName);
};

class TDirectoryHelper {
public:
  static void Delete(const TLongPath& APath, bool ARecursive);
  // Schedules the folder's files, then its subfolders, then the folder itself.
  [[nodiscard]] static bool DeleteOnReboot(const std::string& ADirectoryName);
  [[nodiscard]] static bool MoveOnReboot(const std::string& ASourceDirName, const std::string& ADestDirName);
};

} // namespace quil
