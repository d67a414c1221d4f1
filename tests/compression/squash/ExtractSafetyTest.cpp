// Hostile archives never write outside the target, links are neither extracted nor followed.

#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quil::test::squash;

namespace {

// Writes a ZIP whose entries are (name, unix mode, content) as given, without any checks.
void MakeZip(const fs::path& AArchive, const std::vector<std::tuple<std::string, unsigned, std::string>>& AEntries) {
  // Three arguments for each entry after the archive path. The content is an argument itself, so
  // it has to be short and free of zero bytes.
  std::vector<std::string> args{AArchive.string()};
  for (const auto& [name, mode, content] : AEntries) {
    args.push_back(name);
    // The mode is passed in decimal, as int() reads it in the script: 0100644 becomes "33188".
    args.push_back(std::to_string(mode));
    args.push_back(content);
  }
  std::string output;
  // The upper 16 bits of external_attr hold the Unix mode, file type included, which is how an
  // entry becomes a symbolic link. ZipInfo takes the name as given, so "../" and backslashes reach
  // the archive.
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                      "a = sys.argv[2:]\n"
                      "for i in range(0, len(a), 3):\n"
                      "    info = zipfile.ZipInfo(a[i])\n"
                      "    info.external_attr = int(a[i + 1]) << 16\n"
                      "    z.writestr(info, a[i + 2])\n"
                      "z.close()\n",
                      args, &output),
            0)
      << output;
}

class ExtractSafetyTest : public ::testing::Test {
protected:
  quil::test::TempDir Dir;
};

TEST_F(ExtractSafetyTest, EntriesLeavingTheTargetOrLinksRefuseTheWholeArchive) {
  // A sibling of the target, so "../outside/evil.txt" would land exactly here. It has to exist,
  // since is_empty throws on a missing path.
  fs::path outside = Dir / "outside";
  fs::create_directories(outside);
  // The leading digits are the file type: 0100000 marks a regular file, 0120000 a symbolic link.
  const unsigned file = 0100644;
  const unsigned link = 0120777;
  struct TCase {
    const char* Name;
    std::string Entry;
    unsigned Mode;
    std::string Content;
  };
  // The paths reach the same folder by different routes. "sub/../../outside/evil.txt" goes one
  // level down and two up, ending one above the target, so a check of the first part alone would
  // miss it. For the links, the content is the link's destination.
  std::vector<TCase> cases = {
      {"parent", "../outside/evil.txt", file, "x"},
      {"parent inside", "sub/../../outside/evil.txt", file, "x"},
      {"parent backslash", "sub\\..\\..\\outside\\evil.txt", file, "x"},
      {"absolute", (outside / "evil.txt").string(), file, "x"},
      {"absolute backslash", "\\outside\\evil.txt", file, "x"},
      {"drive letter", "C:/outside/evil.txt", file, "x"},
      {"symlink", "link", link, "../outside"},
      {"symlink to absolute", "abs", link, outside.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::path archive = Dir / "hostile.zip";
    fs::remove(archive);
    // A harmless entry first: nothing at all may be written.
    MakeZip(archive, {{"fine.txt", file, "ok"}, {c.Entry, c.Mode, c.Content}});
    fs::path target = Dir / "target";
    // Each case starts without a target. The checks below therefore also require that a refused
    // extraction has created the folder, as is_empty would throw otherwise.
    fs::remove_all(target);
    EXPECT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_UNSAFE_ENTRY);
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(fs::is_empty(outside));
    // Extraction by file pattern is a separate export and has to refuse the same archive as a
    // whole, including the entry that is fine.
    EXPECT_EQ(Squash().ExtractFilesFromZip(archive.c_str(), "*.*", target.c_str()), SQUASH_UNSAFE_ENTRY);
    EXPECT_TRUE(fs::is_empty(target));
  }
}

