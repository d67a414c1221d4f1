#include "agentruntime/protocol/StreamBasedProtocol.h"

#include "core/logging/UlvexLogger.h"
#include "model/wire/TempfileStream.h"
#include "platform/rtl/TextEncoding.h"

#include <filesystem>

namespace quil {

namespace {

constexpr std::uint8_t kSeparator[] = {0x7F, 0x12, 0x14};
constexpr std::string_view kCommandWord = "CALLCOMMANDSTREAM ";

// Hooks the connection's work reports for one read or write, and unhooks them on every way out.
class TWorkHook {
public:
  explicit TWorkHook(TCommunicationConnection& AConnection) : FConnection(AConnection) {}
  ~TWorkHook() { FConnection.SetOnWork(nullptr); }
  void Hook(TWorkCallback ACallback) { FConnection.SetOnWork(std::move(ACallback)); }
  void Unhook() { FConnection.SetOnWork(nullptr); }

private:
  TCommunicationConnection& FConnection;
};

// Refuses a stream that cannot fit on the disk of its temporary file.
void CheckFreeSpace(const TData& AData, std::int64_t ALength) {
  const auto* file = dynamic_cast<const TTempFileStream*>(AData.AsBlob.get());
  if (file == nullptr)
    return;
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(file->GetFileName(), ec);
  if (ec)
    return;
  if (ALength > 0 && static_cast<std::uintmax_t>(ALength) > space.available)
    throw EStreamLengthError::CreateFmt("Not enough free space for a stream of {} bytes", ALength);
}

} // namespace

void TStreamBasedProtocol::OnWork(std::int64_t AWorkCount, TSendRoute ARoute) {
  if (AWorkCount < FCurrentCount)
    FTotalCount += FCurrentCount;
  FCurrentCount = AWorkCount;
  SendProgressInfo(FMax, FTotalCount + FCurrentCount, ARoute, false, false);
}

void TStreamBasedProtocol::Write(TCommunicationConnection& AConnection, const TBuffer& ABuffer) {
  const auto trace = UlvexLogger()->TrackMethod(this, "Write");
  TWorkHook hook(AConnection);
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
          field.AsBlob->SetPosition(0);
          AConnection.WriteStream(*field.AsBlob);
        } else {
          TMemoryStream empty;
          AConnection.WriteStream(empty);
        }
      } else {
        throw EStreamBasedProtocolError::CreateFmt(
            "Error in Command protocol. Buffer[{}][{}].DataType was '{}' but should have been 0 or 1.", r, f, kind);
      }
    }
  }
  SendProgressInfo(FMax, FMax, TSendRoute::cbSending, true, false);
}

void TStreamBasedProtocol::ReadValue(TCommunicationConnection& AConnection, TData& AData, int ARecord, int AField) {
  const std::int32_t kind = AConnection.ReadInteger();
  if (kind == static_cast<std::int32_t>(TDataType::dtString)) {
    AData.DataType = TDataType::dtString;
    TMemoryStream text;
    AConnection.ReadStream(text, [](std::int64_t ALength) {
      if (ALength > kMaxTextLength)
        throw EStreamLengthError::CreateFmt("A text field of {} bytes is longer than allowed", ALength);
    });
    AData.AsString = SanitizeUtf8(text.Bytes());
    AData.AsBlob.reset();
    return;
  }
  if (kind == static_cast<std::int32_t>(TDataType::dtBlob)) {
    PrepareForBlobValue(AData);
    AConnection.ReadStream(*AData.AsBlob, [&AData](std::int64_t ALength) { CheckFreeSpace(AData, ALength); });
    AData.AsBlob->SetPosition(0);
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
  ABuffer.clear();
  FTotalCount = FCurrentCount = FMax = 0;
  SendProgressInfo(FMax, 0, TSendRoute::cbReceiving, true, true);

  if (AConnection.ReadAnsiChar() == 0) {
    FMax = AConnection.ReadInt64();
    hook.Hook([this](std::int64_t ACount, TSendRoute ARoute) { OnWork(ACount, ARoute); });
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
  for (std::int32_t r = 0; r < recordCount; ++r) {
    const std::int32_t fieldCount = AConnection.ReadInteger();
    if (fieldCount < 0)
      throw EStreamBasedProtocolError::CreateFmt("Error in Command protocol. Buffer[{}] field count was '{}'.", r,
                                                 fieldCount);
    TBufferRecord& record = ABuffer.emplace_back();
    for (std::int32_t f = 0; f < fieldCount; ++f)
      ReadValue(AConnection, record.emplace_back(), r, f);
    if (AOnNewRecord) {
      bool next = true;
      AOnNewRecord(ABuffer, next);
      if (!next) {
        log->LogWarning("Calling Exit");
        return false;
      }
    }
  }
  SendProgressInfo(FMax, FMax, TSendRoute::cbReceiving, true, false);
  return true;
}

int ReadServerResultCode(TCommunicationConnection& AConnection) {
  // Eleven characters hold every 32-bit number with its sign.
  constexpr std::size_t kMaxCodeLength = 11;
  std::string text;
  for (;;) {
    const char c = AConnection.ReadChar();
    if (c == ' ')
      break;
    if (text.size() == kMaxCodeLength)
      return -1;
    text += c;
  }
  int code = 0;
  for (char c : text)
    if (!(c == '-' || (c >= '0' && c <= '9')))
      return -1;
  return TryStrToInt(text, code) ? code : -1;
}

} // namespace quil
