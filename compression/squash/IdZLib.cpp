/*
 * Compresses or decompresses a caller's stream in place, through the function pointers in
 * SquashStream. InPlace measures the stream, lets CompressInto or DecompressInto pull blocks from
 * a TInput and push output into a TScratch, and copies the scratch back over the stream only when
 * that work has ended without an error. The result cannot be written straight to the stream,
 * because the input may still be read from the same memory. Small results stay in memory and
 * larger ones move to a temporary file. Errors from zlib and from the stream are raised as
 * different exception types.
 */
#include "compression/squash/IdZLib.h"

#include "platform/Posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace quil::squash {

// A zlib data error, for example, reads "ZLib Error (-3)" and keeps -3 in ErrorCode, so a caller
// can tell cases apart without parsing the text.
void ECompressionError::RaiseException(int AError) {
  throw ECompressionError(fmt::format("ZLib Error ({})", AError), AError);
}

void EDecompressionError::RaiseException(int AError) {
  throw EDecompressionError(fmt::format("ZLib Error ({})", AError), AError);
}

namespace {

// zlib counts in 32-bit units; feed large memory blocks in slices.
constexpr std::size_t MaxSlice = std::size_t(1) << 30;

// Serves the caller's stream and the scratch file alike, so "Stream write failed" can also mean
// that the temporary disk is full.
[[noreturn]] void RaiseStreamError(const char* AWhat) {
  throw EStreamError(fmt::format("Stream {} failed", AWhat));
}

std::filesystem::path ProgramDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// Eight random 32-bit values give 64 digits. Each value is written lowest byte first: 0x12345678
// becomes "78563412".
std::string NewGuidHex() {
  std::random_device rd;
  std::string text;
  static const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 8; ++i) {
    uint32_t v = rd();
    for (int j = 0; j < 4; ++j) {
      text += digits[(v >> (j * 8 + 4)) & 0xF];
      text += digits[(v >> (j * 8)) & 0xF];
    }
  }
  return text;
}

// A scratch file in the temporary folder, or beside the program when that fails.
int CreateScratchFile(std::string& APath) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string name = dir + "/QuilSTRXXXXXX";
  // mkostemp writes the chosen name over the six X, so the path is known only after the call; the
  // file is open to its owner alone.
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    APath = name;
    return fd;
  }
  auto fallback = ProgramDir() / "STRCMP";
  std::error_code ec;
  std::filesystem::create_directories(fallback, ec);
  APath = (fallback / (NewGuidHex() + ".str")).string();
  // O_EXCL refuses a name that already exists, so the scratch never overwrites another file.
  fd = ::open(APath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw EFCreateError(fmt::format("Cannot create file \"{}\". {}", APath, platform::ErrnoText(errno)));
  return fd;
}

