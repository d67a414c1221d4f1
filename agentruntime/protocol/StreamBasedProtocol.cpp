/*
 * Writes a buffer of records as one request and reads an answer into a buffer, both as counts
 * followed by typed fields. Write holds its output until the whole request is built, then sends
 * it. Read charges what arrives against FLimits before storing it: ChargeGrowth for the vectors,
 * ReadValue for the contents, both through ChargeAnswer. During either call the connection calls
 * back into OnWork for progress and CheckForTermination while waiting, and both may raise. The
 * counters are members that each call resets, so one object serves one transfer at a time.
 */
#include "agentruntime/protocol/StreamBasedProtocol.h"

#include "core/logging/UlvexLogger.h"
#include "model/wire/TempfileStream.h"
#include "platform/MachineLimits.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/TextEncoding.h"

#include <algorithm>
#include <filesystem>

namespace quil {

namespace {

constexpr std::uint8_t kSeparator[] = {0x7F, 0x12, 0x14};
constexpr std::string_view kCommandWord = "CALLCOMMANDSTREAM ";

// Hooks the connection's work and wait reports for one read or write, and unhooks them on
// every way out.
class TWorkHook {
public:
  explicit TWorkHook(TCommunicationConnection& AConnection) : FConnection(AConnection) {}
  // The callbacks capture the protocol object, so a connection that outlives it must not keep
  // them.
  ~TWorkHook() {
    FConnection.SetOnWork(nullptr);
    FConnection.SetOnWait(nullptr);
  }
  void Hook(TWorkCallback ACallback) { FConnection.SetOnWork(std::move(ACallback)); }
  void HookWait(TWaitCallback ACallback) { FConnection.SetOnWait(std::move(ACallback)); }

private:
  TCommunicationConnection& FConnection;
};

// Holds the writes of one request, so that a request of small fields leaves in one piece, and
// what a request that fails half-way still holds is dropped, not sent.
class TWriteHold {
public:
  explicit TWriteHold(TCommunicationConnection& AConnection) : FConnection(AConnection) { FConnection.HoldWrites(); }
  ~TWriteHold() {
    if (FReleased)
      return;
    try {
      FConnection.ReleaseWrites(false);
    } catch (...) {
      // the request has failed already; that error is the one to see
    }
  }
  void Send() {
    // Set before the call, so that when sending raises, the destructor does not release the writes
    // a second time.
    FReleased = true;
    FConnection.ReleaseWrites(true);
  }

private:
  TCommunicationConnection& FConnection;
  bool FReleased = false;
};

// Receives a stream field into the target that its announced length decides.
class TFieldTarget : public TStream {
public:
  void SetTarget(TStream* ATarget) noexcept { FTarget = ATarget; }
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    // Without a target no byte is accepted; the length callback in ReadValue has to set one before
    // the content arrives.
    return FTarget ? FTarget->Write(ABuffer, ACount) : 0;
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    return FTarget ? FTarget->Seek(AOffset, AOrigin) : 0;
  }

private:
  TStream* FTarget = nullptr;
};

// Refuses a stream, or the announced rest of the answer, that cannot fit on the disk of its
// temporary file.
void CheckFreeSpace(const TData& AData, std::int64_t ALength, std::int64_t AAnnouncedRest) {
  const auto* file = dynamic_cast<const TTempFileStream*>(AData.AsBlob.get());
  // PrepareForBlobValue is virtual and may supply another kind of stream, for which there is no
  // file to measure.
  if (file == nullptr)
    return;
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(file->GetFileName(), ec);
  // An unknown amount of free space does not refuse the stream.
  if (ec)
    return;
  // The rest of the answer counts too, so that a large answer is refused at its first parked
  // stream and not after filling the disk.
  const std::int64_t needed = std::max(ALength, AAnnouncedRest);
  if (needed > 0 && static_cast<std::uintmax_t>(needed) > space.available)
    throw EStreamLengthError::CreateFmt("Not enough free space for a stream of {} bytes", needed);
}

// What a stream object costs besides its bytes: the object with its shared owner in one
// allocation, and the heap's bookkeeping; a parked file also keeps its name.
constexpr std::int64_t kSharedObjectOverhead = 32;
constexpr std::int64_t kMemoryStreamMemory = sizeof(TMemoryStream) + kSharedObjectOverhead;
constexpr std::int64_t kFileStreamMemory = sizeof(TTempFileStream) + kSharedObjectOverhead + 256;

} // namespace

