#include "jobpipeline/storage/MergingWriter.h"

#include <algorithm>
#include <system_error>

#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/rtl/Runnable.h"

namespace quil {

TMergingWriter::TMergingWriter(std::string AName, std::function<bool()> AWrite, bool AOnCaller)
    : FName(std::move(AName)), FWrite(std::move(AWrite)), FOnCaller(AOnCaller) {}

TMergingWriter::~TMergingWriter() {
  Stop();
}

void TMergingWriter::Changed() {
  {
    std::lock_guard guard(FLock);
    ++FGeneration;
    if (FHolds > 0)
      return;
    if (!FStopped && !FOnCaller) {
      FRequested = true;
      if (!FThread.joinable()) {
        try {
          FThread = std::thread([this] {
            platform::NameThisThread("MergingWriter");
            Loop();
          });
        } catch (const std::system_error& e) {
          UlvexLogger()->LogException(e, FName);
        }
      }
      if (FThread.joinable()) {
        FWake.notify_one();
        return;
      }
    }
  }
  // without a writer thread the caller writes
  Flush();
}

void TMergingWriter::ChangedForLater() {
  std::lock_guard guard(FLock);
  ++FGeneration;
}

void TMergingWriter::Flush() {
  std::lock_guard save(FSaveLock);
  std::uint64_t generation;
  {
    std::lock_guard guard(FLock);
    generation = FGeneration;
    if (generation == FSavedGeneration)
      return;
  }
  // the state written is at least as new as generation
  if (!FWrite())
    return;
  std::lock_guard guard(FLock);
  FSavedGeneration = std::max(FSavedGeneration, generation);
  ++FSaves;
}

void TMergingWriter::Hold() {
  std::lock_guard guard(FLock);
  ++FHolds;
}

void TMergingWriter::Release() {
  {
    std::lock_guard guard(FLock);
    if (FHolds > 0)
      --FHolds;
    if (FHolds > 0)
      return;
  }
  try {
    Flush();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, FName);
  }
}

void TMergingWriter::Stop() noexcept {
  {
    std::lock_guard guard(FLock);
    if (FStopped && !FThread.joinable())
      return;
    FStopped = true;
  }
  FWake.notify_one();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
  else if (FThread.joinable())
    ThreadReaper().Adopt(std::move(FThread)); // stopped by its own write
  try {
    Flush();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, FName);
  }
}

std::uint64_t TMergingWriter::SaveCount() const {
  std::lock_guard guard(FLock);
  return FSaves;
}

void TMergingWriter::Loop() {
  std::unique_lock guard(FLock);
  for (;;) {
    FWake.wait(guard, [this] { return FRequested || FStopped; });
    // Stop writes what is left
    if (FStopped)
      return;
    FRequested = false;
    if (FHolds > 0)
      continue;
    guard.unlock();
    try {
      Flush();
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, FName);
    }
    guard.lock();
  }
}

} // namespace quil
