#include "repositories/synccopy/SyncCopy.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/CopyTarget.h"
#include "platform/windows/NetworkShares.h"
#include "platform/rtl/WindowsErrors.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace quil {
namespace {

[[noreturn]] void RaiseFileError(const std::error_code& AError, const std::string& APath) {
  const int LCode = WindowsErrorFromErrno(AError.value());
  SetLastError(LCode);
  throw EOSError(SysErrorMessage(LCode) + ": " + APath, LCode);
}

void RemoveFile(const std::string& APath) {
  std::error_code LError;
  if (!std::filesystem::remove(APath, LError) && LError) RaiseFileError(LError, APath);
}

// Windows keeps file times in 100-nanosecond steps; finer differences are not differences.
std::int64_t Ticks(const timespec& ATime) {
  return static_cast<std::int64_t>(ATime.tv_sec) * 10'000'000 + ATime.tv_nsec / 100;
}

std::string SourceStamp(const platform::TNetFileInfo& AInfo) {
  return std::to_string(AInfo.Size) + " " + std::to_string(AInfo.LastWrite.tv_sec) + " " +
         std::to_string(AInfo.LastWrite.tv_nsec);
}

bool PartialBelongsTo(const std::string& APartial, const platform::TNetFileInfo& ASource) {
  return platform::ReadFileMark(APartial, TSyncCopy::CPartialSourceAttribute) == SourceStamp(ASource);
}

std::string JoinPath(const std::string& AFolder, const std::string& AName) {
  if (AFolder.empty()) return AName;
  const char LLast = AFolder.back();
  if (LLast == '/' || LLast == '\\') return AFolder + AName;
  return AFolder + (platform::IsUncPath(AFolder) ? "\\" : "/") + AName;
}

} // namespace

TSyncCopy::TSyncCopy() : FLastTransferTime(SteadyNow()) {
  FWait = [](std::chrono::milliseconds ADelay) { std::this_thread::sleep_for(ADelay); };
}

void TSyncCopy::SetThrottleWait(TThrottleWait AValue) {
  if (AValue)
    FWait = std::move(AValue);
  else
    FWait = [](std::chrono::milliseconds ADelay) { std::this_thread::sleep_for(ADelay); };
}

std::size_t TSyncCopy::ChunkSize() const noexcept {
  if (FSpeedLimit > 0) return std::max<std::size_t>(1, static_cast<std::size_t>(FSpeedLimit) / 10);
  return CUnlimitedChunk;
}

bool TSyncCopy::IsAborted() {
  if (FIsAborted) return true;
  if (FOnAbort) FIsAborted = FOnAbort();
  return FIsAborted;
}

bool TSyncCopy::FileExists(const std::string& APath) const {
  if (FIsCached) return FFiles.count(APath) > 0;
  platform::TNetFileInfo LInfo;
  return platform::NetFileInfo(APath, LInfo) == 0;
}

void TSyncCopy::Report(const std::string& AFile, TFileOperation AOperation, const std::string& AReason) {
  if (FOnFileOperation) FOnFileOperation(AFile, AOperation, AReason);
}

void TSyncCopy::Progress(const std::string& AFile, std::int64_t APosition, std::int64_t ASize) {
  if (!FOnFileProgress || ASize <= 0) return;
  const int LPercent = static_cast<int>(static_cast<long double>(APosition) * 100 / static_cast<long double>(ASize));
  if (LPercent <= FLastPercent) return;
  FLastPercent = LPercent;
  FOnFileProgress(AFile, APosition, ASize);
}

void TSyncCopy::Throttle(std::size_t ABytes) {
  if (FSpeedLimit <= 0) return;
  // A chunk's share of 100 ms, rounded to the nearest (ties to even, the default mode).
  const auto LWanted = static_cast<std::int64_t>(
      std::nearbyint(static_cast<double>(ABytes) / static_cast<double>(ChunkSize()) * 100.0));
  const auto LPassed =
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyNow() - FLastTransferTime).count();
  if (LPassed < LWanted) FWait(std::chrono::milliseconds(LWanted - LPassed));
}

