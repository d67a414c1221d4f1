// Argument checks, progress, cancel and failures of the archive exports.

#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace quil::test::squash;

namespace {

// One progress call as received. The names are copied into strings, so a record doesn't depend on
// the caller's buffers after the callback returns.
struct TCall {
  std::string File;
  std::string Directory;
  int FileProgress;
  int ArchiveProgress;
  std::thread::id Thread;
};

// Records every progress call; aborts at call number AbortAt (1-based, 0: never).
struct TRecorder {
  // Progress arrives on a worker thread as well as on the calling thread, so each callback takes
  // this lock before it touches Calls.
  std::mutex Lock;
  std::vector<TCall> Calls;
  std::size_t AbortAt = 0;

  static void Item(void* AContext, const char* AFile, const char* ADirectory, uint8_t AFileProgress,
                   uint8_t AArchiveProgress, bool* AAbort) {
    auto* self = static_cast<TRecorder*>(AContext);
    std::lock_guard lock(self->Lock);
    self->Calls.push_back({AFile, ADirectory, AFileProgress, AArchiveProgress, std::this_thread::get_id()});
    // The call is recorded before the comparison, so the aborting call is counted too: with
    // AbortAt 2, Calls holds two entries when the abort is raised. The size is at least 1 here,
    // which is why 0 never aborts.
    if (self->Calls.size() == self->AbortAt)
      *AAbort = true;
  }
  static void Percent(void* AContext, uint8_t APercent, bool* AAbort) {
    // Brings the callback that carries only a percent into the same record: empty names and the
    // one value in both progress fields.
    Item(AContext, "", "", APercent, APercent, AAbort);
  }
};

class ArchiveApiTest : public ::testing::Test {
protected:
  // Each test starts with a fresh sample tree and an archive packed from it, so a broken
  // CompressDir fails here before any test body runs.
  void SetUp() override {
    MakeSampleTree(Source());
    ASSERT_EQ(Squash().CompressDir(Archive().c_str(), Source().c_str()), SQUASH_OK);
  }
  fs::path Source() const { return Dir / "src"; }
  fs::path Archive() const { return Dir / "sample.zip"; }
  quil::test::TempDir Dir;
};

TEST_F(ArchiveApiTest, ArgumentChecksAnswerTheirCodesAndTheLaterCheckWins) {
  std::string archive = Archive().string();
  std::string missing = (Dir / "missing.zip").string();
  std::string target = (Dir / "t").string();
  std::string source = Source().string();
  std::string newArchive = (Dir / "new.zip").string();
  std::string rootLink = (Dir / "root").string();
  // A path that only turns out to be the root once the link is resolved, so comparing the spelling
  // with "/" would not be enough to pass the cases that use it.
  fs::create_directory_symlink("/", rootLink);
  struct TCase {
    const char* What;
    int Actual;
    int Expected;
  };
  const auto& s = Squash();
  // All the calls run while this list is being built, before the first comparison. Where two
  // arguments are bad, the expected code shows which check decides: ExtractFile("", "") answers
  // SQUASH_TARGET_BLANK, although a blank archive alone answers SQUASH_NOT_FOUND.
  for (const TCase& c : {
           TCase{"extract blank archive", s.ExtractFile("  ", target.c_str()), SQUASH_NOT_FOUND},
           TCase{"extract missing archive", s.ExtractFile(missing.c_str(), target.c_str()), SQUASH_NOT_FOUND},
           TCase{"extract blank target", s.ExtractFile(archive.c_str(), " "), SQUASH_TARGET_BLANK},
           TCase{"extract both blank", s.ExtractFile("", ""), SQUASH_TARGET_BLANK},
           TCase{"extract null", s.ExtractFile(nullptr, nullptr), SQUASH_TARGET_BLANK},
           TCase{"iso blank target", s.ExtractIsoFile(archive.c_str(), ""), SQUASH_TARGET_BLANK},
           TCase{"udf missing image", s.ExtractUdfFile(missing.c_str(), target.c_str()), SQUASH_NOT_FOUND},
           TCase{"compress blank source", s.CompressDir(newArchive.c_str(), ""), SQUASH_SOURCE_BLANK},
           TCase{"compress missing source", s.CompressDir(newArchive.c_str(), (Dir / "nope").c_str()),
                 SQUASH_NOT_FOUND},
           TCase{"compress blank archive", s.CompressDir(" ", source.c_str()), SQUASH_TARGET_BLANK},
           TCase{"compress all blank", s.StoreDir("", ""), SQUASH_TARGET_BLANK},
           TCase{"extract into the root", s.ExtractFile(archive.c_str(), "/"), SQUASH_TARGET_BLANK},
           TCase{"extract into the root spelt long", s.ExtractFilePW(archive.c_str(), "//tmp/..", ""),
                 SQUASH_TARGET_BLANK},
           TCase{"extract into a link to the root", s.ExtractFile(archive.c_str(), rootLink.c_str()),
                 SQUASH_TARGET_BLANK},
           TCase{"iso into the root", s.ExtractIsoFile(archive.c_str(), "/."), SQUASH_TARGET_BLANK},
           TCase{"compress the root", s.CompressDir(newArchive.c_str(), "/"), SQUASH_SOURCE_BLANK},
           TCase{"store the root spelt long", s.StoreDir(newArchive.c_str(), "/./"), SQUASH_SOURCE_BLANK},
           TCase{"compress a link to the root", s.CompressDir(newArchive.c_str(), rootLink.c_str()),
                 SQUASH_SOURCE_BLANK},
           TCase{"compress the root, archive blank", s.CompressDir("", "/"), SQUASH_TARGET_BLANK},
           TCase{"mask blank does nothing", s.ExtractFilesFromZip(archive.c_str(), " ", target.c_str()), SQUASH_OK},
           TCase{"mask blank does nothing either", s.FExtractFilesFromZip(archive.c_str(), "", target.c_str()),
                 SQUASH_OK},
           TCase{"mask into the root", s.ExtractFilesFromZip(archive.c_str(), "*.*", "/"), SQUASH_TARGET_BLANK},
           TCase{"mask target blank", s.ExtractFilesFromZip(archive.c_str(), "*.*", ""), SQUASH_TARGET_BLANK},
       }) {
    EXPECT_EQ(c.Actual, c.Expected) << c.What;
  }
  // Checked after every call in the table, so neither a refused call nor a blank mask that answers
  // SQUASH_OK may have created the target folder.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(newArchive));
}

TEST_F(ArchiveApiTest, CompressingOntoAnExistingArchiveLeavesItAlone) {
  std::string before = ReadFile(Archive());
  EXPECT_EQ(Squash().CompressDir(Archive().c_str(), Source().c_str()), SQUASH_ARCHIVE_EXISTS);
  // The message is read straight after the failing call and compared in full, so its wording and
  // the quoted path are part of what callers can rely on.
  EXPECT_EQ(std::string(Squash().SquashLastError()), "File \"" + Archive().string() + "\" already exists.");
  // The argument order differs between the two exports: CompressFile takes the source first and
  // the archive second, CompressDir the archive first.
  EXPECT_FALSE(Squash().CompressFile((Source() / "a.txt").c_str(), Archive().c_str()));
  EXPECT_EQ(ReadFile(Archive()), before);
}

TEST_F(ArchiveApiTest, ExtractionProgressNamesEntriesOnTheWorkerAndEndsWithOneFullCall) {
  TRecorder recorder;
  fs::path target = Dir / "out";
  ASSERT_EQ(Squash().ExtractFileWCallBack(Archive().c_str(), target.c_str(), &TRecorder::Item, &recorder), SQUASH_OK);
  ASSERT_GE(recorder.Calls.size(), 2u);
  const TCall& last = recorder.Calls.back();
  EXPECT_EQ(last.File, "");
  EXPECT_EQ(last.Directory, "");
  EXPECT_EQ(last.FileProgress, 100);
  EXPECT_EQ(last.ArchiveProgress, 100);
  // The closing call comes on the thread that called the export, unlike the entry calls checked in
  // the loop below.
  EXPECT_EQ(last.Thread, std::this_thread::get_id());

  bool sawRoot = false, sawDeeper = false;
  int previous = 0;
  // Stops one short of the end to leave out the closing call, which has empty names and runs on
  // another thread than the rest. The size check above keeps at least one entry call in the loop.
  for (std::size_t i = 0; i + 1 < recorder.Calls.size(); ++i) {
    const TCall& c = recorder.Calls[i];
    EXPECT_NE(c.Thread, std::this_thread::get_id()) << "progress runs on the worker";
    EXPECT_EQ(c.FileProgress, c.ArchiveProgress);
    // The percent may repeat from one call to the next but must not fall.
    EXPECT_GE(c.ArchiveProgress, previous);
    previous = c.ArchiveProgress;
    // The flags collect over all calls, since the order of entries is not fixed here. A file at
    // the top has an empty directory, and a deeper one has its path with forward slashes and a
    // trailing slash.
    sawRoot |= c.File == "a.txt" && c.Directory.empty();
    sawDeeper |= c.File == "c.dat" && c.Directory == "sub/deeper/";
  }
  EXPECT_TRUE(sawRoot);
  EXPECT_TRUE(sawDeeper);
  EXPECT_EQ(ReadTree(target), ReadTree(Source()));
}

TEST_F(ArchiveApiTest, CompressionProgressHasNoNamesAndTheSamePercentTwice) {
  TRecorder recorder;
  fs::path archive = Dir / "progress.zip";
  ASSERT_EQ(Squash().CompressDirWCallBack(archive.c_str(), Source().c_str(), &TRecorder::Item, &recorder), SQUASH_OK);
  ASSERT_GE(recorder.Calls.size(), 2u);
  for (std::size_t i = 0; i + 1 < recorder.Calls.size(); ++i) {
    EXPECT_EQ(recorder.Calls[i].File, "");
    // While packing, the directory is "/" on each call but the last. The closing call has an empty
    // one, which tells the two apart.
    EXPECT_EQ(recorder.Calls[i].Directory, "/");
    EXPECT_EQ(recorder.Calls[i].FileProgress, recorder.Calls[i].ArchiveProgress);
  }
  EXPECT_EQ(recorder.Calls.back().Directory, "");
  EXPECT_EQ(recorder.Calls.back().ArchiveProgress, 100);
}

TEST_F(ArchiveApiTest, CancelAnswersMinusTwoAndLeavesNothingHalfWritten) {
  {
    SCOPED_TRACE("extract");
    TRecorder recorder;
    // Aborting at the second call lets extraction get under way first, so there can be partial
    // output to clean up.
    recorder.AbortAt = 2;
    fs::path target = Dir / "cancelled";
    EXPECT_EQ(Squash().ExtractFileWCallBack(Archive().c_str(), target.c_str(), &TRecorder::Item, &recorder),
              SQUASH_CANCELLED);
    // A closing call after the abort would make this three.
    EXPECT_EQ(recorder.Calls.size(), 2u) << "no closing call after a cancel";
    EXPECT_TRUE(FilesContaining(target, ".part").empty());
    // Fewer entries than in the source show that the cancel really cut the work short and didn't
    // just change the answer.
    EXPECT_LT(ReadTree(target).size(), ReadTree(Source()).size());
  }
  {
    SCOPED_TRACE("compress");
    TRecorder recorder;
    recorder.AbortAt = 1;
    fs::path folder = Dir / "packs";
    fs::path archive = folder / "cancelled.zip";
    EXPECT_EQ(Squash().CompressDirWCallBack(archive.c_str(), Source().c_str(), &TRecorder::Item, &recorder),
              SQUASH_CANCELLED);
    // The test never creates this folder, and is_empty throws on a missing path, so the check also
    // needs the export to have made the folder before the cancel.
    EXPECT_TRUE(fs::is_empty(folder)) << "no archive and no temporary file";
  }
  {
    SCOPED_TRACE("single file");
    TRecorder recorder;
    recorder.AbortAt = 1;
    fs::path archive = Dir / "one.zip";
    EXPECT_FALSE(Squash().CompressFileWCallback((Source() / "noise.bin").c_str(), archive.c_str(), &TRecorder::Percent,
                                                &recorder));
    EXPECT_FALSE(fs::exists(archive));
  }
}

TEST_F(ArchiveApiTest, DamagedArchivesAnswerNegativeCodes) {
  std::string good = ReadFile(Archive());
  std::string noise = ReadFile(Source() / "noise.bin");
  // Finds the file's contents inside the archive by their first 64 bytes. This works only because
  // the noise is stored uncompressed, and the assertion guards that.
  auto at = good.find(noise.substr(0, 64));
  ASSERT_NE(at, std::string::npos) << "noise is stored as it is";
  std::string flipped = good;
  // XOR with a non-zero value is sure to change the byte. The change lies 1000 bytes into the
  // stored contents, so the archive still opens and the damage only shows when the file is
  // extracted, hence SQUASH_FAILED and not SQUASH_UNREADABLE.
  flipped[at + 1000] = static_cast<char>(flipped[at + 1000] ^ 0x55);
  struct TCase {
    const char* Name;
    std::string Bytes;
    int Expected;
  };
  for (const TCase& c : {TCase{"checksum", flipped, SQUASH_FAILED},
                         TCase{"truncated", good.substr(0, good.size() / 2), SQUASH_UNREADABLE},
                         TCase{"no archive", "just some text, no archive at all", SQUASH_UNREADABLE},
                         TCase{"empty", "", SQUASH_UNREADABLE}}) {
    SCOPED_TRACE(c.Name);
    fs::path archive = Dir / (std::string(c.Name) + ".zip");
    WriteFile(archive, c.Bytes);
    fs::path target = Dir / (std::string(c.Name) + "-out");
    EXPECT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), c.Expected);
    EXPECT_NE(std::string(Squash().SquashLastError()), "");
    // The same archive and target again through the extended export, with null for its last three
    // arguments: the answer must not depend on a callback being given.
    EXPECT_EQ(Squash().ExtractFilePWWCallBackEx(archive.c_str(), target.c_str(), nullptr, nullptr, nullptr),
              c.Expected);
    EXPECT_TRUE(FilesContaining(target, ".part").empty());
    if (std::string(c.Name) == "checksum") {
      // Extraction may keep intact files it has already written, so only the damaged one is
      // required to be absent.
      EXPECT_FALSE(fs::exists(target / "noise.bin")) << "a damaged file is not kept";
    }
  }
}

