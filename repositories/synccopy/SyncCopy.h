#pragma once
// Copies files and folder trees through a partial file beside the target ("<target>~"), so an
// interrupted copy resumes where it stopped; skips files that look equal, keeps a transfer
// rate, can be aborted between chunks and reports its decisions and progress.
//
// Sources may be local paths or paths below a connected share; targets are local. A partial
// file remembers the size and last-write time of its source (extended attribute), and is
// resumed only for that same source. A target is replaced only by a complete copy.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace quil {

enum class TFileOperation : std::uint8_t { foNone, foCopy, foResume, foAbort, foRestart };

using TFileOperationEvent =
    std::function<void(const std::string& AFile, TFileOperation AOperation, const std::string& AReason)>;
using TFileProgressEvent = std::function<void(const std::string& AFile, std::int64_t AProgress, std::int64_t AMax)>;
using TCheckAbort = std::function<bool()>;
// Waits out the rest of a chunk's share of time; tests move a fake clock instead.
using TThrottleWait = std::function<void(std::chrono::milliseconds)>;

class TSyncCopy {
public:
  // Bytes a read moves without a limit.
  static constexpr std::size_t CUnlimitedChunk = 1024 * 1024;
  // The most a read moves under a limit, however high the limit.
  static constexpr std::size_t CMaxLimitedRead = 4 * 1024 * 1024;
  // The extended attribute of a partial file: "<size> <seconds> <nanoseconds>" of its source.
  static constexpr const char* CPartialSourceAttribute = "user.quil.partial-source";

  TSyncCopy();

  // False when the source does not exist; file-system errors raise EOSError. True after an
  // abort, with the partial file left for a later resume.
  [[nodiscard]] bool CopyFile(const std::string& ASource, const std::string& ATarget, bool ADirectoryIsVerified);
  // Raises when a file cannot be copied.
  [[nodiscard]] bool CopyDirectory(const std::string& ASource, const std::string& ATarget);

  bool GetCopyTimeStamps() const noexcept { return FCopyTimeStamps; }
  void SetCopyTimeStamps(bool AValue) noexcept { FCopyTimeStamps = AValue; }
  bool GetForceOverride() const noexcept { return FForceOverride; }
  void SetForceOverride(bool AValue) noexcept { FForceOverride = AValue; }
  // Bytes per second; 0 or less: no limit.
  std::int32_t GetSpeedLimit() const noexcept { return FSpeedLimit; }
  void SetSpeedLimit(std::int32_t AValue) noexcept { FSpeedLimit = AValue; }
  void SetOnAbort(TCheckAbort AValue) { FOnAbort = std::move(AValue); }
  void SetOnFileOperation(TFileOperationEvent AValue) { FOnFileOperation = std::move(AValue); }
  void SetOnFileProgress(TFileProgressEvent AValue) { FOnFileProgress = std::move(AValue); }
  void SetThrottleWait(TThrottleWait AValue);

  // The bytes of one chunk of the schedule: a tenth of the limit, or CUnlimitedChunk.
  std::size_t ChunkSize() const noexcept;

private:
  bool IsAborted();
  bool FileExists(const std::string& APath) const;
  void Report(const std::string& AFile, TFileOperation AOperation, const std::string& AReason);
  void Progress(const std::string& AFile, std::int64_t APosition, std::int64_t ASize);
  void Throttle(std::size_t ABytes);

  std::int32_t FSpeedLimit = 0;
  std::chrono::steady_clock::time_point FLastTransferTime;
  TCheckAbort FOnAbort;
  bool FIsAborted = false;
  std::set<std::string> FFiles;
  bool FIsCached = false;
  TFileOperationEvent FOnFileOperation;
  bool FCopyTimeStamps = true;
  bool FForceOverride = false;
  TFileProgressEvent FOnFileProgress;
  int FLastPercent = 0;
  TThrottleWait FWait;
};

} // namespace quil
