/*
 * Carries typed values over a local pipe between a host and a connecting client. The typed
 * operations are built on WriteBuffer and ReadBuffer, which act on whatever ConnectionHandle
 * returns: the accepted client on the host, the pipe itself on the client side. Texts and streams
 * are sent as a length followed by their bytes, so both ends must read and write the same kinds of
 * values in the same order. A host needs Setup and then WaitForConnection before any transfer, and
 * a client needs Connect.
 */
#include "core/osutils/Pipes.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/NamedPipes.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace quil {

namespace {

// Integers are sent as they lie in memory, without swapping: 258 goes out as the bytes 02 01 00
// 00.
static_assert(std::endian::native == std::endian::little, "the pipe format is little-endian");

} // namespace

// ---- TNamedPipe ---------------------------------------------------------------------------

TNamedPipe::TNamedPipe(std::string AName) : FName(std::move(AName)), FPipe(platform::InvalidPipeHandle) {}

bool TNamedPipe::GetHasData() const {
  return platform::PipePeek(ConnectionHandle()) == platform::TPipePeek::Data;
}

// A pipe with nothing to read still counts as connected; only Closed does not.
bool TNamedPipe::GetIsConnected() const {
  return platform::PipePeek(ConnectionHandle()) != platform::TPipePeek::Closed;
}

// A size of zero is accepted, even with a null buffer, whereas ReadBuffer refuses it. FTimeOut is
// handed over anew with each call, so it does not limit a long stream as a whole.
bool TNamedPipe::WriteBuffer(const void* ABuffer, std::int64_t ASize) {
  int handle = ConnectionHandle();
  if (handle < 0 || ASize < 0 || (ASize > 0 && ABuffer == nullptr))
    return false;
  return platform::PipeSendAll(handle, ABuffer, static_cast<std::size_t>(ASize), FTimeOut);
}

bool TNamedPipe::ReadBuffer(void* ABuffer, std::int64_t ASize) {
  int handle = ConnectionHandle();
  if (handle < 0 || ASize <= 0 || ABuffer == nullptr)
    return false;
  return platform::PipeReceiveAll(handle, ABuffer, static_cast<std::size_t>(ASize), FTimeOut);
}

template <typename T>
bool TNamedPipe::ReadValue(T& AValue) {
  // Read into a local first, so that a broken transfer cannot leave half a value with the caller.
  T value{};
  if (!ReadBuffer(&value, sizeof(value)))
    return false;
  AValue = value;
  return true;
}

bool TNamedPipe::WriteInteger(std::int32_t AValue) {
  return WriteBuffer(&AValue, sizeof(AValue));
}
bool TNamedPipe::ReadInteger(std::int32_t& AValue) {
  return ReadValue(AValue);
}
bool TNamedPipe::WriteInt64(std::int64_t AValue) {
  return WriteBuffer(&AValue, sizeof(AValue));
}
bool TNamedPipe::ReadInt64(std::int64_t& AValue) {
  return ReadValue(AValue);
}

// The length counts bytes, not characters: "AB" is sent as 4 and then 41 00 42 00. A text that is
// too long is refused before anything is sent, so the pipe stays in step. An empty text is just
// the length 0.
bool TNamedPipe::WriteString(const std::string& AString) {
  const std::string bytes = Utf8ToUtf16LE(AString);
  if (bytes.size() > static_cast<std::size_t>(MaxStringBytes))
    return false;
  if (!WriteInteger(static_cast<std::int32_t>(bytes.size())))
    return false;
  return bytes.empty() || WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

bool TNamedPipe::ReadString(std::string& AValue) {
  std::int32_t length = 0;
  if (!ReadInteger(length))
    return false;
  // A conforming peer sends a non-negative, even count; anything else is refused.
  if (length < 0 || length % 2 != 0 || length > MaxStringBytes)
    return false;
  std::string bytes;
  // Grow with what arrives, so a large announced length costs nothing until it is sent.
  while (static_cast<std::int32_t>(bytes.size()) < length) {
    std::size_t done = bytes.size();
    // A length of 150000 arrives in pieces of 65536, 65536 and 18928 bytes.
    std::size_t chunk = std::min<std::size_t>(length - done, StreamChunkSize);
    bytes.resize(done + chunk);
    if (!ReadBuffer(bytes.data() + done, static_cast<std::int64_t>(chunk)))
      return false;
  }
  AValue = Utf16LEToUtf8(bytes);
  return true;
}

// Sends an eight-byte size and then the data in chunks. After a false result the peer may have
// received only part of it, so the connection is no longer in step.
bool TNamedPipe::WriteStream(TStream& AStream) try {
  std::vector<char> buffer(StreamChunkSize);
  // The size announced is what follows, so a stream that was not rewound still frames right.
  std::int64_t remaining = std::max<std::int64_t>(AStream.GetSize() - AStream.GetPosition(), 0);
  if (!WriteInt64(remaining))
    return false;
  while (remaining > 0) {
    std::int64_t got = AStream.Read(buffer.data(), std::min<std::int64_t>(remaining, StreamChunkSize));
    if (got <= 0)
      return false; // fewer bytes than announced: the peer cannot tell where the next value starts
    if (!WriteBuffer(buffer.data(), got))
      return false;
    remaining -= got;
  }
  return true;
} catch (const Exception&) {
  return false; // the stream could not be read
}

// Writes at the stream's current position. On failure, the chunks that had already arrived stay in
// the stream.
bool TNamedPipe::ReadStream(TStream& AStream) try {
  std::int64_t size = 0;
  if (!ReadInt64(size))
    return false;
  // A negative size is no stream a conforming peer sends.
  if (size < 0)
    return false;
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(size, StreamChunkSize)));
  for (std::int64_t remaining = size; remaining > 0;) {
    std::int64_t chunk = std::min<std::int64_t>(remaining, StreamChunkSize);
    if (!ReadBuffer(buffer.data(), chunk))
      return false;
    AStream.WriteBuffer(buffer.data(), chunk);
    remaining -= chunk;
  }
  return true;
} catch (const Exception&) {
  return false; // the stream could not take the bytes
}

