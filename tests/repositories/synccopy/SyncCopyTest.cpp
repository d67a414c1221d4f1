/*
 * Checks how TSyncCopy decides between copying, skipping, resuming and restarting, and what it
 * leaves on disk in each case. A copy grows in a partial file, the target's name plus "~", and
 * replaces the target only when complete; several tests stop it midway and inspect that file. The
 * fixture records the copier's events and throttle waits, and the waits advance a fake clock, so
 * timing is checked without real delays. One test has a child process killed in mid-copy to show
 * that a resume needs nothing from the earlier process's memory.
 */
#include "repositories/synccopy/SyncCopy.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace quil {
namespace {

namespace fs = std::filesystem;

// The same size and seed give the same bytes on each call, so a test can rebuild content or, with
// another seed, get different content of equal size.
std::string Pattern(std::size_t ASize, unsigned ASeed) {
  std::mt19937 LGen(ASeed);
  std::string LText(ASize, '\0');
  for (auto& LChar : LText)
    LChar = static_cast<char>(LGen());
  return LText;
}

// Sets a fixed modification time, since the copier's view of "same file" rests on size and time.
// The temporary stream is closed at the end of its statement, before utimensat; a later flush
// would move the time again.
void Write(const fs::path& APath, const std::string& AContent, std::time_t AMTime = 1700000000) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << AContent;
  // The nonzero nanoseconds let a test notice a copy that carries over whole seconds only.
  const timespec LTimes[2] = {{AMTime, 0}, {AMTime, 123456700}};
  ASSERT_EQ(::utimensat(AT_FDCWD, APath.c_str(), LTimes, 0), 0);
}

std::string Read(const fs::path& APath) {
  std::ifstream LIn(APath, std::ios::binary);
  std::stringstream LText;
  LText << LIn.rdbuf();
  return LText.str();
}

timespec MTime(const fs::path& APath) {
  struct stat LStat {};
  // Not ASSERT, which cannot be used in a function returning a value; after a failure the zeroed
  // time is returned.
  EXPECT_EQ(::stat(APath.c_str(), &LStat), 0);
  return LStat.st_mtim;
}

// The defaulted comparison includes Reason, so event lists are checked down to their texts.
struct TEvent {
  std::string File;
  TFileOperation Operation;
  std::string Reason;
  bool operator==(const TEvent&) const = default;
};

// FCopy lives for the whole test: limits, handlers and the override flag set on it stay in force
// for later copies. FEvents and FWaits keep growing until a test clears them.
class SyncCopyTest : public ::testing::Test {
protected:
  SyncCopyTest() {
    FCopy.SetOnFileOperation([this](const std::string& AFile, TFileOperation AOp, const std::string& AReason) {
      FEvents.push_back({AFile, AOp, AReason});
    });
    // The throttle's waits move the fake clock instead of the real one.
    FCopy.SetThrottleWait([this](std::chrono::milliseconds ADelay) {
      FWaits.push_back(ADelay);
      FClock->Advance(ADelay);
    });
  }

  // A copy of ASource to ATarget, stopped after AChunks chunks of 1 024 bytes: its partial file.
  void AbortAfter(const fs::path& ASource, const fs::path& ATarget, int AChunks) {
    // A copier of its own, so this abort leaves no event in FEvents and no handler on FCopy.
    TSyncCopy LCopy;
    // A chunk is a tenth of the limit: 10 240 / 10 = 1 024 bytes.
    LCopy.SetSpeedLimit(10240);
    LCopy.SetThrottleWait([](std::chrono::milliseconds) {});
    int LAsked = 0;
    // With AChunks = 3 the first three questions see 0, 1 and 2 and answer false; the fourth sees
    // 3 and aborts, leaving 3 072 bytes.
    LCopy.SetOnAbort([&] { return LAsked++ >= AChunks; });
    // An aborted copy still returns true, so the size of the partial file is what proves the
    // abort.
    ASSERT_TRUE(LCopy.CopyFile(ASource, ATarget, false));
    ASSERT_EQ(fs::file_size(ATarget.string() + "~"), static_cast<std::uintmax_t>(AChunks) * 1024);
  }

  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FOverride{FClock};
  test::TempDir FDir;
  TSyncCopy FCopy;
  std::vector<TEvent> FEvents;
  std::vector<std::chrono::milliseconds> FWaits;
};

