// The run time's streams through their SquashStream view.

#include "compression/squash/SquashStreams.h"
#include "tests/compression/squash/SquashTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace quil::test::squash;

namespace {

TEST(StreamAdapterTest, MemoryAndFileStreamsRoundTrip) {
  quil::test::TempDir dir;
  // The random part hardly packs and the run of one letter packs to almost nothing, so the 270000
  // bytes must shrink while the output still spans many blocks.
  std::string data = RandomBytes(70000, 9) + std::string(200000, 'm');
  quil::TMemoryStream memory;
  memory.WriteBuffer(data);
  quil::TFileStream file((dir / "stream.bin").string(), quil::fmCreate);
  file.WriteBuffer(data);
  for (quil::TStream* stream : {static_cast<quil::TStream*>(&memory), static_cast<quil::TStream*>(&file)}) {
    // Both streams stand at their end after the writing. The round trip has to cover the whole
    // content all the same, not what follows the position.
    SquashStream view = quil::squash::AsSquashStream(*stream);
    EXPECT_EQ(view.Memory != nullptr, stream == &memory);
    ASSERT_EQ(Squash().ZipStream(&view), Z_OK) << Squash().SquashLastError();
    // The position must be back at 0, since the reading after UnZipStream starts wherever the
    // stream stands.
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_LT(stream->GetSize(), static_cast<int64_t>(data.size()));
    ASSERT_EQ(Squash().UnZipStream(&view), Z_OK) << Squash().SquashLastError();
    ASSERT_EQ(stream->GetSize(), static_cast<int64_t>(data.size()));
    std::string back(data.size(), '\0');
    stream->ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
    EXPECT_TRUE(back == data);
  }
}

TEST(StreamAdapterTest, GarbageLeavesAMemoryStreamAsItWas) {
  quil::TMemoryStream memory;
  // In raw deflate, the low bits of 0xff announce a last block of type 3, which the format
  // reserves, so decoding fails on the first byte.
  memory.WriteBuffer(std::string(100, '\xff'));
  SquashStream view = quil::squash::AsSquashStream(memory);
  EXPECT_EQ(Squash().UnZipStream(&view), Z_DATA_ERROR);
  EXPECT_EQ(memory.Bytes(), std::string(100, '\xff'));
}

} // namespace
