#pragma once
// The byte-stream connection over a TCP connection, with the byte encodings the management
// server expects: 32-bit integers and stream lengths big-endian, bare 64-bit integers
// little-endian, characters as 7-bit ASCII.

#include "model/wire/CommunicationConnection.h"
#include "platform/net/Tcp.h"

namespace quil {

class TSocketCommunicationConnection : public TCommunicationConnection {
public:
  // Neither is owned; a null one raises EArgumentNilException.
  explicit TSocketCommunicationConnection(TTcpClient* ATcpClient);
  explicit TSocketCommunicationConnection(TTcpConnection* AIOHandler);

  // Lines longer than this are cut off there; the rest stays unread.
  static constexpr std::size_t kMaxLineLength = 16 * 1024;

  bool HasMoreData() override;
  std::uint8_t ReadAnsiChar() override;
  int ReadBytes(std::vector<std::uint8_t>& ABuffer, int AMaxLength) override;
  char ReadChar() override;
  std::int32_t ReadInteger() override;
  std::int64_t ReadInt64() override;
  std::string ReadLn() override;
  using TCommunicationConnection::ReadStream;
  void ReadStream(TStream& AStream, const TStreamLengthCheck& ACheck) override;
  void WriteAnsiChar(std::uint8_t AAnsiChar) override;
  void WriteBytes(std::span<const std::uint8_t> ABuffer) override;
  void WriteChar(char AChar) override;
  void WriteInteger(std::int32_t AValue) override;
  void WriteInt64(std::int64_t AValue) override;
  void WriteLn(std::string_view ALine) override;
  void WriteString(std::string_view ALine) override;
  void WriteStream(TStream& AStream) override;
  void WaitForData() override;
  void HoldWrites() override;
  void ReleaseWrites(bool ASend) override;

private:
  // Returns once bytes wait in the buffer or the peer is gone; raises EReadTimeout after the
  // read time-out and ECallDeadlineError after the deadline, and lets OnWait end the wait.
  void AwaitBytes();
  void ReadExact(void* ABuffer, std::size_t ACount);
  std::uint8_t ReadByte();
  void Write(const void* ABytes, std::size_t ACount);
  void Work(std::int64_t ACount, TSendRoute ARoute);

  TTcpConnection& FIOHandler;
};

// TLS settings for a connection to the management server; a warning goes to the log each
// time a connection is made without checking the server's certificate.
TTlsSettings ServerTlsSettings(std::string ACipherList, std::string ACAFile, bool AVerifyPeer);

} // namespace quil
