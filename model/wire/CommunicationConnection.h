#pragma once
// The byte-stream connection the stream command protocol talks to. The protocol never
// touches a socket; it reads and writes characters, integers, lines and streams here.

#include "model/wire/Communication.h"
#include "platform/rtl/Classes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// Raised for a stream length the reader refuses.
QUIL_DECLARE_EXCEPTION(EStreamLengthError, Exception);
// The whole call took longer than its deadline allows.
QUIL_DECLARE_EXCEPTION(ECallDeadlineError, Exception);

// Called while a read waits for the peer, every few milliseconds; may raise to end the wait.
using TWaitCallback = std::function<void()>;

// Sees the announced length of a stream before its bytes are read; may raise to refuse it.
using TStreamLengthCheck = std::function<void(std::int64_t ALength)>;

class TCommunicationConnection {
public:
  TCommunicationConnection() = default;
  TCommunicationConnection(const TCommunicationConnection&) = delete;
  TCommunicationConnection& operator=(const TCommunicationConnection&) = delete;
  virtual ~TCommunicationConnection() = default;

  virtual bool HasMoreData() = 0;
  virtual std::uint8_t ReadAnsiChar() = 0;
  // Reads exactly AMaxLength bytes into ABuffer (replacing its content); answers AMaxLength.
  virtual int ReadBytes(std::vector<std::uint8_t>& ABuffer, int AMaxLength) = 0;
  virtual char ReadChar() = 0;
  virtual std::int32_t ReadInteger() = 0;
  virtual std::int64_t ReadInt64() = 0;
  virtual std::string ReadLn() = 0;
  // Appends the stream's bytes at AStream's position. A negative length is always refused.
  virtual void ReadStream(TStream& AStream, const TStreamLengthCheck& ACheck) = 0;
  void ReadStream(TStream& AStream) { ReadStream(AStream, TStreamLengthCheck()); }
  virtual void WriteAnsiChar(std::uint8_t AAnsiChar) = 0;
  virtual void WriteBytes(std::span<const std::uint8_t> ABuffer) = 0;
  virtual void WriteChar(char AChar) = 0;
  virtual void WriteInteger(std::int32_t AValue) = 0;
  virtual void WriteInt64(std::int64_t AValue) = 0;
  virtual void WriteLn(std::string_view ALine) = 0;
  virtual void WriteString(std::string_view ALine) = 0;
  // Sends the bytes from the stream's position to its end, announced by their number.
  virtual void WriteStream(TStream& AStream) = 0;
  virtual void WaitForData() = 0;
  // Between these the writes of one message may wait and leave together; ASend false drops
  // what has not left, so a message that failed half-way is not sent half.
  virtual void HoldWrites() {}
  virtual void ReleaseWrites(bool ASend) { (void)ASend; }

  const TWorkCallback& GetOnWork() const noexcept { return FOnWork; }
  void SetOnWork(TWorkCallback AValue) { FOnWork = std::move(AValue); }
  void SetOnWait(TWaitCallback AValue) { FOnWait = std::move(AValue); }

  // Every read after this point ends with ECallDeadlineError once the process's steady clock
  // passes ADeadline, however the peer trickles its bytes; time_point::max() lifts it.
  void SetDeadline(std::chrono::steady_clock::time_point ADeadline) noexcept { FDeadline = ADeadline; }
  std::chrono::steady_clock::time_point GetDeadline() const noexcept { return FDeadline; }
  // Raises ECallDeadlineError when the deadline has passed.
  void CheckDeadline() const;

protected:
  TWorkCallback FOnWork;
  TWaitCallback FOnWait;
  std::chrono::steady_clock::time_point FDeadline = std::chrono::steady_clock::time_point::max();
};

} // namespace quil