TServerCallLimits TServerCallLimits::FromSettings() {
  using platform::MachineLimit;
  TServerCallLimits limits;
  limits.MaxRecords = MachineLimit("AnswerMaxRecords", limits.MaxRecords);
  limits.MaxFieldsPerRecord = MachineLimit("AnswerMaxFieldsPerRecord", limits.MaxFieldsPerRecord);
  limits.MaxAnswerSize = MachineLimit("AnswerMaxBytes", limits.MaxAnswerSize);
  limits.MaxAnswerMemory = MachineLimit("AnswerMaxMemoryBytes", limits.MaxAnswerMemory);
  limits.MemoryStreamSize = MachineLimit("AnswerMemoryStreamBytes", limits.MemoryStreamSize);
  // The setting is in whole seconds, so the default is converted first; a fraction of a second
  // would be cut off.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.CallTimeout).count();
  limits.CallTimeout = std::chrono::seconds(MachineLimit("ServerCallTimeoutSeconds", seconds));
  return limits;
}

// The limits are read once per object; a setting changed later reaches only protocols created
// after it.
TStreamBasedProtocol::TStreamBasedProtocol() : FLimits(TServerCallLimits::FromSettings()) {}

// Both amounts are tested before either counter changes, so a refused charge leaves the counters
// as they were. With 1000 bytes allowed and 900 used, 100 more pass and 101 raise.
void TStreamBasedProtocol::ChargeAnswer(std::int64_t ABytes, std::int64_t AMemory) {
  // Each amount is weighed against what is left, so that no announced length can overflow a sum.
  if (ABytes > FLimits.MaxAnswerSize - FAnswerBytes)
    throw EAnswerLimitError::CreateFmt("The answer is larger than the {} bytes allowed", FLimits.MaxAnswerSize);
  if (AMemory > FLimits.MaxAnswerMemory - FAnswerMemory)
    throw EAnswerLimitError::CreateFmt("The answer needs more than the {} bytes of memory allowed",
                                       FLimits.MaxAnswerMemory);
  FAnswerBytes += ABytes;
  FAnswerMemory += AMemory;
}

// Call this directly before adding an element. A full vector of capacity 4 is charged 4 more
// elements, an empty one 1, so growing from nothing to capacity 8 charges 1 + 1 + 2 + 4 = 8.
template <typename TVector>
void TStreamBasedProtocol::ChargeGrowth(const TVector& AVector) {
  // Charged before the vector grows, by what it will take: its storage doubles.
  if (AVector.size() == AVector.capacity())
    ChargeAnswer(0, static_cast<std::int64_t>(std::max<std::size_t>(1, AVector.capacity()) *
                                              sizeof(typename TVector::value_type)));
}

void TStreamBasedProtocol::OnWork(std::int64_t AWorkCount, TSendRoute ARoute) {
  // A count lower than the last one means that the connection began a new count, so the finished
  // one moves into the total. After 300 and 500, a report of 20 gives 500 + 20 = 520.
  if (AWorkCount < FCurrentCount)
    FTotalCount += FCurrentCount;
  FCurrentCount = AWorkCount;
  SendProgressInfo(FMax, FTotalCount + FCurrentCount, ARoute, false, false);
}

