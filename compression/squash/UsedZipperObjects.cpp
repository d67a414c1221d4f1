/*
 * Unpacks ZIP, ISO and UDF archives into a folder and packs files into a new ZIP. RunOnWorker does
 * the work of both on a second thread and joins it, so the calls block, and failures on that
 * thread end up in FHasErrors, FErrorCode and FErrorMessage. Extraction reads the archive twice:
 * the first pass checks and plans, the second writes through a TTargetTree. For packing, AddFiles
 * gathers paths first; Save then writes them to a temporary file and renames it. A progress
 * callback may set FCanceled, which the loops turn into a TCancelled that ends the work.
 */
#include "compression/squash/UsedZipperObjects.h"

#include "compression/squash/ArchiveReaders.h"
#include "compression/squash/LibArchiveBinding.h"
#include "compression/squash/SquashLog.h"
#include "compression/squash/TargetTree.h"
#include "platform/MachineLimits.h"
#include "platform/Posix.h"
#include "platform/rtl/TextCompare.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quil::squash {

// ---- text helpers ---------------------------------------------------------------------------

std::string_view Trim(std::string_view AText) noexcept {
  // Control characters count as blanks too. The casts to unsigned matter: where char is signed, a
  // UTF-8 byte from 0x80 up would be negative and be trimmed as a blank. The result points into
  // the caller's text and lives no longer than it.
  std::size_t first = 0;
  std::size_t last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= ' ')
    ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ')
    --last;
  return AText.substr(first, last - first);
}

// An empty path becomes "/", not a relative folder.
std::string IncludeTrailingPathDelimiter(std::string_view APath) {
  std::string result(APath);
  if (result.empty() || result.back() != '/')
    result += '/';
  return result;
}

// Both slash kinds separate parts, and empty and "." parts are dropped: "a/./b//c" gives a, b, c.
// Absolute names, drive letters, NUL bytes and ".." anywhere give false, even where ".." would
// stay inside, as in "a/../b". On false, AParts may hold the parts found so far. An empty name or
// "./" gives true with no parts.
bool SplitEntryName(std::string_view AName, std::vector<std::string>& AParts) {
  AParts.clear();
  if (AName.find('\0') != std::string_view::npos)
    return false;
  if (!AName.empty() && (AName.front() == '/' || AName.front() == '\\'))
    return false;
  if (AName.size() >= 2 && AName[1] == ':')
    return false; // a drive letter
  std::size_t start = 0;
  // The "<=" lets start equal the size, as after the last slash of "dir/"; the part is then empty
  // and is dropped.
  while (start <= AName.size()) {
    std::size_t end = AName.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = AName.size();
    std::string_view part = AName.substr(start, end - start);
    if (part == "..")
      return false;
    if (!part.empty() && part != ".")
      AParts.emplace_back(part);
    start = end + 1;
  }
  return true;
}

