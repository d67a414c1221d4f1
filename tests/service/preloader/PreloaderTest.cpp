// The library preloader over a staged agent folder of test modules.

#include "service/preloader/LibraryPreloader.h"

#include "platform/PlatformPaths.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/service/preloader/fixtures/ModuleInterfaces.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// Splits the container's log at the Warning level, so a test can demand that no warning came and
// still search the notes for an expected text.
class TRecordingLogger : public TContainerLogger {
public:
  void Log(const TContainerLogEntry& AEntry) noexcept override {
    std::lock_guard LGuard(FLock);
    (AEntry.Level >= TContainerLogLevel::Warning ? Warnings : Notes).push_back(AEntry.Text);
  }
  std::mutex FLock;
  std::vector<std::string> Warnings;
  std::vector<std::string> Notes;
};

class PreloaderTest : public ::testing::Test {
protected:
  // Folder and file modes are set outright, so the umask of the test run has no say in whether a
  // library is accepted.
  void SetUp() override {
    fs::permissions(FAgent.Path(), fs::perms(0755));
    Stage("JobServices", "libModuleA.so", 0755);
    Stage("JobServices", "libModuleB.so", 0755);
    Stage("JobServices/Nested", "libModuleThrows.so", 0755);
  }

  // Copies a module that lies beside the test program into the agent folder, under the name AAs if
  // one is given, and returns the new path. AFolder must be relative, since an absolute path would
  // replace the agent root in the join and the walk up below would never meet its end.
  fs::path Stage(const std::string& AFolder, const std::string& AModule, unsigned AMode, const std::string& AAs = {}) {
    const fs::path LFolder = FAgent.Path() / AFolder;
    fs::create_directories(LFolder);
    // Goes from the innermost folder up to the agent root, which is left out: for
    // "JobServices/Nested" it sets Nested, then JobServices.
    for (fs::path LDir = LFolder; LDir != FAgent.Path(); LDir = LDir.parent_path())
      fs::permissions(LDir, fs::perms(0755));
    const fs::path LTarget = LFolder / (AAs.empty() ? AModule : AAs);
    fs::copy_file(platform::ProgramDir() / AModule, LTarget, fs::copy_options::overwrite_existing);
    ::chmod(LTarget.c_str(), AMode);
    return LTarget;
  }

  test::TempDir FAgent;
};

TEST_F(PreloaderTest, ModulesRegisterAndResolveAcrossModules) {
  test::TLogCapture LCapture;
  auto LLogger = std::make_shared<TRecordingLogger>();
  TContainer LContainer;
  LContainer.SetLogger(LLogger);
  int LCallbacks = 0;
  // The 3 expected below matches the three modules staged in SetUp, so the one whose setup throws
  // counts too, while the missing folder adds nothing.
  TLibraryPreloader LPreloader(FAgent.Path(), [&] { ++LCallbacks; });
  LPreloader.SetContainer(LContainer);
  // The staged copies belong to the user who runs the tests, so that user is named as the owner to
  // accept.
  LPreloader.SetTrustedOwner(::getuid());
  // The missing folder comes first, which shows that it is logged and passed over and the next
  // folder still loads.
  LPreloader.AddDirectory("Plugins\\Missing", "*.dll", TSearchOption::soAllDirectories);
  LPreloader.AddDirectory("JobServices", "*.dll", TSearchOption::soAllDirectories);
  LPreloader.PreloadDirectories();
  LContainer.Build();

  EXPECT_EQ(3, LCallbacks);
  ASSERT_TRUE(LContainer.HasService<test::IConsumer>());
  EXPECT_EQ("B heard: greetings from A 42", LContainer.Resolve<test::IConsumer>()->Report());
  EXPECT_FALSE(LContainer.HasService<test::IHalfRegistered>()) << "a failed module's registrations are taken back";

  // B asked for A's greeting: named with both modules, as a note; the generic holder is not.
  EXPECT_TRUE(LLogger->Warnings.empty());
  std::string LWarning;
  for (const std::string& LText : LLogger->Notes) {
    EXPECT_EQ(std::string::npos, LText.find("IHolder")) << LText;
    if (LText.find("quil::test::IGreeting") != std::string::npos)
      LWarning = LText;
  }
  EXPECT_NE(std::string::npos,
            LWarning.find("resolving non generic type from different modules: quil::test::IGreeting"));
  EXPECT_NE(std::string::npos,
            LWarning.find("requesting module: " + (FAgent.Path() / "JobServices/libModuleB.so").string()));
  EXPECT_NE(std::string::npos,
            LWarning.find("registered module: " + (FAgent.Path() / "JobServices/libModuleA.so").string()));

  // The preloader's own messages are read from the captured log, not from the logger given to the
  // container.
  const std::string LLog = LCapture.Text();
  EXPECT_NE(std::string::npos, LLog.find("Directory does not exist"));
  EXPECT_NE(std::string::npos, LLog.find("libModuleThrows.so\" failed: module setup broke")) << LLog;
}

TEST_F(PreloaderTest, ALibraryOthersMayChangeIsRefused) {
  test::TLogCapture LCapture;
  TContainer LContainer;
  // The last 7 in 0757 includes the write bit for others, which is what gets the library refused.
  // Only Plugins\Sys is added here, so the good libModuleA.so from SetUp cannot supply IGreeting.
  Stage("Plugins/Sys", "libModuleA.so", 0757, "libWritable.so");
  TLibraryPreloader LPreloader(FAgent.Path());
  LPreloader.SetContainer(LContainer);
  LPreloader.SetTrustedOwner(::getuid());
  LPreloader.AddDirectory("Plugins\\Sys", "*.dll", TSearchOption::soAllDirectories);
  LPreloader.PreloadDirectories();
  LContainer.Build();
  EXPECT_FALSE(LContainer.HasService<test::IGreeting>());
  EXPECT_NE(std::string::npos, LCapture.Text().find("Refusing library"));
}

// Pins the size of the table and samples entries by index, so inserting, dropping or moving a
// folder shows up here.
TEST_F(PreloaderTest, TheServiceFolderTableInItsOrder) {
  TLibraryPreloader LPreloader(FAgent.Path());
  AddAgentLibraryDirectories(LPreloader);
  const auto& LDirs = LPreloader.GetDirectories();
  ASSERT_EQ(12u, LDirs.size());
  EXPECT_EQ("", LDirs[0].RelDir);
  EXPECT_EQ(TSearchOption::soTopDirectoryOnly, LDirs[0].Option);
  EXPECT_EQ("Plugins\\Scanners", LDirs[5].RelDir);
  EXPECT_EQ("*.scp", LDirs[5].ExtensionFilter);
  EXPECT_EQ("JobServices", LDirs[9].RelDir);
  EXPECT_EQ(TSearchOption::soAllDirectories, LDirs[11].Option);
}

} // namespace
