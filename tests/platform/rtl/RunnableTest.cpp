// The runnable shape: its pauses end at its own stop and at the process's, its work's stop
// reaches what runs below it, owners stop before any joins, and the reaper joins the threads
// that let go of their object.

#include "platform/rtl/Runnable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Waits for a condition a thread sets; the bound is only a guard against a hang.
template <typename F>
bool Eventually(F ACondition) {
  for (int i = 0; i < 20000; ++i) {
    if (ACondition())
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

} // namespace

TEST(Runnable, APauseEndsAtOnceAtItsOwnStopOrAtTheStopItFollows) {
  for (const bool ownStop : {true, false}) {
    SCOPED_TRACE(ownStop ? "own stop" : "followed stop");
    TServiceStopSignal process;
    std::promise<bool> paused;
    std::atomic<bool> inPause{false};
    TRunnable runnable("Pauses", [&](TRunnable& ASelf) {
      inPause = true;
      paused.set_value(ASelf.Pause(std::chrono::hours(1)));
    });
    ASSERT_TRUE(runnable.Start(process.Token()));
    EXPECT_FALSE(runnable.Start(process.Token())) << "one run at a time";
    ASSERT_TRUE(Eventually([&] { return inPause.load(); }));
    if (ownStop)
      runnable.Stop();
    else
      process.RequestStop();
    EXPECT_FALSE(paused.get_future().get());
    runnable.Join();
    EXPECT_FALSE(runnable.Running());
  }
}

TEST(Runnable, ItsStopIsTheStopOfItsThreadAndARunAfterAStopStartsFresh) {
  TServiceStopSignal process;
  std::vector<bool> seen;
  TRunnable runnable("Below", [&](TRunnable& ASelf) {
    seen.push_back(ThisThreadStopToken().stop_requested());
    ASelf.Stop();
    seen.push_back(ThisThreadStopToken().stop_requested());
    seen.push_back(ASelf.Pause(1h));
  });
  ASSERT_TRUE(runnable.Start(process.Token()));
  runnable.Join();
  ASSERT_TRUE(runnable.Start(process.Token())) << "an ended run is joined and started again";
  runnable.Join();
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, false, true, false}));
}

TEST(Runnable, AnEscapedExceptionEndsTheRunAndIsKept) {
  TRunnable runnable("Throws", [](TRunnable&) { throw std::runtime_error("broken"); });
  ASSERT_TRUE(runnable.Start());
  runnable.Join();
  ASSERT_TRUE(runnable.Failure());
  EXPECT_THROW(std::rethrow_exception(runnable.Failure()), std::runtime_error);
}

TEST(Runnable, TheDestructorStopsAndJoinsAndAJoinOnItsOwnThreadReturns) {
  std::atomic<bool> ended{false};
  {
    TRunnable runnable("Own", [&](TRunnable& ASelf) {
      ASelf.Join();
      while (ASelf.Pause(1h)) {
      }
      ended = true;
    });
    ASSERT_TRUE(runnable.Start());
  }
  EXPECT_TRUE(ended);
}

TEST(ThreadOwners, EveryStopIsRaisedBeforeTheFirstJoin) {
  // The first owner's thread ends only when the second one's stop has been raised: joined one
  // after the other with their stops, the first join would never return.
  TServiceStopSignal process;
  std::atomic<bool> secondStopped{false};
  TRunnable second("Second", [&](TRunnable& ASelf) {
    while (ASelf.Pause(1h)) {
    }
    secondStopped = true;
  });
  TRunnable first("First", [&](TRunnable& ASelf) {
    while (ASelf.Pause(1h)) {
    }
    while (!secondStopped)
      std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(second.Start(process.Token()));
  ASSERT_TRUE(first.Start(process.Token()));
  StopAndJoinInOrder({&first, nullptr, &second});
  EXPECT_FALSE(first.Running());
  EXPECT_FALSE(second.Running());
}

TEST(ThreadReaper, JoinsThreadsItRunsAndThreadsThatHandThemselvesOver) {
  TThreadReaper reaper;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(reaper.Run("Reaped", [&] {
      ++done;
      throw std::runtime_error("dropped at the border");
    }));
  // A thread whose object lets go of it on the thread itself.
  auto self = std::make_shared<std::thread>();
  std::promise<void> handed;
  std::mutex lock;
  {
    std::lock_guard guard(lock);
    *self = std::thread([&] {
      std::lock_guard own(lock);
      reaper.Adopt(std::move(*self));
      ++done;
      handed.set_value();
    });
  }
  handed.get_future().get();
  EXPECT_TRUE(Eventually([&] { return reaper.Pending() == 0; }));
  EXPECT_EQ(done, 9);
}
