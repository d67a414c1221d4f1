/*
 * Copies files and folder trees so that a target appears under its name only when complete. Data
 * goes to a partial file named after the target with "~" added, which is renamed at the end; a
 * broken-off copy can be resumed from it when its mark still fits the source. CopyDirectory works
 * through the subfolders first and then calls CopyFile for the files, with a cached listing of the
 * target folder. Callbacks report operations and progress and may abort. Abort flag, cache and
 * last percentage are members, so one object serves one copy at a time.
 */
#include "repositories/synccopy/SyncCopy.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/StopSignal.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/CopyTarget.h"
#include "platform/windows/NetworkShares.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace quil {
namespace {

// Translates the errno value into a Windows code and also stores it as last error, so callers can
// read it from the exception or from GetLastError.
[[noreturn]] void RaiseFileError(const std::error_code& AError, const std::string& APath) {
  const int code = WindowsErrorFromErrno(AError.value());
  SetLastError(code);
  throw EOSError(SysErrorMessage(code) + ": " + APath, code);
}

void RemoveFile(const std::string& APath) {
  std::error_code error;
  // remove also answers false for a file that was not there. Only a set error code is a failure.
  if (!std::filesystem::remove(APath, error) && error)
    RaiseFileError(error, APath);
}

// Windows keeps file times in 100-nanosecond steps; finer differences are not differences.
std::int64_t Ticks(const timespec& ATime) {
  // Whole division drops what lies below 100 ns: 2 s and 150 ns give 20,000,001, the same as 2 s
  // and 199 ns.
  return static_cast<std::int64_t>(ATime.tv_sec) * 10'000'000 + ATime.tv_nsec / 100;
}

// Size, seconds and nanoseconds with spaces between them, for instance "1000 20 5". It is stored
// on the partial file and compared as text, so changing the format makes existing partial files
// start over.
std::string SourceStamp(const platform::TNetFileInfo& AInfo) {
  return std::to_string(AInfo.Size) + " " + std::to_string(AInfo.LastWrite.tv_sec) + " " +
         std::to_string(AInfo.LastWrite.tv_nsec);
}

bool PartialBelongsTo(const std::string& APartial, const platform::TNetFileInfo& ASource) {
  return platform::ReadFileMark(APartial, TSyncCopy::CPartialSourceAttribute) == SourceStamp(ASource);
}

// The folder decides the delimiter: "\\srv\share" and "a" give "\\srv\share\a", "/data" and "a"
// give "/data/a".
std::string JoinPath(const std::string& AFolder, const std::string& AName) {
  if (AFolder.empty())
    return AName;
  const char last = AFolder.back();
  if (last == '/' || last == '\\')
    return AFolder + AName;
  return AFolder + (platform::IsUncPath(AFolder) ? "\\" : "/") + AName;
}

} // namespace

TSyncCopy::TSyncCopy() : FLastTransferTime(SteadyNow()) {
  FWait = [](std::chrono::milliseconds ADelay) { std::this_thread::sleep_for(ADelay); };
}

// An empty function brings back the real sleep, so Throttle can call FWait without checking it.
void TSyncCopy::SetThrottleWait(TThrottleWait AValue) {
  if (AValue)
    FWait = std::move(AValue);
  else
    FWait = [](std::chrono::milliseconds ADelay) { std::this_thread::sleep_for(ADelay); };
}

// With a limit, a tenth of a second's worth: 1,024,000 bytes per second give 102,400. The minimum
// of 1 keeps limits below 10 from yielding 0, which would stall the copy loop and divide by zero
// in Throttle.
std::size_t TSyncCopy::ChunkSize() const noexcept {
  if (FSpeedLimit > 0)
    return std::max<std::size_t>(1, static_cast<std::size_t>(FSpeedLimit) / 10);
  return CUnlimitedChunk;
}

// Once true the answer stays true and FOnAbort is not asked again, until the next CopyFile or
// CopyDirectory clears the flag. The thread's stop request counts as well as the callback.
bool TSyncCopy::IsAborted() {
  if (FIsAborted)
    return true;
  if (FOnAbort)
    FIsAborted = FOnAbort();
  if (ThisThreadStopToken().stop_requested())
    FIsAborted = true;
  return FIsAborted;
}

// The cache holds the listing of a single target folder, so while it is on, only paths in that
// folder, spelled as the listing spells them, are found.
bool TSyncCopy::FileExists(const std::string& APath) const {
  if (FIsCached)
    return FFiles.count(APath) > 0;
  platform::TNetFileInfo info;
  return platform::NetFileInfo(APath, info) == 0;
}