void TStreamBasedProtocol::Write(TCommunicationConnection& AConnection, const TBuffer& ABuffer) {
  const auto trace = UlvexLogger()->TrackMethod(this, "Write");
  TWorkHook hook(AConnection);
  hook.HookWait([this] { CheckForTermination(); });
  // A caller that set the deadline before connecting keeps it: it covers the whole call.
  if (AConnection.GetDeadline() == std::chrono::steady_clock::time_point::max()) {
    const auto now = SteadyNow();
    // Compares with the time left up to the maximum, because adding a very long timeout to now
    // would overflow.
    AConnection.SetDeadline(FLimits.CallTimeout >= std::chrono::steady_clock::time_point::max() - now
                                ? std::chrono::steady_clock::time_point::max()
                                : now + FLimits.CallTimeout);
  }
  TWriteHold hold(AConnection);
  AConnection.WriteString(kCommandWord);
  AConnection.WriteBytes(kSeparator);

  FMax = CalcBufferSize(ABuffer);
  hook.Hook([this](std::int64_t ACount, TSendRoute ARoute) { OnWork(ACount, ARoute); });
  if (GetSendErrorCode())
    AConnection.WriteString(IntToStr(GetErrorCode()) + " ");
  if (GetIncludeBufferSize()) {
    AConnection.WriteAnsiChar(0);
    AConnection.WriteInt64(FMax);
  }
  if (GetSendErrorCode() || GetIncludeBufferSize())
    AConnection.WriteBytes(kSeparator);

  // Left-over values of an earlier transfer would inflate the progress and, through FLastProgress,
  // suppress reports until the old count was passed.
  FTotalCount = FCurrentCount = FLastProgress = 0;
  AConnection.WriteInteger(static_cast<std::int32_t>(ABuffer.size()));
  for (std::size_t r = 0; r < ABuffer.size(); ++r) {
    const TBufferRecord& record = ABuffer[r];
    AConnection.WriteInteger(static_cast<std::int32_t>(record.size()));
    for (std::size_t f = 0; f < record.size(); ++f) {
      const TData& field = record[f];
      CheckForTermination();
      const auto kind = static_cast<std::int32_t>(field.DataType);
      AConnection.WriteInteger(kind);
      if (field.DataType == TDataType::dtString) {
        TPointerStream text(field.AsString.data(), static_cast<std::int64_t>(field.AsString.size()));
        AConnection.WriteStream(text);
      } else if (field.DataType == TDataType::dtBlob) {
        if (field.AsBlob) {
          // The stream is shared and may stand anywhere after its last use. Its position changes
          // here although ABuffer is const.
          field.AsBlob->SetPosition(0);
          AConnection.WriteStream(*field.AsBlob);
        } else {
          TMemoryStream empty;
          AConnection.WriteStream(empty);
        }
      } else {
        // Raised in the middle of a request; the destructor of hold then drops what is still held.
        throw EStreamBasedProtocolError::CreateFmt(
            "Error in Command protocol. Buffer[{}][{}].DataType was '{}' but should have been 0 or 1.", r, f, kind);
      }
    }
  }
  hold.Send();
  // Forced, since the last bytes may be fewer than a notification step and listeners would miss
  // the end.
  SendProgressInfo(FMax, FMax, TSendRoute::cbSending, true, false);
}

void TStreamBasedProtocol::ReadValue(TCommunicationConnection& AConnection, TData& AData, int ARecord, int AField) {
  const std::int32_t kind = AConnection.ReadInteger();
  if (kind == static_cast<std::int32_t>(TDataType::dtString)) {
    AData.DataType = TDataType::dtString;
    TMemoryStream text;
    AConnection.ReadStream(text, [this](std::int64_t ALength) {
      if (ALength > kMaxTextLength)
        throw EStreamLengthError::CreateFmt("A text field of {} bytes is longer than allowed", ALength);
      // Text stays in memory, so its length counts against both limits.
      ChargeAnswer(ALength, ALength);
    });
    AData.AsString = SanitizeUtf8(text.Bytes());
    AData.AsBlob.reset();
    return;
  }
  if (kind == static_cast<std::int32_t>(TDataType::dtBlob)) {
    // Small streams stay in memory and large ones are parked on disk, so that an answer of
    // many streams holds no descriptors.
    TFieldTarget target;
    AConnection.ReadStream(target, [&](std::int64_t ALength) {
      if (ALength <= FLimits.MemoryStreamSize) {
        ChargeAnswer(ALength, ALength);
        ChargeAnswer(0, kMemoryStreamMemory);
        AData.DataType = TDataType::dtBlob;
        AData.AsBlob = std::make_shared<TMemoryStream>();
      } else {
        // The content goes to disk: its length counts as answer size, but only the fixed cost of
        // the object as memory.
        ChargeAnswer(ALength, kFileStreamMemory);
        PrepareForBlobValue(AData);
        // FAnswerBytes already includes this stream, so its length is added back. With FMax 1000,
        // 300 bytes charged before and a stream of 200, the rest is 1000 - 500 + 200 = 700.
        CheckFreeSpace(AData, ALength, FMax > 0 ? FMax - FAnswerBytes + ALength : 0);
      }
      target.SetTarget(AData.AsBlob.get());
    });
    // The length callback did not run, so the field gets an empty stream and never a null one.
    if (!AData.AsBlob) {
      ChargeAnswer(0, kMemoryStreamMemory);
      AData.DataType = TDataType::dtBlob;
      AData.AsBlob = std::make_shared<TMemoryStream>();
    }
    AData.AsBlob->SetPosition(0);
    if (auto* file = dynamic_cast<TTempFileStream*>(AData.AsBlob.get()))
      file->Park();
    return;
  }
  throw EStreamBasedProtocolError::CreateFmt(
      "Error in Command protocol. Buffer[{}][{}].DataType was '{}' but should have been 0 or 1.", ARecord, AField,
      kind);
}

