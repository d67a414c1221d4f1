#pragma once
// The stream command protocol: a request buffer goes to the management server as
// "CALLCOMMANDSTREAM " with records of text and stream fields, the answer comes back the same
// way after the server's result code.

#include "agentruntime/protocol/CustomCommunicationProtocol.h"

#include <chrono>

namespace quil {

// A field kind other than text or stream, or a count or length that cannot be right.
QUIL_DECLARE_EXCEPTION(EStreamBasedProtocolError, Exception);

class TStreamBasedProtocol : public TCustomCommunicationProtocol {
public:
  // A received text field longer than this is refused.
  static constexpr std::int64_t kMaxTextLength = 16 * 1024 * 1024;

  TStreamBasedProtocol() = default;

  // Received stream fields land in temporary files that the buffer's fields own.
  bool Read(TCommunicationConnection& AConnection, TBuffer& ABuffer, const TOnNewRecord& AOnNewRecord) override;
  using TCommunicationProtocol::Read;
  bool Read(TCommunicationConnection& AConnection, TBuffer& ABuffer) { return Read(AConnection, ABuffer, {}); }
  void Write(TCommunicationConnection& AConnection, const TBuffer& ABuffer) override;

private:
  void OnWork(std::int64_t AWorkCount, TSendRoute ARoute);
  void ReadValue(TCommunicationConnection& AConnection, TData& AData, int ARecord, int AField);

  std::int64_t FMax = 0;
  std::int64_t FTotalCount = 0;
  std::int64_t FCurrentCount = 0;
};

// Reads the server's decimal result code up to the blank after it, from pieces as they come;
// each piece must come within the connection's read time-out. A text that is no number, or
// longer than any code, counts as -1.
int ReadServerResultCode(TCommunicationConnection& AConnection);

} // namespace quil
