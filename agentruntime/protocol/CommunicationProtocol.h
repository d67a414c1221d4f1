#pragma once
// The base of the objects that turn a buffer into bytes on a connection and back.

#include "model/wire/Buffer.h"
#include "model/wire/CommunicationConnection.h"

#include <functional>

namespace quil {

// A cancel by a listener or a termination.
QUIL_DECLARE_EXCEPTION(ECommunicationAbort, Exception);

// Called after each complete record with the records read so far; clearing AContinue stops.
using TOnNewRecord = std::function<void(const TBuffer& ABuffer, bool& AContinue)>;

class TCommunicationProtocol {
public:
  TCommunicationProtocol() = default;
  TCommunicationProtocol(const TCommunicationProtocol&) = delete;
  TCommunicationProtocol& operator=(const TCommunicationProtocol&) = delete;
  virtual ~TCommunicationProtocol() = default;

  // True when the whole answer was read, false when AOnNewRecord stopped it.
  virtual bool Read(TCommunicationConnection& AConnection, TBuffer& ABuffer, const TOnNewRecord& AOnNewRecord) = 0;
  virtual void Write(TCommunicationConnection& AConnection, const TBuffer& ABuffer) = 0;

  bool GetIncludeBufferSize() const noexcept { return FIncludeBufferSize; }
  void SetIncludeBufferSize(bool AValue) noexcept { FIncludeBufferSize = AValue; }
  bool GetSendErrorCode() const noexcept { return FSendErrorCode; }
  void SetSendErrorCode(bool AValue) noexcept { FSendErrorCode = AValue; }
  int GetErrorCode() const noexcept { return FErrorCode; }
  void SetErrorCode(int AValue) noexcept { FErrorCode = AValue; }

private:
  bool FIncludeBufferSize = false;
  bool FSendErrorCode = false;
  int FErrorCode = 0;
};

} // namespace quil
