/*
 * Carries the protocol's characters, integers, lines and streams over a TCP connection. Reads go
 * through AwaitBytes, which waits in short slices so that the wait callback, the call deadline and
 * the read timeout can each end them; writes go through Write, which checks for a disconnect
 * first. Streams travel as a length prefix followed by chunks, with progress reported after each
 * chunk. The two ends must agree on byte order, which differs between the integer kinds.
 */
#include "model/wire/SocketCommunicationConnection.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Clock.h"

#include <array>
#include <bit>

namespace quil {

namespace {

// Bounds the memory one stream transfer takes and the most it moves between two progress reports.
constexpr std::size_t kChunkSize = 64 * 1024;
// How often a waiting read looks at the deadline and the stop request.
constexpr TTimeout kWaitSlice{100};

TTcpConnection& CheckedHandler(TTcpConnection* AIOHandler) {
  if (AIOHandler == nullptr)
    throw EArgumentNilException("Argument [AIOHandler] is nil.");
  return *AIOHandler;
}

TTcpConnection* ClientHandler(TTcpClient* ATcpClient) {
  if (ATcpClient == nullptr)
    throw EArgumentNilException("Argument [ATcpClient] is nil.");
  // The null check has to happen here, before the delegating constructor receives the connection.
  return &ATcpClient->Connection();
}

char ToAscii(std::uint8_t AByte) {
  // Works on single bytes, so a two-byte UTF-8 character read this way gives two "?", while
  // AsciiOf gives one.
  return AByte < 0x80 ? static_cast<char>(AByte) : '?';
}

// One byte per character: every character outside ASCII becomes one "?".
std::string AsciiOf(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(AText[i]);
    if (byte < 0x80) {
      result += static_cast<char>(byte);
    } else if ((byte & 0xC0) != 0x80) {
      // The first byte of a sequence; continuation bytes add nothing.
      result += '?';
    }
  }
  return result;
}

std::uint32_t Swap(std::uint32_t AValue) {
  return __builtin_bswap32(AValue);
}
std::uint64_t Swap(std::uint64_t AValue) {
  return __builtin_bswap64(AValue);
}

template <typename T>
T BigEndian(T AValue) {
  // Swapping is its own inverse, so the same helper serves for reading and for writing.
  if constexpr (std::endian::native == std::endian::little)
    return Swap(AValue);
  return AValue;
}

template <typename T>
T LittleEndian(T AValue) {
  if constexpr (std::endian::native == std::endian::big)
    return Swap(AValue);
  return AValue;
}

} // namespace

void TCommunicationConnection::CheckDeadline() const {
  // The maximum value stands for no deadline and skips the clock.
  if (FDeadline != std::chrono::steady_clock::time_point::max() && SteadyNow() >= FDeadline)
    throw ECallDeadlineError("The server call took longer than its deadline allows");
}

TSocketCommunicationConnection::TSocketCommunicationConnection(TTcpClient* ATcpClient)
    : TSocketCommunicationConnection(ClientHandler(ATcpClient)) {}

TSocketCommunicationConnection::TSocketCommunicationConnection(TTcpConnection* AIOHandler)
    : FIOHandler(CheckedHandler(AIOHandler)) {}

void TSocketCommunicationConnection::Work(std::int64_t ACount, TSendRoute ARoute) {
  if (FOnWork)
    FOnWork(ACount, ARoute);
}

bool TSocketCommunicationConnection::HasMoreData() {
  return FIOHandler.HasBufferedData();
}

