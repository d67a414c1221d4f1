#pragma once
// Named mutexes shared by every thread and process. Ownership is recursive per thread, as on
// Windows. Across processes a lock file under RunDir()/locks carries it: the operating system
// frees the lock when its owner dies, and the next owner learns that the mutex was abandoned.
// "Global\" and "Local\" name the same mutex as the bare name. The folder (0700) and its files
// (0600) are the process owner's alone, so no other user can take a lock the agent waits on.

#include "platform/rtl/WindowsErrors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quil {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

class TNamedMutex {
public:
  // Creates the mutex, or opens it when another handle of that name exists (AlreadyExisted);
  // only a new mutex is taken for AInitialOwner. Raises EOSError when the lock files cannot
  // be made and EArgumentException for an empty name.
  explicit TNamedMutex(const std::string& AName, bool AInitialOwner = false);
  // Opens the mutex only when a handle of that name is open somewhere; otherwise answers null
  // with AError set to ERROR_FILE_NOT_FOUND, or ERROR_ACCESS_DENIED when it exists but may not
  // be opened.
  static std::unique_ptr<TNamedMutex> OpenExisting(const std::string& AName, int* AError = nullptr);
  // Closing the last handle of the process releases a mutex still owned.
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Waits up to ATimeoutMs for ownership. wrAbandoned: owned now, but its last owner ended
  // (a process or thread) without releasing it.
  TWaitResult WaitFor(std::uint32_t ATimeoutMs = INFINITE);
  // The same, but AStopRequested is asked at least every 100 ms and ends the wait with
  // wrTimeout once it answers true.
  TWaitResult WaitFor(std::uint32_t ATimeoutMs, const std::function<bool()>& AStopRequested);
  // WaitFor without a limit; raises EOSError on wrError.
  void Acquire();
  // Raises EOSError (ERROR_NOT_OWNER) when the calling thread does not own the mutex.
  void Release();

  const std::string& Name() const { return FName; }
  bool AlreadyExisted() const { return FAlreadyExisted; }

  // What the handles of one name share within the process.
  struct TState;

private:
  TNamedMutex(const std::string& AName, TState* AState, bool AAlreadyExisted);

  std::string FName;
  TState* FState;
  bool FAlreadyExisted;
};

namespace platform {
// The lock-file name (without folder and extension) that carries a mutex name: the namespace
// prefix dropped, every byte but letters, digits, '-' and '_' escaped as %XX, very long names
// shortened with a hash.
std::string MutexFileName(const std::string& AName);
} // namespace platform

} // namespace quil
