#pragma once
// A counting semaphore whose maximum count can change while it is in use.

#include "core/osutils/Threading.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

namespace platform {
class TSemaphore;
}

class ISynchronizer {
public:
  static constexpr std::string_view IID = "{7FB32106-497E-48A3-90EC-579C8B356823}";
  virtual ~ISynchronizer() = default;
  virtual void Acquire() = 0;
  virtual void Release() = 0;
};

class IDynamicSemaphore : public ISynchronizer {
public:
  static constexpr std::string_view IID = "{71B21622-111F-4B99-991C-01A20FBC57F9}";
  virtual void ChangeMaxLockCount(std::int32_t ANewLockCount) = 0;
};

// A readers/writer lock in which a waiting writer holds back new readers.
class TWriterFirstLock {
public:
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FReaders = 0;
  int FWaitingWriters = 0;
  bool FWriting = false;
};

class TDynamicSemaphore : public IDynamicSemaphore {
public:
  // Raises EOSError when the semaphore cannot be created.
  TDynamicSemaphore(std::int32_t AMaxLockCount, std::string AName);
  ~TDynamicSemaphore() override;

  void Acquire() override;
  void Release() override;
  // Waits until every holder has released, then exchanges the semaphore. A holder must not
  // call it: it would wait for itself.
  void ChangeMaxLockCount(std::int32_t ANewLockCount) override;

  std::int32_t GetMaxLockCount();

protected:
  std::int32_t LastMaxLockCount();
  void ExchangeSemaphore(std::int32_t ANewLockCount);

private:
  std::shared_ptr<platform::TSemaphore> FSemaphore;
  std::string FName;
  TWriterFirstLock FConfigSynchronizer;
  std::mutex FCountLock; // guards FLastMaxLockCount against the exchange thread
  std::int32_t FLastMaxLockCount;
};

// Exchanges the semaphore one second later on a thread of its own, so that a holder may ask.
// The thread never outlives the semaphore: destruction stops and joins it.
class TDynamicSemaphoreAsync : public TDynamicSemaphore {
public:
  TDynamicSemaphoreAsync(std::int32_t AMaxLockCount, std::string AName);
  ~TDynamicSemaphoreAsync() override;

  void ChangeMaxLockCount(std::int32_t ANewLockCount) override;
  // Waits until every requested exchange has been made.
  void WaitForExchanges();

  static constexpr std::int32_t ExchangeDelaySeconds = 1;

private:
  class TExchangeThread;
  std::mutex FThreadsLock;
  std::vector<std::unique_ptr<TExchangeThread>> FThreads;
};

} // namespace quil
