/*
 * Keeps incoming data in uniquely named ".part" files and lets an idle stream give up its
 * descriptor. Read, Write, Seek and SetSize go through Active, which picks this object's own
 * handle or, after Park, a second stream opened on the same path. The destructor removes the file
 * while the delete flag is set, and a successful CloseAndMoveTo leaves that flag cleared.
 */
#include "model/wire/TempfileStream.h"

#include "core/osutils/TempFile.h"
#include "platform/Posix.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/FileOps.h"

#include <cerrno>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace quil {

namespace {

// Read and write for the owner only.
constexpr unsigned kPrivateFileMode = 0600;

std::string WithDelimiter(std::string APath) {
  if (APath.empty() || APath.back() != '/')
    APath += '/';
  return APath;
}

std::string NewPartName(const std::string& ADirectory) {
  return ADirectory + NewGuidString() + ".part";
}

} // namespace

std::string PacketsDirectory() {
  const std::string base = PrivateTempPath();
  // An empty base would otherwise give the relative path "packets/", below whatever directory is
  // current.
  if (base.empty())
    throw EFCreateError("Cannot create a temporary file: there is no private temporary folder");
  const std::string path = base + "packets/";
  fs::create_directories(path);
  return path;
}

TTempFileStream::TTempFileStream(const std::string& AFileName, std::uint16_t AMode, bool ACanBeDeleted)
    : TFileStream(AFileName, AMode, kPrivateFileMode), FFileName(AFileName), FCanBeDeleted(ACanBeDeleted) {}

TTempFileStream::~TTempFileStream() {
  FReopened.reset();
  CloseHandle();
  if (FCanBeDeleted && !FFileName.empty()) {
    std::error_code ec;
    fs::remove(FFileName, ec);
  }
}

void TTempFileStream::CloseHandle() noexcept {
  // Leaving -1 in FHandle keeps a second close from hitting a descriptor number that may by then
  // belong to another file.
  platform::TFileDescriptor(std::exchange(FHandle, -1)).Close();
}

void TTempFileStream::Park() {
  if (FParked)
    return;
  // The position is lost with the descriptor, so it is read before the close.
  FParkedPosition = GetPosition();
  CloseHandle();
  FParked = true;
}

TStream& TTempFileStream::Active() {
  if (!FParked)
    return *this;
  if (!FReopened) {
    // Opened for reading and writing rather than created, which keeps the bytes written before
    // Park.
    FReopened = std::make_unique<TFileStream>(FFileName, fmOpenReadWrite, kPrivateFileMode);
    FReopened->SetPosition(FParkedPosition);
  }
  return *FReopened;
}

std::int64_t TTempFileStream::Read(void* ABuffer, std::int64_t ACount) {
  TStream& active = Active();
  // The qualified base call matters: active.Read on this same object would dispatch back here and
  // recurse without end. Write, Seek and SetSize follow the same pattern.
  return &active == this ? TFileStream::Read(ABuffer, ACount) : active.Read(ABuffer, ACount);
}

std::int64_t TTempFileStream::Write(const void* ABuffer, std::int64_t ACount) {
  TStream& active = Active();
  return &active == this ? TFileStream::Write(ABuffer, ACount) : active.Write(ABuffer, ACount);
}

std::int64_t TTempFileStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  TStream& active = Active();
  return &active == this ? TFileStream::Seek(AOffset, AOrigin) : active.Seek(AOffset, AOrigin);
}

void TTempFileStream::SetSize(std::int64_t ANewSize) {
  TStream& active = Active();
  if (&active == this)
    TFileStream::SetSize(ANewSize);
  else
    active.SetSize(ANewSize);
}

void TTempFileStream::CloseAndMoveTo(const std::string& AFileName) {
  FReopened.reset();
  FParked = false;
  CloseHandle();
  const bool couldBeDeleted = FCanBeDeleted;
  FCanBeDeleted = false;
  std::error_code ec;
  const fs::path target(AFileName);
  if (target.has_parent_path())
    fs::create_directories(target.parent_path(), ec);
  // A rename that refuses to replace; across file systems a copy into a new file.
  int error = 0;
  if (!platform::RenameNoReplace(FFileName, target)) {
    error = errno;
    if (error == EXDEV) {
      error = 0;
      // Without an overwrite option an existing target is an error, so the copy refuses to replace
      // just as the rename does.
      fs::copy_file(FFileName, target, fs::copy_options::none, ec);
      if (ec) {
        error = ec.value();
        // EEXIST means the target was there before and must stay; after another error a partial
        // copy is removed.
        if (error != EEXIST)
          fs::remove(target, ec);
      } else {
        fs::remove(FFileName, ec);
      }
    }
  }
  if (error != 0) {
    // The data stays where it was; the owner's free still removes it.
    FCanBeDeleted = couldBeDeleted;
    RaiseLastOSError(WindowsErrorFromErrno(error));
  }
}

std::unique_ptr<TTempFileStream> GetTempFileStream(const std::string& ADirectory) {
  if (!Trim(ADirectory).empty()) {
    try {
      const std::string directory = WithDelimiter(ADirectory);
      fs::create_directories(directory);
      return std::make_unique<TTempFileStream>(NewPartName(directory), fmCreate, true);
    } catch (const std::exception&) {
      // Falls back to the private folder below.
    }
  }
  // Outside the try block, so a failure in the private folder reaches the caller.
  return std::make_unique<TTempFileStream>(NewPartName(PacketsDirectory()), fmCreate, true);
}

} // namespace quil
