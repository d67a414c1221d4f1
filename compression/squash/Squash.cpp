// The exports. Every one checks its arguments, runs one working object and answers a code;
// nothing thrown inside ever leaves through an export. The host's floating-point
// environment is left as it is: nothing here depends on it.

#include "compression/squash/Squash.h"

#include "compression/squash/IdZLib.h"
#include "compression/squash/SingleFileActions.h"
#include "compression/squash/SquashLog.h"
#include "compression/squash/UsedZipperObjects.h"

#include <filesystem>
#include <new>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace quil::squash;

namespace {

// One text per thread. Each border empties it before its work starts, so it describes only the
// latest archive or stream call made on this thread.
thread_local std::string GLastError;

// Building a std::string from a null pointer is undefined, so the raw pointers of the exports pass
// through here first; null becomes "".
std::string Text(const char* AValue) {
  return AValue != nullptr ? AValue : "";
}

// Null, "" and text that Trim reduces to nothing all count as blank. This goes for passwords too:
// one made up only of characters that Trim strips is treated as no password.
bool IsBlank(const char* AValue) {
  return Trim(Text(AValue)).empty();
}

// Blank, or the file system's root however it is written: a folder no archive operation may
// take whole as its source or write into.
bool IsBlankOrRoot(const char* AValue) {
  if (IsBlank(AValue))
    return true;
  // Compared as text first, without touching the disk: "/tmp/.." and "/." both normalize to "/".
  const fs::path path(Text(AValue));
  if (path.lexically_normal() == "/")
    return true;
  // Catches what the text cannot show, such as a link that leads to the root. A path that does not
  // exist yet sets ec and gives false, so a target folder still to be created passes.
  std::error_code ec;
  return fs::equivalent(path, "/", ec);
}

// Runs an archive export: its errors become codes and the last-error text.
template <typename TWork>
int ArchiveBorder(std::string_view AMethod, TWork&& AWork) noexcept {
  // Stands outside the try block so that the exit is logged after a handler has logged its error.
  // Its constructor is noexcept, so nothing can escape here.
  log::TMethodScope scope(AMethod);
  try {
    GLastError.clear();
    // A code that AWork returns goes to the host unchanged and adds no text; only thrown errors
    // fill GLastError.
    return AWork();
  } catch (const ESquashError& e) {
    // Keeps the code chosen where the error was raised. The handlers below know no better code
    // than SQUASH_FAILED.
    GLastError = e.Message();
    log::Error(GLastError);
    return e.Code();
  } catch (const std::exception& e) {
    GLastError = e.what();
    log::LogException("", GLastError);
    return SQUASH_FAILED;
  } catch (...) {
    GLastError = "Unknown error";
    log::LogException("", GLastError);
    return SQUASH_FAILED;
  }
}

// Runs a stream export: zlib's codes; -1 for a stream or scratch file that failed.
template <typename TWork>
int StreamBorder(std::string_view AMethod, TWork&& AWork) noexcept {
  log::TMethodScope scope(AMethod);
  try {
    GLastError.clear();
    // AWork returns nothing: for a stream, coming back without a throw is the success, and every
    // failure has to be thrown.
    AWork();
    return Z_OK;
  } catch (const EZlibError& e) {
    GLastError = e.Message();
    log::Error(GLastError);
    return e.ErrorCode();
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would otherwise report memory shortage
    // as Z_ERRNO (-1) instead of Z_MEM_ERROR (-4).
    GLastError = "Out of memory";
    log::Error(GLastError);
    return Z_MEM_ERROR;
  } catch (const std::exception& e) {
    GLastError = e.what();
    log::Error(GLastError);
    return Z_ERRNO;
  } catch (...) {
    GLastError = "Unknown error";
    log::Error(GLastError);
    return Z_ERRNO;
  }
}

// The working objects keep their errors instead of letting them out of the call. Throwing here
// hands text and code to ArchiveBorder. Callers that can be cancelled ask WasCanceled() first, so
// that a cancel is answered as such.
void RaiseIfFailed(const TCustomCompression& AWork) {
  if (AWork.HasErrors())
    throw ESquashError(AWork.ErrorMessage(), AWork.ErrorCode());
}

// Runs after the working object has returned without an error. The callback still needs a valid
// AAbort pointer, but its answer is dropped because there is nothing left to cancel.
void FinalProgress(TItemCallback ACallback) {
  if (ACallback) {
    bool abort = false;
    ACallback.Code(ACallback.Context, "", "", 100, 100, &abort);
  }
}

// An error counts only if the folder is still not there afterwards, so a folder that another
// process makes at the same moment is accepted. The second error code, probe, keeps the check from
// overwriting the reason in ec.
void ForceDirectories(const std::string& APath) {
  std::error_code ec, probe;
  fs::create_directories(APath, ec);
  if (ec && !fs::is_directory(APath, probe))
    throw ESquashError(fmt::format("Cannot create folder \"{}\": {}", APath, ec.message()), SQUASH_FAILED);
}

// The shared path of the whole-archive extractions: the caller picks the format by the
// decompressor it passes in. It must run inside ArchiveBorder, since ForceDirectories and
// RaiseIfFailed throw.
int Extract(TDecompressor& ADecompressor, const char* AFileName, const char* ATargetDir, const char* APassword,
            TItemCallback ACallback) {
  std::string archive = Text(AFileName);
  std::string target = IncludeTrailingPathDelimiter(Text(ATargetDir));
  int code = SQUASH_OK;
  std::error_code ec;
  if (IsBlank(AFileName) || !fs::is_regular_file(archive, ec))
    code = SQUASH_NOT_FOUND;
  // Not an else: a bad target overrides a missing archive. With both wrong the answer is
  // SQUASH_TARGET_BLANK (-30), not SQUASH_NOT_FOUND (-21).
  if (IsBlankOrRoot(ATargetDir))
    code = SQUASH_TARGET_BLANK;
  if (code != SQUASH_OK)
    return code;
  // Comes after both checks, so a refused call leaves no new folder behind.
  ForceDirectories(target);
  if (!IsBlank(APassword))
    ADecompressor.SetPassword(Text(APassword));
  ADecompressor.SetOnArchiveProgress(ACallback);
  ADecompressor.SetBaseDirectory(target);
  ADecompressor.SetFileName(archive);
  ADecompressor.ExtractFiles("*.*");
  // Asked before RaiseIfFailed and FinalProgress: a cancelled run must neither be reported as an
  // error nor end with the 100 % call.
  if (ADecompressor.WasCanceled())
    return SQUASH_CANCELLED;
  RaiseIfFailed(ADecompressor);
  FinalProgress(ACallback);
  return SQUASH_OK;
}

// The shared path of the folder exports. AStore selects storing without compression; the steps are
// otherwise the same. Like Extract, it throws and so needs ArchiveBorder around it.
int Compress(const char* AFileName, const char* ASourceDir, const char* APassword, TItemCallback ACallback,
             bool AStore) {
  std::string archive = Text(AFileName);
  std::string source = IncludeTrailingPathDelimiter(Text(ASourceDir));
  int code = SQUASH_OK;
  std::error_code ec;
  // The else keeps a blank or root source from being looked up on the disk as well, which could
  // replace its code by SQUASH_NOT_FOUND.
  if (IsBlankOrRoot(ASourceDir))
    code = SQUASH_SOURCE_BLANK;
  else if (!fs::is_directory(source, ec))
    code = SQUASH_NOT_FOUND;
  // Has the last word: a blank archive name together with a missing source folder answers
  // SQUASH_TARGET_BLANK (-30).
  if (IsBlank(AFileName))
    code = SQUASH_TARGET_BLANK;
  if (code != SQUASH_OK)
    return code;
  // A bare name such as "a.zip" has an empty parent path and goes to the current folder; there is
  // nothing to create then.
  fs::path folder = fs::path(archive).parent_path();
  if (!folder.empty())
    ForceDirectories(folder.string());
  TCompressor compressor;
  compressor.SetRecursive(true);
  compressor.SetOnArchiveProgress(ACallback);
  if (!IsBlank(APassword))
    compressor.SetPassword(Text(APassword));
  compressor.SetNoCompression(AStore);
  compressor.SetBaseDirectory(source);
  compressor.SetFileName(archive);
  compressor.AddFiles("*.*");
  // The settings above and AddFiles only prepare the work, so they all have to precede Save(),
  // whose outcome is read below.
  compressor.Save();
  if (compressor.WasCanceled())
    return SQUASH_CANCELLED;
  RaiseIfFailed(compressor);
  FinalProgress(ACallback);
  return SQUASH_OK;
}

// Reduces the archive code to true or false. The reason survives only as the last-error text, and
// a cancel also gives false.
bool CompressOne(const char* ASourceFile, const char* ATargetFile, TCompressCallback ACallback, void* AContext) {
  int code = ArchiveBorder("CompressFile", [&] {
    std::string source = Text(ASourceFile);
    std::error_code ec;
    // Thrown rather than returned, because the code is lost in the bool result and the text is all
    // that the caller can read.
    if (IsBlank(ASourceFile) || !fs::is_regular_file(source, ec))
      throw ESquashError(fmt::format("File \"{}\" not found.", source), SQUASH_NOT_FOUND);
    TCompressor compressor;
    // The compressor holds a pointer to this wrapper, so it has to stay in scope until Save() has
    // returned. A null ACallback is allowed: the wrapper tests it on each call.
    TCompressionCallbackWrapper wrapper(compressor, ACallback, AContext);
    // Unlike Compress, this creates no parent folder for the target.
    compressor.SetFileName(Text(ATargetFile));
    compressor.AddFiles(source);
    compressor.Save();
    if (compressor.WasCanceled())
      return SQUASH_CANCELLED;
    RaiseIfFailed(compressor);
    return SQUASH_OK;
  });
  return code == SQUASH_OK;
}

// Checks in a different order from Extract, and the first failure wins: with both the archive
// missing and the target blank, this answers SQUASH_NOT_FOUND.
int ExtractMask(const char* AFileName, const char* AFileMask, const char* ATargetDir) {
  return ArchiveBorder("ExtractFilesFromZip", [&] {
    std::string archive = Text(AFileName);
    std::string target = IncludeTrailingPathDelimiter(Text(ATargetDir));
    std::error_code ec;
    if (IsBlank(AFileName) || !fs::is_regular_file(archive, ec))
      return SQUASH_NOT_FOUND;
    // Comes before the target check, so a blank mask answers 0 even when the target is "/".
    if (IsBlank(AFileMask))
      return SQUASH_OK;
    if (IsBlankOrRoot(ATargetDir))
      return SQUASH_TARGET_BLANK;
    ForceDirectories(target);
    TDecompressor decompressor;
    decompressor.SetBaseDirectory(target);
    decompressor.SetFileName(archive);
    decompressor.ExtractFiles(Text(AFileMask));
    RaiseIfFailed(decompressor);
    return SQUASH_OK;
  });
}

} // namespace

