/*
 * Checks the bytes the protocol writes for a request and what it makes of the answers it reads,
 * using a socket pair whose far end plays the server. Requests are compared with recorded files,
 * and answers come from such files or are spelled out byte by byte where they have to be wrong.
 * Further tests follow the listeners and callbacks that watch or abort a call, and the result code
 * that is read on its own up to a blank. Many tests also ask whether the connection's work hook is
 * gone once a call ends, be it by success or by exception.
 */
#include "agentruntime/protocol/StreamBasedProtocol.h"
#include "model/wire/SocketCommunicationConnection.h"
#include "model/wire/TempfileStream.h"
#include "tests/model/wire/SocketPair.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace quil;
using namespace std::string_literals;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened is reported by its name,
// and the comparison then runs against an empty string.
std::string Golden(const std::string& AName) {
  std::ifstream in(std::string(QUIL_SOURCE_DIR) + "/tests/agentruntime/protocol/golden/" + AName, std::ios::binary);
  EXPECT_TRUE(in) << AName;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewinds first, so the whole content comes back wherever the stream stood; afterwards it stands
// at its end.
std::string Content(TStream& AStream) {
  std::string bytes(static_cast<std::size_t>(AStream.GetSize()), '\0');
  AStream.SetPosition(0);
  AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

// The stream is left at its end, since writing moves the position. Code that read on from there
// would find nothing.
std::unique_ptr<TMemoryStream> StreamWith(const std::string& ABytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(ABytes);
  return stream;
}

// Records every notification; cancels at the one given.
class TRecordingListener : public IServerRequestProgress {
public:
  struct TNote {
    bool Sending;
    std::int64_t Done;
    std::int64_t Total;
  };
  void ReceiveData(const void*, std::int64_t ADone, std::int64_t ATotal, bool& AAbort) override {
    Notes.push_back({false, ADone, ATotal});
    // The note is stored before the comparison, so counting starts at one: CancelAt 1 cancels at
    // the first notification, and 0 never matches.
    AAbort = CancelAt == Notes.size();
  }
  void SendData(const void*, std::int64_t ADone, std::int64_t ATotal, bool& AAbort) override {
    Notes.push_back({true, ADone, ATotal});
    AAbort = CancelAt == Notes.size();
  }
  std::vector<TNote> Notes;
  std::size_t CancelAt = 0;
};

class ProtocolTest : public ::testing::Test {
protected:
  quil::test::TSocketPair FPair;
  TSocketCommunicationConnection FConnection{FPair.Near.get()};
  TStreamBasedProtocol FProtocol;
};

} // namespace

TEST_F(ProtocolTest, WritesRequestsByteForByte) {
  struct TCase {
    const char* File;
    std::function<void(TUlvexBuffer&, TStreamBasedProtocol&)> Fill;
  } cases[] = {
      {"request-empty.bin", [](TUlvexBuffer&, TStreamBasedProtocol&) {}},
      {"request-text.bin",
       [](TUlvexBuffer& ABuffer, TStreamBasedProtocol&) { ABuffer.WriteFields(true, {"\xC3\x84"}); }},
      {"request-blob-size-block.bin",
       [](TUlvexBuffer& ABuffer, TStreamBasedProtocol& AProtocol) {
         AProtocol.SetIncludeBufferSize(true);
         // Positioned at its end, and still sent whole.
         ABuffer.WriteStreamField(true, StreamWith("0123456789"));
       }},
      {"request-error-code.bin",
       [](TUlvexBuffer&, TStreamBasedProtocol& AProtocol) {
         AProtocol.SetSendErrorCode(true);
         AProtocol.SetErrorCode(-3);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // Fresh for each case, as Fill may switch on options that would change the bytes of the next
    // one.
    TStreamBasedProtocol protocol;
    TUlvexBuffer buffer(true);
    c.Fill(buffer, protocol);
    protocol.Write(FConnection, buffer.RawBuffer);
    EXPECT_EQ(Golden(c.File), FPair.Sent());
    EXPECT_FALSE(FConnection.GetOnWork()) << "the work hook is gone after the write";
  }
}

TEST_F(ProtocolTest, ABlobFieldWithoutAStreamIsSentEmpty) {
  TUlvexBuffer buffer(true);
  buffer.WriteStreamField(true, static_cast<TStream*>(nullptr));
  FProtocol.Write(FConnection, buffer.RawBuffer);
  // After the command word and the three opening bytes come one record, one field and kind 1, each
  // in four bytes, then a length of zero in eight.
  EXPECT_EQ("CALLCOMMANDSTREAM \x7F\x12\x14"s + "\0\0\0\1\0\0\0\1\0\0\0\1"s + std::string(8, '\0'), FPair.Sent());
}

TEST_F(ProtocolTest, ReadsAnswersWithAndWithoutTheSizeBlock) {
  // Filled beforehand to show that Read replaces what the buffer held instead of adding to it.
  TBuffer answer{{TData{"stale", nullptr, TDataType::dtString}}};
  FPair.Send(Golden("answer-empty.bin"));
  EXPECT_TRUE(FProtocol.Read(FConnection, answer));
  EXPECT_TRUE(answer.empty());

  FPair.Send(Golden("answer-size-block.bin"));
  EXPECT_TRUE(FProtocol.Read(FConnection, answer));
  // The recorded answer has two records: a text of two bytes with a stream of ten, and one without
  // fields.
  ASSERT_EQ(2u, answer.size());
  ASSERT_EQ(2u, answer[0].size());
  ASSERT_EQ(TDataType::dtBlob, answer[0][1].DataType);
  EXPECT_NE(nullptr, dynamic_cast<TMemoryStream*>(answer[0][1].AsBlob.get())) << "a small stream stays in memory";
  EXPECT_EQ("0123456789", Content(*answer[0][1].AsBlob));

  TServerCallLimits limits = FProtocol.GetLimits();
  // Ten bytes are now above the limit, so the same answer brings a file where it brought a memory
  // stream before.
  limits.MemoryStreamSize = 4;
  FProtocol.SetLimits(limits);
  FPair.Send(Golden("answer-size-block.bin"));
  EXPECT_TRUE(FProtocol.Read(FConnection, answer));
  ASSERT_EQ(2u, answer.size());
  ASSERT_EQ(2u, answer[0].size());
  EXPECT_TRUE(answer[1].empty());
  EXPECT_EQ(TDataType::dtString, answer[0][0].DataType);
  EXPECT_EQ("\xC3\x84", answer[0][0].AsString);
  EXPECT_FALSE(answer[0][0].AsBlob);
  ASSERT_EQ(TDataType::dtBlob, answer[0][1].DataType);
  auto* file = dynamic_cast<TTempFileStream*>(answer[0][1].AsBlob.get());
  ASSERT_NE(nullptr, file) << "larger received streams land in temporary files";
  EXPECT_TRUE(file->GetParked()) << "and hold no descriptor until they are read";
  EXPECT_EQ(0, file->GetPosition());
  // PacketsDirectory ends in a slash that parent_path drops, hence the one put back here.
  EXPECT_EQ(PacketsDirectory(), std::filesystem::path(file->GetFileName()).parent_path().string() + "/");
  EXPECT_EQ("0123456789", Content(*file));
  // The name has to be copied now: clearing the answer destroys the stream, and its file goes with
  // it.
  const std::string name = file->GetFileName();
  answer.clear();
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(20480, FProtocol.GetNotificationSize());
  EXPECT_FALSE(FConnection.GetOnWork());
}

TEST_F(ProtocolTest, ARecordListenerCanStopTheRead) {
  FPair.Send(Golden("answer-size-block.bin"));
  TBuffer answer;
  int calls = 0;
  // The listener is called once a record is complete, with that record already in the buffer.
  // Setting AContinue to false makes Read return false; the first record stays in the answer and
  // the second is never delivered.
  EXPECT_FALSE(FProtocol.Read(FConnection, answer, [&](const TBuffer& ASoFar, bool& AContinue) {
    ++calls;
    EXPECT_EQ(1u, ASoFar.size());
    AContinue = false;
  }));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(1u, answer.size());
  EXPECT_FALSE(FConnection.GetOnWork());
}

TEST_F(ProtocolTest, ListenersHearTheProgressFromStartToEnd) {
  auto listener = std::make_shared<TRecordingListener>();
  FProtocol.RegisterActivityListener(listener);
  // The second registration of the same listener must not count: it is still told once, as the two
  // notes further down show, and a single UnRegisterActivityListener silences it.
  FProtocol.RegisterActivityListener(listener);
  TUlvexBuffer buffer(true);
  buffer.WriteFields(true, {"abc"});
  buffer.WriteStreamField(false, StreamWith(std::string(1000, 'x')));
  // Takes the request off the far end while Write runs, so that Write cannot get stuck on a full
  // socket.
  std::thread drain([&] {
    std::string sent;
    while (sent.size() < 1055)
      if (FPair.Far->WaitReadable(TTimeout(20000)))
        sent += FPair.Sent();
  });
  FProtocol.Write(FConnection, buffer.RawBuffer);
  drain.join();
  ASSERT_GE(listener->Notes.size(), 2u);
  // How many reports come in between is left open. What counts is that the progress never goes
  // back and ends at the total.
  for (std::size_t i = 1; i < listener->Notes.size(); ++i)
    EXPECT_LE(listener->Notes[i - 1].Done, listener->Notes[i].Done);
  EXPECT_TRUE(listener->Notes.back().Sending);
  EXPECT_EQ(1006, listener->Notes.back().Done);
  EXPECT_EQ(1006, listener->Notes.back().Total);

  listener->Notes.clear();
  FPair.Send(Golden("answer-size-block.bin"));
  TBuffer answer;
  FProtocol.Read(FConnection, answer);
  ASSERT_EQ(2u, listener->Notes.size()) << "no report in between: 12 bytes are below the step";
  EXPECT_FALSE(listener->Notes[0].Sending);
  EXPECT_EQ(0, listener->Notes[0].Done);
  // Only content counts as progress here: two bytes of text and ten of stream.
  EXPECT_EQ(12, listener->Notes[1].Done);
  EXPECT_EQ(12, listener->Notes[1].Total);

  FProtocol.UnRegisterActivityListener(listener);
  listener->Notes.clear();
  FPair.Send(Golden("answer-empty.bin"));
  FProtocol.Read(FConnection, answer);
  EXPECT_TRUE(listener->Notes.empty());
}

TEST_F(ProtocolTest, ACancelOrATerminationAbortsTheCall) {
  auto listener = std::make_shared<TRecordingListener>();
  listener->CancelAt = 1;
  FProtocol.RegisterActivityListener(listener);
  TUlvexBuffer buffer(true);
  buffer.WriteStreamField(true, StreamWith(std::string(5000, 'x')));
  try {
    FProtocol.Write(FConnection, buffer.RawBuffer);
    FAIL() << "not canceled";
  } catch (const ECommunicationAbort& e) {
    EXPECT_STREQ("Command call has been canceled", e.what());
  }
  // The hook has to go on the way out through an exception too, or the connection would keep the
  // hook of a call that is over.
  EXPECT_FALSE(FConnection.GetOnWork());
  FProtocol.UnRegisterActivityListener(listener);

  bool terminated = false;
  // The variable is captured by reference, so the same callback lets the first read pass and stops
  // the second, although a complete answer is waiting for it.
  FProtocol.SetIsTerminatedCallback([&] { return terminated; });
  FPair.Send(Golden("answer-empty.bin"));
  TBuffer answer;
  EXPECT_TRUE(FProtocol.Read(FConnection, answer));
  terminated = true;
  FPair.Send(Golden("answer-empty.bin"));
  try {
    FProtocol.Read(FConnection, answer);
    FAIL() << "not terminated";
  } catch (const ECommunicationAbort& e) {
    EXPECT_STREQ("Transmission has been terminated", e.what());
  }
}

TEST_F(ProtocolTest, RefusesFieldKindsOtherThanTextAndStream) {
  TBuffer request{{TData{"", nullptr, static_cast<TDataType>(7)}}};
  try {
    FProtocol.Write(FConnection, request);
    FAIL();
  } catch (const EStreamBasedProtocolError& e) {
    EXPECT_STREQ("Error in Command protocol. Buffer[0][0].DataType was '7' but should have been 0 or 1.", e.what());
  }
  // One record with two fields: an empty text, which is read without complaint, then a field of
  // kind 5. The message therefore has to name Buffer[0][1].
  FPair.Send("\x7F\x12\x14"s + "\0\0\0\1\0\0\0\2\0\0\0\0"s + std::string(8, '\0') + "\0\0\0\5"s);
  TBuffer answer;
  try {
    FProtocol.Read(FConnection, answer);
    FAIL();
  } catch (const EStreamBasedProtocolError& e) {
    EXPECT_STREQ("Error in Command protocol. Buffer[0][1].DataType was '5' but should have been 0 or 1.", e.what());
  }
}

TEST_F(ProtocolTest, RefusesLengthsAndCountsThatCannotBeRightWithoutReservingForThem) {
  // One record with one field, so whatever a case appends begins at the field's kind.
  const std::string head = "\x7F\x12\x14\0\0\0\1\0\0\0\1"s;
  enum TError { Length, Limit, Protocol };
  struct TCase {
    const char* Name;
    std::string Bytes;
    // The same 2^62 bytes fail differently by kind: for a text the length itself is refused, for a
    // stream it is the limit that is exceeded. Counts are signed, so 80000000 in hex is negative
    // and breaks the protocol, while 7FFFFFFF is 2,147,483,647 and merely too many.
    TError Error;
  } cases[] = {
      {"text of 2^62 bytes", head + "\0\0\0\0"s + "\x40\0\0\0\0\0\0\0"s, Length},
      {"stream of 2^62 bytes", head + "\0\0\0\1"s + "\x40\0\0\0\0\0\0\0"s, Limit},
      {"negative stream length", head + "\0\0\0\1"s + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s, Length},
      {"negative record count", "\x7F\x12\x14\xFF\xFF\xFF\xFF"s, Protocol},
      {"negative field count", "\x7F\x12\x14\0\0\0\1\x80\0\0\0"s, Protocol},
      {"two billion records", "\x7F\x12\x14\x7F\xFF\xFF\xFF"s, Limit},
      {"two billion fields", "\x7F\x12\x14\0\0\0\1\x7F\xFF\xFF\xFF"s, Limit},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FPair.Send(c.Bytes);
    TBuffer answer;
    if (c.Error == Length)
      EXPECT_THROW(FProtocol.Read(FConnection, answer), EStreamLengthError);
    else if (c.Error == Limit)
      EXPECT_THROW(FProtocol.Read(FConnection, answer), EAnswerLimitError);
    else
      EXPECT_THROW(FProtocol.Read(FConnection, answer), EStreamBasedProtocolError);
    EXPECT_FALSE(FConnection.GetOnWork());
    FPair.Sent();
  }
}

TEST_F(ProtocolTest, ATruncatedAnswerFailsWithTheConnection) {
  // A million records announced, one field sent: nothing is reserved for the rest.
  FPair.Send("\x7F\x12\x14\0\x0F\x42\x40\0\0\0\1\0\0\0\1"s + "\0\0\0\0\0\0\0\x10"s + "only part");
  // Closes the sending end, so the read meets the end of the connection instead of waiting for the
  // other 7 of the 16 bytes announced.
  FPair.Far.reset();
  TBuffer answer;
  EXPECT_THROW(FProtocol.Read(FConnection, answer), EConnectionClosed);
  EXPECT_TRUE(answer.size() <= 1u);
}

TEST_F(ProtocolTest, TheResultCodeIsReadUpToItsBlankFromPieces) {
  // The rest of the code arrives only after the first piece was taken.
  struct TInjector : IBandwidthThrottle {
    // Called when bytes have passed the socket, it sends the next piece. The reader thus gets "1",
    // then "6", then " rest", and has to go back for more twice before it meets the blank.
    void Transferred(std::size_t) override {
      if (!Pieces.empty()) {
        Pair->Send(Pieces.front());
        Pieces.erase(Pieces.begin());
      }
    }
    quil::test::TSocketPair* Pair = nullptr;
    std::vector<std::string> Pieces;
  };
  auto injector = std::make_shared<TInjector>();
  injector->Pair = &FPair;
  injector->Pieces = {"6", " rest"};
  FPair.Near->SetThrottle(injector);
  FPair.Send("1");
  EXPECT_EQ(16, ReadServerResultCode(FConnection));
  FPair.Near->SetThrottle(nullptr);
  std::vector<std::uint8_t> rest;
  FConnection.ReadBytes(rest, 4);
  EXPECT_EQ("rest", std::string(rest.begin(), rest.end())) << "nothing after the blank was taken";

  // No number at all, too many digits, and a sign without a digit after it: each gives -1.
  for (const std::string garbage : {"x7! ", "123456789012345 ", "- "}) {
    FPair.Send(garbage);
    EXPECT_EQ(-1, ReadServerResultCode(FConnection)) << garbage;
    // A refusal may leave part of the garbage unread. Without clearing it, the next case would
    // begin with the leftovers.
    while (FConnection.HasMoreData())
      FConnection.ReadAnsiChar();
  }
  FPair.Send("-3 ");
  EXPECT_EQ(-3, ReadServerResultCode(FConnection));
  FPair.Far.reset();
  // A closed connection raises instead of giving -1, so a caller can tell it from a code that
  // could not be read.
  EXPECT_THROW(ReadServerResultCode(FConnection), EConnectionClosed);
}
