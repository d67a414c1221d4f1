// The service's stop signal opened again for the last exchange of a shutdown: on a fake clock,
// the budget runs out by itself and a second stop request ends it sooner.

#include "platform/rtl/Clock.h"
#include "service/communication/StoppableWait.h"

#include <gtest/gtest.h>
#include <thread>

using namespace quil;

TEST(ServiceStopSignal, AReopenedSignalCountsAsRaisedOnceItsBudgetIsSpentOrAStopComes) {
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride override(clock);
  TServiceStopSignal signal;
  signal.RequestStop();
  EXPECT_FALSE(signal.Wait(std::chrono::milliseconds(0)));

  signal.ReopenFor(std::chrono::seconds(3));
  EXPECT_FALSE(signal.IsStopRequested());
  EXPECT_TRUE(signal.Wait(std::chrono::milliseconds(0)));
  clock->Advance(std::chrono::milliseconds(2999));
  EXPECT_FALSE(signal.IsStopRequested());
  clock->Advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(signal.IsStopRequested()) << "the budget is spent";
  EXPECT_FALSE(signal.Wait(std::chrono::seconds(10)));

  // A wait within the budget ends at the stop request, not at its own end.
  signal.ReopenFor(std::chrono::hours(1));
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    signal.RequestStop();
  });
  EXPECT_FALSE(signal.Wait(std::chrono::hours(1)));
  stopper.join();
  EXPECT_TRUE(signal.IsStopRequested());
}
