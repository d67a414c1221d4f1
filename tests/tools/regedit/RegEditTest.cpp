// quil-regedit against the test's registry store, read back through the registry layer.

#include "platform/windows/InstallerProcess.h"
#include "platform/windows/Registry.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace quil;
using namespace quil::platform;
using ::testing::HasSubstr;

// Starts the built quil-regedit as a child process and judges it by exit code, output and errors.
// The store named by QUIL_REGISTRY links the cases, the tool and the in-process TRegistry: what
// one run of the tool writes, a later run or the test's own registry object reads back. Cases work
// on keys and values they set up themselves, and the damaged-store case points the variable at
// another file and then puts it back.
TToolResult RegEdit(std::vector<std::string> AArgs) {
  AArgs.insert(AArgs.begin(), QUIL_REGEDIT);
  return RunTool(AArgs);
}

// Each row overwrites the same value, Probe, so a row also shows that a new type replaces the old
// one. The dword row 4294967295 is the largest 32-bit number and must come back unsigned, and 0x10
// must come back as decimal 16.
TEST(RegEdit, WritesEachTypeAsTheRegistryReadsItAndPrintsItBack) {
  struct TCase {
    std::vector<std::string> Value; // TYPE VALUE...
    std::uint32_t Type;
    std::string Printed;
  };
  const std::vector<TCase> cases = {
      {{"string", "/etc/ssl/ca.pem"}, REG_SZ, "/etc/ssl/ca.pem\n"},
      {{"expand", "%TEMP%\\x"}, REG_EXPAND_SZ, "%TEMP%\\x\n"},
      {{"dword", "4294967295"}, REG_DWORD, "4294967295\n"},
      {{"dword", "0x10"}, REG_DWORD, "16\n"},
      {{"qword", "18446744073709551615"}, REG_QWORD, "18446744073709551615\n"},
      {{"multi", "a b", "c"}, REG_MULTI_SZ, "a b\nc\n"},
      {{"binary", "00ff10"}, REG_BINARY, "00ff10\n"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> set = {"set", "HKLM\\Software\\Ulvex\\Quil", "Probe"};
    set.insert(set.end(), c.Value.begin(), c.Value.end());
    ASSERT_EQ(0, RegEdit(set).ExitCode) << c.Value[0];
    // The spelling of key and name differs between the write, this read and the get below, so a
    // lookup that minded case would fail here.
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\SOFTWARE\\ULVEX\\QUIL"));
    // No row expects REG_NONE, so a missing value fails the comparison instead of passing by the
    // fallback.
    EXPECT_EQ(c.Type, registry.GetValueType("probe").value_or(REG_NONE)) << c.Value[0];
    EXPECT_EQ(c.Printed, RegEdit({"get", "\\software\\ulvex\\quil", "PROBE"}).Output) << c.Value[0];
  }
}

TEST(RegEdit, ListsAndDeletesKeysAndValues) {
  ASSERT_EQ(0, RegEdit({"set", "\\Software\\ListProbe\\Quil", "DebugEnabled", "dword", "1"}).ExitCode);
  ASSERT_EQ(0, RegEdit({"set", "\\Software\\ListProbe\\Quil\\Sub", "", "string", "default"}).ExitCode);
  ASSERT_EQ(0, RegEdit({"set", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "QUILCLIENT", "string", "/x"})
                   .ExitCode);
  // Subkeys come before values, and only direct children are listed: the default value of Sub does
  // not show up.
  EXPECT_EQ("Sub\\\nDebugEnabled\tdword\t1\n", RegEdit({"list", "\\Software\\ListProbe\\Quil"}).Output);
  EXPECT_EQ("default\n", RegEdit({"get", "\\Software\\ListProbe\\Quil\\Sub", ""}).Output);
  // Written under the short hive name HKCU and read under the long one, so both must lead to the
  // same root.
  EXPECT_EQ(
      "/x\n",
      RegEdit({"get", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "QUILCLIENT"}).Output);

  EXPECT_EQ(0, RegEdit({"delete", "\\Software\\ListProbe\\Quil", "DebugEnabled"}).ExitCode);
  // Deleting the same value again reports 1, since the value is gone while its key still exists.
  EXPECT_EQ(1, RegEdit({"delete", "\\Software\\ListProbe\\Quil", "DebugEnabled"}).ExitCode);
  // The deleted key still holds Quil and Quil\Sub, so the checks below show that the subkeys go
  // with it.
  EXPECT_EQ(0, RegEdit({"delete", "\\Software\\ListProbe"}).ExitCode);
  const TToolResult gone = RegEdit({"list", "\\Software\\ListProbe\\Quil\\Sub"});
  EXPECT_EQ(1, gone.ExitCode);
  EXPECT_THAT(gone.Errors, HasSubstr("no key"));
  EXPECT_FALSE(TRegistry(HKEY_LOCAL_MACHINE, KEY_READ).KeyExists("\\Software\\ListProbe"));
}

// Keep holds 7 before the bad runs and is read again after them. 4294967296 is one above the dword
// limit, abc has an odd number of digits, and HKLM alone names a hive's root.
TEST(RegEdit, ABadCommandLineExitsWithTwoAndChangesNothing) {
  ASSERT_EQ(0, RegEdit({"set", "\\Software\\Ulvex\\Quil", "Keep", "dword", "7"}).ExitCode);
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"get", "\\Software\\Ulvex\\Quil"},
      {"set", "\\Software\\Ulvex\\Quil", "Keep", "dword", "4294967296"},
      {"set", "\\Software\\Ulvex\\Quil", "Keep", "dword", "7x"},
      {"set", "\\Software\\Ulvex\\Quil", "Keep", "dword", "-1"},
      {"set", "\\Software\\Ulvex\\Quil", "Keep", "binary", "abc"},
      {"set", "\\Software\\Ulvex\\Quil", "Keep", "float", "1.5"},
      {"set", "\\Software\\Ulvex\\Quil", "Keep", "string", "a", "b"},
      {"set", "/Software/Ulvex/Quil", "Keep", "string", "a"},
      {"delete", "HKLM"},
      {"list"},
  };
  for (const auto& args : bad) {
    const TToolResult run = RegEdit(args);
    EXPECT_EQ(2, run.ExitCode) << ::testing::PrintToString(args);
    EXPECT_THAT(run.Errors, HasSubstr("quil-regedit --help")) << ::testing::PrintToString(args);
  }
  EXPECT_EQ("7\n", RegEdit({"get", "\\Software\\Ulvex\\Quil", "Keep"}).Output);
  const TToolResult help = RegEdit({"--help"});
  EXPECT_EQ(0, help.ExitCode);
  EXPECT_THAT(help.Output, HasSubstr("usage: quil-regedit get KEY NAME"));
}