namespace {

// Applied to masks and to entry names alike, so that a match doesn't depend on which slash the
// archive or the caller uses.
std::string NormalName(std::string_view AName) {
  std::string name(AName);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// libarchive converts names through the current locale; the worker uses UTF-8 for it, so
// that names pass through unchanged whatever the process's locale is.
class TUtf8Locale {
public:
  // uselocale changes the calling thread only, so the rest of the process keeps its locale. If the
  // locale can't be made, FPrevious stays null and the destructor has nothing to restore.
  TUtf8Locale() {
    // Made once and kept for the life of the process.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr))
      FPrevious = uselocale(utf8);
  }
  ~TUtf8Locale() {
    if (FPrevious != static_cast<locale_t>(nullptr))
      uselocale(FPrevious);
  }
  TUtf8Locale(const TUtf8Locale&) = delete;
  TUtf8Locale& operator=(const TUtf8Locale&) = delete;

private:
  locale_t FPrevious = static_cast<locale_t>(nullptr);
};

// Thrown on the worker to stop work once a callback asked to cancel.
struct TCancelled {};

} // namespace

// ---- TCustomCompression ---------------------------------------------------------------------

void TCustomCompression::RunOnWorker(const std::function<void()>& AWork) {
  // The lambda holds AWork by reference, which the join below makes valid. No exception may leave
  // it: one that escaped a thread's function would end the process.
  std::thread worker([this, &AWork] {
    TUtf8Locale locale;
    try {
      AWork();
    } catch (const TCancelled&) {
      FCanceled = true;
    } catch (const ESquashError& e) {
      // Keeps the code chosen where the error was thrown; the handlers below have only
      // SQUASH_FAILED to give.
      FHasErrors = true;
      FErrorCode = e.Code();
      FErrorMessage = e.Message();
    } catch (const std::exception& e) {
      FHasErrors = true;
      FErrorCode = SQUASH_FAILED;
      FErrorMessage = e.what();
    } catch (...) {
      FHasErrors = true;
      FErrorCode = SQUASH_FAILED;
      FErrorMessage = "Unknown error";
    }
    if (FHasErrors)
      log::LogException("", FErrorMessage);
  });
  worker.join();
}

// 50 of 200 gives 25, and a maximum of 0 gives 0. The clamp is needed because an archive can hold
// more data than it declared, which takes AValue past AMaxValue. The same percentage goes out for
// the file and for the whole archive, and the callback runs with FLock held.
void TCustomCompression::HandleProgress(int64_t AValue, int64_t AMaxValue, const char* AFile, const char* ADirectory) {
  if (!FOnArchiveProgress)
    return;
  int64_t percent = AMaxValue > 0 ? AValue * 100 / AMaxValue : 0;
  auto value = static_cast<uint8_t>(std::clamp<int64_t>(percent, 0, 100));
  std::lock_guard lock(FLock);
  DoArchiveProgress(AFile, ADirectory, value, value);
}

void TCustomCompression::DoArchiveProgress(const char* AFile, const char* ADirectory, uint8_t AFileProgress,
                                           uint8_t AArchiveProgress) {
  if (!FOnArchiveProgress)
    return;
  bool abort = false;
  FOnArchiveProgress.Code(FOnArchiveProgress.Context, AFile, ADirectory, AFileProgress, AArchiveProgress, &abort);
  // Only sets the flag. The loops in Extract and Write test it after each progress call and throw
  // TCancelled themselves, so the objects in use there are unwound in order.
  if (abort)
    FCanceled = true;
}

// ---- TDecompressor --------------------------------------------------------------------------

TExtractionLimits TExtractionLimits::FromSettings() {
  // MaxBytes and MaxRatio go through MachineLimit with their built-in values as its second
  // argument; the other limits keep what the constructor gave them.
  TExtractionLimits limits;
  limits.MaxBytes = platform::MachineLimit("ExtractMaxBytes", limits.MaxBytes);
  limits.MaxRatio = platform::MachineLimit("ExtractMaxRatio", limits.MaxRatio);
  return limits;
}

// Called on the worker by ExtractSelectedFiles, so an error while opening the archive is stored
// like one during extraction.
std::unique_ptr<IArchiveReader> TDecompressor::CreateArchive() {
  return CreateLibArchiveReader(FFileName, TArchiveFormat::Zip, FPassword);
}

std::unique_ptr<IArchiveReader> TIsoDecompressor::CreateArchive() {
  return CreateLibArchiveReader(FFileName, TArchiveFormat::Iso, {});
}

std::unique_ptr<IArchiveReader> TUdfDecompressor::CreateArchive() {
  return CreateUdfReader(FFileName);
}

void TDecompressor::ExtractFiles(std::string_view AFileMask) {
  // "*.*" selects every entry, also names without a dot; it is tested first so that it never
  // reaches the mask matcher.
  if (SameText(AFileMask, "*.*")) {
    ExtractSelectedFiles([](const std::string&) { return true; });
    return;
  }
  std::string mask = NormalName(AFileMask);
  ExtractSelectedFiles([&mask](const std::string& AName) { return MatchesFileMask(AName, mask); });
}

void TDecompressor::ExtractFile(std::string_view AFileName) {
  std::string wanted = NormalName(AFileName);
  ExtractSelectedFiles([&wanted](const std::string& AName) { return SameText(AName, wanted); });
}

// The shared path of ExtractFiles and ExtractFile, which differ only in the predicate. The
// predicate sees names with forward slashes. What goes wrong on the worker is left in the error
// fields, so callers must look there.
void TDecompressor::ExtractSelectedFiles(const std::function<bool(const std::string&)>& ASelected) {
  FHasErrors = false;
  std::error_code ec;
  fs::create_directories(FBaseDirectory, ec);
  RunOnWorker([this, &ASelected] {
    if (!fs::exists(FFileName))
      throw ESquashError(fmt::format("File \"{}\" not found.", FFileName), SQUASH_NOT_FOUND);
    auto reader = CreateArchive();
    Extract(*reader, ASelected);
  });
}

namespace {

// A second name of a file already extracted gets a copy of it: links are never made.
int64_t CopyFile(TTargetTree& ATree, const std::vector<std::string>& ASource, const std::vector<std::string>& ATarget,
                 const TArchiveEntry& AEntry, const std::function<void(int64_t)>& AWritten) {
  struct TFd {
    int Fd;
    ~TFd() {
      if (Fd >= 0)
        ::close(Fd);
    }
  } source{ATree.OpenForReading(ASource)};
  if (source.Fd < 0)
    throw ESquashError(fmt::format("Cannot read \"{}\": {}", AEntry.LinkTarget, platform::ErrnoText(errno)),
                       SQUASH_FAILED);
  struct stat st {};
  ::fstat(source.Fd, &st);
  // The copy takes the rwx bits of the file it repeats, not those of its own entry.
  TTargetFile file = ATree.CreateFile(ATarget, st.st_mode & 0777);
  std::vector<char> buffer(64 * 1024);
  int64_t offset = 0;
  for (;;) {
    ssize_t n = ::read(source.Fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw ESquashError(fmt::format("Cannot read \"{}\": {}", AEntry.LinkTarget, platform::ErrnoText(errno)),
                         SQUASH_FAILED);
    if (n == 0)
      break;
    // Counted before writing, so that a copy going over the limit stops before the block reaches
    // the disk.
    AWritten(n);
    file.WriteAt(buffer.data(), static_cast<std::size_t>(n), offset);
    offset += n;
  }
  file.Commit(offset, AEntry.HasModifiedTime, AEntry.ModifiedTime);
  return offset;
}

} // namespace

void TDecompressor::Extract(IArchiveReader& AReader, const std::function<bool(const std::string&)>& ASelected) {
  using TKind = TArchiveEntry::TKind;
  // One per archive entry, in archive order, also for entries that aren't extracted: the second
  // pass finds its plan by counting entries.
  struct TPlanned {
    bool Selected = false;
    std::vector<std::string> Parts;
    std::string File;                    // last part
    std::string Directory;               // folder parts with a trailing "/", "" for the root
    std::vector<std::string> LinkSource; // for a hard link: the file it repeats
  };
  // Used for map keys: {"a", "b"} gives "a/b/". Parts hold no slash, so two different lists can't
  // give the same key.
  auto joined = [](const std::vector<std::string>& AParts) {
    std::string path;
    for (const auto& part : AParts)
      path += part + "/";
    return path;
  };
  const int64_t limit = ExtractionLimit();
  // Builds the error without throwing it, for the declared sizes in the first pass and the written
  // bytes in the second.
  auto tooLarge = [&] {
    return ESquashError(fmt::format("Extracting \"{}\" would write more than the {} bytes allowed", FFileName, limit),
                        SQUASH_TOO_LARGE);
  };

  // First pass: every selected entry is checked before anything is written.
  std::vector<TPlanned> plan;
  std::map<std::string, int64_t> files; // selected file entries so far and their sizes
  int64_t total = 0;
  // A password of blanks only counts as none, as it does in Write.
  bool hasPassword = !Trim(FPassword).empty();
  TArchiveEntry entry;
  AReader.Rewind();
  while (AReader.NextEntry(entry)) {
    // Added before the selection test, so that a skipped entry still takes its place and the index
    // of the second pass stays in step.
    TPlanned& item = plan.emplace_back();
    // Tested before the checks below: an entry that wasn't asked for can't make the extraction
    // fail.
    if (!ASelected(NormalName(entry.Name)))
      continue;
    if (!SplitEntryName(entry.Name, item.Parts))
      throw ESquashError(fmt::format("Entry \"{}\" would be written outside the target folder", entry.Name),
                         SQUASH_UNSAFE_ENTRY);
    if (entry.Kind == TKind::Link || entry.Kind == TKind::Other)
      throw ESquashError(fmt::format("Entry \"{}\" is a link or a special file", entry.Name), SQUASH_UNSAFE_ENTRY);
    if (entry.Encrypted && !hasPassword)
      throw ESquashError(fmt::format("Entry \"{}\" is encrypted; a password is needed", entry.Name),
                         SQUASH_BAD_PASSWORD);
    // The source must be a selected file earlier in the archive, since its content is copied from
    // the target folder. A link whose source the mask left out therefore fails, and so does one to
    // a folder.
    if (entry.Kind == TKind::HardLink &&
        (!SplitEntryName(entry.LinkTarget, item.LinkSource) || !files.contains(joined(item.LinkSource))))
      throw ESquashError(fmt::format("Entry \"{}\" repeats \"{}\", which is no file extracted "
                                     "before it",
                                     entry.Name, entry.LinkTarget),
                         SQUASH_UNSAFE_ENTRY);
    if (item.Parts.empty())
      continue; // the archive's root itself
    int64_t size = 0;
    // With a limit of 1000, a declared size of 5000 counts as 1001, just enough to fail the check
    // below, and a negative one as 0.
    if (entry.Kind == TKind::File)
      size = std::clamp<int64_t>(entry.Size, 0, limit + 1);
    else if (entry.Kind == TKind::HardLink)
      size = files[joined(item.LinkSource)];
    // Hard links are recorded too, so a later link may name an earlier one as its source.
    if (entry.Kind != TKind::Directory)
      files[joined(item.Parts)] = size;
    item.Selected = true;
    item.File = item.Parts.back();
    for (std::size_t i = 0; i + 1 < item.Parts.size(); ++i)
      item.Directory += item.Parts[i] + "/";
    total += size;
    if (total > limit)
      throw tooLarge();
  }

  // Second pass: write. The files take their names only once all of them are complete; a
  // failure removes what was written. The sizes an archive declares may lie, so what is
  // really written counts against the limit as well.
  TTargetTree tree(FBaseDirectory);
  int64_t done = 0;
  auto written = [&](int64_t ALength) {
    done += ALength;
    if (done > limit)
      throw tooLarge();
  };
  std::size_t index = 0;
  try {
    AReader.Rewind();
    while (AReader.NextEntry(entry)) {
      // An entry without a plan hasn't been checked, so it must not be written.
      if (index >= plan.size())
        throw ESquashError("The archive changed while it was extracted", SQUASH_FAILED);
      const TPlanned& item = plan[index++];
      if (!item.Selected)
        continue;
      if (entry.Kind == TKind::Directory) {
        tree.MakeDirectory(item.Parts);
      } else if (entry.Kind == TKind::HardLink) {
        CopyFile(tree, item.LinkSource, item.Parts, entry, written);
      } else {
        // Lives for this entry only. When a cancel is thrown from the block loop, its destructor
        // removes the unfinished file before the outer handler reaches CommitAll, so only complete
        // files get their names.
        TTargetFile file = tree.CreateFile(item.Parts, entry.Permissions);
        const void* data = nullptr;
        std::size_t length = 0;
        int64_t offset = 0;
        int64_t end = 0;
        try {
          while (AReader.ReadBlock(data, length, offset)) {
            // A block past the end grows the file by its gap as well.
            const int64_t blockEnd = offset + static_cast<int64_t>(length);
            // Only growth counts. With end at 100, a block of 50 bytes at offset 300 ends at 350
            // and adds 250, gap included; a block that lies wholly below end adds nothing.
            if (blockEnd > end) {
              written(blockEnd - end);
              end = blockEnd;
            }
            file.WriteAt(data, length, offset);
            HandleProgress(done, total, item.File.c_str(), item.Directory.c_str());
            if (FCanceled)
              throw TCancelled{};
          }
        } catch (const ESquashError& e) {
          // A wrong password tends to surface as damaged data, hence the hint. Errors with another
          // code, such as the one for the size limit, pass unchanged.
          if (entry.Encrypted && e.Code() == SQUASH_FAILED)
            throw ESquashError(fmt::format("{} (entry \"{}\"; wrong password?)", e.Message(), entry.Name),
                               SQUASH_BAD_PASSWORD);
          throw;
        }
        // Commit extends the file to its declared size, so a hole at the end counts first: a size
        // of 500 with data up to 350 adds 150.
        if (entry.Size > end)
          written(entry.Size - end);
        file.Commit(entry.Size, entry.HasModifiedTime, entry.ModifiedTime);
      }
      // Reached by folders, copies and empty files too, which gives them a chance to cancel. The
      // current entry is complete here and is kept.
      HandleProgress(done, total, item.File.c_str(), item.Directory.c_str());
      if (FCanceled)
        throw TCancelled{};
    }
  } catch (const TCancelled&) {
    // What was complete before the cancel stays, as it always did.
    tree.CommitAll();
    throw;
  }
  tree.CommitAll();
}

// The smaller of MaxBytes and the archive's size times MaxRatio, the latter never below
// MinimumBytes. With a ratio of 100, a minimum of 1 MB and a maximum of 1 GB, a 1 KB archive may
// write 1 MB, a 5 MB one 500 MB and a 50 MB one 1 GB.
int64_t TDecompressor::ExtractionLimit() const {
  std::error_code ec;
  const auto archiveSize = static_cast<int64_t>(fs::file_size(FFileName, ec));
  // Without a readable size only the minimum applies. The division tests whether the product would
  // overflow before it is formed.
  const int64_t byRatio =
      ec ? FLimits.MinimumBytes
         : std::max(FLimits.MinimumBytes, archiveSize > std::numeric_limits<int64_t>::max() / FLimits.MaxRatio
                                              ? std::numeric_limits<int64_t>::max()
                                              : archiveSize * FLimits.MaxRatio);
  return std::min(FLimits.MaxBytes, byRatio);
}

// ---- TCompressor ----------------------------------------------------------------------------

namespace {

// A link is followed only when it is a file inside the tree being packed.
bool IsFileInsideTree(const fs::directory_entry& AEntry, const fs::path& ARoot) {
  std::error_code ec;
  // What is no link must be a regular file; sockets, devices and pipes are left out.
  if (!AEntry.is_symlink(ec))
    return AEntry.is_regular_file(ec);
  // Resolves every link on the way, so ARoot must be canonical as well for the comparison to hold.
  // A broken link sets ec and is refused.
  fs::path target = fs::canonical(AEntry.path(), ec);
  if (ec || !fs::is_regular_file(target, ec))
    return false;
  // Under the root "/data/a", "/data/a/c/x" becomes "c/x" and is taken, while "/data/b/x" becomes
  // "../b/x" and is refused.
  auto rel = target.lexically_relative(ARoot);
  return !rel.empty() && *rel.begin() != "..";
}

// A link to a folder is no real directory, and IsFileInsideTree refuses it as well, so it is
// skipped. This also keeps CollectDirectory from running round a loop of links.
bool IsRealDirectory(const fs::directory_entry& AEntry) {
  std::error_code ec;
  return !AEntry.is_symlink(ec) && AEntry.is_directory(ec);
}

// A directory iterator gives no fixed order; sorting makes the order of the archive's entries
// repeatable. A failure while opening or stepping throws, so a half-read folder is never packed as
// if it were whole.
std::vector<fs::directory_entry> SortedEntries(const fs::path& APath) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(APath, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec)
    throw ESquashError(fmt::format("Cannot list \"{}\": {}", APath.string(), ec.message()), SQUASH_FAILED);
  std::sort(entries.begin(), entries.end(),
            [](const auto& A, const auto& B) { return A.path().filename() < B.path().filename(); });
  return entries;
}

// IsFileInsideTree compares real paths, so the root has to be resolved too. An empty base means
// the current folder; a path that can't be resolved is used as given.
fs::path CanonicalRoot(const std::string& ABase) {
  std::error_code ec;
  fs::path root = fs::canonical(ABase.empty() ? "." : ABase, ec);
  return ec ? fs::path(ABase) : root;
}

} // namespace

// The path of an existing regular file is taken as it is; anything else is a mask for the entries
// directly in FBaseDirectory. The mask is matched against file names only: folders are added
// whatever it says, but only with FRecursive.
void TCompressor::AddFiles(const std::string& AFileMask) {
  std::error_code ec;
  if (fs::is_regular_file(AFileMask, ec)) {
    FFiles.push_back(AFileMask);
    return;
  }
  fs::path root = CanonicalRoot(FBaseDirectory);
  bool all = SameText(AFileMask, "*.*");
  for (const auto& entry : SortedEntries(FBaseDirectory)) {
    if (IsRealDirectory(entry)) {
      if (FRecursive)
        FDirectories.push_back(entry.path().string());
    } else if (IsFileInsideTree(entry, root) && (all || MatchesFileMask(entry.path().filename().string(), AFileMask))) {
      FFiles.push_back(entry.path().string());
    }
  }
}

// stat follows links, so a link gets the size of its target. That size is fixed here and is the
// number of bytes Write later packs.
bool TCompressor::AddFileItem(const std::string& APath, std::string AStoredName, std::vector<TItem>& AItems) const {
  struct stat st {};
  if (::stat(APath.c_str(), &st) != 0)
    return false; // gone meanwhile
  // Save sets both fields before it starts the worker. Device and inode identify the file whatever
  // path leads to it.
  if (st.st_dev == FArchiveDevice && st.st_ino == FArchiveInode)
    return false; // the archive being written, inside the tree it packs
  AItems.push_back({APath, std::move(AStoredName), false, static_cast<int64_t>(st.st_size)});
  return true;
}

// Puts the folder first, then its files, then its subfolders: "docs" holding "a.txt" and
// "sub/b.txt" gives "docs/", "docs/a.txt", "docs/sub/", "docs/sub/b.txt". The trailing slash marks
// the folder entries.
void TCompressor::CollectDirectory(const std::string& APath, const std::string& AStoredName, const std::string& ARoot,
                                   std::vector<TItem>& AItems) const {
  AItems.push_back({APath, AStoredName + "/", true, 0});
  std::vector<fs::directory_entry> subdirectories;
  for (const auto& entry : SortedEntries(APath)) {
    std::string name = entry.path().filename().string();
    if (IsRealDirectory(entry)) {
      if (FRecursive)
        subdirectories.push_back(entry);
    } else if (IsFileInsideTree(entry, ARoot)) {
      AddFileItem(entry.path().string(), AStoredName + "/" + name, AItems);
    }
  }
  for (const auto& entry : subdirectories)
    CollectDirectory(entry.path().string(), AStoredName + "/" + entry.path().filename().string(), ARoot, AItems);
}

// Folders and files are stored under their last name part, so "/x/y/docs" goes in as "docs" and
// the path above it isn't kept.
std::vector<TCompressor::TItem> TCompressor::CollectItems() const {
  std::vector<TItem> items;
  std::string root = CanonicalRoot(FBaseDirectory).string();
  for (const auto& directory : FDirectories)
    CollectDirectory(directory, fs::path(directory).filename().string(), root, items);
  for (const auto& file : FFiles)
    AddFileItem(file, fs::path(file).filename().string(), items);
  return items;
}

namespace {

// Owns the libarchive handle and turns its result codes into ESquashError. Results down to
// ARCHIVE_WARN pass, as the entry is still written then; lower ones throw.
class TArchiveWriter {
public:
  TArchiveWriter() : FArchive(archive_write_new()) {
    // Tells a library that couldn't be used, which has a reason to report, from plain lack of
    // memory.
    if (FArchive == nullptr && ArchiveLibraryFailure() != nullptr)
      throw std::runtime_error(ArchiveLibraryFailure());
    if (FArchive == nullptr)
      throw std::bad_alloc();
  }
  ~TArchiveWriter() { archive_write_free(FArchive); }
  TArchiveWriter(const TArchiveWriter&) = delete;
  TArchiveWriter& operator=(const TArchiveWriter&) = delete;
  archive* Get() const { return FArchive; }
  void Check(int AResult, const char* AWhat) const {
    if (AResult < ARCHIVE_WARN)
      Fail(AWhat);
  }
  [[noreturn]] void Fail(const char* AWhat) const {
    const char* reason = archive_error_string(FArchive);
    throw ESquashError(fmt::format("{}: {}", AWhat, reason != nullptr ? reason : "unknown error"), SQUASH_FAILED);
  }

private:
  archive* FArchive;
};

struct TEntryHolder {
  archive_entry* Entry = archive_entry_new();
  ~TEntryHolder() { archive_entry_free(Entry); }
};

// A negative Fd means nothing to close; Save relies on that after closing by hand.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0)
      ::close(Fd);
  }
};

} // namespace

