/*
 * Checks the byte format of the connection over a connected pair of sockets. The connection under
 * test sits on the near end, while the test reads what was sent and supplies input through the
 * pair. Covered are the byte order of numbers, streams with a length in front, text and line
 * handling, progress reports, and the errors for bad lengths, closed peers and null arguments.
 */
#include "model/wire/SocketCommunicationConnection.h"
#include "tests/model/wire/SocketPair.h"

#include <gtest/gtest.h>

using namespace quil;
using namespace std::string_literals;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
  // Declared before the connection, which uses its near end: members are built in this order and
  // destroyed in reverse.
  quil::test::TSocketPair FPair;
  TSocketCommunicationConnection FConnection{FPair.Near.get()};
};

} // namespace

// The byte order differs by purpose: a bare 64-bit value goes out with its lowest byte first, but
// the 64-bit length before a stream with its highest byte first. A reader has to know which of the
// two it expects.
TEST_F(ConnectionTest, WritesIntegersBigEndianBare64BitLittleEndianAndStreamsWithTheirLength) {
  FConnection.WriteInteger(1);
  EXPECT_EQ("\0\0\0\1"s, FPair.Sent());
  FConnection.WriteInteger(-2);
  EXPECT_EQ("\xFF\xFF\xFF\xFE"s, FPair.Sent());
  FConnection.WriteInt64(1);
  EXPECT_EQ("\1\0\0\0\0\0\0\0"s, FPair.Sent());
  TMemoryStream three;
  three.WriteBuffer("xyz");
  // Sending starts at the current position, which stands at the end after writing.
  three.SetPosition(0);
  FConnection.WriteStream(three);
  EXPECT_EQ("\0\0\0\0\0\0\0\3xyz"s, FPair.Sent());
  // From position 1 of 3 bytes the length is 2. Sending leaves the position at the end, so the
  // next call announces 0.
  three.SetPosition(1);
  FConnection.WriteStream(three);
  EXPECT_EQ("\0\0\0\0\0\0\0\2yz"s, FPair.Sent()) << "the length announces exactly the bytes sent";
  FConnection.WriteStream(three);
  EXPECT_EQ("\0\0\0\0\0\0\0\0"s, FPair.Sent()) << "at its end a stream sends nothing but its length";
}

// A character outside ASCII becomes a single question mark, even if it takes two bytes in UTF-8 as
// U+00C4 does. WriteAnsiChar and WriteBytes pass their bytes through unchanged.
TEST_F(ConnectionTest, WritesCharactersAndLinesAsAscii) {
  FConnection.WriteString("CALL \xC3\x84!");
  FConnection.WriteLn("ok");
  FConnection.WriteChar('\xE9');
  FConnection.WriteAnsiChar(0xE9);
  FConnection.WriteBytes(std::vector<std::uint8_t>{0x7F, 0x12, 0x14});
  EXPECT_EQ("CALL ?!ok\r\n?\xE9\x7F\x12\x14"s, FPair.Sent());
}

TEST_F(ConnectionTest, ReadsWhatItWrites) {
  // All input is sent at once, so each read must take exactly its own bytes or the following ones
  // go wrong. The 64-bit value has its low byte 1 first and 0x80 last, and lines may end with or
  // without a carriage return.
  FPair.Send("\0\0\0\1\xFF\xFF\xFF\xFE"s + "\1\0\0\0\0\0\0\x80"s + "\0\0\0\0\0\0\0\3abc"s + "\0\0\0\0\0\0\0\0"s +
             "banner\r\nnext\nrest"s + "\xE9\xE9"s);
  EXPECT_EQ(1, FConnection.ReadInteger());
  EXPECT_EQ(-2, FConnection.ReadInteger());
  EXPECT_EQ(static_cast<std::int64_t>(0x8000000000000001ULL), FConnection.ReadInt64());
  TMemoryStream stream;
  stream.WriteBuffer("<");
  FConnection.ReadStream(stream);
  EXPECT_EQ("<abc", stream.Bytes()) << "appended at the position";
  FConnection.ReadStream(stream);
  EXPECT_EQ("<abc", stream.Bytes());
  EXPECT_EQ("banner", FConnection.ReadLn());
  EXPECT_EQ("next", FConnection.ReadLn());
  // Longer than needed, to show that ReadBytes cuts the vector down to the 4 bytes read.
  std::vector<std::uint8_t> bytes{9, 9, 9, 9, 9};
  EXPECT_EQ(4, FConnection.ReadBytes(bytes, 4));
  EXPECT_EQ((std::vector<std::uint8_t>{'r', 'e', 's', 't'}), bytes);
  EXPECT_EQ('?', FConnection.ReadChar());
  EXPECT_EQ(0xE9, FConnection.ReadAnsiChar());
  EXPECT_FALSE(FConnection.HasMoreData());
}