void TSocketCommunicationConnection::AwaitBytes() {
  // Returns at once when bytes are buffered, and also when the connection is closed, which leaves
  // the outcome to the read that follows.
  if (FIOHandler.HasBufferedData() || !FIOHandler.Connected())
    return;
  // The wait runs in slices, so that a stop or the deadline ends it at once.
  const auto clock = GetClock();
  const TTimeout readTimeout = FIOHandler.GetReadTimeout();
  const auto start = clock->SteadyNow();
  for (;;) {
    // The callback runs before the first wait too, so a stop already requested ends the read
    // without delay.
    if (FOnWait)
      FOnWait();
    const auto now = clock->SteadyNow();
    CheckDeadline();
    TTimeout wait = kWaitSlice;
    // Rounds up, so a remainder shorter than one tick waits a full tick instead of spinning with a
    // wait of zero.
    if (FDeadline != std::chrono::steady_clock::time_point::max())
      wait = std::min(wait, std::chrono::ceil<TTimeout>(FDeadline - now));
    // A negative read timeout means no limit. With 250, a silent peer gets waits of about 100, 100
    // and 50 before EReadTimeout is thrown.
    if (readTimeout.count() >= 0) {
      const auto left = readTimeout - std::chrono::duration_cast<TTimeout>(now - start);
      if (left.count() <= 0)
        throw EReadTimeout("Read timed out.");
      wait = std::min(wait, left);
    }
    if (FIOHandler.WaitReadable(wait) || !FIOHandler.Connected())
      return;
  }
}

void TSocketCommunicationConnection::ReadExact(void* ABuffer, std::size_t ACount) {
  auto* target = static_cast<std::uint8_t*>(ABuffer);
  while (ACount > 0) {
    AwaitBytes();
    // May deliver fewer bytes than asked for, so the loop advances the target and waits again for
    // the rest.
    const std::size_t n = FIOHandler.ReadSome(target, ACount);
    target += n;
    ACount -= n;
  }
}

std::uint8_t TSocketCommunicationConnection::ReadByte() {
  std::uint8_t value = 0;
  ReadExact(&value, 1);
  return value;
}

std::uint8_t TSocketCommunicationConnection::ReadAnsiChar() {
  return ReadByte();
}

int TSocketCommunicationConnection::ReadBytes(std::vector<std::uint8_t>& ABuffer, int AMaxLength) {
  ABuffer.clear();
  // A count of zero or less leaves the buffer empty and reads nothing from the connection.
  if (AMaxLength <= 0)
    return 0;
  ABuffer.resize(static_cast<std::size_t>(AMaxLength));
  ReadExact(ABuffer.data(), ABuffer.size());
  return AMaxLength;
}

char TSocketCommunicationConnection::ReadChar() {
  return ToAscii(ReadByte());
}

std::int32_t TSocketCommunicationConnection::ReadInteger() {
  std::uint32_t value = 0;
  ReadExact(&value, sizeof value);
  // 32-bit integers travel with the high byte first, unlike the 64-bit ones below.
  return static_cast<std::int32_t>(BigEndian(value));
}

std::int64_t TSocketCommunicationConnection::ReadInt64() {
  std::uint64_t value = 0;
  ReadExact(&value, sizeof value);
  // Low byte first: the value 1 arrives as a 1 followed by seven zeros. The stream length prefix
  // is also 64 bits wide but has the opposite order, so the two are not interchangeable.
  return static_cast<std::int64_t>(LittleEndian(value));
}

std::string TSocketCommunicationConnection::ReadLn() {
  std::string line;
  // A line that reaches the limit is returned as it stands, without an error; what is left of it
  // comes with the next read.
  while (line.size() < kMaxLineLength) {
    const std::uint8_t byte = ReadByte();
    if (byte == '\n') {
      // Drops one carriage return directly before the line feed; others within the line are kept.
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      return line;
    }
    line += ToAscii(byte);
  }
  return line;
}

void TSocketCommunicationConnection::ReadStream(TStream& AStream, const TStreamLengthCheck& ACheck) {
  std::uint64_t raw = 0;
  ReadExact(&raw, sizeof raw);
  const auto length = static_cast<std::int64_t>(BigEndian(raw));
  // Refused before the caller's check runs, so ACheck sees lengths of zero or more.
  if (length < 0)
    throw EStreamLengthError::CreateFmt("Invalid stream length {}", length);
  if (ACheck)
    ACheck(length);
  // Sized by the smaller of length and chunk size, so a huge announced length does not cause a
  // huge allocation.
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(length, kChunkSize)));
  std::int64_t done = 0;
  while (done < length) {
    // Capped at what is left, so that bytes after the stream stay unread for the next call. A
    // length of 150000 is read in pieces of at most 65536, the last of them no larger than the
    // remainder.
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, kChunkSize));
    // AwaitBytes returns early when data is buffered, so without this check a steady flow of bytes
    // could outlast the deadline.
    CheckDeadline();
    AwaitBytes();
    const std::size_t got = FIOHandler.ReadSome(chunk.data(), want);
    AStream.WriteBuffer(chunk.data(), static_cast<std::int64_t>(got));
    done += static_cast<std::int64_t>(got);
    // Reports the running total, not the size of this chunk; an empty stream makes no report.
    Work(done, TSendRoute::cbReceiving);
  }
}