void TCompressor::Write(const std::vector<TItem>& AItems, int AFd) {
  TArchiveWriter writer;
  archive* a = writer.Get();
  // libarchive needs the format before its options, and both before the archive is opened.
  writer.Check(archive_write_set_format_zip(a), "ZIP format");
  writer.Check(archive_write_set_format_option(a, "zip", "compression", FNoCompression ? "store" : "deflate"),
               "ZIP compression");
  writer.Check(archive_write_set_format_option(a, "zip", "hdrcharset", "UTF-8"), "ZIP names");
  if (!Trim(FPassword).empty()) {
    writer.Check(archive_write_set_format_option(a, "zip", "encryption", "aes256"), "ZIP encryption");
    writer.Check(archive_write_set_passphrase(a, FPassword.c_str()), "ZIP password");
  }
  // Keeps the last block unpadded, so that the file ends where the ZIP data ends.
  writer.Check(archive_write_set_bytes_in_last_block(a, 1), "ZIP blocking");
  writer.Check(archive_write_open_fd(a, AFd), "Open archive");

  int64_t total = 0;
  for (const auto& item : AItems)
    total += item.Size;
  int64_t done = 0;
  std::vector<char> buffer(256 * 1024);
  for (const auto& item : AItems) {
    // A new entry for each item, so nothing set for one carries over to the next.
    TEntryHolder holder;
    archive_entry* e = holder.Entry;
    archive_entry_set_pathname_utf8(e, item.StoredName.c_str());
    struct stat st {};
    TFd file;
    if (item.IsDirectory) {
      if (::stat(item.Path.c_str(), &st) != 0)
        st.st_mode = S_IFDIR | 0755;
      archive_entry_set_filetype(e, AE_IFDIR);
      archive_entry_set_perm(e, st.st_mode & 0777);
    } else {
      // Type, permissions and time are taken from the open descriptor, so they belong to the very
      // file that is read below.
      file.Fd = ::open(item.Path.c_str(), O_RDONLY | O_CLOEXEC);
      if (file.Fd < 0 || ::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ESquashError(fmt::format("Cannot read \"{}\": {}", item.Path, platform::ErrnoText(errno)), SQUASH_FAILED);
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, st.st_mode & 0777);
      // The header and the read loop must use the same size. If the file has grown since it was
      // collected, only the first item.Size bytes are packed; if it has shrunk, the loop throws.
      archive_entry_set_size(e, item.Size);
    }
    archive_entry_set_mtime(e, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    writer.Check(archive_write_header(a, e), "Write entry");
    int64_t left = item.IsDirectory ? 0 : item.Size;
    while (left > 0) {
      // Never reads past the declared size: 300 KB left takes up to 256 KB first, then the rest.
      ssize_t n = ::read(file.Fd, buffer.data(), static_cast<std::size_t>(std::min<int64_t>(left, buffer.size())));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        throw ESquashError(fmt::format("Cannot read \"{}\": {}", item.Path, platform::ErrnoText(errno)), SQUASH_FAILED);
      if (n == 0)
        throw ESquashError(fmt::format("\"{}\" shrank while it was packed", item.Path), SQUASH_FAILED);
      // Fewer bytes taken than given is a failure too, not only a negative result.
      if (archive_write_data(a, buffer.data(), static_cast<std::size_t>(n)) != n)
        writer.Fail("Write data");
      left -= n;
      done += n;
      HandleProgress(done, total, "", "/");
      if (FCanceled)
        throw TCancelled{};
    }
    writer.Check(archive_write_finish_entry(a), "Finish entry");
    if (item.IsDirectory || item.Size == 0) {
      HandleProgress(done, total, "", "/"); // a chance to cancel also between empty entries
      if (FCanceled)
        throw TCancelled{};
    }
  }
  // Closing writes the ZIP's central directory, so it can fail like any write. It is checked here
  // because the destructor ignores the result.
  writer.Check(archive_write_close(a), "Close archive");
}

// An existing target or a temporary file that can't be created throws to the caller; later
// failures are left in the error fields.
void TCompressor::Save() {
  FHasErrors = false;
  std::error_code ec;
  // symlink_status doesn't follow links, so even a dangling link counts as existing.
  if (fs::exists(fs::symlink_status(FFileName, ec)))
    throw ESquashError(fmt::format("File \"{}\" already exists.", FFileName), SQUASH_ARCHIVE_EXISTS);
  // The archive is built under a temporary name beside it and appears when complete.
  std::string temp = FFileName + ".XXXXXX";
  TFd out;
  // Replaces the X characters in temp with the name it chose. The file lies in the target's
  // folder, so the later rename stays within one file system.
  out.Fd = mkostemp(temp.data(), O_CLOEXEC);
  if (out.Fd < 0)
    throw ESquashError(fmt::format("Cannot create file \"{}\": {}", FFileName, platform::ErrnoText(errno)),
                       SQUASH_FAILED);
  ::fchmod(out.Fd, 0644);
  struct stat st {};
  // Has to come before the worker starts, since AddFileItem uses these values to leave out the
  // archive itself.
  if (::fstat(out.Fd, &st) == 0) {
    FArchiveDevice = st.st_dev;
    FArchiveInode = st.st_ino;
  }
  // Collecting runs on the worker too, so an unreadable folder is reported in the error fields.
  RunOnWorker([this, &out] { Write(CollectItems(), out.Fd); });
  // Data goes to disk before the file gets its final name. After an error or a cancel there is no
  // need, as the file is deleted below.
  bool written = FHasErrors || FCanceled || ::fdatasync(out.Fd) == 0;
  // close stands first in the condition so that it runs even when the sync failed.
  written = ::close(out.Fd) == 0 && written;
  // Stops the destructor from closing the number again, which may by then belong to another file.
  out.Fd = -1;
  if (!FHasErrors && !FCanceled && !written) {
    FHasErrors = true;
    FErrorCode = SQUASH_FAILED;
    FErrorMessage = fmt::format("Cannot write \"{}\": {}", FFileName, platform::ErrnoText(errno));
  }
  if (FHasErrors || FCanceled) {
    ::unlink(temp.c_str());
    return;
  }
  // Never replace a file that appeared meanwhile.
  int rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, FFileName.c_str(), RENAME_NOREPLACE);
  // These codes mean that the kernel or file system doesn't support RENAME_NOREPLACE. link also
  // refuses an existing name; once it succeeds, the temporary name is dropped.
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    rc = ::link(temp.c_str(), FFileName.c_str());
    if (rc == 0)
      ::unlink(temp.c_str());
    else if (errno == EPERM || errno == EOPNOTSUPP)
      rc = ::rename(temp.c_str(), FFileName.c_str());
  }
  if (rc != 0) {
    // Saved first, because unlink may change errno.
    int error = errno;
    ::unlink(temp.c_str());
    FHasErrors = true;
    // A target that appeared during packing gets the same code and text as one found at the start,
    // but through the fields instead of an exception.
    FErrorCode = error == EEXIST ? SQUASH_ARCHIVE_EXISTS : SQUASH_FAILED;
    FErrorMessage = error == EEXIST ? fmt::format("File \"{}\" already exists.", FFileName)
                                    : fmt::format("Cannot write \"{}\": {}", FFileName, platform::ErrnoText(error));
  }
}

} // namespace quil::squash