TEST_F(ConnectionTest, RefusesNegativeLengthsAndCutsOffEndlessLines) {
  // The highest byte comes first and 0xC0 has its top bit set, so the length is negative.
  FPair.Send("\xC0\0\0\0\0\0\0\0"s);
  TMemoryStream stream;
  EXPECT_THROW(FConnection.ReadStream(stream), EStreamLengthError);
  // Only the length 5 is sent and no content, so the check has to run before the content is read.
  FPair.Send("\0\0\0\0\0\0\0\5"s);
  EXPECT_THROW(FConnection.ReadStream(stream,
                                      [](std::int64_t ALength) {
                                        if (ALength > 4)
                                          throw EStreamLengthError("too long");
                                      }),
               EStreamLengthError)
      << "the caller's check sees the length first";
  EXPECT_EQ(0, stream.GetSize());

  // An overlong line is cut at the limit and returned, not refused with an exception.
  FPair.Send(std::string(20000, 'b') + "\r\n");
  EXPECT_EQ(TSocketCommunicationConnection::kMaxLineLength, FConnection.ReadLn().size());
}

TEST_F(ConnectionTest, ReportsTheRunningCountOfEachStream) {
  std::vector<std::pair<std::int64_t, TSendRoute>> reports;
  FConnection.SetOnWork([&](std::int64_t ACount, TSendRoute ARoute) { reports.emplace_back(ACount, ARoute); });
  TMemoryStream stream;
  stream.SetSize(100000);
  FConnection.WriteStream(stream);
  std::string sent = FPair.Sent();
  // One call to Sent may return just part of the data, so it is repeated until the 8 bytes of the
  // length and the 100000 of the content are there. The reports count the content alone, and their
  // last value is the total.
  while (sent.size() < 100008)
    sent += FPair.Sent();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(100000, reports.back().first);
  EXPECT_EQ(TSendRoute::cbSending, reports.back().second);
  reports.clear();
  FPair.Send(sent);
  TMemoryStream received;
  FConnection.ReadStream(received);
  EXPECT_EQ(100000, reports.back().first);
  EXPECT_EQ(TSendRoute::cbReceiving, reports.back().second);
}

TEST_F(ConnectionTest, AClosedPeerFailsWritesAndReads) {
  FPair.Far.reset();
  EXPECT_THROW(FConnection.WriteInteger(1), EConnectionClosed);
  EXPECT_THROW(FConnection.ReadInteger(), EConnectionClosed);
  // With the peer gone, waiting for data must return without an exception, unlike reading and
  // writing.
  FConnection.WaitForData();
}

TEST(SocketCommunicationConnection, RefusesNullArguments) {
  try {
    // The cast picks the constructor, as a bare nullptr would fit both. The argument named in the
    // message shows which one refused.
    TSocketCommunicationConnection connection(static_cast<TTcpClient*>(nullptr));
    FAIL();
  } catch (const EArgumentNilException& e) {
    EXPECT_STREQ("Argument [ATcpClient] is nil.", e.what());
  }
  try {
    TSocketCommunicationConnection connection(static_cast<TTcpConnection*>(nullptr));
    FAIL();
  } catch (const EArgumentNilException& e) {
    EXPECT_STREQ("Argument [AIOHandler] is nil.", e.what());
  }
}
