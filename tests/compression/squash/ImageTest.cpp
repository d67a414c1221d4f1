// ISO-9660 and UDF images made by the real tools unpack like 7z unpacks them.

#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quil::test::squash;

namespace {

// Each test builds an image from the tree in "src", extracts it with the library and compares the
// result with what 7z makes of the same image.
class ImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The sample tree has to come first: the hard link below needs a.txt and the folder "sub" on
    // disk.
    MakeSampleTree(Source());
    WriteFile(Source() / "sub" / "zero.txt", ""); // images share extents of empty files
    WriteFile(Source() / "zero2.txt", "");
    // Files of one inode share their data in the image: extracted as two files.
    std::filesystem::create_hard_link(Source() / "a.txt", Source() / "sub" / "same.txt");
  }
  fs::path Source() const { return Dir / "src"; }

  // Compares twice, since agreeing with 7z alone would let both be wrong in the same way. The 7z
  // output goes into a folder named after the image, so joliet.iso unpacks into joliet-7z and
  // never mixes with the library's own output.
  void ExpectLike7z(const fs::path& AImage, const fs::path& AOurs, const TTree& AExpected) {
    fs::path peer = Dir / (AImage.stem().string() + "-7z");
    std::string output;
    ASSERT_EQ(RunTool({"7z", "x", "-y", "-o" + peer.string(), AImage.string()}, &output), 0) << output;
    EXPECT_EQ(ReadTree(AOurs), ReadTree(peer));
    EXPECT_EQ(ReadTree(AOurs), AExpected);
  }
  quil::test::TempDir Dir;
};

TEST_F(ImageTest, IsoWithJolietAndRockRidge) {
  fs::path image = Dir / "joliet.iso";
  std::string output;
  ASSERT_EQ(RunTool({"genisoimage", "-quiet", "-J", "-R", "-o", image.string(), Source().string()}, &output), 0)
      << output;
  fs::path ours = Dir / "iso-ours";
  ASSERT_EQ(Squash().ExtractIsoFile(image.c_str(), ours.c_str()), SQUASH_OK) << Squash().SquashLastError();
  ExpectLike7z(image, ours, ReadTree(Source()));
}

TEST_F(ImageTest, UdfImagesOfGenisoimage) {
  fs::path image = Dir / "bridge.iso";
  std::string output;
  // With these options the image carries a UDF and an ISO-9660 view of the same files; the UDF
  // export has to find its way through the first.
  ASSERT_EQ(RunTool({"genisoimage", "-quiet", "-udf", "-J", "-R", "-o", image.string(), Source().string()}, &output), 0)
      << output;
  fs::path ours = Dir / "udf-ours";
  ASSERT_EQ(Squash().ExtractUdfFile(image.c_str(), ours.c_str()), SQUASH_OK) << Squash().SquashLastError();
  // 7z prefers the image's UDF view as well.
  ExpectLike7z(image, ours, ReadTree(Source()));
}

TEST_F(ImageTest, EmptyUdfImageOfMkudffs) {
  fs::path image = Dir / "blank.udf";
  std::string output;
  // mkudffs formats a file that already has its size, so an empty one of 4 MiB is made first.
  ASSERT_EQ(RunTool({"truncate", "-s", "4M", image.string()}, &output), 0) << output;
  // Optical block size: the UDF reader knows 2048-byte blocks only.
  ASSERT_EQ(RunTool({"mkudffs", "--media-type=hd", "--blocksize=2048", "--label=Blank", image.string()}, &output), 0)
      << output;
  fs::path ours = Dir / "blank-ours";
  ASSERT_EQ(Squash().ExtractUdfFileWCallBack(image.c_str(), ours.c_str(), nullptr, nullptr), SQUASH_OK)
      << Squash().SquashLastError();
  // An empty tree is expected. ReadTree gives the same answer for an empty folder and a missing
  // one, so it does not matter whether either side creates its output folder.
  ExpectLike7z(image, ours, {});
}

TEST_F(ImageTest, NoImageAnswersUnreadable) {
  fs::path notAnImage = Dir / "plain.iso";
  // 128 KiB reaches well past sector 16, at 16 * 2048 = 32768 bytes, where an ISO-9660 image keeps
  // its first descriptor. The ISO reader thus finds wrong content there, not the end of the file.
  WriteFile(notAnImage, RandomBytes(128 * 1024, 3));
  EXPECT_EQ(Squash().ExtractIsoFileWCallBack(notAnImage.c_str(), (Dir / "a").c_str(), nullptr, nullptr),
            SQUASH_UNREADABLE);
  EXPECT_EQ(Squash().ExtractUdfFile(notAnImage.c_str(), (Dir / "b").c_str()), SQUASH_UNREADABLE);
}

} // namespace
