/*
 * Checks that a result code is turned into its fixed text, and that a code without one is shown as
 * its number in "Error(n)".
 */
#include "agentruntime/results/UlvexResultCodeUtils.h"

#include <gtest/gtest.h>

namespace quil {
namespace {

TEST(ResultCodeMessageTest, KnownAndUnknownCodes) {
  // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
  // int.
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {-1000, "Agent data has been modified during agent registration"},
      {-405, "Knowledgebase attachment does not exist"},
      {-1, "Unspecified error"},
      {0, "OK"},
      {16, "Server is busy"},
      {1010, "Server is busy"},
      {18, "Internal error"},
      {104, "First parameter must be a GUID.\r\nPlease type a command GUID after the run-command."},
      {1016, "No Distributed File Repository available for this Client"},
      // gaps in the table and codes beyond its ends
      {20, "Error(20)"},
      {10, "Error(10)"},
      {1005, "Error(1005)"},
      {-4, "Error(-4)"},
      {-2147483647 - 1, "Error(-2147483648)"},
      {2147483647, "Error(2147483647)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResultCodeMessage(c.Code), c.Text) << c.Code;
}

} // namespace
} // namespace quil
