#include "jobpipeline/storage/MergingWriter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/rtl/Runnable.h"

namespace quil {

struct TMergingWriter::TState {
  std::string Name;
  std::function<bool()> Write;
  bool OnCaller = false;
  std::mutex Lock;
  std::condition_variable Wake;
  std::uint64_t Generation = 0;
  std::uint64_t SavedGeneration = 0;
  std::uint64_t Saves = 0;
  std::int32_t Holds = 0;
  bool Requested = false;
  bool Stopped = false;
  // Write is never called again: the writer was stopped inside its own write, or is gone.
  bool Gone = false;
  // The thread inside Write, if one is.
  std::thread::id Writing;
  // Orders the saves, so that an older state never replaces a newer file.
  std::mutex SaveLock;
  std::thread Thread;
};

TMergingWriter::TMergingWriter(std::string AName, std::function<bool()> AWrite, bool AOnCaller)
    : FState(std::make_shared<TState>()) {
  FState->Name = std::move(AName);
  FState->Write = std::move(AWrite);
  FState->OnCaller = AOnCaller;
}

TMergingWriter::~TMergingWriter() {
  Stop();
  std::lock_guard guard(FState->Lock);
  FState->Gone = true;
}

// The operations work on their own reference to the state: a write may destroy the writer, and
// what follows it touches only the state.
void TMergingWriter::Changed() {
  Changed(TStatePtr(FState));
}

void TMergingWriter::Changed(const TStatePtr& AState) {
  {
    std::lock_guard guard(AState->Lock);
    ++AState->Generation;
    if (AState->Holds > 0)
      return;
    if (!AState->Stopped && !AState->OnCaller) {
      AState->Requested = true;
      if (!AState->Thread.joinable()) {
        try {
          AState->Thread = std::thread([AState] {
            platform::NameThisThread("MergingWriter");
            Loop(AState);
          });
        } catch (const std::system_error& e) {
          UlvexLogger()->LogException(e, AState->Name);
        }
      }
      if (AState->Thread.joinable()) {
        AState->Wake.notify_one();
        return;
      }
    }
  }
  // without a writer thread the caller writes
  Flush(AState);
}

void TMergingWriter::ChangedForLater() {
  std::lock_guard guard(FState->Lock);
  ++FState->Generation;
}

void TMergingWriter::Flush() {
  Flush(TStatePtr(FState));
}

void TMergingWriter::Flush(const TStatePtr& AState) {
  {
    // a save asked for inside the write (the writer's own end among them) is left to the next
    std::lock_guard guard(AState->Lock);
    if (AState->Writing == std::this_thread::get_id())
      return;
  }
  std::lock_guard save(AState->SaveLock);
  std::uint64_t generation;
  {
    std::lock_guard guard(AState->Lock);
    generation = AState->Generation;
    if (AState->Gone || generation == AState->SavedGeneration)
      return;
    AState->Writing = std::this_thread::get_id();
  }
  bool written = false;
  try {
    // the state written is at least as new as generation
    written = AState->Write();
  } catch (...) {
    std::lock_guard guard(AState->Lock);
    AState->Writing = {};
    throw;
  }
  std::lock_guard guard(AState->Lock);
  AState->Writing = {};
  if (!written)
    return;
  AState->SavedGeneration = std::max(AState->SavedGeneration, generation);
  ++AState->Saves;
}

void TMergingWriter::Hold() {
  std::lock_guard guard(FState->Lock);
  ++FState->Holds;
}

void TMergingWriter::Release() {
  Release(TStatePtr(FState));
}

void TMergingWriter::Release(const TStatePtr& AState) {
  {
    std::lock_guard guard(AState->Lock);
    if (AState->Holds > 0)
      --AState->Holds;
    if (AState->Holds > 0)
      return;
  }
  try {
    Flush(AState);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, AState->Name);
  }
}

void TMergingWriter::Stop() noexcept {
  const TStatePtr state = FState;
  bool ownWrite;
  {
    std::lock_guard guard(state->Lock);
    ownWrite = state->Writing == std::this_thread::get_id();
    if (ownWrite)
      state->Gone = true;
    if (state->Stopped && !state->Thread.joinable())
      return;
    state->Stopped = true;
  }
  state->Wake.notify_one();
  if (state->Thread.joinable()) {
    // Inside a write the writer thread is this one, or may wait for the save this one makes:
    // the reaper joins it once it has seen the stop.
    if (ownWrite)
      ThreadReaper().Adopt(std::move(state->Thread));
    else
      state->Thread.join();
  }
  try {
    Flush(state);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, state->Name);
  }
}

std::uint64_t TMergingWriter::SaveCount() const {
  std::lock_guard guard(FState->Lock);
  return FState->Saves;
}

void TMergingWriter::Loop(const TStatePtr& AState) {
  std::unique_lock guard(AState->Lock);
  for (;;) {
    AState->Wake.wait(guard, [&] { return AState->Requested || AState->Stopped; });
    // Stop writes what is left
    if (AState->Stopped)
      return;
    AState->Requested = false;
    if (AState->Holds > 0)
      continue;
    guard.unlock();
    try {
      Flush(AState);
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, AState->Name);
    }
    guard.lock();
  }
}

} // namespace quil
