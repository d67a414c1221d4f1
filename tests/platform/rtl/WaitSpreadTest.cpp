/*
 * Checks that SpreadWait lengthens a wait by a random share of up to half, and that
 * SetWaitSpreadForTests can fix this share.
 */
#include "platform/rtl/WaitSpread.h"

#include <gtest/gtest.h>
#include <set>

using namespace quil;
using std::chrono::milliseconds;

class WaitSpread : public testing::Test {
protected:
  // The fixed share is kept outside the fixture, so without this reset it would carry over into
  // later tests.
  void TearDown() override { SetWaitSpreadForTests(std::nullopt); }
};

TEST_F(WaitSpread, StaysBetweenTheLeastAndHalfAgainAndDrawsApart) {
  std::set<milliseconds::rep> seen;
  for (int i = 0; i < 200; ++i) {
    const milliseconds wait = SpreadWait(milliseconds(30000));
    ASSERT_GE(wait.count(), 30000);
    ASSERT_LE(wait.count(), 45000);
    seen.insert(wait.count());
  }
  // a fleet's waits must not fall on a few instants
  EXPECT_GT(seen.size(), 150u);
  EXPECT_EQ(SpreadWait(milliseconds(0)).count(), 0);
}

TEST_F(WaitSpread, AFixedShareGivesExactLengths) {
  SetWaitSpreadForTests(0.0);
  EXPECT_EQ(SpreadWait(milliseconds(1000)).count(), 1000);
  // A share of 1.0 takes the whole extra half: 1000 + 500 = 1500.
  SetWaitSpreadForTests(1.0);
  EXPECT_EQ(SpreadWait(milliseconds(1000)).count(), 1500);
  SetWaitSpreadForTests(std::nullopt);
  EXPECT_GE(SpreadWait(milliseconds(1000)).count(), 1000);
}