TEST_F(SyncCopyTest, NewFileIsCopiedWithItsTimeIntoMissingFolders) {
  const auto LSource = FDir / "src" / "a.bin";
  const auto LTarget = FDir / "deep" / "er" / "a.bin";
  const auto LContent = Pattern(3 * 1024 * 1024 + 17, 1);
  Write(LSource, LContent);

  ASSERT_TRUE(FCopy.CopyFile(LSource, LTarget, false));
  EXPECT_EQ(Read(LTarget), LContent);
  EXPECT_EQ(MTime(LTarget).tv_sec, MTime(LSource).tv_sec);
  EXPECT_EQ(MTime(LTarget).tv_nsec, MTime(LSource).tv_nsec);
  EXPECT_FALSE(fs::exists(LTarget.string() + "~"));
  EXPECT_EQ(FEvents, (std::vector<TEvent>{{LSource, TFileOperation::foCopy, "File is new"}}));

  // Equal now: nothing is copied. A target of the same size and time but other bytes shows it.
  Write(LTarget, Pattern(LContent.size(), 2));
  // UTIME_OMIT leaves the access time alone; just the modification time is taken from the source.
  const timespec LTimes[2] = {{0, UTIME_OMIT}, MTime(LSource)};
  ASSERT_EQ(::utimensat(AT_FDCWD, LTarget.c_str(), LTimes, 0), 0);
  FEvents.clear();
  ASSERT_TRUE(FCopy.CopyFile(LSource, LTarget, true));
  EXPECT_EQ(FEvents, (std::vector<TEvent>{{LSource, TFileOperation::foNone, "Same file"}}));
  // The bytes still differ, which proves that the skip was decided without reading the content.
  EXPECT_NE(Read(LTarget), LContent);

  // With the override on, the same size and time no longer prevent the copy.
  FCopy.SetForceOverride(true);
  FEvents.clear();
  ASSERT_TRUE(FCopy.CopyFile(LSource, LTarget, true));
  EXPECT_EQ(FEvents, (std::vector<TEvent>{{LSource, TFileOperation::foCopy, "Remote is different"}}));
  EXPECT_EQ(Read(LTarget), LContent);
}

TEST_F(SyncCopyTest, MissingSourceLeavesTheTargetAlone) {
  const auto LTarget = FDir / "kept.txt";
  Write(LTarget, "good local copy");
  EXPECT_FALSE(FCopy.CopyFile(FDir / "missing.txt", LTarget, true));
  EXPECT_EQ(Read(LTarget), "good local copy");
  // A missing source is reported by the return value alone, without an event.
  EXPECT_TRUE(FEvents.empty());
  // A folder where the source should be counts as missing too.
  fs::create_directories(FDir / "folder");
  EXPECT_FALSE(FCopy.CopyFile(FDir / "folder", LTarget, true));
  EXPECT_EQ(Read(LTarget), "good local copy");
}

TEST_F(SyncCopyTest, EmptySourceMakesAnEmptyTargetWithoutProgress) {
  const auto LSource = FDir / "empty";
  Write(LSource, "");
  int LProgress = 0;
  FCopy.SetOnFileProgress([&](const std::string&, std::int64_t, std::int64_t) { ++LProgress; });
  ASSERT_TRUE(FCopy.CopyFile(LSource, FDir / "out" / "empty", false));
  EXPECT_TRUE(fs::exists(FDir / "out" / "empty"));
  EXPECT_EQ(fs::file_size(FDir / "out" / "empty"), 0u);
  EXPECT_EQ(LProgress, 0);
}

TEST_F(SyncCopyTest, ProgressRisesByWholePercentsToTheEnd) {
  const auto LSource = FDir / "p.bin";
  // 102 700 bytes make 100 full chunks and one of 300. A full chunk is just under one percent, so
  // reporting each chunk would give 101 events, one more than allowed below.
  Write(LSource, Pattern(100 * 1024 + 300, 3));
  FCopy.SetSpeedLimit(10240);
  std::vector<std::int64_t> LPositions;
  FCopy.SetOnFileProgress([&](const std::string& AFile, std::int64_t APos, std::int64_t AMax) {
    // Progress names the target file, while the operation events name the source.
    EXPECT_EQ(AFile, (FDir / "q.bin").string());
    EXPECT_EQ(AMax, 100 * 1024 + 300);
    LPositions.push_back(APos);
  });
  ASSERT_TRUE(FCopy.CopyFile(LSource, FDir / "q.bin", true));
  // 101 chunks, but at most one event per percent.
  ASSERT_FALSE(LPositions.empty());
  EXPECT_LE(LPositions.size(), 100u);
  EXPECT_TRUE(std::is_sorted(LPositions.begin(), LPositions.end()));
  EXPECT_EQ(LPositions.back(), 100 * 1024 + 300);
}

