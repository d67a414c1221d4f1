// Our archives against the real tools, and theirs against us.

#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quil::test::squash;

namespace {

// Every test works in a temporary directory of its own, with the sample tree in src. Archives and
// unpacked trees go beside src, never into it, so a packing run cannot pick up its own output.
class ZipInteropTest : public ::testing::Test {
protected:
  void SetUp() override { MakeSampleTree(Source()); }
  fs::path Source() const { return Dir / "src"; }
  quil::test::TempDir Dir;
};

TEST_F(ZipInteropTest, ToolsAcceptOurArchivesAndUnpackTheSameTree) {
  struct TCase {
    const char* Name;
    bool Store;
    const char* Password;
  };
  for (const TCase& c :
       {TCase{"deflated", false, nullptr}, TCase{"stored", true, nullptr}, TCase{"encrypted", false, "s3cret pass"}}) {
    SCOPED_TRACE(c.Name);
    fs::path archive = Dir / (std::string(c.Name) + ".zip");
    // Store is looked at before Password, so a case that set both would be packed by StoreDir and
    // its password ignored.
    int rc = c.Store      ? Squash().StoreDir(archive.c_str(), Source().c_str())
             : c.Password ? Squash().CompressDirPW(archive.c_str(), Source().c_str(), c.Password)
                          : Squash().CompressDir(archive.c_str(), Source().c_str());
    ASSERT_EQ(rc, SQUASH_OK) << Squash().SquashLastError();

    std::string output;
    // The password is joined to the switch as one argument. Without a password this is a bare
    // "-p", which lets the same 7z command lines serve all three cases.
    std::string password = std::string("-p") + (c.Password ? c.Password : "");
    EXPECT_EQ(RunTool({"7z", "t", password, archive.string()}, &output), 0) << output;
    if (c.Password == nullptr) { // Info-ZIP's unzip knows no AES
      EXPECT_EQ(RunTool({"unzip", "-t", archive.string()}, &output), 0) << output;
    }
    // Each case unpacks into its own folder, such as "stored-7z", so files left by one case cannot
    // fill gaps in the next.
    fs::path peer = Dir / (std::string(c.Name) + "-7z");
    ASSERT_EQ(RunTool({"7z", "x", "-y", password, "-o" + peer.string(), archive.string()}, &output), 0) << output;
    EXPECT_EQ(ReadTree(peer), ReadTree(Source()));
  }
}

TEST_F(ZipInteropTest, StoreDirReallyStoresAndCompressDirDeflates) {
  fs::path stored = Dir / "stored.zip";
  fs::path deflated = Dir / "deflated.zip";
  ASSERT_EQ(Squash().StoreDir(stored.c_str(), Source().c_str()), SQUASH_OK);
  ASSERT_EQ(Squash().CompressDir(deflated.c_str(), Source().c_str()), SQUASH_OK);
  // Python's zipfile reports method 0 for stored and 8 for deflated entries. The set folds equal
  // methods together, so "0" or "8" alone means that all files share that method, while a mixed
  // archive would print "0 8". Folders are skipped because they carry no data to compress.
  const char* methods = "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "print(' '.join(sorted({str(i.compress_type) for i in z.infolist()"
                        " if not i.is_dir()})))\n";
  std::string output;
  ASSERT_EQ(RunPython(methods, {stored.string()}, &output), 0) << output;
  EXPECT_EQ(output, "0\n");
  ASSERT_EQ(RunPython(methods, {deflated.string()}, &output), 0) << output;
  EXPECT_EQ(output, "8\n");
}

TEST_F(ZipInteropTest, EntriesAreNamedRelativeToTheSourceWithEmptyFolders) {
  fs::path archive = Dir / "names.zip";
  // The trailing slash must not change the entry names: they start below the source folder,
  // without a "src/" in front.
  ASSERT_EQ(Squash().CompressDir(archive.c_str(), (Source().string() + "/").c_str()), SQUASH_OK);
  std::string output;
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "print('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))\n",
                      {archive.string()}, &output),
            0)
      << output;
  // Python sorts by code point, so "sub/Grüße.txt" comes before "sub/b.txt": 'G' is 0x47 and 'b'
  // is 0x62.
  EXPECT_EQ(output, "a.txt\nempty/\nnoise.bin\nsub/\nsub/Grüße.txt\nsub/b.txt\nsub/deeper/\n"
                    "sub/deeper/c.dat\ntext.log\n");
}

TEST_F(ZipInteropTest, ExtractsArchivesOfThePeersLike7z) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Command; // run in the source folder, archive and "." appended
    const char* Password;
  };
  std::vector<TCase> cases = {
      {"zip", {"zip", "-q", "-r"}, nullptr},
      {"zip-traditional", {"zip", "-q", "-r", "-P", "tr4d"}, "tr4d"},
      {"7z-aes", {"7z", "a", "-tzip", "-mem=AES256", "-pa3s!"}, "a3s!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::path archive = Dir / (std::string(c.Name) + ".zip");
    std::vector<std::string> command = c.Command;
    command.push_back(archive.string());
    command.push_back(".");
    std::string output;
    // The shell takes the first argument after the script as $0 and the rest as "$@". For the zip
    // case it changes into the source folder and then runs zip -q -r <archive> "." there. The
    // archive path has to be absolute, since it is resolved after the cd.
    std::vector<std::string> inSource{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", Source().string()};
    inSource.insert(inSource.end(), command.begin(), command.end());
    ASSERT_EQ(RunTool(inSource, &output), 0) << output;

    fs::path ours = Dir / (std::string(c.Name) + "-ours");
    ASSERT_EQ(Squash().ExtractFilePW(archive.c_str(), ours.c_str(), c.Password), SQUASH_OK)
        << Squash().SquashLastError();
    fs::path peer = Dir / (std::string(c.Name) + "-7z");
    std::string password = std::string("-p") + (c.Password ? c.Password : "");
    ASSERT_EQ(RunTool({"7z", "x", "-y", password, "-o" + peer.string(), archive.string()}, &output), 0) << output;
    // Agreeing with 7z alone would miss a file that both sides lose, so the result is also
    // compared with the source tree.
    EXPECT_EQ(ReadTree(ours), ReadTree(peer));
    EXPECT_EQ(ReadTree(ours), ReadTree(Source()));
  }
}

TEST_F(ZipInteropTest, PasswordMistakesAnswerTheirCode) {
  fs::path archive = Dir / "locked.zip";
  ASSERT_EQ(Squash().CompressDirPW(archive.c_str(), Source().c_str(), "right"), SQUASH_OK);
  // All attempts share this target: the three refused ones must not keep the last one, with the
  // right password, from unpacking the complete tree.
  fs::path target = Dir / "out";
  EXPECT_EQ(Squash().ExtractFilePW(archive.c_str(), target.c_str(), "wrong"), SQUASH_BAD_PASSWORD);
  EXPECT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_BAD_PASSWORD);
  EXPECT_EQ(Squash().ExtractFilePW(archive.c_str(), target.c_str(), "   "), SQUASH_BAD_PASSWORD)
      << "blanks are no password";
  EXPECT_TRUE(FilesContaining(target, ".part").empty());
  ASSERT_EQ(Squash().ExtractFilePW(archive.c_str(), target.c_str(), "right"), SQUASH_OK);
  EXPECT_EQ(ReadTree(target), ReadTree(Source()));
}

TEST_F(ZipInteropTest, BlankPasswordPacksWithoutEncryption) {
  fs::path archive = Dir / "open.zip";
  ASSERT_EQ(Squash().CompressDirPW(archive.c_str(), Source().c_str(), " \t"), SQUASH_OK);
  std::string output;
  // unzip is given no password here, so its success shows that blanks and tabs count as no
  // password when packing too.
  EXPECT_EQ(RunTool({"unzip", "-t", archive.string()}, &output), 0) << output;
}

} // namespace
