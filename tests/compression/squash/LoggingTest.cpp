// Squash carries its own copy of the logging: it logs into its own session, named after its
// file, without linking another module.

#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/windows/Registry.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace quil;

// Logging on, into files in AFolder; then one failing export. The process's exit flushes the
// library's log writer.
QUIL_CHILD_MAIN(SquashFailsWithLoggingOn) {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKey("Software\\Ulvex\\Quil", true))
    return 2;
  registry.WriteInteger("DebugEnabled", 1);
  registry.WriteString("DirectDebugDirectory", AArgs.at(0));
  const std::string damaged = AArgs.at(0) + "/damaged.zip";
  test::squash::WriteFile(damaged, "PK\x03\x04 this is no archive");
  return test::squash::Squash().ExtractFile(damaged.c_str(), AArgs.at(0).c_str()) < 0 ? 0 : 3;
}

TEST(SquashLogging, AFailureIsLoggedInTheLibrarysOwnSession) {
  test::TempDir dir;
  ASSERT_EQ(test::RunChild("SquashFailsWithLoggingOn", {dir.Path().string()}), 0);

  std::ifstream in(dir / "test_compression_squash_libsquash.sil");
  ASSERT_TRUE(in) << "no log file of the library";
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" libsquash.so ["), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("ExtractFile"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(" error libsquash.so ["), std::string::npos) << text.str();
}

} // namespace
