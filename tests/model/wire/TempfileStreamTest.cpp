/*
 * Follows a received-data file from creation to its end: where it is put, its name and mode, and
 * whether it is deleted with its stream or moved to a permanent place. GetTempFileStream opens the
 * file, WriteBuffer fills it, and then either the release of the stream or CloseAndMoveTo decides
 * what stays on disk. The tests copy the file name before they release the stream, because
 * afterwards there is no object left to ask. Results are checked in the file system.
 */
#include "model/wire/TempfileStream.h"
#include "core/osutils/TempFile.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/WindowsErrors.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quil;
namespace fs = std::filesystem;

namespace {

using quil::test::FileText;

// A file called just ".part" has no extension for std::filesystem, so the first test fails and
// front() is not reached with an empty stem.
bool IsPartName(const fs::path& APath) {
  TGUID guid;
  return APath.extension() == ".part" && APath.stem().string().front() == '{' &&
         TGUID::TryParse(APath.stem().string(), guid);
}

} // namespace

TEST(TempFileStream, ABlankDirectoryMeansThePrivatePacketsFolder) {
  for (const std::string dir : {"", "   "}) {
    auto stream = GetTempFileStream(dir);
    const fs::path name = stream->GetFileName();
    // parent_path() drops the trailing slash that PacketsDirectory() carries, so it is put back
    // before comparing.
    EXPECT_EQ(PacketsDirectory(), name.parent_path().string() + "/");
    EXPECT_EQ(PrivateTempPath() + "packets/", PacketsDirectory());
    EXPECT_TRUE(IsPartName(name)) << name;
    EXPECT_TRUE(stream->GetCanBeDeleted());
    struct stat info {};
    ASSERT_EQ(0, ::stat(name.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777) << "received data is for this user only";
    // Two levels up from the file is the private temporary folder that holds packets/.
    ASSERT_EQ(0, ::stat(name.parent_path().parent_path().c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
  }
}

TEST(TempFileStream, UsesTheCallersDirectoryOrFallsBackWhenItCannotBeMade) {
  quil::test::TempDir dir;
  auto inside = GetTempFileStream((dir / "a/b").string());
  EXPECT_EQ((dir / "a/b").string(), fs::path(inside->GetFileName()).parent_path().string());

  // A plain file in the middle of the path stops the directory from being made even for root, whom
  // permission bits would not stop.
  std::ofstream(dir / "file") << "x";
  auto fallback = GetTempFileStream((dir / "file/sub").string());
  EXPECT_EQ(PacketsDirectory(), fs::path(fallback->GetFileName()).parent_path().string() + "/");
}

TEST(TempFileStream, IsDeletedWhenFreedUnlessTold) {
  auto stream = GetTempFileStream("");
  const std::string name = stream->GetFileName();
  stream.reset();
  EXPECT_FALSE(fs::exists(name));

  stream = GetTempFileStream("");
  const std::string kept = stream->GetFileName();
  stream->SetCanBeDeleted(false);
  stream.reset();
  EXPECT_TRUE(fs::exists(kept));
  fs::remove(kept);
}

TEST(TempFileStream, CloseAndMoveToMakesThePermanentFile) {
  quil::test::TempDir dir;
  auto stream = GetTempFileStream("");
  const std::string name = stream->GetFileName();
  stream->WriteBuffer("payload");
  // The folder "new" does not exist yet, so the move has to make it.
  stream->CloseAndMoveTo((dir / "new/target.bin").string());
  // Deletion on release must not follow the file to its new place.
  stream.reset();
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ("payload", FileText(dir / "new/target.bin"));
}

TEST(TempFileStream, AFailedMoveKeepsTheDataAndTheTarget) {
  quil::test::TempDir dir;
  std::ofstream(dir / "target.bin") << "old";
  auto stream = GetTempFileStream("");
  const std::string name = stream->GetFileName();
  stream->WriteBuffer("new data");
  try {
    stream->CloseAndMoveTo((dir / "target.bin").string());
    FAIL() << "moved onto an existing file";
  } catch (const EOSError& e) {
    EXPECT_EQ(ERROR_ALREADY_EXISTS, e.ErrorCode());
    EXPECT_NE(e.Message().find("Cannot create a file when that file already exists"), std::string::npos);
  }
  EXPECT_EQ("old", FileText(dir / "target.bin"));
  EXPECT_EQ("new data", FileText(name)) << "the received data is still there";
  stream->CloseAndMoveTo((dir / "second.bin").string());
  EXPECT_EQ("new data", FileText(dir / "second.bin")) << "and can be moved elsewhere";
}
