/*
 * Checks the folders the program works in, first as the environment variables of the test run set
 * them, then with those variables removed, and last the program's own path.
 */
#include "platform/PlatformPaths.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace quil::platform;

TEST(PlatformPaths, TestMainPointsEverythingIntoThePrivateRoot) {
  std::filesystem::path root = std::getenv("QUIL_TEST_ROOT");
  EXPECT_EQ(RunDir(), root / "run");
  EXPECT_EQ(DataDir(), root / "data");
  EXPECT_EQ(RegistryPath(), root / "data" / "registry.db");
}

TEST(PlatformPaths, DefaultsApplyWhenUnset) {
  // A null value stands for an unset variable, so the built-in paths must answer.
  quil::test::EnvironmentOverride run("QUIL_RUN", nullptr), data("QUIL_DATA", nullptr),
      registry("QUIL_REGISTRY", nullptr);
  EXPECT_EQ(RunDir(), "/run/quil");
  EXPECT_EQ(DataDir(), "/var/lib/quil");
  EXPECT_EQ(RegistryPath(), "/var/lib/quil/registry.db");
}

TEST(PlatformPaths, ProgramDirIsTheFolderOfTheTestBinary) {
  EXPECT_EQ(ProgramPath().parent_path(), ProgramDir());
  EXPECT_EQ(ProgramPath().filename(), "test_platform_base");
}