TEST_F(SyncCopyTest, AbortLeavesThePartialFileAndTheOldTarget) {
  const auto LSource = FDir / "big.bin";
  const auto LTarget = FDir / "big.out";
  Write(LSource, Pattern(8192, 4), 1700000100);
  Write(LTarget, "older version");
  FCopy.SetSpeedLimit(10240);
  int LAsked = 0;
  // Counts before comparing: questions one to three let a chunk through, the fourth aborts.
  FCopy.SetOnAbort([&] { return ++LAsked > 3; });
  // True although aborted; callers learn of the abort from the foAbort event.
  EXPECT_TRUE(FCopy.CopyFile(LSource, LTarget, true));
  EXPECT_EQ(FEvents.back(), (TEvent{LSource, TFileOperation::foAbort, ""}));
  EXPECT_EQ(fs::file_size(LTarget.string() + "~"), 3u * 1024);
  // Replaced only by a complete copy.
  EXPECT_EQ(Read(LTarget), "older version");
  // The latch holds until the next copy clears it: asked once more, never again.
  EXPECT_EQ(LAsked, 4);

  // The next copy resumes and completes it.
  FCopy.SetOnAbort({});
  FEvents.clear();
  ASSERT_TRUE(FCopy.CopyFile(LSource, LTarget, true));
  EXPECT_EQ(Read(LTarget), Read(LSource));
  // Two events from one call: the old target differs from the source, then the partial file is
  // found usable.
  EXPECT_EQ(FEvents, (std::vector<TEvent>{{LSource, TFileOperation::foCopy, "Remote is different"},
                                          {LSource, TFileOperation::foResume, "Previous copy was aborted"}}));
}

// A partial file left by an interrupted copy, changed by each case before the copy resumes.
struct TResumeCase {
  const char* Name;
  // Runs between the abort and the resume, and gets both paths because a case may alter the source
  // instead of the partial file.
  std::function<void(const fs::path& ASource, const fs::path& APartial)> Change;
  TFileOperation Expected;
  // The bytes the target must hold: from the source, or from the partial file's first bytes and
  // the source from the resume position on.
  bool KeepsPartialBytes;
};

