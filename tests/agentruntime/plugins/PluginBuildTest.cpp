// quil_plugin builds from the same kind table as the host: a scratch project of plug-ins is
// configured and built with the project's own build helpers.

#include "agentruntime/plugins/PluginKinds.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace quil {
namespace {

namespace fs = std::filesystem;

// Returns void because ASSERT_TRUE leaves the function on failure. It leaves only this function;
// the caller carries on with the test marked as failed.
void WriteText(const fs::path& AFile, const std::string& AText) {
  std::ofstream out(AFile, std::ios::binary | std::ios::trunc);
  out << AText;
  ASSERT_TRUE(out.good()) << AFile;
}

// Exit code and output of a command line built from quoted test paths only.
std::pair<int, std::string> RunCommand(const std::string& ACommand) {
  std::string output;
  // Error output is merged into the pipe because the tests search it for the messages of the
  // compiler, linker and CMake.
  FILE* pipe = popen((ACommand + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return {-1, output};
  char buffer[4096];
  std::size_t n;
  // Reads to the end before closing, so that a command with much output does not block on a full
  // pipe.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  // pclose returns a wait status and not the bare exit code, so callers should compare it only
  // with zero.
  return {pclose(pipe), output};
}

// One C source serves every case. NO_INITIALIZE leaves out Initialize and WITH_CREATE adds
// CreatePlugin; the targets choose between them through compile definitions.
const char* const KExports = R"(#include <stdbool.h>
#include <stdint.h>
#define EXPORT __attribute__((visibility("default")))
EXPORT uint32_t UlvexPluginAbiVersion(void) { return 1; }
#ifndef NO_INITIALIZE
EXPORT bool Initialize(const void* p, int32_t h, bool* s, void* x) { (void)p; (void)h; (void)s; (void)x; return true; }
#endif
#ifdef WITH_CREATE
EXPORT void CreatePlugin(void** AResult) { *AResult = 0; }
#endif
)";

class PluginBuild : public ::testing::Test {
protected:
  // The files are written here and not in a constructor because Targets is virtual, and a base
  // constructor could not reach the derived version.
  void SetUp() override {
    WriteText(FProject / "plugin.c", KExports);
    WriteText(FProject / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(PluginBuild C)\n"
                                           "include(\"" +
                                               test::SourcePath("cmake/QuilTargets.cmake").string() + "\")\n" +
                                               Targets());
  }
  virtual std::string Targets() const = 0;

  // Configures, then builds. A failed configure returns at once, so the output belongs to the step
  // that failed. The paths are put in single quotes for the shell and must not contain one
  // themselves.
  std::pair<int, std::string> Build() {
    const std::string project = "'" + FProject.Path().string() + "'";
    const std::string tree = "'" + (FProject / "b").string() + "'";
    auto configured = RunCommand(std::string("'") + QUIL_CMAKE_COMMAND + "' -S " + project + " -B " + tree);
    if (configured.first != 0)
      return configured;
    return RunCommand(std::string("'") + QUIL_CMAKE_COMMAND + "' --build " + tree);
  }

  test::TempDir FProject;
};

// Both plug-ins use the same source, but the Repository one is also compiled with CreatePlugin
// while the Manager one does without it.
class GoodPlugins : public PluginBuild {
  std::string Targets() const override {
    return "quil_plugin(Hub KIND Manager SOURCES plugin.c)\n"
           "quil_plugin(Share KIND Repository SOURCES plugin.c)\n"
           "target_compile_definitions(Share PRIVATE WITH_CREATE)\n";
  }
};

TEST_F(GoodPlugins, LandInTheirKindsFolderUnderTheirKindsName) {
  const auto [code, output] = Build();
  ASSERT_EQ(code, 0) << output;
  // The kind decides folder, prefix and extension: a Manager named Hub becomes Managers/Hub.mgp, a
  // Repository named Share becomes RepoLinkPlugins/libShare.so. The host's own lookup must then
  // map each path back to the same kind.
  const fs::path stage = FProject / "b" / "stage";
  const fs::path hub = stage / "Plugins/Managers/Hub.mgp";
  const fs::path share = stage / "Plugins/RepoLinkPlugins/libShare.so";
  EXPECT_TRUE(fs::is_regular_file(hub)) << output;
  EXPECT_TRUE(fs::is_regular_file(share)) << output;
  // A null result has to end the test here, since the next line dereferences it.
  ASSERT_NE(PluginKindOfFile(hub), nullptr);
  EXPECT_EQ(PluginKindOfFile(hub)->Name, "Manager");
  ASSERT_NE(PluginKindOfFile(share), nullptr);
  EXPECT_EQ(PluginKindOfFile(share)->Name, "Repository");
}

class PluginWithoutInitialize : public PluginBuild {
  std::string Targets() const override {
    return "quil_plugin(Inbox KIND Receiver SOURCES plugin.c)\n"
           "target_compile_definitions(Inbox PRIVATE NO_INITIALIZE)\n";
  }
};

TEST_F(PluginWithoutInitialize, FailsToLink) {
  const auto [code, output] = Build();
  EXPECT_NE(code, 0) << output;
  // The build could fail for some other reason, so the output must also name the missing function.
  EXPECT_NE(output.find("Initialize"), std::string::npos) << output;
}

class PluginOfUnknownKind : public PluginBuild {
  std::string Targets() const override { return "quil_plugin(Odd KIND Gadget SOURCES plugin.c)\n"; }
};

// The kind is rejected while configuring, so Build returns after its first command and nothing is
// compiled. The message must name the target, which tells the plug-in's author which call to
// change.
TEST_F(PluginOfUnknownKind, IsRefusedWhenConfigured) {
  const auto [code, output] = Build();
  EXPECT_NE(code, 0) << output;
  EXPECT_NE(output.find("quil_plugin(Odd) needs KIND"), std::string::npos) << output;
}

} // namespace
} // namespace quil