extern "C" {

int ExtractFile(const char* AFileName, const char* ATargetDir) {
  return ArchiveBorder("ExtractFile", [&] {
    // Built inside the lambda so that an exception from its constructor is also caught by the
    // border.
    TDecompressor decompressor;
    return Extract(decompressor, AFileName, ATargetDir, nullptr, {});
  });
}

int ExtractFilePW(const char* AFileName, const char* ATargetDir, const char* APassword) {
  return ArchiveBorder("ExtractFilePW", [&] {
    TDecompressor decompressor;
    return Extract(decompressor, AFileName, ATargetDir, APassword, {});
  });
}

int ExtractFileWCallBack(const char* AFileName, const char* ATargetDir, TCompressionItemCallback ACallback,
                         void* AContext) {
  return ArchiveBorder("ExtractFileWCallBack", [&] {
    TDecompressor decompressor;
    return Extract(decompressor, AFileName, ATargetDir, nullptr, {ACallback, AContext});
  });
}

int ExtractFilePWWCallBack(const char* AFileName, const char* ATargetDir, const char* APassword,
                           TCompressionItemCallback ACallback, void* AContext) {
  return ArchiveBorder("ExtractFilePWWCallBack", [&] {
    TDecompressor decompressor;
    return Extract(decompressor, AFileName, ATargetDir, APassword, {ACallback, AContext});
  });
}

int ExtractFilePWWCallBackEx(const char* AFileName, const char* ATargetDir, const char* APassword,
                             TCompressionItemCallback ACallback, void* AContext) {
  return ArchiveBorder("ExtractFilePWWCallBackEx", [&] {
    TDecompressor decompressor;
    return Extract(decompressor, AFileName, ATargetDir, APassword, {ACallback, AContext});
  });
}

int ExtractIsoFile(const char* AFileName, const char* ATargetDir) {
  // Leaves the border to the callback form; a second one here would log the call twice. The log
  // therefore shows the name ExtractIsoFileWCallBack for both.
  return ExtractIsoFileWCallBack(AFileName, ATargetDir, nullptr, nullptr);
}

int ExtractIsoFileWCallBack(const char* AFileName, const char* ATargetDir, TCompressionItemCallback ACallback,
                            void* AContext) {
  return ArchiveBorder("ExtractIsoFileWCallBack", [&] {
    TIsoDecompressor decompressor;
    return Extract(decompressor, AFileName, ATargetDir, nullptr, {ACallback, AContext});
  });
}

int ExtractUdfFile(const char* AFileName, const char* ATargetDir) {
  return ExtractUdfFileWCallBack(AFileName, ATargetDir, nullptr, nullptr);
}

int ExtractUdfFileWCallBack(const char* AFileName, const char* ATargetDir, TCompressionItemCallback ACallback,
                            void* AContext) {
  return ArchiveBorder("ExtractUdfFileWCallBack", [&] {
    TUdfDecompressor decompressor;
    return Extract(decompressor, AFileName, ATargetDir, nullptr, {ACallback, AContext});
  });
}

int ExtractFilesFromZip(const char* AFileName, const char* AFileMask, const char* ATargetDir) {
  return ExtractMask(AFileName, AFileMask, ATargetDir);
}

// Same work as ExtractFilesFromZip under a second exported name; the log shows ExtractFilesFromZip
// for either.
int FExtractFilesFromZip(const char* AFileName, const char* AFileMask, const char* ATargetDir) {
  return ExtractMask(AFileName, AFileMask, ATargetDir);
}

int CompressDir(const char* AFileName, const char* ASourceDir) {
  return ArchiveBorder("CompressDir", [&] { return Compress(AFileName, ASourceDir, nullptr, {}, false); });
}

int CompressDirPW(const char* AFileName, const char* ASourceDir, const char* APassword) {
  return ArchiveBorder("CompressDirPW", [&] { return Compress(AFileName, ASourceDir, APassword, {}, false); });
}

int CompressDirWCallBack(const char* AFileName, const char* ASourceDir, TCompressionItemCallback ACallback,
                         void* AContext) {
  return ArchiveBorder("CompressDirWCallBack", [&] {
    return Compress(AFileName, ASourceDir, nullptr, {ACallback, AContext}, false);
  });
}

int CompressDirPWWCallBack(const char* AFileName, const char* ASourceDir, const char* APassword,
                           TCompressionItemCallback ACallback, void* AContext) {
  return ArchiveBorder("CompressDirPWWCallBack", [&] {
    return Compress(AFileName, ASourceDir, APassword, {ACallback, AContext}, false);
  });
}

int StoreDir(const char* AFileName, const char* ASourceDir) {
  return ArchiveBorder("StoreDir", [&] { return Compress(AFileName, ASourceDir, nullptr, {}, true); });
}

int StoreDirWCallback(const char* AFileName, const char* ASourceDir, TCompressionItemCallback ACallback,
                      void* AContext) {
  return ArchiveBorder("StoreDirWCallback", [&] {
    return Compress(AFileName, ASourceDir, nullptr, {ACallback, AContext}, true);
  });
}

bool CompressFile(const char* ASourceFile, const char* ATargetFile) {
  return CompressOne(ASourceFile, ATargetFile, nullptr, nullptr);
}

bool CompressFileWCallback(const char* ASourceFile, const char* ATargetFile, TCompressCallback ACallback,
                           void* AContext) {
  return CompressOne(ASourceFile, ATargetFile, ACallback, AContext);
}

int ZipStream(SquashStream* AStream) {
  return StreamBorder("ZipStream", [&] {
    // A null stream skips the work and still answers Z_OK.
    if (AStream != nullptr)
      ZipStreamInPlace(*AStream);
  });
}

int UnZipStream(SquashStream* AStream) {
  return StreamBorder("UnZipStream", [&] {
    if (AStream != nullptr)
      UnZipStreamInPlace(*AStream);
  });
}

// Never null. The pointer leads into this thread's GLastError, so a caller must copy the text
// before its next archive or stream call on the thread, which clears it.
const char* SquashLastError(void) {
  return GLastError.c_str();
}

} // extern "C"