// Where the result is built before it replaces the stream's content: memory first, a
// temporary file once it passes the spill size. The file is deleted with the object.
class TScratch {
public:
  explicit TScratch(int64_t ASpillAt) : FSpillAt(ASpillAt) {
    // A limit of 0 goes to the file at once, which spares a large input the growth in memory
    // first.
    if (FSpillAt <= 0)
      SpillToFile();
  }
  ~TScratch() {
    std::free(FData);
    if (FFd >= 0) {
      ::close(FFd);
      ::unlink(FPath.c_str());
    }
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  int64_t Size() const { return FSize; }

  // At least ChunkSize bytes of room for the next output.
  unsigned char* Space(std::size_t& ALength) {
    // With a file in use, the room is what is left of the one chunk. It is never 0, because Commit
    // flushes a full chunk. In both modes the pointer holds only until the next Space or Commit,
    // which may move the buffer.
    if (FFd >= 0) {
      ALength = ChunkSize - FUsed;
      return FData + FUsed;
    }
    if (FCapacity - FUsed < ChunkSize)
      Grow(FUsed + ChunkSize);
    ALength = FCapacity - FUsed;
    return FData + FUsed;
  }

  void Commit(std::size_t ACount) {
    FUsed += ACount;
    FSize += static_cast<int64_t>(ACount);
    if (FFd >= 0) {
      if (FUsed == ChunkSize)
        Flush();
    } else if (FSize > FSpillAt) {
      // A result of exactly FSpillAt bytes stays in memory; one byte more moves it all to the
      // file.
      SpillToFile();
    }
  }

  // Replaces the stream's content with the scratch's.
  void CopyTo(const SquashStream& AStream) {
    if (AStream.Seek(AStream.Context, 0, SEEK_SET) != 0)
      RaiseStreamError("seek");
    // Resizing before writing cuts off the old tail when the result is shorter than the content it
    // replaces.
    if (AStream.SetSize(AStream.Context, FSize) != 0)
      RaiseStreamError("resize");
    // The resize may have moved the position, so it is set again.
    if (AStream.Seek(AStream.Context, 0, SEEK_SET) != 0)
      RaiseStreamError("seek");
    if (FFd < 0) {
      WriteAll(AStream, FData, FUsed);
      return;
    }
    // The last partial chunk is still in FData. Once it is written out, FData is free to serve as
    // the read buffer below.
    Flush();
    if (::lseek(FFd, 0, SEEK_SET) != 0)
      RaiseStreamError("seek");
    for (;;) {
      ssize_t n = ::read(FFd, FData, ChunkSize);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        RaiseStreamError("read");
      if (n == 0)
        break;
      WriteAll(AStream, FData, static_cast<std::size_t>(n));
    }
  }

private:
  static void WriteAll(const SquashStream& AStream, const unsigned char* AData, std::size_t ACount) {
    while (ACount > 0) {
      int64_t n = AStream.Write(AStream.Context, AData, static_cast<int64_t>(ACount));
      // A short write is continued with the rest; 0 counts as a failure, since the loop would
      // otherwise never end.
      if (n <= 0)
        RaiseStreamError("write");
      AData += n;
      ACount -= static_cast<std::size_t>(n);
    }
  }

  void Grow(std::size_t AMin) {
    // Growing by half keeps the number of copies low for large results: from 65536, all used, the
    // request for 131072 wins over 98304, while from 262144 the half step to 393216 wins over
    // 327680.
    std::size_t capacity = std::max(AMin, FCapacity + FCapacity / 2);
    auto* data = static_cast<unsigned char*>(std::realloc(FData, capacity));
    // A failed realloc leaves the old block valid and still in FData, so the destructor frees it.
    if (data == nullptr)
      throw std::bad_alloc();
    FData = data;
    FCapacity = capacity;
  }

  void SpillToFile() {
    // From here on FFd tells Space, Commit and CopyTo that FData is only a write buffer.
    FFd = CreateScratchFile(FPath);
    if (FCapacity < ChunkSize)
      Grow(ChunkSize);
    // Write what memory holds, then keep one chunk as the write buffer.
    Flush();
    auto* data = static_cast<unsigned char*>(std::realloc(FData, ChunkSize));
    // If shrinking fails, the larger block is kept and just its first chunk is used.
    if (data != nullptr)
      FData = data;
    FCapacity = ChunkSize;
  }

  void Flush() {
    const unsigned char* p = FData;
    std::size_t pending = FUsed;
    while (pending > 0) {
      ssize_t n = ::write(FFd, p, pending);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        RaiseStreamError("write");
      p += n;
      pending -= static_cast<std::size_t>(n);
    }
    FUsed = 0;
  }

  int64_t FSpillAt;
  unsigned char* FData = nullptr;
  std::size_t FCapacity = 0;
  std::size_t FUsed = 0; // bytes in FData not yet in the file
  int64_t FSize = 0;     // bytes in all
  int FFd = -1;
  std::string FPath;
};

// The input: the stream's memory read in place when it offers it, else 64 KiB chunks.
class TInput {
public:
  // AStream is held by reference and must outlive this object. The buffer is allocated only when
  // the stream offers no memory.
  TInput(const SquashStream& AStream, int64_t ASize) : FStream(AStream), FRemaining(ASize) {
    if (AStream.Memory != nullptr)
      FMemory = static_cast<const unsigned char*>(AStream.Memory(AStream.Context));
    if (FMemory == nullptr)
      FBuffer = std::make_unique<unsigned char[]>(ChunkSize);
  }

