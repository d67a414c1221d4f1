#pragma once
// Writes one file from a writer thread of its own: changes that come while it writes are merged
// into its next save, and while saves are held (a pass of the job service) they wait for the
// release, which writes once for the whole pass. A writer may be destroyed by its own write (the
// write lets go of the writer's owner): that write is its last.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quil {

class TMergingWriter {
public:
  // AWrite writes the current state and answers whether the file holds it; a false answer or
  // an exception leaves the change pending for the next save. AName names the failures in
  // the log. With AOnCaller a change outside a hold is written by the thread that made it
  // before Changed returns (for files that must hold a change once it is made).
  TMergingWriter(std::string AName, std::function<bool()> AWrite, bool AOnCaller = false);
  // Stops the writer.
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
  // Ends the writer thread and writes what is pending (inside the writer's own write: nothing
  // more). The owner calls it before anything the write reads goes; later changes are written
  // at once, on the thread that makes them.
  void Stop() noexcept;

  // Saves that reached the file.
  std::uint64_t SaveCount() const;

private:
  // Shared with the writer thread and with every save under way, so that a writer destroyed
  // inside its own write leaves them something to finish on.
  struct TState;
  using TStatePtr = std::shared_ptr<TState>;

  static void Changed(const TStatePtr& AState);
  static void Flush(const TStatePtr& AState);
  static void Release(const TStatePtr& AState);
  static void Loop(const TStatePtr& AState);

  TStatePtr FState;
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
