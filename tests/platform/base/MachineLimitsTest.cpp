/*
 * Writes limits into the machine registry in several value forms and checks that MachineLimit
 * returns usable ones and the caller's default otherwise.
 */
#include "platform/MachineLimits.h"
#include "platform/windows/Registry.h"

#include <gtest/gtest.h>

using namespace quil;

TEST(MachineLimits, ReadsEachValueFormAndKeepsTheDefaultForTheRest) {
  EXPECT_EQ(7, platform::MachineLimit("Unset", 7)) << "no key yet";
  {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(platform::LimitsSettingsKey, true));
    registry.WriteInteger("Dword", 300);
    registry.WriteQWord("Qword", 1ULL << 40);
    registry.WriteString("Text", "123456789012");
    registry.WriteString("Garbage", "12 apples");
    registry.WriteInteger("Zero", 0);
    registry.WriteString("Negative", "-5");
  }
  // The default is 7: "12 apples" gives 7 and not 12, so a leading number is not enough, and zero
  // and negative values count as unset.
  struct TCase {
    const char* Name;
    std::int64_t Expected;
  } cases[] = {{"Dword", 300},  {"Qword", 1LL << 40}, {"Text", 123456789012}, {"Garbage", 7}, {"Zero", 7},
               {"Negative", 7}, {"Unset", 7}};
  for (const TCase& c : cases)
    EXPECT_EQ(c.Expected, platform::MachineLimit(c.Name, 7)) << c.Name;
}