TEST_F(ArchiveApiTest, CompressFileHoldsOneEntryNamedByTheFile) {
  TRecorder recorder;
  fs::path archive = Dir / "single.zip";
  ASSERT_TRUE(Squash().CompressFileWCallback((Source() / "sub" / "b.txt").c_str(), archive.c_str(), &TRecorder::Percent,
                                             &recorder));
  ASSERT_FALSE(recorder.Calls.empty());
  EXPECT_EQ(recorder.Calls.back().ArchiveProgress, 100);
  fs::path target = Dir / "single";
  ASSERT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_OK);
  // The entry carries the bare file name: sub/b.txt comes out as b.txt, with no sub folder.
  EXPECT_EQ(ReadTree(target), (TTree{{"b.txt", "bravo\n"}}));
  EXPECT_FALSE(Squash().CompressFile((Source() / "none").c_str(), (Dir / "x.zip").c_str()));
  EXPECT_FALSE(Squash().CompressFile("", (Dir / "x.zip").c_str()));
}

TEST_F(ArchiveApiTest, MaskExtractionMatchesWholeStoredNamesIgnoringCase) {
  fs::path target = Dir / "masked";
  // The mask is held against the whole stored name, and its * also spans slashes: "*.TXT" picks up
  // sub/b.txt as well as a.txt. The sub/ entry in the expected tree is the folder those files
  // need.
  ASSERT_EQ(Squash().ExtractFilesFromZip(Archive().c_str(), "*.TXT", target.c_str()), SQUASH_OK);
  EXPECT_EQ(ReadTree(target),
            (TTree{{"a.txt", "alpha\n"}, {"sub/", ""}, {"sub/Grüße.txt", "umlaut\n"}, {"sub/b.txt", "bravo\n"}}));
  fs::path all = Dir / "all";
  ASSERT_EQ(Squash().FExtractFilesFromZip(Archive().c_str(), "*.*", all.c_str()), SQUASH_OK);
  EXPECT_EQ(ReadTree(all), ReadTree(Source()));
}

