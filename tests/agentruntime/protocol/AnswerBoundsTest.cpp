/*
 * Feeds hand-made answers through a socket pair to the protocol reader and checks that its limits
 * hold: open files, memory, total size and the time a call may take. The helpers build the bytes
 * of an answer, which are three opening bytes, the number of records, and for each record the
 * number of its fields and the fields themselves. Long answers are sent from a second thread,
 * because sender and reader have to run at once.
 */
#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "model/wire/TempfileStream.h"
#include "platform/rtl/Clock.h"
#include "tests/model/wire/SocketPair.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <malloc.h>
#include <thread>

using namespace quil;
using namespace std::string_literals;

namespace {

// Highest byte first: 258 gives 00 00 01 02.
std::string BigEndian32(std::uint32_t AValue) {
  return {static_cast<char>(AValue >> 24), static_cast<char>(AValue >> 16), static_cast<char>(AValue >> 8),
          static_cast<char>(AValue)};
}

std::string BigEndian64(std::uint64_t AValue) {
  return BigEndian32(static_cast<std::uint32_t>(AValue >> 32)) + BigEndian32(static_cast<std::uint32_t>(AValue));
}

// A stream field is its kind, 1, in four bytes, then the length in eight, then the content: "abc"
// takes 15 bytes.
std::string BlobField(const std::string& AContent) {
  return BigEndian32(1) + BigEndian64(AContent.size()) + AContent;
}

// The walk itself opens a descriptor and counts it. That happens on each call, so it cancels out
// when two counts are compared.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

class AnswerBoundsTest : public ::testing::Test {
protected:
  // Sends ABytes from a thread of its own: answers larger than the socket holds.
  void SendInBackground(std::string ABytes) {
    FSender = std::thread([this, bytes = std::move(ABytes)] {
      try {
        FPair.Send(bytes);
      } catch (const std::exception&) {
        // The reader gave up first.
      }
    });
  }
  void TearDown() override {
    // Closing comes before the join: a sender stuck on a full socket then fails and ends, where
    // the join could otherwise wait for good.
    FPair.Near->Close();
    if (FSender.joinable())
      FSender.join();
  }
  TServerCallLimits Limits(std::function<void(TServerCallLimits&)> AChange) {
    TServerCallLimits limits;
    AChange(limits);
    return limits;
  }

  // Has to stand before FConnection, which is built from its near end.
  quil::test::TSocketPair FPair;
  TSocketCommunicationConnection FConnection{FPair.Near.get()};
  std::thread FSender;
};

} // namespace

