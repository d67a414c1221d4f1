// In-place stream compression: framing, wrappers, scratch files, errors and the output limit.

#include "compression/squash/IdZLib.h"
#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace quil::test::squash;

namespace {

// A memory stream of the test, with or without offering its memory.
class TTestStream {
public:
  // Without its memory on offer, the stream makes the library go through the read and write
  // callbacks, so a test can run the same data down both paths.
  explicit TTestStream(std::string AData, bool AOfferMemory = true)
      : Data(std::move(AData)), FOfferMemory(AOfferMemory) {}

  // The view holds the address of this object and lives inside it, so the stream must neither move
  // nor go away while a call uses it. Each call fills the view anew.
  SquashStream* Api() {
    FApi = SquashStream{this, &Read, &Write, &Seek, &SetSize, FOfferMemory ? &Memory : nullptr};
    return &FApi;
  }

  std::string Data;
  int64_t Position = 0;
  // Called at the start of each write, before the data changes. Tests use it to look at the disk
  // while the library is still at work.
  std::function<void()> OnWrite;

private:
  static TTestStream& Self(void* AContext) { return *static_cast<TTestStream*>(AContext); }
  static int64_t Read(void* AContext, void* ABuffer, int64_t ACount) {
    auto& s = Self(AContext);
    // At the end of the data this comes to 0, which tells the caller that nothing is left.
    int64_t n = std::min<int64_t>(ACount, static_cast<int64_t>(s.Data.size()) - s.Position);
    // Short reads on purpose: callers must cope.
    n = std::min<int64_t>(n, 10000);
    std::memcpy(ABuffer, s.Data.data() + s.Position, static_cast<std::size_t>(n));
    s.Position += n;
    return n;
  }
  static int64_t Write(void* AContext, const void* ABuffer, int64_t ACount) {
    auto& s = Self(AContext);
    if (s.OnWrite)
      s.OnWrite();
    // Writing grows the data but never shrinks it: with 10 bytes, position 8 and 5 more to write,
    // the size becomes 13. A shorter result needs SetSize to drop the old tail.
    if (s.Position + ACount > static_cast<int64_t>(s.Data.size()))
      s.Data.resize(static_cast<std::size_t>(s.Position + ACount));
    std::memcpy(s.Data.data() + s.Position, ABuffer, static_cast<std::size_t>(ACount));
    s.Position += ACount;
    return ACount;
  }
  static int64_t Seek(void* AContext, int64_t AOffset, int AOrigin) {
    auto& s = Self(AContext);
    // Origin 0 counts from the start, 1 from the position, and other values from the end.
    int64_t base = AOrigin == 0 ? 0 : AOrigin == 1 ? s.Position : static_cast<int64_t>(s.Data.size());
    s.Position = base + AOffset;
    return s.Position;
  }
  // Leaves the position alone, even when the data now ends before it.
  static int SetSize(void* AContext, int64_t ASize) {
    Self(AContext).Data.resize(static_cast<std::size_t>(ASize));
    return 0;
  }
  // The address holds until the data is resized; after a growing Write or a SetSize it has to be
  // asked for again.
  static void* Memory(void* AContext) { return Self(AContext).Data.data(); }