bool TSyncCopy::CopyFile(const std::string& ASource, const std::string& ATarget, bool ADirectoryIsVerified) {
  FIsAborted = false;

  // The source first: a source that is missing or out of reach must leave the target alone.
  platform::TNetFileInfo LProbe;
  const int LProbeError = platform::NetFileInfo(ASource, LProbe);
  if (LProbeError == ERROR_FILE_NOT_FOUND || LProbeError == ERROR_PATH_NOT_FOUND ||
      (LProbeError == ERROR_SUCCESS && LProbe.IsDirectory)) {
    UlvexLogger()->LogError("Source file " + ASource + " does not exist");
    return false;
  }
  auto LSource = platform::NetOpenRead(ASource);
  const platform::TNetFileInfo LSourceInfo = LSource->Info();

  const bool LTargetExisted = FileExists(ATarget);
  if (LTargetExisted) {
    platform::TNetFileInfo LTarget;
    const bool LReadable = platform::NetFileInfo(ATarget, LTarget) == 0;
    const bool LDifferent = FForceOverride || !LReadable || LTarget.Size != LSourceInfo.Size ||
                            Ticks(LTarget.LastWrite) != Ticks(LSourceInfo.LastWrite);
    if (!LDifferent) {
      Report(ASource, TFileOperation::foNone, "Same file");
      return true;
    }
    Report(ASource, TFileOperation::foCopy, "Remote is different");
  }

  const std::string LPartial = ATarget + "~";
  bool LResume = false;
  if (FileExists(LPartial)) {
    // Only a smaller partial file of this very source carries on; anything else starts over.
    platform::TNetFileInfo LPartialInfo;
    LResume = !FForceOverride && platform::NetFileInfo(LPartial, LPartialInfo) == 0 &&
              LPartialInfo.Size < LSourceInfo.Size && PartialBelongsTo(LPartial, LSourceInfo);
    if (!LResume) {
      RemoveFile(LPartial);
      Report(ASource, TFileOperation::foRestart, "Local is different");
    } else {
      Report(ASource, TFileOperation::foResume, "Previous copy was aborted");
    }
  } else if (!LTargetExisted) {
    Report(ASource, TFileOperation::foCopy, "File is new");
  }

  if (!ADirectoryIsVerified) {
    const auto LFolder = std::filesystem::path(ATarget).parent_path();
    std::error_code LError;
    if (!LFolder.empty() && !std::filesystem::create_directories(LFolder, LError) && LError)
      RaiseFileError(LError, LFolder.string());
  }

  std::int64_t LPosition = 0;
  platform::TCopyTarget LOut(LPartial, LResume);
  if (LResume) {
    // The last byte again, in case its write was cut short.
    LPosition = std::max<std::int64_t>(0, LOut.Size() - 1);
    LOut.TruncateAt(LPosition);
    LSource->Seek(LPosition);
  } else {
    // Without the mark (a file system that has none) the partial file is never resumed.
    LOut.SetMark(CPartialSourceAttribute, SourceStamp(LSourceInfo));
  }

  FLastPercent = 0;
  const std::size_t LChunk = ChunkSize();
  const std::size_t LReadSize = std::min(LChunk, FSpeedLimit > 0 ? CMaxLimitedRead : CUnlimitedChunk);
  bool LShort = false;
  while (LPosition < LSourceInfo.Size && !IsAborted()) {
    const auto LWant = static_cast<std::size_t>(
        std::min<std::int64_t>(LSourceInfo.Size - LPosition, static_cast<std::int64_t>(LReadSize)));
    FLastTransferTime = SteadyNow();
    const std::size_t LMoved = LOut.AppendFrom(*LSource, LPosition, LWant);
    if (LMoved == 0) {
      // The source ended early: it changed while it was read.
      LShort = true;
      break;
    }
    LPosition += static_cast<std::int64_t>(LMoved);
    Throttle(LMoved);
    Progress(ATarget, LPosition, LSourceInfo.Size);
  }

  if (IsAborted() && !LShort) {
    LOut.Close();
    Report(ASource, TFileOperation::foAbort, "");
    return true;
  }
  if (LShort || LOut.Size() != LSourceInfo.Size) {
    LOut.Close();
    RemoveFile(LPartial);
    SetLastError(ERROR_HANDLE_EOF);
    throw EOSError("Copy of " + ASource + " is incomplete: the source changed while it was read",
                   ERROR_HANDLE_EOF);
  }
  LOut.RemoveMark(CPartialSourceAttribute);
  // Creation times do not exist here.
  if (FCopyTimeStamps) LOut.SetLastWriteTime(LSourceInfo.LastWrite);
  LOut.Close();
  std::error_code LError;
  std::filesystem::rename(LPartial, ATarget, LError);
  if (LError) RaiseFileError(LError, ATarget);
  return true;
}

bool TSyncCopy::CopyDirectory(const std::string& ASource, const std::string& ATarget) {
  FIsAborted = false;
  std::error_code LError;
  if (!std::filesystem::create_directory(ATarget, LError) &&
      !std::filesystem::create_directories(ATarget, LError) && LError)
    RaiseFileError(LError, ATarget);

  std::vector<std::string> LDropped;
  const auto LEntries = platform::NetListDirectory(ASource, &LDropped);
  for (const auto& LName : LDropped) UlvexLogger()->LogWarning("Entry of " + ASource + " skipped: " + LName);
  for (const auto& LEntry : LEntries) {
    if (IsAborted()) break;
    if (LEntry.IsDirectory) CopyDirectory(JoinPath(ASource, LEntry.Name), JoinPath(ATarget, LEntry.Name));
  }
  struct TCacheReset {
    TSyncCopy& Self;
    ~TCacheReset() {
      Self.FIsCached = false;
      Self.FFiles.clear();
    }
  } LReset{*this};
  FFiles.clear();
  for (const auto& LItem : std::filesystem::directory_iterator(ATarget, LError))
    FFiles.insert(LItem.path().string());
  FIsCached = true;
  for (const auto& LEntry : LEntries) {
    if (IsAborted()) break;
    if (LEntry.IsDirectory) continue;
    const auto LSourceFile = JoinPath(ASource, LEntry.Name);
    const auto LTargetFile = (std::filesystem::path(ATarget) / LEntry.Name).string();
    if (!CopyFile(LSourceFile, LTargetFile, true))
      throw Exception("Failed to copy file " + LSourceFile + " to " + LTargetFile);
  }
  return true;
}

} // namespace quil
