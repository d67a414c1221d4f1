#include "repositories/synccopy/SyncCopy.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/NetworkShares.h"
#include "platform/windows/WindowsErrors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace quil {
namespace {

[[noreturn]] void RaiseFileError(int AErrno, const std::string& APath) {
  const int LCode = WindowsErrorFromErrno(AErrno);
  SetLastError(LCode);
  throw EOSError(SysErrorMessage(LCode) + ": " + APath, LCode);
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
  char LBuffer[96];
  const ssize_t LLength = ::getxattr(APartial.c_str(), TSyncCopy::CPartialSourceAttribute, LBuffer, sizeof(LBuffer));
  return LLength > 0 && std::string(LBuffer, static_cast<std::size_t>(LLength)) == SourceStamp(ASource);
}

class TDescriptor {
public:
  explicit TDescriptor(int AHandle) : FHandle(AHandle) {}
  ~TDescriptor() { Close(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FHandle; }
  int Close() {
    if (FHandle < 0) return 0;
    const int LResult = ::close(FHandle);
    FHandle = -1;
    return LResult;
  }

private:
  int FHandle;
};

void WriteAll(int AHandle, const char* AData, std::size_t ACount, const std::string& APath) {
  while (ACount > 0) {
    const ssize_t LWritten = ::write(AHandle, AData, ACount);
    if (LWritten < 0) {
      if (errno == EINTR) continue;
      RaiseFileError(errno, APath);
    }
    AData += LWritten;
    ACount -= static_cast<std::size_t>(LWritten);
  }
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
  struct stat LStat {};
  return ::stat(APath.c_str(), &LStat) == 0;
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
    struct stat LTarget {};
    const bool LReadable = ::stat(ATarget.c_str(), &LTarget) == 0;
    const bool LDifferent = FForceOverride || !LReadable || LTarget.st_size != LSourceInfo.Size ||
                            Ticks(LTarget.st_mtim) != Ticks(LSourceInfo.LastWrite);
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
    struct stat LPartialStat {};
    LResume = !FForceOverride && ::stat(LPartial.c_str(), &LPartialStat) == 0 &&
              LPartialStat.st_size < LSourceInfo.Size && PartialBelongsTo(LPartial, LSourceInfo);
    if (!LResume) {
      if (::unlink(LPartial.c_str()) != 0 && errno != ENOENT) RaiseFileError(errno, LPartial);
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
      RaiseFileError(LError.value(), LFolder.string());
  }

  std::int64_t LPosition = 0;
  TDescriptor LOut(LResume ? ::open(LPartial.c_str(), O_RDWR | O_CLOEXEC)
                           : ::open(LPartial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (LOut.Get() < 0) RaiseFileError(errno, LPartial);
  if (LResume) {
    struct stat LPartialStat {};
    if (::fstat(LOut.Get(), &LPartialStat) != 0) RaiseFileError(errno, LPartial);
    // The last byte again, in case its write was cut short.
    LPosition = std::max<std::int64_t>(0, LPartialStat.st_size - 1);
    if (::lseek(LOut.Get(), LPosition, SEEK_SET) < 0) RaiseFileError(errno, LPartial);
    if (::ftruncate(LOut.Get(), LPosition) != 0) RaiseFileError(errno, LPartial);
    LSource->Seek(LPosition);
  } else {
    // Without the attribute (a file system that has none) the partial file is never resumed.
    const auto LStamp = SourceStamp(LSourceInfo);
    (void)::fsetxattr(LOut.Get(), CPartialSourceAttribute, LStamp.data(), LStamp.size(), 0);
  }

  FLastPercent = 0;
  const std::size_t LChunk = ChunkSize();
  const std::size_t LReadSize = std::min(LChunk, FSpeedLimit > 0 ? CMaxLimitedRead : CUnlimitedChunk);
  const int LSourceHandle = LSource->LocalHandle();
  std::vector<char> LBuffer;
  bool LShort = false;
  while (LPosition < LSourceInfo.Size && !IsAborted()) {
    const auto LWant = static_cast<std::size_t>(
        std::min<std::int64_t>(LSourceInfo.Size - LPosition, static_cast<std::int64_t>(LReadSize)));
    FLastTransferTime = SteadyNow();
    std::size_t LMoved = 0;
    if (LSourceHandle >= 0) {
      // Local to local stays inside the kernel.
      loff_t LIn = LPosition;
      const ssize_t LCopied = ::copy_file_range(LSourceHandle, &LIn, LOut.Get(), nullptr, LWant, 0);
      if (LCopied < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        RaiseFileError(errno, LPartial);
      if (LCopied >= 0) {
        LMoved = static_cast<std::size_t>(LCopied);
      } else {
        if (LBuffer.empty()) LBuffer.resize(LReadSize);
        const ssize_t LRead = ::pread(LSourceHandle, LBuffer.data(), LWant, LPosition);
        if (LRead < 0) RaiseFileError(errno, ASource);
        LMoved = static_cast<std::size_t>(LRead);
        WriteAll(LOut.Get(), LBuffer.data(), LMoved, LPartial);
      }
    } else {
      if (LBuffer.empty()) LBuffer.resize(LReadSize);
      while (LMoved < LWant) {
        const std::size_t LRead = LSource->Read(LBuffer.data() + LMoved, LWant - LMoved);
        if (LRead == 0) break;
        LMoved += LRead;
      }
      WriteAll(LOut.Get(), LBuffer.data(), LMoved, LPartial);
    }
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
    if (LOut.Close() != 0) RaiseFileError(errno, LPartial);
    Report(ASource, TFileOperation::foAbort, "");
    return true;
  }
  struct stat LDone {};
  if (LShort || ::fstat(LOut.Get(), &LDone) != 0 || LDone.st_size != LSourceInfo.Size) {
    LOut.Close();
    ::unlink(LPartial.c_str());
    SetLastError(ERROR_HANDLE_EOF);
    throw EOSError("Copy of " + ASource + " is incomplete: the source changed while it was read",
                   ERROR_HANDLE_EOF);
  }
  (void)::fremovexattr(LOut.Get(), CPartialSourceAttribute);
  if (FCopyTimeStamps) {
    // Creation times do not exist here; the access time stays as the copy left it.
    const timespec LTimes[2] = {{0, UTIME_OMIT}, LSourceInfo.LastWrite};
    if (::futimens(LOut.Get(), LTimes) != 0) RaiseFileError(errno, LPartial);
  }
  if (LOut.Close() != 0) RaiseFileError(errno, LPartial);
  if (::rename(LPartial.c_str(), ATarget.c_str()) != 0) RaiseFileError(errno, ATarget);
  return true;
}

bool TSyncCopy::CopyDirectory(const std::string& ASource, const std::string& ATarget) {
  FIsAborted = false;
  std::error_code LError;
  if (!std::filesystem::create_directory(ATarget, LError) &&
      !std::filesystem::create_directories(ATarget, LError) && LError)
    RaiseFileError(LError.value(), ATarget);

  const auto LEntries = platform::NetListDirectory(ASource);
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
