/*
 * Pins down what UlvexFormat writes for its directives and when it refuses. The first test
 * compares finished strings with expected ones from a table, and the second feeds arguments that
 * do not fit and expects EConvertError. UlvexFormatSafe is checked to give back the format text
 * instead of throwing.
 */
#include "core/logging/UlvexFormat.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace quil;

TEST(UlvexFormat, WritesTheDirectivesAsTheSystemUsesThem) {
  struct Case {
    std::string Expected;
    std::string Actual;
  };
  // Precision on an integer is a minimum digit count without the sign, so %.3d turns -7 into -007.
  // An index moves the position on: in "%1:s %0:s %s" the last %s follows index 0 and takes
  // argument 1, giving "b a b". Without a colon, %0s is a width, hence the name passed twice.
  const Case cases[] = {
      {"Class [TFoo] can not be found", UlvexFormat("Class [%s] can not be found", "TFoo")},
      {"Will try again in 16 seconds.", UlvexFormat("Will try again in %d seconds.", 16)},
      {"001002003004", UlvexFormat("%.03d%.03d%.03d%.03d", 1, 2, 3, 4)},
      {"0000BEEF-00FF", UlvexFormat("%.8x-%.4x", 0xBEEFu, 255)},
      {"FFFFFFFF", UlvexFormat("%x", -1)},
      {"-007", UlvexFormat("%.3d", -7)},
      {"4294967295", UlvexFormat("%u", -1)},
      {"1.50 1.235 1,234,567.89", UlvexFormat("%.2f %.3f %n", 1.5, 1.2346, 1234567.891)},
      {"1.50000000000000E+003", UlvexFormat("%e", 1500.0)},
      {"1.5 1E20", UlvexFormat("%g %g", 1.5, 1e20)},
      {"[  ab|cd  |abc]", UlvexFormat("[%4s|%-4s|%.3s]", "ab", "cd", "abcdef")},
      {"[   42]", UlvexFormat("[%*d]", 5, 42)},
      {"b a b", UlvexFormat("%1:s %0:s %s", "a", "b")},
      {"100% x", UlvexFormat("100%% %s", 'x')},
      {"TFoo.IsStateEqualTo: AObj is not of class [TFoo]",
       UlvexFormat("%0s.IsStateEqualTo: AObj is not of class [%0s]", "TFoo", "TFoo")},
      {"2026-01-02T03:04:05.006Z", UlvexFormat("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", 2026, 1, 2, 3, 4, 5, 6)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Expected, c.Actual);
}

TEST(UlvexFormat, RefusesArgumentsThatDoNotFit) {
  EXPECT_THROW(UlvexFormat("%d", "text"), EConvertError);
  EXPECT_THROW(UlvexFormat("%s", 5), EConvertError);
  EXPECT_THROW(UlvexFormat("%f", 5), EConvertError);
  EXPECT_THROW(UlvexFormat("%s %s", "one"), EConvertError);
  EXPECT_THROW(UlvexFormat("%q", 1), EConvertError);
  EXPECT_THROW(UlvexFormat("trailing %", 1), EConvertError);
  EXPECT_EQ("Port %d", UlvexFormatSafe("Port %d", std::span<const TVarRec>()));
}