  // Points AData at the next input block; false at the end.
  bool Next(const unsigned char*& AData, std::size_t& ALength) {
    if (FRemaining <= 0)
      return false;
    if (FMemory != nullptr) {
      // 2.5 GiB in memory come out as slices of 1, 1 and 0.5 GiB, each of which fits zlib's
      // counters.
      ALength = static_cast<std::size_t>(std::min<int64_t>(FRemaining, MaxSlice));
      AData = FMemory;
      FMemory += ALength;
      FRemaining -= static_cast<int64_t>(ALength);
      return true;
    }
    std::size_t filled = 0;
    std::size_t want = static_cast<std::size_t>(std::min<int64_t>(FRemaining, ChunkSize));
    // Short reads are gathered into a full chunk. ProbeWrapper relies on this: it sees the first
    // three bytes together even if Read delivers one at a time.
    while (filled < want) {
      int64_t n = FStream.Read(FStream.Context, FBuffer.get() + filled, static_cast<int64_t>(want - filled));
      if (n < 0)
        RaiseStreamError("read");
      if (n == 0)
        break;
      filled += static_cast<std::size_t>(n);
    }
    // A stream that ends before its measured size is treated as finished, so the next call returns
    // false.
    FRemaining = filled < want ? 0 : FRemaining - static_cast<int64_t>(filled);
    AData = FBuffer.get();
    ALength = filled;
    return filled > 0;
  }

private:
  const SquashStream& FStream;
  int64_t FRemaining;
  const unsigned char* FMemory = nullptr;
  std::unique_ptr<unsigned char[]> FBuffer;
};

void CompressInto(TInput& AInput, TScratch& AOutput) {
  z_stream zs{};
  // Negative window bits mean raw deflate, with no header or checksum; 15 is the 32 KiB window.
  int rc = deflateInit2(&zs, 7, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  if (rc < 0)
    ECompressionError::RaiseException(rc);
  // Frees zlib's state on every way out, including the exceptions raised below.
  struct TEnd {
    z_stream& Z;
    ~TEnd() { deflateEnd(&Z); }
  } end{zs};
  const unsigned char* data = nullptr;
  std::size_t length = 0;
  bool more = AInput.Next(data, length);
  for (;;) {
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = more ? static_cast<uInt>(length) : 0;
    // Z_FINISH comes in a last round of its own, with no input, once Next has reported the end.
    int flush = more ? Z_NO_FLUSH : Z_FINISH;
    // A full output buffer may hide more pending output, so the call is repeated until room is
    // left over, and in the last round until Z_STREAM_END.
    do {
      std::size_t room = 0;
      zs.next_out = AOutput.Space(room);
      zs.avail_out = static_cast<uInt>(std::min(room, MaxSlice));
      uInt before = zs.avail_out;
      rc = deflate(&zs, flush);
      // Z_BUF_ERROR only says that no progress was possible, as when the previous call filled the
      // buffer exactly and nothing was left.
      if (rc < 0 && rc != Z_BUF_ERROR)
        ECompressionError::RaiseException(rc);
      AOutput.Commit(before - zs.avail_out);
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (!more)
      break;
    more = AInput.Next(data, length);
  }
}

enum class TWrapper { Raw, Zlib, Gzip };

// Tells the three formats apart by their first bytes. Anything unrecognised or too short counts as
// raw, which has no signature. The gzip mark cannot be raw deflate: the low bits of 0x1F would
// name a block type that does not exist.
TWrapper ProbeWrapper(const unsigned char* AData, std::size_t ALength) {
  if (ALength >= 3 && AData[0] == 0x1F && AData[1] == 0x8B && AData[2] == Z_DEFLATED)
    return TWrapper::Gzip;
  if (ALength >= 2) {
    unsigned cmf = AData[0];
    unsigned flg = AData[1];
    bool deflate32k = (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7;
    // A zlib header read as a big-endian number is a multiple of 31: 0x78 0x9C is 30876, or 31
    // times 996.
    bool checked = ((cmf << 8) | flg) % 31 == 0;
    bool presetDictionary = (flg & 0x20) != 0;
    // Data that asks for a preset dictionary is not taken as zlib, since none is supplied here.
    if (deflate32k && checked && !presetDictionary)
      return TWrapper::Zlib;
  }
  return TWrapper::Raw;
}

void DecompressInto(TInput& AInput, TScratch& AOutput, int64_t ALimit) {
  const unsigned char* data = nullptr;
  std::size_t length = 0;
  if (!AInput.Next(data, length))
    return;
  int windowBits = -15;
  switch (ProbeWrapper(data, length)) {
  case TWrapper::Zlib:
    windowBits = 15;
    break;
  case TWrapper::Gzip:
    // 15 for the window plus 16, which makes zlib expect a gzip header and trailer.
    windowBits = 31;
    break;
  case TWrapper::Raw:
    break;
  }
  z_stream zs{};
  int rc = inflateInit2(&zs, windowBits);
  if (rc < 0)
    EDecompressionError::RaiseException(rc);
  struct TEnd {
    z_stream& Z;
    ~TEnd() { inflateEnd(&Z); }
  } end{zs};
  // A wrapped stream whose deflate data ended may lack its trailer: inflate stops at each
  // block's end, so that the end of the last one is seen, and where the input ended then.
  const bool wrapped = windowBits > 0;
  bool deflateEnded = false;
  uLong endedAt = 0;
  for (;;) {
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(length);
    // With the input used up, Z_OK still keeps the loop going, because output may be waiting after
    // a full buffer.
    while (zs.avail_in > 0 || rc == Z_OK) {
      std::size_t room = 0;
      zs.next_out = AOutput.Space(room);
      zs.avail_out = static_cast<uInt>(std::min(room, MaxSlice));
      uInt before = zs.avail_out;
      rc = inflate(&zs, wrapped ? Z_BLOCK : Z_NO_FLUSH);
      // 64: in the last block, 128: at a block's end
      if (wrapped && !deflateEnded && (zs.data_type & 192) == 192) {
        deflateEnded = true;
        endedAt = zs.total_in;
      }
      // Z_NEED_DICT is positive, so the test for errors below would let it pass.
      if (rc == Z_NEED_DICT)
        rc = Z_DATA_ERROR;
      if (rc < 0 && rc != Z_BUF_ERROR)
        EDecompressionError::RaiseException(rc);
      std::size_t produced = before - zs.avail_out;
      // Checked before Commit, so the scratch never holds more than ALimit bytes; exactly ALimit
      // is allowed.
      if (AOutput.Size() + static_cast<int64_t>(produced) > ALimit)
        throw EDecompressionError(fmt::format("Decompressed data exceeds the limit of {} bytes", ALimit), Z_MEM_ERROR);
      AOutput.Commit(produced);
      if (rc == Z_STREAM_END)
        return; // anything after the end of the data is ignored
      if (rc == Z_BUF_ERROR || (zs.avail_in == 0 && zs.avail_out > 0))
        break; // needs more input
    }
    if (!AInput.Next(data, length)) {
      // If a zlib stream lacks all 4 bytes of its checksum, total_in still equals endedAt and the
      // output is accepted; with 1 of the 4 present it is one higher and the error is raised.
      if (deflateEnded && zs.total_in == endedAt)
        return;                                         // no trailer at all; one begun must be whole
      EDecompressionError::RaiseException(Z_BUF_ERROR); // data ends before its end mark
    }
    // Clears a Z_BUF_ERROR left from running out of input, which the new block has cured.
    rc = Z_OK;
  }
}

// Runs AWork from the stream's content into a scratch. If AWork raises, CopyTo is not reached and
// nothing has been written to the stream.
template <typename TWork>
void InPlace(const SquashStream& AStream, TWork AWork) {
  if (AStream.Read == nullptr || AStream.Write == nullptr || AStream.Seek == nullptr || AStream.SetSize == nullptr)
    throw EZlibError("The stream lacks a required function", Z_STREAM_ERROR);
  int64_t size = AStream.Seek(AStream.Context, 0, SEEK_END);
  if (size < 0 || AStream.Seek(AStream.Context, 0, SEEK_SET) != 0)
    RaiseStreamError("seek");
  // Empty stays empty in both directions, so compressing nothing does not produce an empty deflate
  // block.
  if (size == 0)
    return;
  // An input of exactly 3 MiB still starts in memory; a larger one starts with a file.
  TScratch scratch(size <= ScratchThreshold ? ScratchThreshold : 0);
  {
    // The inner scope ends the input before CopyTo resizes the stream, so no pointer into its
    // memory is left.
    TInput input(AStream, size);
    AWork(input, scratch);
  }
  scratch.CopyTo(AStream);
  // The caller finds the stream positioned at the start of the new content.
  AStream.Seek(AStream.Context, 0, SEEK_SET);
}

} // namespace

void ZipStreamInPlace(const SquashStream& AStream) {
  InPlace(AStream, [](TInput& AInput, TScratch& AOutput) { CompressInto(AInput, AOutput); });
}

void UnZipStreamInPlace(const SquashStream& AStream, int64_t ALimit) {
  InPlace(AStream, [ALimit](TInput& AInput, TScratch& AOutput) { DecompressInto(AInput, AOutput, ALimit); });
}

} // namespace quil::squash
