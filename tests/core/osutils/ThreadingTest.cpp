/*
 * Tests the thread base class and the two semaphores whose count can change while they are in use.
 * Small thread classes run a given function or a long wait, and the tests join them before reading
 * results, so that flags and log text are final. The semaphore tests take slots on the main thread
 * and let a second thread, or the semaphore's own exchange, wait for them to be released.
 */
#include "core/osutils/Threading.h"
#include "core/osutils/SyncObjects.h"
#include "platform/rtl/SysUtils.h"
#include "tests/core/osutils/LogCapture.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <latch>

namespace quil {
namespace {

class TThrowingThread : public TUlvexThread {
public:
  explicit TThrowingThread(std::function<void()> AWork) : FWork(std::move(AWork)) {}
  // Waits here because FWork is destroyed before the base class destructor runs, while Execute may
  // still be using it.
  ~TThrowingThread() override { WaitFor(); }

protected:
  void Execute() override { FWork(); }

private:
  std::function<void()> FWork;
};

// Shares no base with Exception, so it reaches the thread's handling for foreign types.
struct TOddThrowable {};

TEST(UlvexThread, AnEscapingExceptionEndsTheThreadAndIsLogged) {
  struct TCase {
    const char* What;
    std::function<void()> Work;
    std::string Logged;
  } cases[] = {
      {"system exception", [] { throw EInvalidOperation("broken"); }, "TThrowingThread exceptiondetails"},
      {"other class", [] { throw TOddThrowable(); },
       "Exceptionobject was of type TOddThrowable which does not derive from Exception"},
  };
  // One capture serves both cases, so its text grows; the thread id in the searched line ties it
  // to the current thread.
  test::TLogCapture log;
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    TThrowingThread thread(c.Work);
    std::atomic<bool> terminated{false};
    thread.SetOnTerminate([&](TUlvexThread&) { terminated = true; });
    thread.Start();
    // Must come before the scope ends: terminated is destroyed before thread, and the callback
    // refers to it.
    thread.WaitFor();
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(thread.GetFinished());
    EXPECT_TRUE(thread.GetFatalException());
    EXPECT_NE(thread.GetThreadID(), 0);
    EXPECT_EQ(thread.ClassName(), "TThrowingThread");
    const std::string text = log.Text();
    EXPECT_NE(
        text.find("Thread TThrowingThread with id " + std::to_string(thread.GetThreadID()) + " has stopped working"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(c.Logged), std::string::npos) << text;
  }
}

class TWaitingThread : public TUlvexThread {
public:
  explicit TWaitingThread(int ASeconds) : FSeconds(ASeconds) {}
  // Asks for the stop first, since a plain wait could last the full FSeconds.
  ~TWaitingThread() override {
    Terminate();
    WaitFor();
  }
  // Opened at the start of Execute. The stop request may then arrive just before or during
  // WaitSeconds, and both must end it.
  std::latch Waiting{1};

protected:
  void Execute() override {
    Waiting.count_down();
    WaitSeconds(FSeconds);
  }

private:
  int FSeconds;
};

TEST(UlvexThread, WaitSecondsEndsWhenTheThreadIsAskedToStop) {
  TWaitingThread thread(3600);
  thread.Start();
  thread.Waiting.wait();
  thread.Terminate();
  thread.WaitFor(); // an hour if the wait ignored the request
  EXPECT_TRUE(thread.GetTerminated());
  EXPECT_FALSE(thread.GetFatalException());

  // A wait of zero seconds returns by itself, without a stop request, so Terminated stays false.
  TWaitingThread immediate(0);
  immediate.Start();
  immediate.WaitFor();
  EXPECT_FALSE(immediate.GetTerminated());
}

TEST(UlvexThread, AnonymousThreadRunsItsProcedureAndFreesItself) {
  std::promise<int> ran;
  TUlvexThread* thread = TUlvexThread::CreateAnonymousThread([&] { ran.set_value(7); });
  // Checked before Start, because the thread may free itself at any moment afterwards and the
  // pointer must not be used again.
  EXPECT_TRUE(thread->GetFreeOnTerminate());
  thread->Start();
  EXPECT_EQ(ran.get_future().get(), 7); // the sanitizer build reports it if it leaks
}

TEST(DynamicSemaphore, AChangeWaitsForTheHoldersAndThenAdmitsTheNewCount) {
  TDynamicSemaphore semaphore(2, "");
  semaphore.Acquire();
  semaphore.Acquire();
  std::atomic<bool> changed{false};
  // The change needs its own thread, as it blocks until the main thread has given back both slots.
  std::thread changer([&] {
    semaphore.ChangeMaxLockCount(3);
    changed = true;
  });
  EXPECT_FALSE(changed) << "both holders are still inside";
  semaphore.Release();
  semaphore.Release();
  changer.join();
  EXPECT_EQ(semaphore.GetMaxLockCount(), 3);

  // Three slots taken in a row by one thread: with the old count of 2 the third call would block
  // forever.
  semaphore.Acquire();
  semaphore.Acquire();
  semaphore.Acquire();
  std::atomic<bool> fourthIn{false};
  std::thread fourth([&] {
    semaphore.Acquire();
    fourthIn = true;
    semaphore.Release();
  });
  EXPECT_FALSE(fourthIn);
  // One free slot is enough to let the fourth thread through; the join then makes its flag final.
  semaphore.Release();
  fourth.join();
  EXPECT_TRUE(fourthIn);
  semaphore.Release();
  semaphore.Release();
}

TEST(DynamicSemaphore, AsyncChangeLetsAHolderAskAndHappensLater) {
  TDynamicSemaphoreAsync semaphore(1, "Quil.Test.Async");
  semaphore.Acquire();
  semaphore.ChangeMaxLockCount(1); // the current count: nothing to do
  semaphore.ChangeMaxLockCount(2); // a holder may ask; the exchange waits for it
  EXPECT_EQ(semaphore.GetMaxLockCount(), 1);
  semaphore.Release();
  // The exchange runs on another thread, so without this wait the count could still be 1 at the
  // next check.
  semaphore.WaitForExchanges();
  EXPECT_EQ(semaphore.GetMaxLockCount(), 2);
  // The second call would block here if only one slot existed.
  semaphore.Acquire();
  semaphore.Acquire();
  semaphore.Release();
  semaphore.Release();
}

TEST(DynamicSemaphore, APendingAsyncChangeDoesNotOutliveTheSemaphore) {
  auto semaphore = std::make_unique<TDynamicSemaphoreAsync>(1, "");
  semaphore->ChangeMaxLockCount(5);
  semaphore.reset(); // stops the exchange thread at once instead of a second later
  SUCCEED();
}

TEST(DynamicSemaphore, ImpossibleCountsRaise) {
  EXPECT_THROW(TDynamicSemaphore(0, ""), EOSError);
  TDynamicSemaphore semaphore(1, "");
  // The refused change must leave the semaphore as it was, with one slot free and a count of 1.
  EXPECT_THROW(semaphore.ChangeMaxLockCount(-1), EOSError);
  semaphore.Acquire(); // still usable with its old count
  semaphore.Release();
  EXPECT_EQ(semaphore.GetMaxLockCount(), 1);
}

} // namespace
} // namespace quil