TEST_F(ArchiveApiTest, CallsOnSeveralThreadsAtOnceKeepToThemselves) {
  std::vector<std::thread> threads;
  // The vectors get their full size up front and each thread writes only its own element, so no
  // lock is needed. The start value -99 makes a slot that was never written fail the comparison
  // with SQUASH_OK.
  std::vector<int> packed(4, -99), unpacked(4, -99);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      fs::path archive = Dir / ("parallel" + std::to_string(i) + ".zip");
      packed[static_cast<std::size_t>(i)] = Squash().CompressDir(archive.c_str(), Source().c_str());
      unpacked[static_cast<std::size_t>(i)] =
          Squash().ExtractFile(archive.c_str(), (Dir / ("parallel" + std::to_string(i))).c_str());
    });
  // The joins must come before the results are read, and also before the vectors go out of scope,
  // as the threads hold references to them.
  for (auto& t : threads)
    t.join();
  TTree expected = ReadTree(Source());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(packed[static_cast<std::size_t>(i)], SQUASH_OK);
    EXPECT_EQ(unpacked[static_cast<std::size_t>(i)], SQUASH_OK);
    EXPECT_EQ(ReadTree(Dir / ("parallel" + std::to_string(i))), expected);
  }
}

TEST_F(ArchiveApiTest, AnArchiveInsideItsSourceIsNotPackedIntoItself) {
  // Taken before packing, because afterwards the source also contains self.zip. The comparison at
  // the end then fails if the archive, finished or half written, was packed as an entry.
  TTree expected = ReadTree(Source());
  fs::path archive = Source() / "sub" / "self.zip";
  ASSERT_EQ(Squash().CompressDir(archive.c_str(), Source().c_str()), SQUASH_OK);
  fs::path target = Dir / "self";
  ASSERT_EQ(Squash().ExtractFile(archive.c_str(), target.c_str()), SQUASH_OK);
  EXPECT_EQ(ReadTree(target), expected);
}

TEST_F(ArchiveApiTest, ExtractionReplacesExistingFiles) {
  fs::path target = Dir / "again";
  // The old text is longer than the six bytes of "alpha\n", so writing over it without cutting the
  // file would leave a tail behind and fail the comparison.
  WriteFile(target / "a.txt", "old content that is longer than the new one");
  ASSERT_EQ(Squash().ExtractFile(Archive().c_str(), target.c_str()), SQUASH_OK);
  EXPECT_EQ(ReadFile(target / "a.txt"), "alpha\n");
}

} // namespace
