/*
 * Turns an archive into a sequence of entries that a caller pulls: NextEntry fills in one entry,
 * then ReadBlock hands out its data block by block until it returns false. ZIP and ISO files go
 * through libarchive, which reads headers and data in one forward pass; UDF images go through
 * libudfread, with the whole folder tree listed when the reader is built. Both readers open their
 * file in the constructor, so a file that cannot be opened raises there, and Rewind starts the
 * sequence again. Blocks point into memory that the reader or its library owns.
 */
#include "compression/squash/ArchiveReaders.h"

#include "compression/squash/LibArchiveBinding.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <udfread/udfread.h>

namespace quil::squash {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

class TLibArchiveReader : public IArchiveReader {
public:
  TLibArchiveReader(std::string AFileName, TArchiveFormat AFormat, std::string APassword)
      : FFileName(std::move(AFileName)), FFormat(AFormat), FPassword(std::move(APassword)) {
    Rewind();
  }
  ~TLibArchiveReader() override { Close(); }

  // libarchive reads forward only, so going back to the start means freeing the handle and opening
  // the file anew, with format and passphrase set before the open.
  void Rewind() override {
    Close();
    FArchive = archive_read_new();
    // A null handle has two causes: the library could not be loaded, for which
    // ArchiveLibraryFailure has a text, or memory ran out.
    if (FArchive == nullptr && ArchiveLibraryFailure() != nullptr)
      throw std::runtime_error(ArchiveLibraryFailure());
    if (FArchive == nullptr)
      throw std::bad_alloc();
    // Only the expected format is enabled, so a file of another kind fails instead of being read
    // as something else.
    if (FFormat == TArchiveFormat::Zip)
      archive_read_support_format_zip_seekable(FArchive);
    else
      archive_read_support_format_iso9660(FArchive);
    // A password that Trim empties counts as none; any other is passed on untrimmed.
    if (!Trim(FPassword).empty())
      archive_read_add_passphrase(FArchive, FPassword.c_str());
    if (archive_read_open_filename(FArchive, FFileName.c_str(), BlockSize) != ARCHIVE_OK) {
      // The error text lives in the handle, so the error is built before Close frees it.
      ESquashError error = Error(SQUASH_UNREADABLE);
      Close(); // the constructor may be what raises
      throw error;
    }
  }

  bool NextEntry(TArchiveEntry& AEntry) override {
    archive_entry* e = nullptr;
    int rc = archive_read_next_header(FArchive, &e);
    if (rc == ARCHIVE_EOF)
      return false;
    // ARCHIVE_WARN is -20 and the failures lie below it (-25 and -30), so an entry with a mere
    // warning is still delivered.
    if (rc < ARCHIVE_WARN)
      Fail(SQUASH_UNREADABLE);
    // The UTF-8 form is null when the stored name cannot be converted; then the unconverted name
    // is used, and an empty one if that is missing too.
    const char* name = archive_entry_pathname_utf8(e);
    if (name == nullptr)
      name = archive_entry_pathname(e);
    AEntry.Name = name != nullptr ? name : "";
    auto type = archive_entry_filetype(e);
    using TKind = TArchiveEntry::TKind;
    const char* hardlink = archive_entry_hardlink_utf8(e);
    if (hardlink == nullptr)
      hardlink = archive_entry_hardlink(e);
    AEntry.LinkTarget = hardlink != nullptr ? hardlink : "";
    // Tested before the type, because the header of a hard link can also call itself a regular
    // file.
    if (hardlink != nullptr)
      AEntry.Kind = TKind::HardLink;
    else if (type == AE_IFLNK)
      AEntry.Kind = TKind::Link;
    else if (type == AE_IFREG)
      AEntry.Kind = TKind::File;
    else if (type == AE_IFDIR)
      AEntry.Kind = TKind::Directory;
    else
      AEntry.Kind = TKind::Other;
    // An archive need not state the size in its header, so 0 can mean unknown as well as empty.
    AEntry.Size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    // Drops setuid, setgid and sticky: 04755 becomes 0755. In an image, 0555 then turns into 0777
    // and 0444 into 0.
    AEntry.Permissions = archive_entry_perm(e) & 0777;
    // Images record read-only media: of their bits only "executable" means something to
    // whoever extracts them.
    if (FFormat == TArchiveFormat::Iso)
      AEntry.Permissions = (AEntry.Permissions & 0111) != 0 ? 0777 : 0;
    AEntry.HasModifiedTime = archive_entry_mtime_is_set(e) != 0;
    AEntry.ModifiedTime = AEntry.HasModifiedTime ? archive_entry_mtime(e) : 0;
    AEntry.Encrypted = archive_entry_is_encrypted(e) != 0;
    return true;
  }

