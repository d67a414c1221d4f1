// The grace of the last exchange of a shutdown: on a fake clock it runs out by itself, a second
// stop request ends it sooner, and other threads stay stopped all along. The one retry loop of
// the agent's back-offs, on fake waits.

#include "platform/rtl/Clock.h"
#include "platform/rtl/StopSignal.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quil;

// The stop is requested before the grace begins. Within the grace its own thread sees no stop
// until three seconds have passed on the fake clock, while every other thread still sees it.
TEST(ServiceStopSignal, AGraceHoldsOffTheStopForItsOwnThreadOnlyUntilItsBudgetIsSpent) {
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride override(clock);
  TServiceStopSignal signal;
  signal.RequestStop();
  // A wait of zero is a poll: false means stopped, true means that the time ran out without a
  // stop.
  EXPECT_FALSE(signal.Wait(std::chrono::milliseconds(0)));
  EXPECT_FALSE(TServiceStopSignal::TGrace::Active());
  {
    const TServiceStopSignal::TGrace grace(signal, std::chrono::seconds(3));
    EXPECT_TRUE(TServiceStopSignal::TGrace::Active());
    EXPECT_FALSE(signal.IsStopRequested());
    EXPECT_TRUE(signal.Wait(std::chrono::milliseconds(0)));
    bool otherStopped = false;
    // The hour would never pass on a fake clock that nobody advances, so the join returns only
    // because the stop ends the wait. Joining also makes otherStopped ready to read.
    std::thread other([&] { otherStopped = signal.IsStopRequested() && !signal.Wait(std::chrono::hours(1)); });
    other.join();
    EXPECT_TRUE(otherStopped) << "another thread's wait ends at once";
    // 2999 of 3000 milliseconds leave the grace in force; the one that follows spends it, so the
    // end of the budget no longer belongs to it.
    clock->Advance(std::chrono::milliseconds(2999));
    EXPECT_FALSE(signal.IsStopRequested());
    clock->Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(signal.IsStopRequested()) << "the budget is spent";
    EXPECT_FALSE(signal.Wait(std::chrono::seconds(10)));
  }
  EXPECT_FALSE(TServiceStopSignal::TGrace::Active());
  EXPECT_TRUE(signal.IsStopRequested());

  // A wait within the grace ends at the next stop request, not at its own end.
  const TServiceStopSignal::TGrace grace(signal, std::chrono::hours(1));
  // The grace exists before this thread starts, so its request counts as the next stop. The sleep
  // lets the main thread enter its wait first; should the stop come earlier, the wait still
  // returns false.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    signal.RequestStop();
  });
  EXPECT_FALSE(signal.Wait(std::chrono::hours(1)));
  stopper.join();
  EXPECT_TRUE(signal.IsStopRequested());
}

using std::chrono::milliseconds;
using std::chrono::seconds;

// Try n, counted from 0, is followed by a pause of 2^n seconds if it fails. Success at try 2
// leaves the pauses 1 and 2, while four failures give 1, 2, 4 and 8. An interrupted pause is
// recorded too, hence two waits in the stopped case.
TEST(RetryWithBackOff, PausesAfterEveryFailedTryTheLastIncludedAndEndsAtOnceAtAStop) {
  struct TCase {
    const char* Name;
    int SucceedAt;  // the try that answers true; -1: none
    int StopAtWait; // the wait (from 1) during which a stop comes; 0: none
    TRetryOutcome Outcome;
    int Tries;
    std::vector<long> Waits;
  };
  const std::vector<TCase> cases = {
      {"done at the third try", 2, 0, TRetryOutcome::roDone, 3, {1, 2}},
      {"exhausted", -1, 0, TRetryOutcome::roExhausted, 4, {1, 2, 4, 8}},
      {"stopped in the second pause", -1, 2, TRetryOutcome::roStopped, 2, {1, 2}},
  };
  for (const TCase& c : cases) {
    auto clock = std::make_shared<TFakeClock>();
    TClockOverride override(clock);
    auto waits = std::make_shared<test::TFakeWaits>(clock);
    if (c.StopAtWait > 0)
      waits->OnWait([&](test::TFakeWaits& AWaits, std::size_t ANumber) {
        if (static_cast<int>(ANumber) == c.StopAtWait)
          AWaits.RequestStop();
      });
    int tries = 0;
    // At most four tries; the function turns the number of the failed try into its pause.
    const TBackOff backOff{4, [](int ATry) { return milliseconds(seconds(1 << ATry)); }};
    const TRetryOutcome outcome = RetryWithBackOff(*waits, backOff, [&](int ATry) {
      EXPECT_EQ(tries, ATry) << c.Name;
      ++tries;
      return ATry == c.SucceedAt;
    });
    EXPECT_EQ(c.Outcome, outcome) << c.Name;
    EXPECT_EQ(c.Tries, tries) << c.Name;
    EXPECT_EQ(c.Waits, waits->Seconds()) << c.Name;
  }
}

