#pragma once
// The working objects of the archive operations: one per call, each running its archive work
// on a worker thread of its own while the calling thread waits.

#include "compression/squash/Squash.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil::squash {

// An archive operation failed; Code is the SQUASH_* result the export answers.
class ESquashError : public Exception {
public:
  ESquashError(std::string AMessage, int ACode) : Exception(std::move(AMessage)), FCode(ACode) {}
  int Code() const noexcept { return FCode; }
  const char* ClassName() const noexcept override { return "ESquashError"; }

private:
  int FCode;
};

// The caller's progress callback with its context; absent when Code is null.
struct TItemCallback {
  TCompressionItemCallback Code = nullptr;
  void* Context = nullptr;
  explicit operator bool() const noexcept { return Code != nullptr; }
};

// The run time's Trim: drops control characters and blanks at both ends.
std::string_view Trim(std::string_view AText) noexcept;
std::string IncludeTrailingPathDelimiter(std::string_view APath);
// Splits an entry's stored name into folder and file parts. "\" separates like "/"; empty and
// "." parts drop out. False for a name that could leave the target folder: an absolute path,
// a drive letter, a ".." part, or a NUL.
bool SplitEntryName(std::string_view AName, std::vector<std::string>& AParts);

// One entry of an archive as its reader reports it.
struct TArchiveEntry {
  // HardLink: a second name of an earlier file entry (images share the data of equal files).
  enum class TKind { File, Directory, HardLink, Link, Other };
  std::string Name;       // as stored, UTF-8
  std::string LinkTarget; // the earlier entry's stored name, for HardLink
  TKind Kind = TKind::File;
  int64_t Size = 0;
  unsigned Permissions = 0; // rwx bits as stored, 0 when the archive holds none
  int64_t ModifiedTime = 0; // seconds since 1970, 0 when unknown
  bool HasModifiedTime = false;
  bool Encrypted = false;
};

// Reads the entries of an archive in order, each entry's data in blocks.
class IArchiveReader {
public:
  virtual ~IArchiveReader() = default;
  // Starts (again) at the first entry.
  virtual void Rewind() = 0;
  virtual bool NextEntry(TArchiveEntry& AEntry) = 0;
  // Next block of the current entry's data at AOffset; false at its end.
  virtual bool ReadBlock(const void*& AData, std::size_t& ALength, int64_t& AOffset) = 0;
};

class TCustomCompression {
public:
  TCustomCompression() = default;
  virtual ~TCustomCompression() = default;
  TCustomCompression(const TCustomCompression&) = delete;
  TCustomCompression& operator=(const TCustomCompression&) = delete;

  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(std::string AValue) { FFileName = std::move(AValue); }
  void SetPassword(std::string AValue) { FPassword = std::move(AValue); }
  void SetBaseDirectory(std::string AValue) { FBaseDirectory = std::move(AValue); }
  const std::string& GetBaseDirectory() const { return FBaseDirectory; }
  void SetOnArchiveProgress(TItemCallback AValue) { FOnArchiveProgress = AValue; }
  bool HasErrors() const { return FHasErrors; }
  bool WasCanceled() const { return FCanceled.load(); }
  // The error met on the worker, when HasErrors.
  int ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMessage() const { return FErrorMessage; }

protected:
  // Runs AWork on a new worker thread and waits for it; an error there is kept.
  void RunOnWorker(const std::function<void()>& AWork);
  // Reports bytes done of bytes in all for the entry in ADirectory/AFile (relative parts).
  void HandleProgress(int64_t AValue, int64_t AMaxValue, const char* AFile, const char* ADirectory);
  void DoArchiveProgress(const char* AFile, const char* ADirectory, uint8_t AFileProgress, uint8_t AArchiveProgress);

  std::string FFileName;
  TItemCallback FOnArchiveProgress;
  bool FHasErrors = false;
  std::string FPassword;
  std::string FBaseDirectory;
  std::mutex FLock;
  std::atomic<bool> FCanceled{false};
  int FErrorCode = SQUASH_OK;
  std::string FErrorMessage;
};

// How much an extraction may write: at most MaxBytes, and at most MaxRatio times the
// archive's size unless that is below MinimumBytes. Read from the machine settings
// "ExtractMaxBytes" and "ExtractMaxRatio".
struct TExtractionLimits {
  int64_t MaxBytes = 64LL << 30;
  int64_t MaxRatio = 200;
  int64_t MinimumBytes = 64LL << 20;

  static TExtractionLimits FromSettings();
};

// Unpacks a ZIP archive into BaseDirectory.
class TDecompressor : public TCustomCompression {
public:
  TDecompressor() : FLimits(TExtractionLimits::FromSettings()) {}
  void SetLimits(const TExtractionLimits& AValue) { FLimits = AValue; }
  // Every entry whose stored name matches AFileMask ("*.*": all).
  void ExtractFiles(std::string_view AFileMask);
  // The entries whose stored name equals AFileName, ignoring case.
  void ExtractFile(std::string_view AFileName);

protected:
  virtual std::unique_ptr<IArchiveReader> CreateArchive();
  void ExtractSelectedFiles(const std::function<bool(const std::string&)>& ASelected);

private:
  void Extract(IArchiveReader& AReader, const std::function<bool(const std::string&)>& ASelected);
  int64_t ExtractionLimit() const;

  TExtractionLimits FLimits;
};

class TIsoDecompressor : public TDecompressor {
protected:
  std::unique_ptr<IArchiveReader> CreateArchive() override;
};

class TUdfDecompressor : public TDecompressor {
protected:
  std::unique_ptr<IArchiveReader> CreateArchive() override;
};

// Packs files and folders under BaseDirectory into a new ZIP archive.
class TCompressor : public TCustomCompression {
public:
  void SetNoCompression(bool AValue) { FNoCompression = AValue; }
  void SetRecursive(bool AValue) { FRecursive = AValue; }
  // A file path adds that file; otherwise the files of BaseDirectory matching the mask, and
  // with Recursive its subfolders.
  void AddFiles(const std::string& AFileMask);
  void Save();

private:
  struct TItem {
    std::string Path;
    std::string StoredName;
    bool IsDirectory = false;
    int64_t Size = 0;
  };
  void CollectDirectory(const std::string& APath, const std::string& AStoredName, const std::string& ARoot,
                        std::vector<TItem>& AItems) const;
  bool AddFileItem(const std::string& APath, std::string AStoredName, std::vector<TItem>& AItems) const;
  std::vector<TItem> CollectItems() const;
  void Write(const std::vector<TItem>& AItems, int AFd);

  std::vector<std::string> FFiles;
  std::vector<std::string> FDirectories;
  bool FNoCompression = false;
  bool FRecursive = false;
  // The file being written, never packed into itself.
  uint64_t FArchiveDevice = 0;
  uint64_t FArchiveInode = 0;
};

} // namespace quil::squash