TEST_F(SyncCopyTest, ResumeOnlyASmallerPartialOfTheSameSource) {
  // The source has 8 192 bytes and the partial file 3 072. Sizes 0 and 3 072 resume, 8 192 and 9
  // 000 restart, so a partial file as large as its source already counts as unusable.
  const std::vector<TResumeCase> LCases = {
      {"partial of this source", [](const fs::path&, const fs::path&) {}, TFileOperation::foResume, false},
      {"resume rewrites from the last byte on",
       [](const fs::path&, const fs::path& APartial) {
         // Marks every byte; those before the last one must survive the resume.
         const int LFile = ::open(APartial.c_str(), O_WRONLY);
         // Exactly the partial file's length, so its size stays 3 072 and only the content
         // changes. The resume starts at the last byte: 3 071 marks survive and the source
         // supplies the rest from offset 3 071.
         const std::string LMarks(3 * 1024, 'X');
         ASSERT_EQ(::pwrite(LFile, LMarks.data(), LMarks.size(), 0), static_cast<ssize_t>(LMarks.size()));
         ::close(LFile);
       },
       TFileOperation::foResume, true},
      {"empty partial", [](const fs::path&, const fs::path& APartial) { fs::resize_file(APartial, 0); },
       TFileOperation::foResume, false},
      {"source replaced by one of the same size",
       [](const fs::path& ASource, const fs::path&) { Write(ASource, Pattern(8192, 99), 1700000500); },
       TFileOperation::foRestart, false},
      {"partial as large as the source",
       [](const fs::path&, const fs::path& APartial) { fs::resize_file(APartial, 8192); }, TFileOperation::foRestart,
       false},
      {"partial larger than the source",
       [](const fs::path&, const fs::path& APartial) { fs::resize_file(APartial, 9000); }, TFileOperation::foRestart,
       false},
      {"partial without its source's mark",
       [](const fs::path&, const fs::path& APartial) {
         // The mark is an extended attribute, so the temporary folder's file system has to support
         // them. Without it a fitting size is not enough to resume.
         ASSERT_EQ(::removexattr(APartial.c_str(), TSyncCopy::CPartialSourceAttribute), 0);
       },
       TFileOperation::foRestart, false},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    // A fresh folder per case, so no target or partial file carries over.
    test::TempDir LDir;
    const auto LSource = LDir / "s.bin";
    const auto LTarget = LDir / "t.bin";
    const auto LPartial = fs::path(LTarget.string() + "~");
    Write(LSource, Pattern(8192, 5));
    AbortAfter(LSource, LTarget, 3);
    LCase.Change(LSource, LPartial);
    // Read after the change, which may replace the source, and before the copy, which uses up the
    // partial file.
    const auto LSourceBytes = Read(LSource);
    const auto LPartialBytes = Read(LPartial);

    FEvents.clear();
    ASSERT_TRUE(FCopy.CopyFile(LSource, LTarget, true));
    // There is no old target here, so the resume or restart comes without the foCopy event seen in
    // the abort test.
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].Operation, LCase.Expected);
    const auto LResult = Read(LTarget);
    if (LCase.KeepsPartialBytes)
      EXPECT_EQ(LResult,
                LPartialBytes.substr(0, LPartialBytes.size() - 1) + LSourceBytes.substr(LPartialBytes.size() - 1));
    else
      EXPECT_EQ(LResult, LSourceBytes);
    EXPECT_FALSE(fs::exists(LPartial));
  }
}

QUIL_CHILD_MAIN(KilledCopy) {
  // Dies in the middle of its copy, as a stopped service or a power cut would leave it.
  TSyncCopy LCopy;
  LCopy.SetSpeedLimit(10240);
  LCopy.SetThrottleWait([](std::chrono::milliseconds) {});
  // The kill comes from inside the progress handler, at 5 120 bytes. SIGKILL cannot be caught, so
  // neither destructors nor buffered writes get a chance to finish.
  LCopy.SetOnFileProgress([](const std::string&, std::int64_t APos, std::int64_t) {
    if (APos >= 5 * 1024)
      ::kill(::getpid(), SIGKILL);
  });
  (void)LCopy.CopyFile(AArgs.at(0), AArgs.at(1), true);
  // Reached only if the copy was not killed; the parent, which expects 128 + SIGKILL, would then
  // fail.
  return 0;
}

TEST_F(SyncCopyTest, CopyKilledMidwayResumesToTheSameBytes) {
  const auto LSource = FDir / "s.bin";
  const auto LTarget = FDir / "t.bin";
  Write(LSource, Pattern(20000, 6));
  EXPECT_EQ(test::RunChild("KilledCopy", {LSource.string(), LTarget.string()}), 128 + SIGKILL);
  // Five full chunks on disk mean that a chunk has left the process's own buffers before its
  // progress is reported.
  ASSERT_EQ(fs::file_size(LTarget.string() + "~"), 5u * 1024);
  EXPECT_FALSE(fs::exists(LTarget));

  ASSERT_TRUE(FCopy.CopyFile(LSource, LTarget, true));
  EXPECT_EQ(FEvents.back().Operation, TFileOperation::foResume);
  EXPECT_EQ(Read(LTarget), Read(LSource));
}