TEST_F(ExtractSafetyTest, PartFilesOfEndedExtractionsAreRemovedByTheNext) {
  // Yields a process number that no longer belongs to a running process. The child leaves through
  // _exit so that it runs none of the test program's exit handlers, and waitpid reaps it, because
  // an unreaped child still counts as existing.
  const pid_t ended = fork();
  if (ended == 0)
    _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const fs::path target = Dir / "target";
  fs::create_directories(target / "sub");
  const std::string hex = "-0123456789abcdef.part";
  // One name carries no process number, the other that of the ended child. They lie in the target
  // and in a subfolder, and the archive below writes to both places.
  const std::vector<fs::path> stale = {target / ".squash-0123456789abcdef.part",
                                       target / "sub" / (".squash-" + std::to_string(ended) + hex)};
  // Parts of processes still at work, and names that only look alike.
  const std::vector<fs::path> kept = {target / (".squash-" + std::to_string(getppid()) + hex),
                                      target / (".squash-" + std::to_string(getpid()) + hex),
                                      target / ".squash-notes.part", target / "sub" / "x.squash-0123456789abcdef.part"};
  for (const auto& path : stale)
    WriteFile(path, std::string(4096, 'p'));
  for (const auto& path : kept)
    WriteFile(path, "mine");
  const fs::path archive = Dir / "next.zip";
  // The entry in "sub" makes the extraction work in the subfolder as well, where one stale file
  // and one lookalike wait.
  MakeZip(archive, {{"fine.txt", 0100644, "ok"}, {"sub/inner.txt", 0100644, "in"}});
  ASSERT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_OK);
  EXPECT_EQ(ReadFile(target / "sub" / "inner.txt"), "in");
  for (const auto& path : stale)
    EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept)
    EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(ExtractSafetyTest, BackslashSeparatesFoldersAndDotPartsDropOut) {
  fs::path archive = Dir / "windows.zip";
  MakeZip(archive, {{"dir\\file.txt", 0100644, "one"}, {"./dot/./two.txt", 0100644, "two"}});
  fs::path target = Dir / "target";
  ASSERT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_OK) << Squash().SquashLastError();
  // "dir\file.txt" becomes a folder with a file in it, and "./dot/./two.txt" shrinks to
  // "dot/two.txt". Comparing whole trees also rules out a file with a backslash in its name.
  EXPECT_EQ(ReadTree(target), (TTree{{"dir/", ""}, {"dir/file.txt", "one"}, {"dot/", ""}, {"dot/two.txt", "two"}}));
}

TEST_F(ExtractSafetyTest, LinksAlreadyInTheTargetAreNotFollowed) {
  fs::path outside = Dir / "outside";
  fs::path target = Dir / "target";
  fs::create_directories(outside);
  fs::create_directories(target);
  // Two links lead out of the target: a folder link in the path of sub/inner.txt and a file link
  // at the place of file.txt.
  fs::create_directory_symlink(outside, target / "sub");
  fs::create_symlink(outside / "file.txt", target / "file.txt");
  fs::path archive = Dir / "plain.zip";
  MakeZip(archive, {{"file.txt", 0100644, "replaced"}, {"sub/inner.txt", 0100644, "x"}});
  // The folder link makes the whole extraction fail. The entry file.txt comes before it in the
  // archive, yet its link must still be there afterwards.
  EXPECT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_FAILED);
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_symlink(target / "file.txt")) << "a failed extraction leaves the target as it was";

  // Writes the archive anew without the "sub" entry, so what is left is the file link, which may
  // be replaced.
  MakeZip(archive, {{"file.txt", 0100644, "replaced"}});
  EXPECT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_OK);
  EXPECT_TRUE(fs::is_empty(outside));
  // The file link itself was replaced by the file, not written through.
  EXPECT_FALSE(fs::is_symlink(target / "file.txt"));
  EXPECT_EQ(ReadFile(target / "file.txt"), "replaced");
}

TEST_F(ExtractSafetyTest, SetIdBitsAreDroppedAndAccessBitsKept) {
  fs::path archive = Dir / "modes.zip";
  // 0106755 is a regular file with the set-user-ID and set-group-ID bits and access 755; 0102775
  // has the set-group-ID bit and access 775.
  MakeZip(archive, {{"tool", 0106755, "#!/bin/sh\n"}, {"shared", 0102775, "x"}, {"plain", 0100640, "y"}});
  fs::path target = Dir / "target";
  ASSERT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_OK);
  auto mode = [&](const char* AName) {
    struct stat st {};
    EXPECT_EQ(::stat((target / AName).c_str(), &st), 0);
    // Keeps the access, set-ID and sticky bits and drops the file type.
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode("tool") & 07000, 0u);
  EXPECT_EQ(mode("tool") & 0700, 0700u);
  EXPECT_EQ(mode("shared") & 07000, 0u);
  // The mask leaves the group bits out of the check: 0640 & 0707 is 0600, so the owner may read
  // and write and others have no access.
  EXPECT_EQ(mode("plain") & 0707, 0600u);
}

TEST_F(ExtractSafetyTest, CompressionFollowsNoLinkOutOfTheSourceTree) {
  fs::path source = Dir / "src";
  fs::path outside = Dir / "outside";
  WriteFile(source / "a.txt", "inside");
  WriteFile(outside / "secret.txt", "outside");
  // Two links lead out of the source, one to a file and one to a folder, and a third stays inside
  // it.
  fs::create_symlink(outside / "secret.txt", source / "out-file");
  fs::create_directory_symlink(outside, source / "out-dir");
  fs::create_symlink(source / "a.txt", source / "in-file");
  fs::path archive = Dir / "links.zip";
  ASSERT_EQ(Squash().CompressDir(archive.c_str(), source.c_str()), SQUASH_OK);
  fs::path target = Dir / "target";
  ASSERT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_OK);
  // The inner link arrives under its own name with the content of a.txt. The outer two are missing
  // altogether, and their presence in the source does not make the compression fail.
  EXPECT_EQ(ReadTree(target), (TTree{{"a.txt", "inside"}, {"in-file", "inside"}}));
}

} // namespace
