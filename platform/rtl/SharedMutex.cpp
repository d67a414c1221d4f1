#include "platform/rtl/SharedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quil {

TSharedMutex::TSharedMutex() noexcept {
  pthread_rwlockattr_t attributes;
  pthread_rwlockattr_init(&attributes);
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  // Fails only for want of memory or with a bad attribute: nothing could run without the lock.
  if (pthread_rwlock_init(&FLock, &attributes) != 0)
    std::abort();
  pthread_rwlockattr_destroy(&attributes);
}

TSharedMutex::~TSharedMutex() {
  pthread_rwlock_destroy(&FLock);
}

void TSharedMutex::lock() {
  if (const int error = pthread_rwlock_wrlock(&FLock))
    throw std::system_error(error, std::generic_category());
}

void TSharedMutex::lock_shared() {
  int error;
  // EAGAIN: the count of read holds is full for the moment.
  while ((error = pthread_rwlock_rdlock(&FLock)) == EAGAIN) {
  }
  if (error)
    throw std::system_error(error, std::generic_category());
}

} // namespace quil