TEST_F(AnswerBoundsTest, ManyStreamFieldsAreReadWithAHandfulOfDescriptors) {
  struct TCase {
    const char* Name;
    int Fields;
    std::string Content;
  } cases[] = {
      {"empty streams stay in memory", 10000, ""},
      {"larger streams are parked in files", 500, std::string(100, 'x')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStreamBasedProtocol protocol(Limits([](TServerCallLimits& ALimits) { ALimits.MemoryStreamSize = 16; }));
    std::string bytes = "\x7F\x12\x14"s + BigEndian32(1) + BigEndian32(static_cast<std::uint32_t>(c.Fields));
    for (int i = 0; i < c.Fields; ++i)
      bytes += BlobField(c.Content);
    const int before = OpenDescriptors();
    SendInBackground(bytes);
    TBuffer answer;
    ASSERT_TRUE(protocol.Read(FConnection, answer));
    // The next round assigns a new thread to FSender, and assigning over one that is still
    // joinable ends the program.
    FSender.join();
    // In the second case 500 streams lie in files at this point, so one descriptor held for each
    // would go far past the 4 allowed on top.
    EXPECT_LE(OpenDescriptors(), before + 4);
    ASSERT_EQ(1u, answer.size());
    ASSERT_EQ(static_cast<std::size_t>(c.Fields), answer[0].size());
    TStream& last = *answer[0].back().AsBlob;
    std::string content(static_cast<std::size_t>(last.GetSize()), '\0');
    last.ReadBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(c.Content, content) << "a parked stream opens again when it is read";
  }
}

TEST_F(AnswerBoundsTest, AStreamOfEmptyRecordsStopsAtTheMemoryCap) {
  TStreamBasedProtocol protocol(Limits([](TServerCallLimits& ALimits) { ALimits.MaxAnswerMemory = 1 << 20; }));
  constexpr std::uint32_t records = 1'000'000;
  // Each record is four zero bytes, a count of no fields. A million of them within 1048576 bytes
  // would leave about one byte each, so the cap has to be reached before the end.
  SendInBackground("\x7F\x12\x14"s + BigEndian32(records) + std::string(4 * records, '\0'));
  TBuffer answer;
  try {
    protocol.Read(FConnection, answer);
    FAIL() << "read to the end";
  } catch (const EAnswerLimitError& e) {
    EXPECT_STREQ("The answer needs more than the 1048576 bytes of memory allowed", e.what());
  }
  EXPECT_LT(answer.size(), records);
}

// What the answer really takes on the heap stays within the budget, also for fields that
// carry nothing but still cost a stream object each.
TEST_F(AnswerBoundsTest, TheMemoryBudgetHoldsForEmptyStreamFields) {
  constexpr std::int64_t budget = 4 << 20;
  TStreamBasedProtocol protocol(Limits([](TServerCallLimits& ALimits) { ALimits.MaxAnswerMemory = budget; }));
  // On the wire an empty stream field takes 12 bytes, 1,080,000 in all and well below the budget
  // of 4,194,304. Only the memory of the objects can exceed it, for which 47 bytes a field are
  // enough.
  constexpr std::uint32_t fields = 90'000; // within the count allowed per record
  std::string bytes = "\x7F\x12\x14"s + BigEndian32(1) + BigEndian32(fields);
  for (std::uint32_t i = 0; i < fields; ++i)
    bytes += BlobField("");
  SendInBackground(std::move(bytes));
  const std::size_t before = mallinfo2().uordblks;
  TBuffer answer;
  EXPECT_THROW(protocol.Read(FConnection, answer), EAnswerLimitError);
  const std::size_t after = mallinfo2().uordblks;
  ASSERT_EQ(1u, answer.size());
  EXPECT_LT(answer[0].size(), fields);
  // The min keeps the unsigned difference at 0 if the heap is smaller afterwards, instead of
  // letting it wrap to a huge number.
  EXPECT_LE(after - std::min(after, before), static_cast<std::size_t>(budget)) << "budget " << budget;
}

TEST_F(AnswerBoundsTest, TheAnswerSizeCountsEveryField) {
  // Each stream has 10 bytes and would pass the 25 alone; the three together have 30.
  TStreamBasedProtocol protocol(Limits([](TServerCallLimits& ALimits) { ALimits.MaxAnswerSize = 25; }));
  FPair.Send("\x7F\x12\x14"s + BigEndian32(1) + BigEndian32(3) + BlobField(std::string(10, 'a')) +
             BlobField(std::string(10, 'b')) + BlobField(std::string(10, 'c')));
  TBuffer answer;
  EXPECT_THROW(protocol.Read(FConnection, answer), EAnswerLimitError);
}

// A length near the largest number is weighed against what is left of the budget; added to
// what came before it would wrap around and pass.
TEST_F(AnswerBoundsTest, AHugeAnnouncedLengthIsRefusedByTheBudgetWhateverCameBefore) {
  // The largest signed 64-bit number: adding the single byte of text read before it already
  // overflows.
  constexpr std::uint64_t huge = (std::uint64_t{1} << 63) - 1;
  const std::string text = BigEndian32(0) + BigEndian64(1) + "a";
  const std::string hugeBlob = BigEndian32(1) + BigEndian64(huge);
  struct TCase {
    const char* Name;
    std::int64_t MemoryStreamSize;
    std::string Fields;
    int Count;
  } cases[] = {
      {"a text before a stream parked on disk", 64 << 10, text + hugeBlob, 2},
      {"a stream before it", 64 << 10, BlobField("abc") + hugeBlob, 2},
      {"a stream that would stay in memory", std::numeric_limits<std::int64_t>::max(), text + hugeBlob, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    quil::test::TSocketPair pair;
    TSocketCommunicationConnection connection{pair.Near.get()};
    TStreamBasedProtocol protocol(
        Limits([&](TServerCallLimits& ALimits) { ALimits.MemoryStreamSize = c.MemoryStreamSize; }));
    // The huge stream is announced without any content, so the refusal has to come from the length
    // and not from running out of data.
    pair.Send("\x7F\x12\x14"s + BigEndian32(1) + BigEndian32(static_cast<std::uint32_t>(c.Count)) + c.Fields);
    TBuffer answer;
    try {
      protocol.Read(connection, answer);
      FAIL() << "the answer was read";
    } catch (const EAnswerLimitError& e) {
      // The cases change only MemoryStreamSize, so the number is the default limit, 16 times 2^30.
      EXPECT_STREQ("The answer is larger than the 17179869184 bytes allowed", e.what());
    } catch (const std::exception& e) {
      FAIL() << "refused for another reason: " << e.what();
    }
  }
}

TEST_F(AnswerBoundsTest, ATricklingServerIsCutOffAtTheDeadline) {
  // Each byte the server sends costs one second of the fake clock; the read time-out alone
  // would never end the call.
  auto clock = std::make_shared<TFakeClock>();
  TClockOverride useClock(clock);
  FPair.Near->SetReadTimeout(TTimeout(3'600'000));
  TStreamBasedProtocol protocol(
      Limits([](TServerCallLimits& ALimits) { ALimits.CallTimeout = std::chrono::seconds(30); }));
  TBuffer request;
  protocol.Write(FConnection, request);
  FPair.Sent();
  std::atomic<bool> done{false};
  FSender = std::thread([&] {
    // The head is 23 bytes and announces a stream of 1,048,576. At one second a byte, the 30
    // seconds are over a few bytes into the content.
    const std::string head = "\x7F\x12\x14"s + BigEndian32(1) + BigEndian32(1) + BigEndian32(1) + BigEndian64(1 << 20);
    try {
      for (std::size_t i = 0; !done; ++i) {
        FPair.Send(i < head.size() ? head.substr(i, 1) : "x");
        clock->Advance(std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } catch (const std::exception&) {
    }
  });
  TBuffer answer;
  EXPECT_THROW(protocol.Read(FConnection, answer), ECallDeadlineError);
  done = true;
  FSender.join(); // it uses this body's clock and flag
}

TEST_F(AnswerBoundsTest, AStopEndsAWaitingReadAtOnce) {
  std::atomic<bool> stop{false};
  TStreamBasedProtocol protocol;
  protocol.SetIsTerminatedCallback([&] { return stop.load(); });
  // Without a time-out on the socket, only the stop callback can end the wait for the record
  // count, which is never sent.
  FPair.Near->SetReadTimeout(kNoTimeout);
  FSender = std::thread([&] {
    FPair.Send("\x7F\x12\x14"s);
    stop = true;
  });
  TBuffer answer;
  try {
    protocol.Read(FConnection, answer);
    FAIL() << "the read did not stop";
  } catch (const ECommunicationAbort& e) {
    EXPECT_STREQ("Transmission has been terminated", e.what());
  }
}
