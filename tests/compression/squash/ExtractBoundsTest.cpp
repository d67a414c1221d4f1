// Extraction writes no more than its limit, and a failure part-way leaves the target as it was.

#include "platform/MachineLimits.h"
#include "platform/windows/Registry.h"
#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quil::test::squash;

namespace {

// Each test gets a fresh folder, but the extraction limit lives in the machine's registry, outside
// that folder. A limit set by one test would reach the next one if the teardown did not remove it.
class ExtractBoundsTest : public ::testing::Test {
protected:
  // Deleting the value brings the default limit back. The result of the delete is dropped because
  // tests that never set a limit pass through here too, and one test calls this by hand before the
  // framework does, so a second run must do no harm.
  void TearDown() override {
    quil::TRegistry registry(quil::HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(quil::platform::LimitsSettingsKey, false))
      (void)registry.DeleteValue("ExtractMaxBytes");
  }
  // A failed assertion here ends this helper, not the calling test.
  static void SetExtractLimit(std::int64_t ABytes) {
    quil::TRegistry registry(quil::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(quil::platform::LimitsSettingsKey, true));
    registry.WriteQWord("ExtractMaxBytes", static_cast<std::uint64_t>(ABytes));
  }
  // A ZIP of (name, content) entries, deflated.
  void MakeZip(const fs::path& AArchive, const std::vector<std::pair<std::string, std::string>>& AEntries) {
    // The archive path comes first, then a name and a content file for each entry, which is the
    // layout the script walks in steps of two.
    std::vector<std::string> args{AArchive.string()};
    for (const auto& [name, content] : AEntries) {
      WriteFile(Dir / "content", content);
      args.push_back(name);
      // The size is taken after the name was added, so it differs for each entry: the first
      // content file becomes content-2, the second content-4.
      args.push_back((Dir / ("content-" + std::to_string(args.size()))).string());
      fs::rename(Dir / "content", args.back());
    }
    std::string output;
    // Contents travel as files, not as arguments, because an argument can hold neither zero bytes
    // nor several megabytes.
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                        "a = sys.argv[2:]\n"
                        "for i in range(0, len(a), 2):\n"
                        "    z.write(a[i + 1], a[i])\n"
                        "z.close()\n",
                        args, &output),
              0)
        << output;
  }

  quil::test::TempDir Dir;
};

TEST_F(ExtractBoundsTest, AnEntryInflatingPastTheLimitAnswersTheCodeAndLeavesNothing) {
  // 1 << 20 is 1048576, the number the error text has to name further down.
  SetExtractLimit(1 << 20);
  const fs::path archive = Dir / "bomb.zip";
  // Four MiB of zeros deflate to a few KiB. The archive stays far below the limit, so a refusal
  // can come from the inflated size alone.
  MakeZip(archive, {{"small.txt", "fits"}, {"zeros.bin", std::string(4 << 20, '\0')}});
  ASSERT_LT(fs::file_size(archive), 64u << 10);
  const fs::path target = Dir / "target";
  EXPECT_EQ(SQUASH_TOO_LARGE, Squash().ExtractFile(archive.c_str(), target.c_str()));
  EXPECT_NE(std::string(Squash().SquashLastError()).find("1048576 bytes"), std::string::npos)
      << Squash().SquashLastError();
  EXPECT_TRUE(ReadTree(target).empty());

  // Lifts the limit half-way through, so that the same archive and target now succeed and the
  // earlier refusal is shown to come from the setting.
  TearDown();
  EXPECT_EQ(SQUASH_OK, Squash().ExtractFile(archive.c_str(), target.c_str())) << "the default lets it pass";
  EXPECT_EQ(4u << 20, fs::file_size(target / "zeros.bin"));
}

TEST_F(ExtractBoundsTest, ADamagedSecondEntryLeavesTheTargetAsItWas) {
  const fs::path archive = Dir / "damaged.zip";
  // Random bytes hardly deflate, so the second entry fills about 200000 bytes of the archive and
  // offset 100000 lies inside its data. The first entry stays intact and could be extracted.
  MakeZip(archive, {{"a.txt", "new content"}, {"sub/deep/b.bin", RandomBytes(200000, 5)}});
  {
    // Bytes in the middle of the second entry's compressed data.
    std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100000);
    file.write("\xDE\xAD\xBE\xEF\xDE\xAD\xBE\xEF", 8);
  }
  const fs::path target = Dir / "target";
  WriteFile(target / "a.txt", "old content");
  WriteFile(target / "other.txt", "stays");
  const TTree before = ReadTree(target);
  const int code = Squash().ExtractFile(archive.c_str(), target.c_str());
  // Either code will do for the damage; the point of the test is the target, where a.txt must keep
  // its old content although its own entry was good.
  EXPECT_TRUE(code == SQUASH_FAILED || code == SQUASH_UNREADABLE) << code;
  EXPECT_EQ(before, ReadTree(target));
  EXPECT_TRUE(FilesContaining(target, ".part").empty());
}

TEST_F(ExtractBoundsTest, ANameTakenByAFolderFailsBeforeAnyFileIsRenamed) {
  const fs::path archive = Dir / "clash.zip";
  // The good entry comes first. If files were renamed one by one as they came, a.txt would already
  // read "new" when the clash with the folder "taken" shows up.
  MakeZip(archive, {{"a.txt", "new"}, {"taken", "a file where a folder is"}});
  const fs::path target = Dir / "target";
  WriteFile(target / "a.txt", "old");
  WriteFile(target / "taken" / "inside.txt", "x");
  const TTree before = ReadTree(target);
  EXPECT_EQ(SQUASH_FAILED, Squash().ExtractFile(archive.c_str(), target.c_str()));
  EXPECT_EQ(before, ReadTree(target));
  EXPECT_TRUE(FilesContaining(target, ".part").empty());
}

TEST_F(ExtractBoundsTest, ATruncatedUdfImageAnswersDamaged) {
  const fs::path source = Dir / "src";
  WriteFile(source / "big.bin", RandomBytes(600000, 9));
  const fs::path image = Dir / "image.iso";
  std::string output;
  ASSERT_EQ(RunTool({"genisoimage", "-quiet", "-udf", "-o", image.string(), source.string()}, &output), 0) << output;
  // The front of the image stays while its last 400000 bytes go, so the reader starts on a
  // plausible image and runs out of data later.
  fs::resize_file(image, fs::file_size(image) - 400000);
  const fs::path target = Dir / "target";
  EXPECT_EQ(SQUASH_UNREADABLE, Squash().ExtractUdfFile(image.c_str(), target.c_str()));
  EXPECT_TRUE(ReadTree(target).empty());
}

} // namespace