  bool FOfferMemory;
  SquashStream FApi{};
};

// The window bits choose the wrapper: 15 writes a zlib header and trailer, 31 those of gzip, and
// -15 bare deflate data.
std::string Deflate(const std::string& AData, int AWindowBits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound covers the worst case, so one call with Z_FINISH reaches the end and no loop is
  // needed.
  std::string out(deflateBound(&zs, AData.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  zs.avail_in = static_cast<uInt>(AData.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

class StreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder has to exist before TMPDIR points to it, because a missing one would send scratch
    // files to the fallback place. The variable outlives the test, and so each test sets it to its
    // own folder.
    fs::create_directories(Dir / "tmp");
    setenv("TMPDIR", (Dir / "tmp").c_str(), 1);
  }
  bool ScratchFileExists() const { return !FilesContaining(Dir / "tmp", "QuilSTR").empty(); }
  quil::test::TempDir Dir;
};

TEST_F(StreamTest, ZipThenUnzipRestoresEveryInput) {
  const int64_t threshold = 3 * 1024 * 1024;
  std::string text;
  // One byte more than the threshold is needed, so that the cases below can be cut to exactly
  // 3145728 and 3145729 bytes.
  while (static_cast<int64_t>(text.size()) < threshold + 1)
    text += "a line of text that repeats itself, " + std::to_string(text.size()) + "\n";
  struct TCase {
    const char* Name;
    std::string Data;
  };
  for (bool memory : {true, false}) {
    for (const TCase& c :
         {TCase{"one byte", "x"}, TCase{"text", text.substr(0, 100000)}, TCase{"noise", RandomBytes(200000, 1)},
          TCase{"exactly 3 MiB", text.substr(0, threshold)}, TCase{"3 MiB + 1", text.substr(0, threshold + 1)}}) {
      SCOPED_TRACE(std::string(c.Name) + (memory ? " in memory" : " by reads"));
      TTestStream stream(c.Data, memory);
      ASSERT_EQ(Squash().ZipStream(stream.Api()), Z_OK) << Squash().SquashLastError();
      EXPECT_EQ(stream.Position, 0);
      // Even the single byte has to change, which shows that the packed form was really written
      // back.
      EXPECT_NE(stream.Data, c.Data);
      ASSERT_EQ(Squash().UnZipStream(stream.Api()), Z_OK) << Squash().SquashLastError();
      EXPECT_EQ(stream.Position, 0);
      // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of data.
      EXPECT_TRUE(stream.Data == c.Data);
    }
  }
  EXPECT_FALSE(ScratchFileExists()) << "scratch files are deleted";
}

TEST_F(StreamTest, OutputIsRawDeflateThatPythonReads) {
  // The test program's own file serves as input: real binary data with both repetitive and dense
  // parts.
  std::string data = ReadFile("/proc/self/exe").substr(0, 500000);
  TTestStream stream(data);
  ASSERT_EQ(Squash().ZipStream(stream.Api()), Z_OK);
  fs::path packed = Dir / "packed.bin";
  fs::path original = Dir / "original.bin";
  WriteFile(packed, stream.Data);
  WriteFile(original, data);
  std::string output;
  // Window bits of -15 make Python expect no header. The second attempt expects a zlib header and
  // must fail, which proves that none was written.
  EXPECT_EQ(RunPython("import sys, zlib\n"
                      "raw = open(sys.argv[1], 'rb').read()\n"
                      "assert zlib.decompress(raw, -15) == open(sys.argv[2], 'rb').read()\n"
                      "try:\n"
                      "    zlib.decompress(raw)\n"
                      "    sys.exit('has a zlib header')\n"
                      "except zlib.error:\n"
                      "    pass\n",
                      {packed.string(), original.string()}, &output),
            0)
      << output;
}

TEST_F(StreamTest, ZlibAndGzipWrappersUnpackWithTheirChecksumVerified) {
  std::string data = RandomBytes(1000, 5) + std::string(50000, 'z');
  for (int windowBits : {15, 31, -15}) {
    SCOPED_TRACE(windowBits);
    std::string packed = Deflate(data, windowBits);
    TTestStream good(packed);
    ASSERT_EQ(Squash().UnZipStream(good.Api()), Z_OK) << Squash().SquashLastError();
    EXPECT_TRUE(good.Data == data);
    if (windowBits < 0)
      continue;
    std::string damaged = packed;
    // The zlib trailer is a 4-byte checksum, so the second byte from the end is in it. The gzip
    // trailer has 4 bytes of checksum and then 4 of length, so the sixth from the end still hits
    // the checksum. Raw deflate has neither and was skipped above.
    damaged[damaged.size() - (windowBits == 31 ? 6 : 2)] ^= 0x01; // in the checksum
    TTestStream bad(damaged);
    EXPECT_EQ(Squash().UnZipStream(bad.Api()), Z_DATA_ERROR);
    EXPECT_EQ(bad.Data, damaged);
  }
}

TEST_F(StreamTest, AWrappedStreamWithoutItsTrailerUnpacksOnceItsDeflateDataEnded) {
  std::string data = RandomBytes(70000, 9) + std::string(200000, 'y');
  for (int windowBits : {15, 31}) {
    SCOPED_TRACE(windowBits);
    const std::string packed = Deflate(data, windowBits);
    // Checksum and length make 8 bytes for gzip; the checksum alone makes 4 for zlib.
    const std::size_t trailer = windowBits == 31 ? 8 : 4;
    for (bool memory : {true, false}) {
      SCOPED_TRACE(memory);
      TTestStream bare(packed.substr(0, packed.size() - trailer), memory);
      ASSERT_EQ(Squash().UnZipStream(bare.Api()), Z_OK) << Squash().SquashLastError();
      EXPECT_TRUE(bare.Data == data);
      // a trailer begun but cut, or deflate data cut before its end: still refused
      for (std::size_t cut : {trailer - 1, trailer + 1}) {
        // For gzip, a cut of 7 leaves one byte of the trailer, and a cut of 9 takes the last byte
        // of the deflate data as well. For zlib the cuts are 3 and 5.
        const std::string partial = packed.substr(0, packed.size() - cut);
        TTestStream stream(partial, memory);
        EXPECT_EQ(Squash().UnZipStream(stream.Api()), Z_BUF_ERROR) << cut;
        EXPECT_TRUE(stream.Data == partial);
      }
    }
  }
}

TEST_F(StreamTest, BadDataAnswersTheZlibCodeAndLeavesTheStreamAsItWas) {
  std::string packed = Deflate(std::string(100000, 'q'), -15);
  struct TCase {
    const char* Name;
    std::string Data;
    int Code;
  };
  // The first input is wrong from its first byte. The second is sound as far as it goes but lacks
  // its end, hence a different code.
  for (const TCase& c : {TCase{"invalid block type", std::string(64, '\xff'), Z_DATA_ERROR},
                         TCase{"truncated", packed.substr(0, packed.size() / 2), Z_BUF_ERROR}}) {
    SCOPED_TRACE(c.Name);
    for (bool memory : {true, false}) {
      TTestStream stream(c.Data, memory);
      // Starting away from the front must change neither the code nor the data.
      stream.Position = 5;
      EXPECT_EQ(Squash().UnZipStream(stream.Api()), c.Code);
      EXPECT_EQ(std::string(Squash().SquashLastError()), "ZLib Error (" + std::to_string(c.Code) + ")");
      EXPECT_EQ(stream.Data, c.Data);
    }
  }
}

TEST_F(StreamTest, EmptyAndAbsentStreamsAreLeftAlone) {
  TTestStream empty("");
  EXPECT_EQ(Squash().ZipStream(empty.Api()), Z_OK);
  EXPECT_EQ(Squash().UnZipStream(empty.Api()), Z_OK);
  EXPECT_EQ(empty.Data, "");
  EXPECT_EQ(Squash().ZipStream(nullptr), Z_OK);
  EXPECT_EQ(Squash().UnZipStream(nullptr), Z_OK);
  // A stream without callbacks is an error, unlike a null pointer, which counts as nothing to do.
  SquashStream lacking{};
  EXPECT_EQ(Squash().ZipStream(&lacking), Z_STREAM_ERROR);
}

TEST_F(StreamTest, LargeResultsPassThroughAScratchFile) {
  struct TCase {
    const char* Name;
    std::string Input;
    bool Unzip;
    bool Spills;
  };
  // The border is strict: 3145728 bytes stay in memory, and one more goes to a scratch file.
  std::string big(3 * 1024 * 1024 + 1, 'b');
  std::string exact(3 * 1024 * 1024, 'e');
  // The size that counts is the unpacked one: the input when zipping, the output when unzipping.
  // Both unzip inputs are tiny, and still one of them spills.
  for (const TCase& c :
       {TCase{"input over 3 MiB", RandomBytes(big.size(), 2), false, true},
        TCase{"input of 3 MiB", exact, false, false}, TCase{"output over 3 MiB", Deflate(big, -15), true, true},
        TCase{"output of 3 MiB", Deflate(exact, -15), true, false}}) {
    SCOPED_TRACE(c.Name);
    TTestStream stream(c.Input);
    bool sawScratch = false;
    // The scratch file is gone once the call returns, so it can be seen only during a write. The
    // |= keeps an earlier sighting when later writes find nothing.
    stream.OnWrite = [&] { sawScratch |= ScratchFileExists(); };
    ASSERT_EQ(c.Unzip ? Squash().UnZipStream(stream.Api()) : Squash().ZipStream(stream.Api()), Z_OK);
    EXPECT_EQ(sawScratch, c.Spills);
    EXPECT_FALSE(ScratchFileExists());
  }
}

TEST_F(StreamTest, ScratchFilesGoBesideTheProgramWhenTheTemporaryFolderFails) {
  // Overrides the folder from SetUp with one that does not exist.
  setenv("TMPDIR", (Dir / "missing").c_str(), 1);
  fs::path fallback = fs::read_symlink("/proc/self/exe").parent_path() / "STRCMP";
  bool sawFallback = false;
  // Ten bytes over 3 MiB make sure that a scratch file is needed at all.
  TTestStream stream(RandomBytes(3 * 1024 * 1024 + 10, 4));
  stream.OnWrite = [&] { sawFallback |= !FilesContaining(fallback, ".str").empty(); };
  ASSERT_EQ(Squash().ZipStream(stream.Api()), Z_OK);
  EXPECT_TRUE(sawFallback);
  // The files must be gone, while the folder itself may stay.
  EXPECT_TRUE(FilesContaining(fallback, ".str").empty());
}

TEST_F(StreamTest, DeflateBombStopsAtTheLimit) {
  std::string bomb = Deflate(std::string(8 * 1024 * 1024, '\0'), -15);
  // Confirms that the input is tiny, so it is the output that runs into the limit.
  ASSERT_LT(bomb.size(), 20000u);
  TTestStream stream(bomb);
  try {
    // Called directly and not through the library's export, since the limit is a parameter here.
    // Errors therefore arrive as an exception that carries the zlib code.
    quil::squash::UnZipStreamInPlace(*stream.Api(), 1024 * 1024);
    FAIL() << "no error raised";
  } catch (const quil::squash::EDecompressionError& e) {
    EXPECT_EQ(e.ErrorCode(), Z_MEM_ERROR);
  }
  // The packed data must survive, so nothing may be written back before the whole output is known
  // to fit.
  EXPECT_EQ(stream.Data, bomb);
  EXPECT_FALSE(ScratchFileExists());
}

} // namespace