TEST_F(SyncCopyTest, ThrottleGivesEachChunkItsShareOfATenthOfASecond) {
  // Chunk is a tenth of Limit, rounded down: 8 192 gives 819 and 1 048 576 gives 104 857.
  struct TCase {
    std::int32_t Limit;
    std::size_t Size;
    std::size_t Chunk;
  };
  // 8 KiB/s and 1 MiB/s for ten seconds and more; 10 240 B/s with a half chunk at the end.
  for (const TCase LCase : {TCase{8192, 8192 * 10 + 4096, 819}, TCase{1024 * 1024, 10 * 1024 * 1024, 104857},
                            TCase{10240, 10 * 1024 + 512, 1024}}) {
    SCOPED_TRACE(LCase.Limit);
    const auto LSource = FDir / "t.bin";
    Write(LSource, Pattern(LCase.Size, 7));
    // Removes the previous round's result so that each limit is timed on a fresh copy.
    fs::remove(FDir / "t.out");
    // Cleared in each round, so after the loop FWaits holds the 10 240 B/s case alone; the checks
    // below depend on that case being last.
    FWaits.clear();
    FCopy.SetSpeedLimit(LCase.Limit);
    EXPECT_EQ(FCopy.ChunkSize(), LCase.Chunk);
    // Reads the fake clock, which the throttle's waits move forward.
    const auto LStart = SteadyNow();
    ASSERT_TRUE(FCopy.CopyFile(LSource, FDir / "t.out", true));
    const double LSeconds = std::chrono::duration<double>(SteadyNow() - LStart).count();
    // For the first case 86 016 / 8 192 = 10.5 seconds, with five percent allowed either way.
    const double LWanted = static_cast<double>(LCase.Size) / LCase.Limit;
    EXPECT_NEAR(LSeconds, LWanted, LWanted * 0.05);
    for (const auto LWait : FWaits)
      EXPECT_LE(LWait.count(), 100);
    EXPECT_EQ(Read(FDir / "t.out"), Read(LSource));
  }
  // The last, half chunk of the 10 240 B/s case waits half of 100 ms.
  EXPECT_EQ(FWaits.back().count(), 50);
  EXPECT_EQ(FWaits.front().count(), 100);

  FWaits.clear();
  // Zero switches the limit off: chunks take the fixed unlimited size and no waits occur.
  FCopy.SetSpeedLimit(0);
  EXPECT_EQ(FCopy.ChunkSize(), TSyncCopy::CUnlimitedChunk);
  // Without this the target would count as the same file, and the empty wait list would prove
  // nothing.
  fs::remove(FDir / "t.out");
  ASSERT_TRUE(FCopy.CopyFile(FDir / "t.bin", FDir / "t.out", true));
  EXPECT_TRUE(FWaits.empty());
}

TEST_F(SyncCopyTest, DirectoryTreeIsCopiedAndThenFoundEqual) {
  const auto LSource = FDir / "tree";
  Write(LSource / "a.txt", "alpha");
  Write(LSource / "sub" / "b.txt", "beta");
  Write(LSource / "sub" / "deeper" / "c.txt", "gamma");
  fs::create_directories(LSource / "emptydir");
  // A link back up the tree is not walked into.
  fs::create_directory_symlink(LSource, LSource / "sub" / "loop");
  const auto LTarget = FDir / "copy" / "of" / "tree";

  ASSERT_TRUE(FCopy.CopyDirectory(LSource, LTarget));
  EXPECT_EQ(Read(LTarget / "a.txt"), "alpha");
  EXPECT_EQ(Read(LTarget / "sub" / "b.txt"), "beta");
  EXPECT_EQ(Read(LTarget / "sub" / "deeper" / "c.txt"), "gamma");
  EXPECT_TRUE(fs::is_directory(LTarget / "emptydir"));
  EXPECT_FALSE(fs::exists(LTarget / "sub" / "loop"));
  // One event per copied file; folders and the skipped link give none.
  EXPECT_EQ(FEvents.size(), 3u);

  FEvents.clear();
  // Differs in both size and time, so this file alone is copied again while the other two are
  // reported as the same.
  Write(LSource / "sub" / "b.txt", "BETA!", 1700009999);
  ASSERT_TRUE(FCopy.CopyDirectory(LSource, LTarget));
  int LSame = 0;
  for (const auto& LEvent : FEvents)
    LSame += LEvent.Operation == TFileOperation::foNone;
  EXPECT_EQ(LSame, 2);
  EXPECT_EQ(Read(LTarget / "sub" / "b.txt"), "BETA!");

  // An abort stops the walk.
  FEvents.clear();
  FCopy.SetOnAbort([] { return true; });
  // With the target gone each file would be new, so the empty event list can only come from the
  // abort.
  fs::remove_all(LTarget);
  // As with a single file, an aborted walk still returns true.
  ASSERT_TRUE(FCopy.CopyDirectory(LSource, LTarget));
  EXPECT_TRUE(FEvents.empty());
}

} // namespace
} // namespace quil
