#pragma once
// A shared mutex that lets a waiting writer in before new readers. glibc's std::shared_mutex
// prefers readers, so a steady stream of lookups can hold a change back for good.

#include <pthread.h>

namespace quil {

// Meets the standard's SharedMutex requirements (std::unique_lock, std::shared_lock). Not
// re-entrant in either mode: a thread that takes a read hold twice can wait forever behind a
// writer that queued in between. A thread that holds the write lock and asks for it again, in
// either mode, gets std::system_error instead of running unlocked.
class TSharedMutex {
public:
  TSharedMutex() noexcept;
  ~TSharedMutex();
  TSharedMutex(const TSharedMutex&) = delete;
  TSharedMutex& operator=(const TSharedMutex&) = delete;

  void lock();
  bool try_lock() noexcept { return pthread_rwlock_trywrlock(&FLock) == 0; }
  void unlock() noexcept { pthread_rwlock_unlock(&FLock); }
  void lock_shared();
  bool try_lock_shared() noexcept { return pthread_rwlock_tryrdlock(&FLock) == 0; }
  void unlock_shared() noexcept { pthread_rwlock_unlock(&FLock); }

private:
  pthread_rwlock_t FLock;
};

} // namespace quil
