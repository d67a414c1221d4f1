#pragma once
// Writes extracted entries below one folder and nowhere else: every folder on the way is
// opened without following links, and a file is written under a temporary name that becomes
// its own only when it is complete.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quil::squash {

class TTargetFile {
public:
  TTargetFile(int ADirectory, std::string ATempName, std::string AName, int AFd);
  TTargetFile(TTargetFile&& AOther) noexcept;
  TTargetFile(const TTargetFile&) = delete;
  TTargetFile& operator=(const TTargetFile&) = delete;
  TTargetFile& operator=(TTargetFile&&) = delete;
  // Removes the unfinished file unless Commit ran.
  ~TTargetFile();

  void WriteAt(const void* AData, std::size_t ALength, int64_t AOffset);
  // Gives the file its size (for sparse ends), time and name.
  void Commit(int64_t ASize, bool AHasTime, int64_t ATime);

private:
  int FDirectory;
  std::string FTempName;
  std::string FName;
  int FFd;
  int64_t FEnd = 0;
};

class TTargetTree {
public:
  explicit TTargetTree(const std::string& ARoot);
  ~TTargetTree();
  TTargetTree(const TTargetTree&) = delete;
  TTargetTree& operator=(const TTargetTree&) = delete;

  void MakeDirectory(const std::vector<std::string>& AParts);
  // Permissions: rwx bits as stored (0: the default); set-id and sticky bits never apply.
  TTargetFile CreateFile(const std::vector<std::string>& AParts, unsigned APermissions);

  // An already written file of the tree, for reading; -1 with errno set when there is none.
  int OpenForReading(const std::vector<std::string>& AParts);

private:
  // The folder of the first ACount parts, created as needed; owned by the tree.
  int OpenDirectory(const std::vector<std::string>& AParts, std::size_t ACount);

  int FRoot;
  std::vector<std::string> FCachedParts;
  int FCachedFd = -1;
};

} // namespace quil::squash
