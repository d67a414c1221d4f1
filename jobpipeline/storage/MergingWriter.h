#pragma once
// Writes one file from a writer thread of its own: changes that come while it writes are merged
// into its next save, and while saves are held (a pass of the job service) they wait for the
// release, which writes once for the whole pass.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quil {

class TMergingWriter {
public:
  // AWrite writes the current state and answers whether the file holds it; a false answer or
  // an exception leaves the change pending for the next save. AName names the failures in
  // the log. With AOnCaller a change outside a hold is written by the thread that made it
  // before Changed returns (for files that must hold a change once it is made).
  TMergingWriter(std::string AName, std::function<bool()> AWrite, bool AOnCaller = false);
  ~TMergingWriter();
  TMergingWriter(const TMergingWriter&) = delete;
  TMergingWriter& operator=(const TMergingWriter&) = delete;

  // Call after each change: asks for a save, or leaves it to the release while held. A failure
  // of a save on the caller propagates.
  void Changed();
  // Notes a change that the next release, flush or save writes, without asking for a save.
  void ChangedForLater();
  // Writes now unless the file holds the state already; a failure of the write propagates.
  void Flush();
  void Hold();
  // The last release writes on the calling thread what the holds kept back.
  void Release();
  // Ends the writer thread and writes what is pending. The owner calls it before anything
  // the write reads goes; later changes are written at once, on the thread that makes them.
  void Stop() noexcept;

  // Saves that reached the file.
  std::uint64_t SaveCount() const;

private:
  void Loop();

  std::string FName;
  std::function<bool()> FWrite;
  bool FOnCaller;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::uint64_t FGeneration = 0;
  std::uint64_t FSavedGeneration = 0;
  std::uint64_t FSaves = 0;
  std::int32_t FHolds = 0;
  bool FRequested = false;
  bool FStopped = false;
  // Orders the saves, so that an older state never replaces a newer file.
  std::mutex FSaveLock;
  std::thread FThread;
};

// Holds a writer's saves for a scope.
class TSaveHold {
public:
  explicit TSaveHold(TMergingWriter& AWriter) : FWriter(AWriter) { FWriter.Hold(); }
  ~TSaveHold() { FWriter.Release(); }
  TSaveHold(const TSaveHold&) = delete;
  TSaveHold& operator=(const TSaveHold&) = delete;

private:
  TMergingWriter& FWriter;
};

} // namespace quil