  // AData points into libarchive's own buffer and holds only until the next call on this archive.
  // Sparse files may leave gaps between blocks, so AOffset, not the sum of the lengths, says where
  // the data belongs.
  bool ReadBlock(const void*& AData, std::size_t& ALength, int64_t& AOffset) override {
    la_int64_t offset = 0;
    int rc = archive_read_data_block(FArchive, &AData, &ALength, &offset);
    if (rc == ARCHIVE_EOF)
      return false;
    // A warning here is a checksum mismatch: the data is wrong.
    if (rc != ARCHIVE_OK)
      Fail(SQUASH_FAILED);
    AOffset = offset;
    return true;
  }

private:
  void Close() {
    if (FArchive != nullptr)
      archive_read_free(FArchive);
    FArchive = nullptr;
  }

  ESquashError Error(int ACode) const {
    const char* reason = archive_error_string(FArchive);
    std::string text = reason != nullptr ? reason : "unknown error";
    int code = ACode;
    // Password trouble is recognised by its text. The first letters are left out so that
    // "Passphrase" and "passphrase", "Encrypted" and "encryption" all match; a match overrides
    // ACode.
    if (text.find("assphrase") != std::string::npos || text.find("ncrypt") != std::string::npos)
      code = SQUASH_BAD_PASSWORD;
    return ESquashError(fmt::format("\"{}\": {}", FFileName, text), code);
  }
  [[noreturn]] void Fail(int ACode) const { throw Error(ACode); }

  std::string FFileName;
  TArchiveFormat FFormat;
  std::string FPassword;
  archive* FArchive = nullptr;
};

// UDF images: the tree is walked once when the image opens; data is read by path.
class TUdfReader : public IArchiveReader {
public:
  // No destructor runs for an object whose constructor throws, so each failing exit below closes
  // by hand what was opened.
  explicit TUdfReader(std::string AFileName) : FFileName(std::move(AFileName)) {
    FUdf = udfread_init();
    if (FUdf == nullptr)
      throw std::bad_alloc();
    if (udfread_open(FUdf, FFileName.c_str()) < 0) {
      udfread_close(FUdf);
      throw ESquashError(fmt::format("\"{}\" is no UDF image", FFileName), SQUASH_UNREADABLE);
    }
    UDFDIR* root = udfread_opendir(FUdf, "/");
    if (root == nullptr) {
      udfread_close(FUdf);
      throw ESquashError(fmt::format("\"{}\": cannot read the root folder", FFileName), SQUASH_UNREADABLE);
    }
    try {
      Walk(root, "", 0);
    } catch (...) {
      udfread_closedir(root);
      udfread_close(FUdf);
      throw;
    }
    udfread_closedir(root);
  }
  ~TUdfReader() override {
    CloseFile();
    udfread_close(FUdf);
  }

  // The list built by the constructor stays; only the position goes back.
  void Rewind() override {
    CloseFile();
    FIndex = 0;
  }

  bool NextEntry(TArchiveEntry& AEntry) override {
    // Without this, ReadBlock would go on reading the file of the previous entry.
    CloseFile();
    if (FIndex >= FEntries.size())
      return false;
    AEntry = FEntries[FIndex++];
    FOffset = 0;
    return true;
  }

