#pragma once
// The stream command protocol: a request buffer goes to the management server as
// "CALLCOMMANDSTREAM " with records of text and stream fields, the answer comes back the same
// way after the server's result code.

#include "agentruntime/protocol/CustomCommunicationProtocol.h"

#include <chrono>

namespace quil {

// A field kind other than text or stream, or a count or length that cannot be right.
QUIL_DECLARE_EXCEPTION(EStreamBasedProtocolError, Exception);
// An answer larger than the limits allow.
QUIL_DECLARE_EXCEPTION(EAnswerLimitError, EStreamBasedProtocolError);

// What one server call may cost. FromSettings reads each from the machine settings of
// platform/MachineLimits.h under the name in the comment; a missing one keeps the default.
struct TServerCallLimits {
  std::int64_t MaxRecords = 1'000'000;       // "AnswerMaxRecords"
  std::int64_t MaxFieldsPerRecord = 100'000; // "AnswerMaxFieldsPerRecord"
  // All text and stream bytes of one answer.
  std::int64_t MaxAnswerSize = 16LL << 30; // "AnswerMaxBytes"
  // Memory the answer's records, fields, texts and in-memory streams take.
  std::int64_t MaxAnswerMemory = 512LL << 20; // "AnswerMaxMemoryBytes"
  // A stream field up to this size stays in memory; a larger one goes to a temporary file.
  std::int64_t MemoryStreamSize = 64LL << 10; // "AnswerMemoryStreamBytes"
  // The whole call: connect, handshake, banner, request and answer.
  std::chrono::milliseconds CallTimeout = std::chrono::minutes(30); // "ServerCallTimeoutSeconds"

  static TServerCallLimits FromSettings();
};

class TStreamBasedProtocol : public TCustomCommunicationProtocol {
public:
  // A received text field longer than this is refused.
  static constexpr std::int64_t kMaxTextLength = 16 * 1024 * 1024;

  // The limits come from the machine settings.
  TStreamBasedProtocol();
  explicit TStreamBasedProtocol(const TServerCallLimits& ALimits) : FLimits(ALimits) {}

  const TServerCallLimits& GetLimits() const noexcept { return FLimits; }
  void SetLimits(const TServerCallLimits& AValue) { FLimits = AValue; }

  // Write starts the call's deadline on the connection unless one is set already; Read keeps
  // it. Small received stream
  // fields stay in memory, larger ones land in temporary files (closed until they are read)
  // that the buffer's fields own.
  bool Read(TCommunicationConnection& AConnection, TBuffer& ABuffer, const TOnNewRecord& AOnNewRecord) override;
  using TCommunicationProtocol::Read;
  bool Read(TCommunicationConnection& AConnection, TBuffer& ABuffer) { return Read(AConnection, ABuffer, {}); }
  void Write(TCommunicationConnection& AConnection, const TBuffer& ABuffer) override;

private:
  void OnWork(std::int64_t AWorkCount, TSendRoute ARoute);
  void ReadValue(TCommunicationConnection& AConnection, TData& AData, int ARecord, int AField);
  void ChargeAnswer(std::int64_t ABytes, std::int64_t AMemory);
  template <typename TVector>
  void ChargeGrowth(const TVector& AVector);

  TServerCallLimits FLimits;
  std::int64_t FAnswerBytes = 0;
  std::int64_t FAnswerMemory = 0;

  std::int64_t FMax = 0;
  std::int64_t FTotalCount = 0;
  std::int64_t FCurrentCount = 0;
};

// Reads the server's decimal result code up to the blank after it, from pieces as they come;
// each piece must come within the connection's read time-out. A text that is no number, or
// longer than any code, counts as -1.
int ReadServerResultCode(TCommunicationConnection& AConnection);

} // namespace quil
