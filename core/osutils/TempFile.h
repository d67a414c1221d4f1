#pragma once
// Each process's private temporary folder: <temporary folder>/Ulvex/<process ID>/. A named
// mutex per process marks the folder alive, so that the next process to start removes the
// folders of processes that have ended.
//
// The base folder must be a real folder of the process's own user, closed to everyone else
// (0700), or no private folder is made; clean-up never follows a link. Processes of users
// other than root keep their folders in "Ulvex-<uid>".

#include "platform/windows/NamedMutex.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quil {

class TPrivateTempDirectory {
public:
  // Marks the process alive, makes its folder below ABase and removes those of ended
  // processes.
  explicit TPrivateTempDirectory(std::filesystem::path ABase);
  // Removes the folder with its content and frees the mutex.
  ~TPrivateTempDirectory();
  TPrivateTempDirectory(const TPrivateTempDirectory&) = delete;
  TPrivateTempDirectory& operator=(const TPrivateTempDirectory&) = delete;

  // The folder with a trailing separator, made again when it has gone; empty when the base
  // cannot be trusted.
  std::string Path() const;
  // A new name in the folder (a braced GUID); a file of that name is removed first. The file
  // is not created. Raises EInOutError without a private folder.
  std::string GetTempFilename() const;
  // A new folder in the folder, created, with a trailing separator.
  std::string GetTempDir() const;

  static std::string MutexName(const std::string& AProcessId);
  // <temporary folder>/Ulvex (or Ulvex-<uid>).
  static std::filesystem::path DefaultBase();

private:
  [[nodiscard]] bool EnsureFolder() const;
  void CleanUp();

  std::filesystem::path FBase;
  std::string FProcessId;
  std::string FPath; // empty when unusable
  std::unique_ptr<TNamedMutex> FMutex;
};

// The process's own private folder, made on first use at DefaultBase().
std::string PrivateTempPath();
std::string GetBaseTempDir();
std::string GetTempFilename();
std::string GetTempDir();

} // namespace quil
