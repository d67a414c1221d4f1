/*
 * Loads real shared objects through TDynamicLibrary and checks exports, error codes, moves and
 * sharing. The system's maths library serves as the sample, as its cos can be called and its
 * result checked; copies of it in a temporary folder are given other names or replaced. Failures
 * are read from the library object itself, by code and by text.
 */
#include "platform/windows/DynamicLibrary.h"

#include "tests/support/TestSupport.h"

#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>

using namespace quil;

namespace {

// The system's maths library, a real shared object to load.
std::filesystem::path MathLibrary() {
  // Asks the loader which file holds cos, so no path is fixed here. The typed pointer picks one of
  // the overloads that cmath declares.
  Dl_info info{};
  double (*cosine)(double) = &::cos;
  EXPECT_NE(dladdr(reinterpret_cast<void*>(cosine), &info), 0);
  return info.dli_fname;
}

} // namespace

TEST(DynamicLibrary, LoadsByAbsolutePathAndFindsExports) {
  TDynamicLibrary lib;
  ASSERT_TRUE(lib.Load(MathLibrary())) << lib.ErrorText();
  auto cosine = lib.GetProc<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);

  // A missing export gives null and names the symbol in the error text, while the library stays
  // loaded.
  EXPECT_EQ(lib.GetProcAddress("CreatePlugin"), nullptr);
  EXPECT_EQ(lib.ErrorCode(), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(lib.ErrorText().find("CreatePlugin"), std::string::npos);

  TDynamicLibrary moved = std::move(lib);
  // The move hands over the handle, so the source counts as unloaded and only the target can
  // unload it.
  EXPECT_FALSE(lib.Loaded());
  EXPECT_TRUE(moved.Loaded());
  EXPECT_TRUE(moved.Unload());
  EXPECT_FALSE(moved.Loaded());
  EXPECT_EQ(moved.GetProcAddress("cos"), nullptr);
}

TEST(DynamicLibrary, RefusesWhatItCannotLoad) {
  quil::test::TempDir dir;
  std::ofstream(dir / "NotALibrary.so") << "text";
  // Relative paths are refused for their form, whether or not the file exists. A folder counts as
  // not found, and a file that is no library has its own code.
  struct TCase {
    std::filesystem::path File;
    int Code;
    const char* Text;
  } cases[] = {
      {"libGrantAll.so", ERROR_BAD_PATHNAME, "not absolute"},
      {"Plugins/Sys/libGrantAll.so", ERROR_BAD_PATHNAME, "not absolute"},
      {dir / "Missing.so", ERROR_MOD_NOT_FOUND, "not found"},
      {dir.Path(), ERROR_MOD_NOT_FOUND, "not found"},
      {dir / "NotALibrary.so", ERROR_BAD_EXE_FORMAT, "NotALibrary.so"},
  };
  for (const auto& c : cases) {
    TDynamicLibrary lib;
    EXPECT_FALSE(lib.Load(c.File)) << c.File;
    EXPECT_FALSE(lib.Loaded());
    EXPECT_EQ(lib.ErrorCode(), c.Code) << c.File;
    EXPECT_NE(lib.ErrorText().find(c.Text), std::string::npos) << lib.ErrorText();
  }
}

TEST(DynamicLibrary, FindsAFileWhoseNameDiffersInCase) {
  quil::test::TempDir dir;
  std::filesystem::copy_file(MathLibrary(), dir / "libKeyhold.so");
  TDynamicLibrary lib;
  ASSERT_TRUE(lib.Load(dir / "libkeyhold.so")) << lib.ErrorText();
  // The name reported is the one on disk, not the one asked for.
  EXPECT_EQ(lib.FileName(), dir / "libKeyhold.so");

  std::filesystem::copy_file(MathLibrary(), dir / "libKEYHOLD.so");
  EXPECT_FALSE(lib.Load(dir / "libkeyhold.so")); // two candidates: none is taken
  EXPECT_EQ(lib.ErrorCode(), ERROR_MOD_NOT_FOUND);
}

TEST(DynamicLibrary, SharesStayMappedUntilTheLastGoesAndNoticeAReplacedFile) {
  quil::test::TempDir dir;
  const auto file = dir / "libShared.so";
  std::filesystem::copy_file(MathLibrary(), file);
  TDynamicLibrary first, second;
  // There is nothing to share until the first object has loaded a file.
  EXPECT_FALSE(second.Share(first));
  EXPECT_EQ(second.ErrorCode(), ERROR_MOD_NOT_FOUND);
  ASSERT_TRUE(first.Load(file)) << first.ErrorText();
  ASSERT_TRUE(second.Share(first));
  EXPECT_EQ(second.FileName(), file);
  EXPECT_TRUE(second.StillTheFile());

  EXPECT_TRUE(first.Unload());
  // The second object still holds the library, so it stays mapped and its functions can be called.
  EXPECT_TRUE(TDynamicLibrary::Mapped(file));
  auto cosine = second.GetProc<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);

  // Replaced through a rename: the name leads to another file now.
  std::filesystem::copy_file(MathLibrary(), dir / "next.so");
  std::filesystem::rename(dir / "next.so", file);
  EXPECT_FALSE(second.StillTheFile());
  EXPECT_TRUE(second.Unload());
  EXPECT_FALSE(TDynamicLibrary::Mapped(file));
  // With nothing loaded the answer is no, although a file of that name exists.
  EXPECT_FALSE(second.StillTheFile());
}
