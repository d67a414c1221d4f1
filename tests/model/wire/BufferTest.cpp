/*
 * Checks the record buffer: how its size is counted, when a write starts a new record and who
 * frees the streams in it. Fields lie in records, and a field holds either text or a stream. The
 * flag given to the constructor decides whether the buffer owns its streams, which the last test
 * observes through a stream that reports its destruction and through a temporary file.
 */
#include "model/wire/Buffer.h"
#include "model/wire/TempfileStream.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quil;

namespace {

std::unique_ptr<TMemoryStream> StreamOf(std::size_t ASize) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->SetSize(static_cast<std::int64_t>(ASize));
  return stream;
}

// Tells when it is freed.
class TWatchedStream : public TMemoryStream {
public:
  // Keeps a reference, so the flag must be declared before the stream and outlive it.
  explicit TWatchedStream(bool& AFreed) : FFreed(AFreed) {}
  ~TWatchedStream() override { FFreed = true; }

private:
  bool& FFreed;
};

} // namespace

// "abc" has 3 units of 2 bytes, which with the stream of 10 makes 16. GetBufferSize adds one for
// each field, so two fields give 18. Without a stream the sums are 6 and 8.
TEST(Buffer, SizesCountTextUnitsTwiceStreamsByTheirSizeAndFieldsOnce) {
  TUlvexBuffer buffer(true);
  buffer.WriteFields(true, {"abc"});
  buffer.WriteStreamField(false, StreamOf(10));
  EXPECT_EQ(16, CalcBufferSize(buffer.RawBuffer));
  EXPECT_EQ(18, buffer.GetBufferSize());

  TUlvexBuffer withNull(true);
  withNull.WriteFields(true, {"abc"});
  withNull.WriteStreamField(false, static_cast<TStream*>(nullptr));
  EXPECT_EQ(6, CalcBufferSize(withNull.RawBuffer));
  EXPECT_EQ(8, withNull.GetBufferSize()) << "a stream field without a stream counts its one unit";

  TUlvexBuffer wide(true);
  wide.WriteFields(true, {"\xC3\x84", "\xF0\x9F\x98\x80"});
  EXPECT_EQ(6, CalcBufferSize(wide.RawBuffer)) << "U+00C4 is one UTF-16 unit, U+1F600 two";
}

// Passing false appends to the last record and creates one if there is none; passing true starts a
// new record. AddField alone never creates a record, so the first call has no effect.
TEST(Buffer, WriteFieldsStartsARecordOnlyWhenAskedOrNoneExists) {
  TUlvexBuffer buffer(true);
  buffer.AddField();
  EXPECT_EQ(0, buffer.GetRecordCount()) << "a field needs a record";
  buffer.WriteFields(false, {"a", "b"});
  ASSERT_EQ(1, buffer.GetRecordCount());
  buffer.WriteFields(false, {"c"});
  ASSERT_EQ(3u, buffer.RawBuffer[0].size());
  EXPECT_EQ("c", buffer.RawBuffer[0][2].AsString);
  buffer.WriteFields(true, {"d"});
  ASSERT_EQ(2, buffer.GetRecordCount());
  EXPECT_EQ(TDataType::dtString, buffer.RawBuffer[1][0].DataType);
  buffer.WriteStreamField(false, StreamOf(1));
  EXPECT_EQ(TDataType::dtBlob, buffer.RawBuffer[1][1].DataType);
  buffer.Clear();
  EXPECT_EQ(0, buffer.GetRecordCount());
}

TEST(Buffer, FreesTheStreamsItOwnsAndLeavesTheOthers) {
  bool ownedFreed = false;
  bool foreignFreed = false;
  TWatchedStream foreign(foreignFreed);
  {
    TUlvexBuffer owning(true);
    owning.WriteStreamField(true, new TWatchedStream(ownedFreed));
    TUlvexBuffer leaving(false);
    leaving.WriteStreamField(true, &foreign);
    // Clearing must not free the foreign stream, which lives on the stack. The owned one is freed
    // when its buffer ends at the closing brace.
    leaving.Clear();
    EXPECT_FALSE(ownedFreed);
  }
  EXPECT_TRUE(ownedFreed);
  EXPECT_FALSE(foreignFreed);

  auto temp = GetTempFileStream("");
  // The name is read while the stream is still at hand, because Clear below destroys the stream.
  const std::string name = temp->GetFileName();
  TUlvexBuffer received(true);
  received.WriteStreamField(true, temp.release());
  ASSERT_TRUE(std::filesystem::exists(name));
  received.Clear();
  EXPECT_FALSE(std::filesystem::exists(name)) << "a temporary file goes with its stream";
}