TEST(RetryWithBackOff, AStepPauseIsWaitedInWholeStepsOnTheSteadyClockAndAnExceptionEndsTheRetries) {
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride override(clock);
  auto waits = std::make_shared<test::TFakeWaits>(clock);
  // A pause of 2500 ms in steps of 1000 ms takes three full steps, as the last one is not
  // shortened to 500 ms. Two failed tries therefore give six waits of one second.
  const TBackOff stepped{2, [](int) { return milliseconds(2500); }, milliseconds(1000)};
  EXPECT_EQ(TRetryOutcome::roExhausted, RetryWithBackOff(*waits, stepped, [](int) { return false; }));
  EXPECT_EQ(std::vector<long>(6, 1), waits->Seconds()) << "three steps a pause";

  int tries = 0;
  // The lambda only throws, so its bool result has to be spelled out. The exception passes through
  // to the caller after the first try, with no retry.
  EXPECT_THROW(RetryWithBackOff(*waits, stepped,
                                [&](int) -> bool {
                                  ++tries;
                                  throw std::runtime_error("refused");
                                }),
               std::runtime_error);
  EXPECT_EQ(1, tries);
}

TEST(ServiceStopSignal, ItsTokenIsRaisedAtTheStopRenewedByAResetAndInAGraceRaisedByTheNextStop) {
  TServiceStopSignal signal;
  TServiceStopSignal follower(signal.Token());
  // This copy is taken before the stop and shares its state, so it is raised later without being
  // fetched again.
  std::stop_token first = signal.Token();
  EXPECT_TRUE(signal.Wait(milliseconds(1))) << "a wait on the system clock runs to its deadline";
  signal.RequestStop();
  EXPECT_TRUE(first.stop_requested());
  EXPECT_TRUE(follower.IsStopRequested()) << "a follower is raised with the signal it follows";
  EXPECT_FALSE(follower.Wait(std::chrono::hours(1)));

  // A raised stop token cannot be lowered, so a reset hands out a new one. Whoever still holds the
  // old token stays stopped and has to ask for Token() again.
  signal.Reset();
  EXPECT_FALSE(signal.Token().stop_requested());
  signal.RequestStop();
  {
    const TServiceStopSignal::TGrace grace(signal, std::chrono::hours(1));
    // Token() answers by thread: in a grace its own thread gets a token that only the next stop
    // raises.
    const std::stop_token inGrace = signal.Token();
    EXPECT_FALSE(inGrace.stop_requested()) << "the grace holds off the stop before it";
    std::stop_token other;
    std::thread([&] { other = signal.Token(); }).join();
    EXPECT_TRUE(other.stop_requested()) << "other threads stay stopped";
    signal.RequestStop();
    EXPECT_TRUE(inGrace.stop_requested());
  }
}

TEST(ThisThreadStopToken, IsTheScopesTokenWhileOneLivesAndElseTheProcesssSignal) {
  EXPECT_TRUE(ThisThreadStopToken() == ServiceStopSignal()->Token());
  std::stop_source own;
  {
    const TThreadStopScope scope(own.get_token());
    // Stop tokens are equal when they share one stop state, so this shows the same source and not
    // merely the same answer.
    EXPECT_TRUE(ThisThreadStopToken() == own.get_token());
    {
      // An empty token shields the inner scope from any stop. The braces matter: with parentheses
      // this line would declare a function.
      const TThreadStopScope inner{std::stop_token()};
      EXPECT_FALSE(ThisThreadStopToken().stop_possible());
    }
    // The end of the inner scope brings back the token of the outer one, so scopes have to end in
    // reverse order.
    EXPECT_TRUE(ThisThreadStopToken() == own.get_token());
  }
  EXPECT_TRUE(ThisThreadStopToken() == ServiceStopSignal()->Token());
}