void TSocketCommunicationConnection::Write(const void* ABytes, std::size_t ACount) {
  FIOHandler.CheckForDisconnect();
  FIOHandler.WriteAll(ABytes, ACount);
}

void TSocketCommunicationConnection::WriteAnsiChar(std::uint8_t AAnsiChar) {
  Write(&AAnsiChar, 1);
}

void TSocketCommunicationConnection::WriteBytes(std::span<const std::uint8_t> ABuffer) {
  Write(ABuffer.data(), ABuffer.size());
}

void TSocketCommunicationConnection::WriteChar(char AChar) {
  const char ascii = ToAscii(static_cast<std::uint8_t>(AChar));
  Write(&ascii, 1);
}

void TSocketCommunicationConnection::WriteInteger(std::int32_t AValue) {
  const std::uint32_t value = BigEndian(static_cast<std::uint32_t>(AValue));
  Write(&value, sizeof value);
}

void TSocketCommunicationConnection::WriteInt64(std::int64_t AValue) {
  const std::uint64_t value = LittleEndian(static_cast<std::uint64_t>(AValue));
  Write(&value, sizeof value);
}

void TSocketCommunicationConnection::WriteLn(std::string_view ALine) {
  // The text is reduced to ASCII before the line end is added, so the length sent is that of the
  // reduced text.
  const std::string line = AsciiOf(ALine) + "\r\n";
  Write(line.data(), line.size());
}

void TSocketCommunicationConnection::WriteString(std::string_view ALine) {
  const std::string text = AsciiOf(ALine);
  Write(text.data(), text.size());
}

void TSocketCommunicationConnection::WriteStream(TStream& AStream) {
  // A position at or past the end gives 0, and then just the prefix is sent.
  const std::int64_t length = std::max<std::int64_t>(0, AStream.GetSize() - AStream.GetPosition());
  const std::uint64_t prefix = BigEndian(static_cast<std::uint64_t>(length));
  Write(&prefix, sizeof prefix);
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(length, kChunkSize)));
  std::int64_t done = 0;
  while (done < length) {
    const std::int64_t want = std::min<std::int64_t>(length - done, kChunkSize);
    CheckDeadline();
    // The prefix has already promised the length, so every chunk must be filled completely or the
    // peer would take later data for stream content.
    AStream.ReadBuffer(chunk.data(), want);
    Write(chunk.data(), static_cast<std::size_t>(want));
    done += want;
    Work(done, TSendRoute::cbSending);
  }
}

void TSocketCommunicationConnection::WaitForData() {
  try {
    // Waits for at most two short periods and ignores the result, so returning does not mean that
    // data has arrived.
    if (!FIOHandler.WaitReadable(TTimeout(100)))
      FIOHandler.WaitReadable(TTimeout(50));
  } catch (const EReadTimeout&) {
  }
}

void TSocketCommunicationConnection::HoldWrites() {
  FIOHandler.HoldWrites();
}

void TSocketCommunicationConnection::ReleaseWrites(bool ASend) {
  // Flush sends what was held back; the other branch drops it, for a message that failed while
  // being built.
  if (ASend)
    FIOHandler.Flush();
  else
    FIOHandler.DiscardHeldWrites();
}

TTlsSettings ServerTlsSettings(std::string ACipherList, std::string ACAFile, bool AVerifyPeer) {
  TTlsSettings settings;
  settings.Enabled = true;
  settings.CipherList = std::move(ACipherList);
  settings.CAFile = std::move(ACAFile);
  settings.VerifyPeer = AVerifyPeer;
  // Sends warnings from the TLS layer to the application log.
  settings.OnWarning = [](const std::string& AText) { UlvexLogger()->LogWarning(AText); };
  return settings;
}

} // namespace quil
