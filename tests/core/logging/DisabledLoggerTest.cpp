/*
 * Checks the logger handed out while logging is off: its getters answer fixed values, its setters
 * have no effect, and a job making typical calls runs through.
 */
#include "core/logging/UlvexLogger.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

struct TLoggingJob {
  // Mixes integer, string and floating-point arguments; nothing is asserted, so it is enough that
  // the calls compile and return.
  void Run() {
    UlvexLogger()->EnterMethod(this, "Run");
    UlvexLogger()->LogWarning("Port %d in use by %s", 2108, std::string("server"));
    UlvexLogger()->LogValue("Count", 3);
    UlvexLogger()->LogValue("Name", std::string("x"));
    UlvexLogger()->LogValue("Ratio", 0.5);
    UlvexLogger()->LeaveMethod(TUlvexLevel::lvDebug, this, "Run %s", "done");
  }
};

} // namespace

TEST(DisabledUlvexLogger, AnswersTheFixedValuesAndDoesNothing) {
  IUlvexLoggerPtr log = UlvexLogger();
  ASSERT_TRUE(log);
  EXPECT_FALSE(log->IsOn());
  EXPECT_FALSE(log->IsOn(TUlvexLevel::lvControl));
  EXPECT_FALSE(log->GetActive());
  EXPECT_EQ(TUlvexLevel::lvControl, log->GetLevel());
  EXPECT_EQ(255, log->GetColor());
  EXPECT_EQ("Disabled", log->GetName());
  EXPECT_EQ(nullptr, log->GetParent());
  EXPECT_EQ(nullptr, log->TrackMethod("Run"));
  // The setters are accepted, yet the getters below answer as before.
  log->SetActive(true);
  log->SetLevel(TUlvexLevel::lvDebug);
  log->SetName("Other");
  EXPECT_FALSE(log->GetActive());
  EXPECT_EQ("Disabled", log->GetName());
  TLoggingJob().Run();
}