bool TStreamBasedProtocol::Read(TCommunicationConnection& AConnection, TBuffer& ABuffer,
                                const TOnNewRecord& AOnNewRecord) {
  const auto log = UlvexLogger();
  const auto trace = log->TrackMethod(this, "Read");
  TWorkHook hook(AConnection);
  hook.HookWait([this] { CheckForTermination(); });
  ABuffer.clear();
  FTotalCount = FCurrentCount = FMax = 0;
  FAnswerBytes = FAnswerMemory = 0;
  SendProgressInfo(FMax, 0, TSendRoute::cbReceiving, true, true);

  // A first byte of 0 announces a total size, followed by three separator bytes; any other first
  // byte is itself the first of the three. Without a size OnWork is not hooked, and listeners get
  // only the forced reports at the start and end.
  if (AConnection.ReadAnsiChar() == 0) {
    FMax = AConnection.ReadInt64();
    hook.Hook([this](std::int64_t ACount, TSendRoute ARoute) { OnWork(ACount, ARoute); });
    // Limits an announced transfer to about a thousand reports: 100,000,000 bytes give a step of
    // 100,000, while 1,000,000 bytes give the minimum of 20480.
    FNotificationSize = std::max<std::int64_t>(20480, FMax / 1000);
    AConnection.ReadAnsiChar();
  }
  AConnection.ReadAnsiChar();
  AConnection.ReadAnsiChar();
  CheckForTermination();

  // Storage grows with the records and fields that really arrive, never with a count.
  const std::int32_t recordCount = AConnection.ReadInteger();
  if (recordCount < 0)
    throw EStreamBasedProtocolError::CreateFmt("Error in Command protocol. Record count was '{}'.", recordCount);
  if (recordCount > FLimits.MaxRecords)
    throw EAnswerLimitError::CreateFmt("An answer of {} records is more than the {} allowed", recordCount,
                                       FLimits.MaxRecords);
  for (std::int32_t r = 0; r < recordCount; ++r) {
    const std::int32_t fieldCount = AConnection.ReadInteger();
    if (fieldCount < 0)
      throw EStreamBasedProtocolError::CreateFmt("Error in Command protocol. Buffer[{}] field count was '{}'.", r,
                                                 fieldCount);
    if (fieldCount > FLimits.MaxFieldsPerRecord)
      throw EAnswerLimitError::CreateFmt("A record of {} fields is more than the {} allowed", fieldCount,
                                         FLimits.MaxFieldsPerRecord);
    ChargeGrowth(ABuffer);
    AConnection.CheckDeadline();
    TBufferRecord& record = ABuffer.emplace_back();
    for (std::int32_t f = 0; f < fieldCount; ++f) {
      ChargeGrowth(record);
      ReadValue(AConnection, record.emplace_back(), r, f);
    }
    if (AOnNewRecord) {
      bool next = true;
      AOnNewRecord(ABuffer, next);
      // The records read so far stay in ABuffer, the rest of the answer stays unread on the
      // connection, and no final progress report is made.
      if (!next) {
        log->LogWarning("Calling Exit");
        return false;
      }
    }
  }
  SendProgressInfo(FMax, FMax, TSendRoute::cbReceiving, true, false);
  return true;
}

// Reads the decimal code up to the blank that ends it, the form Write gives an error code.
// Malformed text yields -1, which a caller cannot tell from a received "-1 ".
int ReadServerResultCode(TCommunicationConnection& AConnection) {
  // Eleven characters hold every 32-bit number with its sign.
  constexpr std::size_t kMaxCodeLength = 11;
  std::string text;
  for (;;) {
    const char c = AConnection.ReadChar();
    if (c == ' ')
      break;
    // A twelfth character without a blank ends the reading, so input that never sends one cannot
    // grow the text.
    if (text.size() == kMaxCodeLength)
      return -1;
    text += c;
  }
  int code = 0;
  // Admits only digits and minus signs, whatever other notations TryStrToInt may accept. Text such
  // as "1-2" passes here and is left to TryStrToInt to refuse.
  for (char c : text)
    if (!(c == '-' || (c >= '0' && c <= '9')))
      return -1;
  return TryStrToInt(text, code) ? code : -1;
}

} // namespace quil
