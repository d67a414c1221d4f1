#pragma once
// Writes extracted entries below one folder and nowhere else: every folder on the way is
// opened without following links, and a file is written under a temporary name that becomes
// its own only when the whole extraction is done (CommitAll). A tree freed before that
// removes what it wrote and the folders it made, so a failed extraction leaves the target
// as it was. Part files that an extraction killed before its end left in a folder are removed
// when a later tree opens that folder.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quil::squash {

class TTargetTree;

class TTargetFile {
public:
  TTargetFile(TTargetTree& ATree, std::vector<std::string> AParts, int ADirectory, std::string ATempName, int AFd);
  TTargetFile(TTargetFile&& AOther) noexcept;
  TTargetFile(const TTargetFile&) = delete;
  TTargetFile& operator=(const TTargetFile&) = delete;
  TTargetFile& operator=(TTargetFile&&) = delete;
  // Removes the unfinished file unless Commit ran.
  ~TTargetFile();

  void WriteAt(const void* AData, std::size_t ALength, int64_t AOffset);
  // Gives the file its size (for sparse ends) and time; it takes its name with the tree's
  // CommitAll.
  void Commit(int64_t ASize, bool AHasTime, int64_t ATime);

private:
  TTargetTree& FTree;
  std::vector<std::string> FParts;
  int FDirectory;
  std::string FTempName;
  std::string FName;
  int FFd;
  int64_t FEnd = 0;
};

class TTargetTree {
public:
  explicit TTargetTree(const std::string& ARoot);
  // Without CommitAll: removes the finished files and the folders made.
  ~TTargetTree();
  TTargetTree(const TTargetTree&) = delete;
  TTargetTree& operator=(const TTargetTree&) = delete;

  void MakeDirectory(const std::vector<std::string>& AParts);
  // Permissions: rwx bits as stored (0: the default); set-id and sticky bits never apply.
  TTargetFile CreateFile(const std::vector<std::string>& AParts, unsigned APermissions);

  // An already written file of the tree, for reading; -1 with errno set when there is none.
  [[nodiscard]] int OpenForReading(const std::vector<std::string>& AParts);

  // Gives every finished file its name, in the order they were finished. A name taken by a
  // folder fails before any file is renamed.
  void CommitAll();

private:
  friend class TTargetFile;
  struct TFinished {
    std::vector<std::string> Parts;
    std::string TempName;
  };
  void Finished(std::vector<std::string> AParts, std::string ATempName);
  void RollBack() noexcept;

  // The folder of the first ACount parts, created as needed; owned by the tree.
  int OpenDirectory(const std::vector<std::string>& AParts, std::size_t ACount);

  int FRoot;
  std::vector<TFinished> FFinished;
  // Folders made by this tree, in the order they were made.
  std::vector<std::vector<std::string>> FMadeFolders;
  bool FCommitted = false;
  std::vector<std::string> FCachedParts;
  int FCachedFd = -1;
  // Folders already cleared of stale part files, by path below the root.
  std::set<std::string> FSwept;
};

} // namespace quil::squash
