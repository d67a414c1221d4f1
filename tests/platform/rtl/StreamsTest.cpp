/*
 * Checks memory, pointer and file streams against one contract: Read and Write may move fewer
 * bytes than asked and return the count, while ReadBuffer and WriteBuffer throw on a shortfall.
 * The position is the state that ties the calls together, since each transfer starts there and
 * moves it on, so many expected values depend on the calls before them.
 */
#include "platform/rtl/Classes.h"

#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quil;

namespace {

// Reads from the current position to the end, not the whole stream, and leaves the position at the
// end. The position must not lie past the end: the negative difference would turn into a huge
// string size.
std::string ReadAll(TStream& AStream) {
  std::string s(static_cast<std::size_t>(AStream.GetSize() - AStream.GetPosition()), '\0');
  AStream.ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
  return s;
}

using quil::test::FileText;

// A source that hands out at most 3 bytes per read, as pipes and sockets do.
class TTrickleStream : public TMemoryStream {
public:
  // Only Read is narrowed, so a test can still fill the source with one write. Whoever needs more
  // than 3 bytes has to keep calling until they have arrived.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    return TMemoryStream::Read(ABuffer, std::min<std::int64_t>(ACount, 3));
  }
};

} // namespace

TEST(MemoryStream, PositionAndSizeFollowWritesSeeksAndResizes) {
  TMemoryStream m;
  m.WriteBuffer("hello world");
  EXPECT_EQ(m.GetPosition(), 11);
  EXPECT_EQ(m.GetSize(), 11);
  EXPECT_EQ(m.Seek(-5, soFromEnd), 6);
  EXPECT_EQ(ReadAll(m), "world");
  // ReadAll left the position at 11, so three back is 8.
  EXPECT_EQ(m.Seek(-3, soFromCurrent), 8);

  // Writing past the end fills the gap with zeros.
  m.SetPosition(13);
  // The text ends at 11, so bytes 11 and 12 become zeros and the mark lands at 13, for a size of
  // 14. The expected view needs its length spelled out, as it would otherwise stop at the first
  // zero.
  m.WriteBuffer("!");
  EXPECT_EQ(m.Bytes(), std::string_view("hello world\0\0!", 14));

  // Shrinking pulls the position back; growing keeps it.
  m.SetSize(5);
  EXPECT_EQ(m.GetPosition(), 5);
  m.SetSize(7);
  EXPECT_EQ(m.GetPosition(), 5);
  EXPECT_EQ(m.Bytes(), std::string_view("hello\0\0", 7));

  // Reading at or past the end, or before the start, gives nothing.
  char c;
  m.SetPosition(7);
  EXPECT_EQ(m.Read(&c, 1), 0);
  // Setting a negative position raises nothing by itself; the transfers after it report 0.
  m.SetPosition(-1);
  EXPECT_EQ(m.Read(&c, 1), 0);
  EXPECT_EQ(m.Write(&c, 1), 0);
  EXPECT_THROW(m.SetSize(-1), EStreamError);

  m.Clear();
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetPosition(), 0);
}