void TSyncCopy::Report(const std::string& AFile, TFileOperation AOperation, const std::string& AReason) {
  if (FOnFileOperation)
    FOnFileOperation(AFile, AOperation, AReason);
}

void TSyncCopy::Progress(const std::string& AFile, std::int64_t APosition, std::int64_t ASize) {
  if (!FOnFileProgress || ASize <= 0)
    return;
  const int percent = static_cast<int>(static_cast<long double>(APosition) * 100 / static_cast<long double>(ASize));
  // Reports only when a higher whole percentage is reached. For 1000 bytes, position 9 is still 0
  // percent and silent; position 10 gives the first call.
  if (percent <= FLastPercent)
    return;
  FLastPercent = percent;
  FOnFileProgress(AFile, APosition, ASize);
}

void TSyncCopy::Throttle(std::size_t ABytes) {
  if (FSpeedLimit <= 0)
    return;
  // A chunk's share of 100 ms, rounded to the nearest (ties to even, the default mode).
  const auto wanted =
      static_cast<std::int64_t>(std::nearbyint(static_cast<double>(ABytes) / static_cast<double>(ChunkSize()) * 100.0));
  // FLastTransferTime was taken before the read, so the transfer's own duration counts. If a full
  // chunk took 30 ms, 70 ms remain to wait.
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyNow() - FLastTransferTime).count();
  if (passed < wanted)
    FWait(std::chrono::milliseconds(wanted - passed));
}

// Answers false only when the source is missing or is a folder; other failures raise. True covers
// a finished copy, an unchanged target and an abort, which keeps the partial file for a later
// resume.
bool TSyncCopy::CopyFile(const std::string& ASource, const std::string& ATarget, bool ADirectoryIsVerified) {
  FIsAborted = false;

  // The source first: a source that is missing or out of reach must leave the target alone.
  platform::TNetFileInfo probe;
  // Any other probe error goes on to NetOpenRead instead of passing for a missing file.
  const int probeError = platform::NetFileInfo(ASource, probe);
  if (probeError == ERROR_FILE_NOT_FOUND || probeError == ERROR_PATH_NOT_FOUND ||
      (probeError == ERROR_SUCCESS && probe.IsDirectory)) {
    UlvexLogger()->LogError("Source file " + ASource + " does not exist");
    return false;
  }
  auto source = platform::NetOpenRead(ASource);
  // Taken from the opened source and not from the probe, so size and time belong to the file that
  // is actually read.
  const platform::TNetFileInfo sourceInfo = source->Info();

  const bool targetExisted = FileExists(ATarget);
  if (targetExisted) {
    platform::TNetFileInfo target;
    const bool readable = platform::NetFileInfo(ATarget, target) == 0;
    // A target whose data cannot be read counts as different, and FForceOverride skips the
    // comparison altogether. Otherwise equal size and time pass for the same content, without
    // reading it.
    const bool different = FForceOverride || !readable || target.Size != sourceInfo.Size ||
                           Ticks(target.LastWrite) != Ticks(sourceInfo.LastWrite);
    if (!different) {
      Report(ASource, TFileOperation::foNone, "Same file");
      return true;
    }
    Report(ASource, TFileOperation::foCopy, "Remote is different");
  }

  const std::string partial = ATarget + "~";
  bool resume = false;
  if (FileExists(partial)) {
    // Only a smaller partial file of this very source carries on; anything else starts over.
    platform::TNetFileInfo partialInfo;
    resume = !FForceOverride && platform::NetFileInfo(partial, partialInfo) == 0 &&
             partialInfo.Size < sourceInfo.Size && PartialBelongsTo(partial, sourceInfo);
    if (!resume) {
      RemoveFile(partial);
      Report(ASource, TFileOperation::foRestart, "Local is different");
    } else {
      Report(ASource, TFileOperation::foResume, "Previous copy was aborted");
    }
  } else if (!targetExisted) {
    Report(ASource, TFileOperation::foCopy, "File is new");
  }

  if (!ADirectoryIsVerified) {
    const auto folder = std::filesystem::path(ATarget).parent_path();
    std::error_code error;
    // create_directories also answers false when the folder already exists, hence the second look
    // at the error code.
    if (!folder.empty() && !std::filesystem::create_directories(folder, error) && error)
      RaiseFileError(error, folder.string());
  }

  std::int64_t position = 0;
  platform::TCopyTarget out(partial, resume);
  if (resume) {
    // The last byte again, in case its write was cut short.
    position = std::max<std::int64_t>(0, out.Size() - 1);
    // A partial file of 500 bytes is cut to 499 and the source is read from 499. Both sides must
    // start at the same position, or the result would be shifted; an empty partial file starts at
    // 0.
    out.TruncateAt(position);
    source->Seek(position);
  } else {
    // Without the mark (a file system that has none) the partial file is never resumed.
    out.SetMark(CPartialSourceAttribute, SourceStamp(sourceInfo));
  }

  FLastPercent = 0;
  const std::size_t chunk = ChunkSize();
  // With a limit, a single read may be smaller than the chunk. Throttle then waits for the
  // matching share of the 100 ms, so the rate stays the same.
  const std::size_t readSize = std::min(chunk, FSpeedLimit > 0 ? CMaxLimitedRead : CUnlimitedChunk);
  bool shortRead = false;
  while (position < sourceInfo.Size && !IsAborted()) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(sourceInfo.Size - position, static_cast<std::int64_t>(readSize)));
    FLastTransferTime = SteadyNow();
    const std::size_t moved = out.AppendFrom(*source, position, want);
    if (moved == 0) {
      // The source ended early: it changed while it was read.
      shortRead = true;
      break;
    }
    position += static_cast<std::int64_t>(moved);
    Throttle(moved);
    Progress(ATarget, position, sourceInfo.Size);
  }

  // A short read goes first: its partial file is no longer usable and must be removed, not kept
  // for resuming.
  if (IsAborted() && !shortRead) {
    out.Close();
    Report(ASource, TFileOperation::foAbort, "");
    return true;
  }
  if (shortRead || out.Size() != sourceInfo.Size) {
    out.Close();
    // Removed, because it may mix two states of the source and must not be resumed.
    RemoveFile(partial);
    SetLastError(ERROR_HANDLE_EOF);
    throw EOSError("Copy of " + ASource + " is incomplete: the source changed while it was read", ERROR_HANDLE_EOF);
  }
  // Done before the rename, so the finished file does not carry the mark. The source's time set
  // next is what lets a later call recognise the target as unchanged.
  out.RemoveMark(CPartialSourceAttribute);
  // Creation times do not exist here.
  if (FCopyTimeStamps)
    out.SetLastWriteTime(sourceInfo.LastWrite);
  out.Close();
  std::error_code error;
  // Replaces an existing target in one step; until then the old file stays complete under its
  // name.
  std::filesystem::rename(partial, ATarget, error);
  if (error)
    RaiseFileError(error, ATarget);
  return true;
}