TEST(RegEdit, ADamagedStoreIsCalledDamagedAndNotAMissingKey) {
  const std::string old = std::getenv("QUIL_REGISTRY");
  const std::string store = old + ".damaged";
  { std::ofstream(store) << std::string(8192, 'Z'); }
  // The child inherits this environment, so the variable alone leads it to the damaged file. The
  // stream above is closed at the end of its statement, so the bytes are written before the first
  // run.
  setenv("QUIL_REGISTRY", store.c_str(), 1);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"get", "\\Software\\Ulvex\\Quil", "DebugEnabled"},
                                             {"list", "\\Software\\Ulvex\\Quil"},
                                             {"set", "\\Software\\Ulvex\\Quil", "DebugEnabled", "dword", "1"},
                                             {"delete", "\\Software\\Ulvex\\Quil"}}) {
    const TToolResult run = RegEdit(args);
    EXPECT_EQ(1, run.ExitCode) << args[0];
    EXPECT_THAT(run.Errors, HasSubstr("The registry store \"" + store + "\" is damaged: file is not a database"))
        << args[0];
    EXPECT_THAT(run.Errors, ::testing::Not(HasSubstr("no key"))) << args[0];
  }
  // The environment belongs to the whole test process, so a case that runs later would otherwise
  // use the damaged store's path.
  setenv("QUIL_REGISTRY", old.c_str(), 1);
  std::filesystem::remove(store);
}

} // namespace
