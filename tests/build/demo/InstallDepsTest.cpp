// scripts/install-deps asks apt only for what dpkg does not have installed, so the demo and the
// test script can call it on every run.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct TCase {
  const char* Name;
  const char* Packages;  // the package list beside the script copy
  const char* AptCalls;  // what apt-get was asked, one call a line
};

class InstallDeps : public ::testing::TestWithParam<TCase> {};

void PrintTo(const TCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

TEST_P(InstallDeps, AsksAptOnlyForTheMissingPackages) {
  quil::test::TempDir dir;
  fs::create_directories(dir / "scripts");
  fs::create_directories(dir / "bin");
  fs::copy_file(quil::test::SourcePath("scripts/install-deps"), dir / "scripts/install-deps");
  quil::test::WriteFileWithMode(dir / "scripts/packages.txt", GetParam().Packages, 0644);
  // apt-get and sudo record their calls in place of running.
  const std::string log = (dir / "apt.log").string();
  quil::test::WriteFileWithMode(dir / "bin/apt-get", "#!/bin/sh\necho \"$*\" >> '" + log + "'\n", 0755);
  quil::test::WriteFileWithMode(dir / "bin/sudo", "#!/bin/sh\nexec \"$@\"\n", 0755);
  const std::string command = "PATH='" + (dir / "bin").string() + "':\"$PATH\" '" +
                              (dir / "scripts/install-deps").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_EQ(quil::test::FileText(log), GetParam().AptCalls) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, InstallDeps,
    ::testing::Values(
        TCase{"AllInstalled", "# comment\nbash\n\ncoreutils  # trailing comment\n", ""},
        TCase{"OneUnknown", "bash\nquil-no-such-package\ncoreutils\n",
              "update -qq\ninstall -y -qq --no-install-recommends quil-no-such-package\n"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