// A timeout of 0 waits without a deadline, until data arrives or the pipe closes. A negative one
// gives up after a single look.
bool TNamedPipe::WaitForData(std::int32_t ATimeout) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    switch (platform::PipePeek(ConnectionHandle())) {
    case platform::TPipePeek::Data:
      return true;
    case platform::TPipePeek::Closed:
      return false;
    case platform::TPipePeek::Empty:
      break;
    }
    int left = -1;
    if (ATimeout != 0) {
      auto passed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (passed >= ATimeout)
        return false;
      // The wait may end early, so each round waits only for the rest: of 5000 ms with 1200
      // passed, 3800 are left. The steady clock keeps changes of the system time out of this.
      left = static_cast<int>(ATimeout - passed);
    }
    // The peek above tells what the wait found.
    (void)platform::PipeWaitReadable(ConnectionHandle(), left);
  }
}

// ---- TNamedPipeHost -----------------------------------------------------------------------

TNamedPipeHost::TNamedPipeHost(std::string AName)
    : TNamedPipe(std::move(AName)), FClient(platform::InvalidPipeHandle) {}

// The base destructor closes no handles, so each end has to do it itself.
TNamedPipeHost::~TNamedPipeHost() {
  TearDown();
}

// Speaks of the listening instance only; a client need not be connected.
bool TNamedPipeHost::IsActive() const {
  return FPipe != platform::InvalidPipeHandle;
}

// Setup reads the value when it creates the instance, so a later change would have no effect on
// it.
void TNamedPipeHost::SetMaxInstances(std::int32_t AValue) {
  if (IsActive())
    throw Exception("Can not modify MaxInstances while pipe is active");
  FMaxInstances = AValue;
}

// False also when the host is already active; the existing instance is then left alone.
bool TNamedPipeHost::Setup() {
  auto track = UlvexLogger()->TrackMethod(this, "Setup");
  if (IsActive())
    return false;
  FPipe = platform::PipeCreateInstance(FName, FMaxInstances);
  return IsActive();
}

bool TNamedPipeHost::WaitForConnection(std::int32_t ATimeout) {
  if (!IsActive())
    return false;
  // An accepted client is kept until TearDown, even if it has since closed its end.
  if (FClient != platform::InvalidPipeHandle)
    return true;
  int client = platform::PipeAccept(FPipe, ATimeout < 0 ? 0 : ATimeout);
  if (client == platform::InvalidPipeHandle)
    return false;
  if (FRootClientsOnly) {
    auto peer = platform::PipePeerCredentials(client);
    // A peer whose credentials cannot be read is refused as well. The check comes before FClient
    // is set, so no transfer can reach a refused client, and the host keeps listening.
    if (!peer || peer->Uid != 0) {
      platform::PipeDisconnect(client);
      return false;
    }
  }
  FClient = client;
  return true;
}

// Resets each handle after closing it, so the destructor can follow an explicit call without
// closing anything twice.
void TNamedPipeHost::TearDown() {
  auto track = UlvexLogger()->TrackMethod(this, "TearDown");
  if (FClient != platform::InvalidPipeHandle) {
    platform::PipeDisconnect(FClient);
    FClient = platform::InvalidPipeHandle;
  }
  if (FPipe != platform::InvalidPipeHandle) {
    platform::PipeCloseInstance(FPipe);
    FPipe = platform::InvalidPipeHandle;
  }
}

// ---- TNamedPipeConnection -----------------------------------------------------------------

TNamedPipeConnection::TNamedPipeConnection(std::string AName, std::string AAddress)
    : TNamedPipe(std::move(AName)), FAddress(std::move(AAddress)) {}

TNamedPipeConnection::~TNamedPipeConnection() {
  Disconnect();
}

bool TNamedPipeConnection::Connect() {
  auto track = UlvexLogger()->TrackMethod(this, "Connect");
  if (FPipe != platform::InvalidPipeHandle)
    Disconnect();
  // Only local pipes exist on this platform.
  if (FAddress != "." && !SameText(FAddress, "localhost")) {
    // Set by hand, because no system call has failed here and LogLastError needs a code to report.
    SetLastError(ERROR_BAD_NETPATH);
    UlvexLogger()->LogLastError("WaitNamedPipe failed with", true);
    return false;
  }
  FPipe = platform::PipeConnect(FName, FTimeOut);
  if (FPipe == platform::InvalidPipeHandle) {
    // Converted at once, before logging can change errno.
    SetLastErrorFromErrno(errno);
    UlvexLogger()->LogLastError("WaitNamedPipe failed with", true);
    return false;
  }
  // The connection may already be closed by the peer, for instance by a host that drops clients
  // other than root. FPipe keeps the handle until the next Connect, Disconnect or the destructor.
  if (!GetIsConnected()) {
    SetLastError(ERROR_PIPE_NOT_CONNECTED);
    UlvexLogger()->LogLastError("Connecting failed with", true);
    return false;
  }
  return true;
}

void TNamedPipeConnection::Disconnect() {
  if (FPipe != platform::InvalidPipeHandle) {
    platform::PipeDisconnect(FPipe);
    FPipe = platform::InvalidPipeHandle;
  }
}

} // namespace quil