TEST(MemoryStream, ShortTransfersRaise) {
  TMemoryStream m;
  m.WriteBuffer("abc");
  m.SetPosition(1);
  char buf[4];
  try {
    // From position 1 only two of the three bytes are left, one short of the request.
    m.ReadBuffer(buf, 3);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  char fixed[2];
  TPointerStream p(fixed, 2);
  try {
    p.WriteBuffer("abc");
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  m.ReadBuffer(buf, 0); // nothing asked, nothing raised
}

TEST(Stream, CopyFromCopiesCountBytesOrTheWholeSource) {
  TTrickleStream source;
  std::string data(200000, '\0');
  // Neighbouring bytes differ and the pattern repeats only every 256 bytes, so a chunk that is
  // lost, doubled or shifted by a few bytes shows in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7);
  source.WriteBuffer(data);

  // StartAt is the source position before the call and Count the argument; Copied is the expected
  // result and From the offset in data where the copied bytes begin. From differs from StartAt
  // when a count of 0 rewinds the source.
  struct Case {
    std::int64_t StartAt, Count, Copied;
    std::size_t From;
  };
  const Case cases[] = {
      {0, 10, 10, 0},
      {150000, 50000, 50000, 150000},
      {123, 0, 200000, 0}, // 0 copies everything, from the start
      {199999, 1, 1, 199999},
  };
  for (const auto& c : cases) {
    TMemoryStream target;
    // The byte already there shows that the copy goes in at the target's position and does not
    // replace its content.
    target.WriteBuffer("x");
    source.SetPosition(c.StartAt);
    EXPECT_EQ(target.CopyFrom(source, c.Count), c.Copied);
    EXPECT_EQ(target.Bytes(), "x" + data.substr(c.From, static_cast<std::size_t>(c.Copied)));
    EXPECT_EQ(source.GetPosition(), static_cast<std::int64_t>(c.From) + c.Copied);
  }

  TMemoryStream target;
  source.SetPosition(199990);
  // Ten bytes remain from 199990, so asking for 11 must raise, not return a short count.
  EXPECT_THROW(target.CopyFrom(source, 11), EReadError);
  EXPECT_THROW(target.CopyFrom(source, -1), EArgumentOutOfRangeException);
  TMemoryStream empty;
  EXPECT_EQ(target.CopyFrom(empty, 0), 0);
}

TEST(PointerStream, ReadsABorrowedBufferAndWritesWithinItsSize) {
  const char text[] = "abcdef";
  TPointerStream reader(static_cast<const void*>(text), 6);
  reader.Seek(2, soFromBeginning);
  EXPECT_EQ(ReadAll(reader), "cdef");
  char c = 'x';
  EXPECT_EQ(reader.Write(&c, 1), 0);
  EXPECT_STREQ(text, "abcdef");

  char buffer[4] = {'.', '.', '.', '.'};
  TPointerStream writer(buffer, 4);
  writer.SetPosition(2);
  // Two bytes fit after position 2. Write stores those and returns 2, where WriteBuffer would
  // throw.
  EXPECT_EQ(writer.Write("xyz", 3), 2);
  EXPECT_EQ(std::string_view(buffer, 4), "..xy");
  EXPECT_EQ(writer.GetSize(), 4);
  // The memory is borrowed, so the stream cannot grow it.
  EXPECT_THROW(writer.SetSize(5), EStreamError);
  // The third argument bars writing even though the buffer itself is writable.
  TPointerStream readOnly(buffer, 4, true);
  EXPECT_EQ(readOnly.Write("a", 1), 0);
}

TEST(FileStream, CreateOpenAndModes) {
  quil::test::TempDir dir;
  const std::string name = dir / "data.bin";
  {
    // Each block closes its stream before the file is opened again or its content compared.
    TFileStream f(name, fmCreate);
    f.WriteBuffer("0123456789");
    EXPECT_EQ(f.GetSize(), 10);
    f.SetSize(4); // moves the position to the new end
    EXPECT_EQ(f.GetPosition(), 4);
    f.WriteBuffer("X");
    EXPECT_EQ(f.FileName(), name);
  }
  EXPECT_EQ(FileText(name), "0123X");
  {
    TFileStream f(name, fmOpenRead | fmShareDenyWrite);
    f.Seek(1, soFromBeginning);
    EXPECT_EQ(ReadAll(f), "123X");
    EXPECT_EQ(f.Write("a", 1), 0);
  }
  {
    TFileStream f(name, fmOpenReadWrite | fmShareExclusive);
    f.Seek(0, soFromEnd);
    f.WriteBuffer("yz");
  }
  {
    // Opening for writing keeps the content and starts at 0, so A replaces only the first byte of
    // 0123Xyz.
    TFileStream f(name, fmOpenWrite);
    f.WriteBuffer("A");
  }
  EXPECT_EQ(FileText(name), "A123Xyz");
  {
    TFileStream f(name, fmCreate); // empties an existing file
  }
  EXPECT_EQ(FileText(name), "");
}

TEST(FileStream, FailuresNameTheFileAndTheReason) {
  quil::test::TempDir dir;
  const std::string missing = dir / "missing.txt";
  try {
    TFileStream f(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  // The parent directory does not exist, and creating a file does not create it.
  const std::string nested = dir / "no" / "file.txt";
  try {
    TFileStream f(nested, fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + nested + "\". No such file or directory");
  }
  // POSIX allows a directory to be opened for reading, so refusing one takes more than noticing a
  // failed open.
  EXPECT_THROW(TFileStream(dir.Path().string(), fmOpenRead), EFOpenError);
  // Both are stream errors for callers that do not tell them apart.
  EXPECT_THROW(TFileStream(missing, fmOpenReadWrite), EStreamError);
}

TEST(MemoryStream, LoadsAndSavesFilesAndStreams) {
  quil::test::TempDir dir;
  const std::string name = dir / "m.bin";
  TMemoryStream m;
  m.WriteBuffer(std::string_view("a\0b", 3));
  // The position stands at 3 after the write, yet the whole content is saved.
  m.SaveToFile(name);
  EXPECT_EQ(FileText(name), std::string_view("a\0b", 3));

  TMemoryStream loaded;
  loaded.WriteBuffer("old content");
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.Bytes(), std::string_view("a\0b", 3));
  EXPECT_EQ(loaded.GetPosition(), 0);

  TMemoryStream copy;
  m.SetPosition(2);
  copy.LoadFromStream(m); // the whole source, whatever its position
  EXPECT_EQ(copy.Bytes(), m.Bytes());
  TMemoryStream target;
  target.WriteBuffer("<");
  copy.SaveToStream(target);
  EXPECT_EQ(target.Bytes(), std::string_view("<a\0b", 4));
  EXPECT_THROW(loaded.LoadFromFile(dir / "none"), EFOpenError);
}