// Copies what the source holds but deletes nothing extra in the target. An abort ends the loops
// early and still answers true; failures raise.
bool TSyncCopy::CopyDirectory(const std::string& ASource, const std::string& ATarget) {
  FIsAborted = false;
  std::error_code error;
  // The first call handles the usual case of an existing parent, the second creates missing
  // parents and sets the error code afresh.
  if (!std::filesystem::create_directory(ATarget, error) && !std::filesystem::create_directories(ATarget, error) &&
      error)
    RaiseFileError(error, ATarget);

  std::vector<std::string> dropped;
  const auto entries = platform::NetListDirectory(ASource, &dropped);
  for (const auto& name : dropped)
    UlvexLogger()->LogWarning("Entry of " + ASource + " skipped: " + name);
  // Subfolders come before the cache is filled, because each nested call uses and then clears the
  // same FFiles.
  for (const auto& entry : entries) {
    if (IsAborted())
      break;
    // It raises what fails and otherwise answers true.
    if (entry.IsDirectory)
      (void)CopyDirectory(JoinPath(ASource, entry.Name), JoinPath(ATarget, entry.Name));
  }
  // Switches the cache off on each way out, exceptions included. A listing left active would give
  // wrong answers for the next folder or a single CopyFile.
  struct TCacheReset {
    TSyncCopy& Self;
    ~TCacheReset() {
      Self.FIsCached = false;
      Self.FFiles.clear();
    }
  } reset{*this};
  FFiles.clear();
  for (const auto& item : std::filesystem::directory_iterator(ATarget, error))
    FFiles.insert(item.path().string());
  FIsCached = true;
  for (const auto& entry : entries) {
    if (IsAborted())
      break;
    if (entry.IsDirectory)
      continue;
    const auto sourceFile = JoinPath(ASource, entry.Name);
    // Built the same way as the paths of directory_iterator, so that the text matches the cached
    // entries.
    const auto targetFile = (std::filesystem::path(ATarget) / entry.Name).string();
    // The target folder exists by now, hence true. A false answer means that the source file
    // vanished after the listing, and this ends the whole copy.
    if (!CopyFile(sourceFile, targetFile, true))
      throw Exception("Failed to copy file " + sourceFile + " to " + targetFile);
  }
  return true;
}

} // namespace quil
