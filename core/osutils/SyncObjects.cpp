/*
 * Lets callers take and give back slots of a counting semaphore whose maximum can be replaced
 * underneath them. Acquire enters a readers/writer lock as a reader and Release leaves it, so the
 * whole time a slot is held counts as reading. An exchange enters the same lock as the writer: it
 * waits for those readers to go and keeps new ones out meanwhile. The asynchronous variant runs
 * the exchange on a delayed thread, so that the requester can release its own slot first.
 */
#include "core/osutils/SyncObjects.h"

#include "platform/windows/Semaphore.h"

namespace quil {

// ---- TWriterFirstLock ---------------------------------------------------------------------

void TWriterFirstLock::BeginRead() {
  std::unique_lock lock(FLock);
  // A waiting writer blocks new readers too; otherwise overlapping readers could keep FReaders
  // above zero and an exchange might never start.
  FChanged.wait(lock, [this] { return !FWriting && FWaitingWriters == 0; });
  ++FReaders;
}

void TWriterFirstLock::EndRead() {
  {
    std::lock_guard guard(FLock);
    --FReaders;
  }
  FChanged.notify_all();
}

void TWriterFirstLock::BeginWrite() {
  std::unique_lock lock(FLock);
  ++FWaitingWriters;
  FChanged.wait(lock, [this] { return !FWriting && FReaders == 0; });
  --FWaitingWriters;
  FWriting = true;
}

void TWriterFirstLock::EndWrite() {
  {
    std::lock_guard guard(FLock);
    FWriting = false;
  }
  FChanged.notify_all();
}

// ---- TDynamicSemaphore --------------------------------------------------------------------

TDynamicSemaphore::TDynamicSemaphore(std::int32_t AMaxLockCount, std::string AName)
    : FName(std::move(AName)), FLastMaxLockCount(AMaxLockCount) {
  FSemaphore = platform::TSemaphore::Create(AMaxLockCount, AMaxLockCount, FName);
}

TDynamicSemaphore::~TDynamicSemaphore() = default;

void TDynamicSemaphore::Acquire() {
  // Entered before FSemaphore is touched, as an exchange replaces that pointer. A caller still
  // queued in Wait already counts as a reader.
  FConfigSynchronizer.BeginRead();
  FSemaphore->Wait();
}

void TDynamicSemaphore::Release() {
  (void)FSemaphore->Release(); // only a release past the maximum fails
  // Left last: once the reader count is zero, an exchange may drop the semaphore.
  FConfigSynchronizer.EndRead();
}

std::int32_t TDynamicSemaphore::LastMaxLockCount() {
  std::lock_guard guard(FCountLock);
  return FLastMaxLockCount;
}

std::int32_t TDynamicSemaphore::GetMaxLockCount() {
  return LastMaxLockCount();
}

void TDynamicSemaphore::ChangeMaxLockCount(std::int32_t ANewLockCount) {
  if (ANewLockCount == LastMaxLockCount())
    return;
  ExchangeSemaphore(ANewLockCount);
}

void TDynamicSemaphore::ExchangeSemaphore(std::int32_t ANewLockCount) {
  FConfigSynchronizer.BeginWrite();
  try {
    FSemaphore.reset();
    FSemaphore = platform::TSemaphore::Create(ANewLockCount, ANewLockCount, FName);
    std::lock_guard guard(FCountLock);
    FLastMaxLockCount = ANewLockCount;
  } catch (...) {
    // keep a usable semaphore of the old count rather than none
    if (!FSemaphore) {
      std::int32_t last = LastMaxLockCount();
      FSemaphore = platform::TSemaphore::Create(last, last, FName);
    }
    FConfigSynchronizer.EndWrite();
    throw;
  }
  FConfigSynchronizer.EndWrite();
}

// ---- TDynamicSemaphoreAsync ---------------------------------------------------------------

class TDynamicSemaphoreAsync::TExchangeThread : public TUlvexThread {
public:
  TExchangeThread(TDynamicSemaphoreAsync& AOwner, std::int32_t ANewLockCount)
      : FOwner(AOwner), FNewLockCount(ANewLockCount) {}
  ~TExchangeThread() override {
    // Joined here rather than in the base destructor, because Execute uses FOwner and
    // FNewLockCount, which are gone by then. A thread still in its delay ends without exchanging.
    Terminate();
    WaitFor();
  }

protected:
  void Execute() override {
    WaitSeconds(ExchangeDelaySeconds);
    if (!GetTerminated())
      FOwner.ExchangeSemaphore(FNewLockCount);
  }

private:
  TDynamicSemaphoreAsync& FOwner;
  std::int32_t FNewLockCount;
};

TDynamicSemaphoreAsync::TDynamicSemaphoreAsync(std::int32_t AMaxLockCount, std::string AName)
    : TDynamicSemaphore(AMaxLockCount, std::move(AName)) {}

TDynamicSemaphoreAsync::~TDynamicSemaphoreAsync() {
  std::lock_guard guard(FThreadsLock);
  FThreads.clear(); // stops and joins each
}

void TDynamicSemaphoreAsync::WaitForExchanges() {
  // Held throughout, so ChangeMaxLockCount blocks meanwhile and cannot add or erase threads under
  // the loop.
  std::lock_guard guard(FThreadsLock);
  for (auto& thread : FThreads)
    thread->WaitFor();
}

void TDynamicSemaphoreAsync::ChangeMaxLockCount(std::int32_t ANewLockCount) {
  if (ANewLockCount == LastMaxLockCount())
    return;
  std::lock_guard guard(FThreadsLock);
  std::erase_if(FThreads, [](const auto& AThread) { return AThread->GetFinished(); });
  FThreads.push_back(std::make_unique<TExchangeThread>(*this, ANewLockCount));
  FThreads.back()->Start();
}

} // namespace quil
