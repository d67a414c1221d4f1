#include "platform/rtl/AtomicFile.h"

#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quil;

namespace {

std::string FileContent(const std::filesystem::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Entries(const std::filesystem::path& ADir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(ADir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& APath) {
  struct stat st {};
  stat(APath.c_str(), &st);
  return st.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, WritesNewAndReplacesOldFiles) {
  quil::test::TempDir dir;
  const std::string name = dir / "Client.ini";
  AtomicSaveFile(name, "first");
  EXPECT_EQ(FileContent(name), "first");
  EXPECT_EQ(ModeOf(name), 0600u);

  chmod(name.c_str(), 0644);
  AtomicSaveFile(name, [](TStream& s) {
    s.WriteBuffer("sec");
    s.WriteBuffer("ond");
  });
  EXPECT_EQ(FileContent(name), "second");
  EXPECT_EQ(ModeOf(name), 0644u); // the replaced file's mode stays

  AtomicSaveFile(name, std::string_view(), 0640);
  EXPECT_EQ(FileContent(name), "");
  EXPECT_EQ(ModeOf(name), 0640u);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"Client.ini"});
}

TEST(AtomicFile, AFailingWriterLeavesTheOldFileAndNoTemporary) {
  quil::test::TempDir dir;
  const std::string name = dir / "settings.xml";
  AtomicSaveFile(name, "old content");
  try {
    AtomicSaveFile(name, [](TStream& s) {
      s.WriteBuffer("half of the new");
      throw EConvertError("bad value");
    });
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "bad value"); // the writer's error comes through unchanged
  }
  EXPECT_EQ(FileContent(name), "old content");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"settings.xml"});
}

TEST(AtomicFile, FailuresNameTheTarget) {
  quil::test::TempDir dir;
  const std::string name = dir / "missing" / "x.txt";
  try {
    AtomicSaveFile(name, "x");
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". No such file or directory");
  }
  // A folder in the way: the rename fails and the temporary goes.
  std::filesystem::create_directory(dir / "taken");
  std::filesystem::create_directory(dir / "taken" / "child");
  EXPECT_THROW(AtomicSaveFile(dir / "taken", "x"), EFCreateError);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"taken"});
  EXPECT_THROW(AtomicSaveFile("", "x"), EFCreateError);
}