  bool ReadBlock(const void*& AData, std::size_t& ALength, int64_t& AOffset) override {
    // FIndex already points past the current entry, so NextEntry must have returned true before
    // this call. The file is opened on the first read, so entries the caller skips cost no open.
    const TArchiveEntry& entry = FEntries[FIndex - 1];
    if (FFile == nullptr) {
      FFile = udfread_file_open(FUdf, ("/" + entry.Name).c_str());
      if (FFile == nullptr)
        throw ESquashError(fmt::format("\"{}\": cannot open \"{}\"", FFileName, entry.Name), SQUASH_UNREADABLE);
    }
    // A file that ends before its recorded size lies in a damaged or truncated image.
    ssize_t n = udfread_file_read(FFile, FBuffer, sizeof FBuffer);
    // With a recorded size of 100000 the reads give 65536 and 34464 bytes, then 0 at offset
    // 100000, which is a proper end; a 0 at offset 65536 raises.
    if (n < 0 || (n == 0 && FOffset < entry.Size))
      throw ESquashError(fmt::format("\"{}\": cannot read \"{}\"; the image is damaged", FFileName, entry.Name),
                         SQUASH_UNREADABLE);
    if (n == 0)
      return false;
    AData = FBuffer;
    ALength = static_cast<std::size_t>(n);
    AOffset = FOffset;
    FOffset += n;
    return true;
  }

private:
  // A damaged or hostile image must not walk without end.
  static constexpr int MaxDepth = 128;
  static constexpr std::size_t MaxEntries = 1000000;

  // Adds everything below ADir to FEntries, depth first, under names relative to the root, such as
  // "a/b.txt". The root has depth 0, so a folder at depth 128 is still read and one at 129 raises.
  // ADir stays open; the caller closes it.
  void Walk(UDFDIR* ADir, const std::string& APrefix, int ADepth) {
    if (ADepth > MaxDepth)
      throw ESquashError(fmt::format("\"{}\": folders nested too deeply", FFileName), SQUASH_UNREADABLE);
    udfread_dirent entry{};
    while (udfread_readdir(ADir, &entry) != nullptr) {
      std::string name = entry.d_name != nullptr ? entry.d_name : "";
      if (name.empty() || name == "." || name == "..")
        continue;
      if (FEntries.size() >= MaxEntries)
        throw ESquashError(fmt::format("\"{}\": too many entries", FFileName), SQUASH_UNREADABLE);
      TArchiveEntry item;
      item.Name = APrefix + name;
      if (entry.d_type == UDF_DT_DIR) {
        item.Kind = TArchiveEntry::TKind::Directory;
        // A folder enters the list before its contents, so a caller that creates things in order
        // has the parent first.
        FEntries.push_back(item);
        UDFDIR* sub = udfread_opendir_at(ADir, entry.d_name);
        if (sub == nullptr)
          throw ESquashError(fmt::format("\"{}\": cannot read \"{}\"", FFileName, item.Name), SQUASH_UNREADABLE);
        try {
          Walk(sub, item.Name + "/", ADepth + 1);
        } catch (...) {
          udfread_closedir(sub);
          throw;
        }
        udfread_closedir(sub);
      } else if (entry.d_type == UDF_DT_REG) {
        // Opened here only to learn the size, which ReadBlock later checks the data against.
        UDFFILE* file = udfread_file_openat(ADir, entry.d_name);
        if (file == nullptr)
          throw ESquashError(fmt::format("\"{}\": cannot read \"{}\"", FFileName, item.Name), SQUASH_UNREADABLE);
        item.Size = udfread_file_size(file);
        udfread_file_close(file);
        FEntries.push_back(item);
      } else {
        item.Kind = TArchiveEntry::TKind::Other;
        FEntries.push_back(item);
      }
    }
  }

  void CloseFile() {
    if (FFile != nullptr)
      udfread_file_close(FFile);
    FFile = nullptr;
  }

  std::string FFileName;
  udfread* FUdf = nullptr;
  std::vector<TArchiveEntry> FEntries;
  std::size_t FIndex = 0;
  UDFFILE* FFile = nullptr;
  int64_t FOffset = 0;
  // ReadBlock hands out this buffer itself, so each read overwrites the block before.
  unsigned char FBuffer[BlockSize];
};

} // namespace

std::unique_ptr<IArchiveReader> CreateLibArchiveReader(const std::string& AFileName, TArchiveFormat AFormat,
                                                       const std::string& APassword) {
  return std::make_unique<TLibArchiveReader>(AFileName, AFormat, APassword);
}

std::unique_ptr<IArchiveReader> CreateUdfReader(const std::string& AFileName) {
  return std::make_unique<TUdfReader>(AFileName);
}

} // namespace quil::squash
