/*
 * Covers how sessions are found and named: one session per exact name, the caller's module name as
 * the default, the same session for threads that ask at once, and an errno left as it was. The
 * last test checks the module name itself, using copies of a system library under different file
 * names.
 */
#include "core/logging/ModuleName.h"
#include "core/logging/UlvexLogger.h"
#include "tests/core/logging/ProcessLogging.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

using namespace quil;
namespace fs = std::filesystem;

TEST(UlvexLoggerFactory, HandsOutOneSessionPerNameAndTheCallersModuleSession) {
  // Declared first and therefore destroyed last, after the session pointers of the test have been
  // released.
  quil::test::TFreshProcessLogging fresh;
  ForceLoggingEnabled();
  IUlvexLoggerPtr first = UlvexLogger("QuilClientService");
  EXPECT_EQ(first.get(), UlvexLogger("QuilClientService").get());
  EXPECT_NE(first.get(), UlvexLogger("quilclientservice").get()) << "names are taken exactly";
  EXPECT_EQ(UlvexLogger("test_core_logging").get(), UlvexLogger().get());

  // Renaming changes what GetName answers but not the name the session is found by.
  first->SetName("Renamed");
  EXPECT_EQ(first.get(), UlvexLogger("QuilClientService").get());
  EXPECT_EQ("Renamed", UlvexLogger("QuilClientService")->GetName());
  EXPECT_NE(first.get(), UlvexLogger("Renamed").get());

  // Only the address is kept across the reset, to show that the session outlives the caller's last
  // pointer to it.
  IUlvexLogger* raw = first.get();
  first.reset();
  EXPECT_EQ(raw, UlvexLogger("QuilClientService").get());
  EXPECT_TRUE(UlvexLogger("QuilClientService")->IsOn());
}

TEST(UlvexLoggerFactory, ThreadsAskingForANewNameAtOnceGetTheSameSession) {
  quil::test::TFreshProcessLogging fresh;
  ForceLoggingEnabled();
  constexpr int kThreads = 8;
  // Each thread writes only its own row, and the rows are read after all joins, so no lock is
  // needed.
  IUlvexLogger* seen[kThreads][50] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        seen[t][i] = UlvexLogger("session" + std::to_string(i)).get();
    });
  for (auto& thread : threads)
    thread.join();
  for (int i = 0; i < 50; ++i)
    for (int t = 1; t < kThreads; ++t)
      EXPECT_EQ(seen[0][i], seen[t][i]);
}

TEST(UlvexLoggerFactory, KeepsTheCallersErrno) {
  quil::test::TFreshProcessLogging fresh;
  // Logging is off in the first round and forced on in the second, so errno is checked in both
  // states.
  for (bool on : {false, true}) {
    if (on)
      ForceLoggingEnabled();
    errno = 1234;
    IUlvexLoggerPtr log = UlvexLogger();
    EXPECT_EQ(1234, errno) << on;
    log->LogMessage("a message %d", 1);
    log->LogLastError("last error", true);
    log->EnterMethod(log.get(), "Run");
    // The file does not exist, so trying to open it would set errno.
    log->LogTextFile("/nonexistent/file");
    EXPECT_EQ(1234, errno) << on;
    errno = 0;
    UlvexLogger("by name");
    EXPECT_EQ(0, errno);
  }
}

TEST(ModuleName, IsTheModulesFileNameWithOnlyAToZLowered) {
  char buffer[kModuleNameCapacity];
  // The plus turns the lambda into a plain function pointer, an address inside the test program
  // itself.
  auto inProgram = reinterpret_cast<const void*>(+[] { return 0; });
  EXPECT_EQ("test_core_logging", ModuleFileNameLower(inProgram, buffer));

  quil::test::TempDir dir;
  // A system library: copies of one of ours would, under the address sanitizer, define each of
  // its globals again.
  void* zlib = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, zlib) << ::dlerror();
  Dl_info zlibInfo{};
  ASSERT_NE(0, ::dladdr(::dlsym(zlib, "zlibVersion"), &zlibInfo));
  const fs::path source = zlibInfo.dli_fname;
  struct Case {
    std::string FileName, Session;
  };
  // The bytes C3 84 are a capital letter outside A to Z in UTF-8 and must come through unchanged,
  // while the L before them is lowered.
  const Case cases[] = {{"LibQuil.Sample.SO", "libquil.sample.so"},
                        {"a/Same.so", "same.so"},
                        {"b/Same.so", "same.so"},
                        {"Lib\xC3\x84rger.so", "lib\xC3\x84rger.so"}};
  // The same file name in two folders: one session name.
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (const Case& c : cases) {
    fs::path copy = dir / c.FileName;
    fs::copy_file(source, copy);
    void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << ::dlerror();
    // Looked up through this copy's handle, so the address lies in the copy and leads to its file
    // name, not to that of the library loaded first.
    void* symbol = ::dlsym(handle, "zlibVersion");
    ASSERT_NE(nullptr, symbol);
    EXPECT_EQ(c.Session, ModuleFileNameLower(symbol));
    // Left loaded: its static data stays reachable to the end of the test.
  }
}
