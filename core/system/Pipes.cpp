/*
 * Carries integers, UTF-16 strings and raw bytes over a named pipe with a host end and a client
 * end. The integer and string methods end in WriteBuffer and ReadBuffer, which pass FTimeOut on
 * and answer false on failure. The host calls Setup and then WaitForConnection to get a client;
 * the client end calls Connect. Values carry no type marks, so each end must read in the order the
 * other wrote. TearDown and Disconnect release the handles, and the destructors call them.
 */
#include "core/system/Pipes.h"

#include "platform/windows/NamedPipes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <vector>

namespace quil {

namespace {

// WriteInteger and WriteInt64 send a value's bytes as they lie in memory, so the format depends on
// this.
static_assert(std::endian::native == std::endian::little, "the pipe format is little-endian");

// UTF-8 to UTF-16LE bytes; an invalid sequence becomes U+FFFD.
std::string ToUtf16Bytes(const std::string& AText) {
  std::string out;
  out.reserve(AText.size() * 2);
  auto put = [&out](std::uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  const auto* s = reinterpret_cast<const unsigned char*>(AText.data());
  std::size_t n = AText.size();
  for (std::size_t i = 0; i < n;) {
    std::uint32_t cp = 0xFFFD;
    unsigned char c = s[i];
    // The leading bits of the first byte give the length; 0 marks a byte that cannot start a
    // sequence, such as a stray 0x82.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    if (ok) {
      // 0x7F >> len keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
      // 0x07 for four.
      cp = len == 1 ? c : c & (0x7F >> len);
      for (std::size_t k = 1; k < len && ok; ++k) {
        ok = (s[i + k] & 0xC0) == 0x80;
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      // Refuses forms longer than needed, values above 0x10FFFF and surrogates: C0 80 decodes to
      // 0, which is below 0x80.
      ok = ok && !(len == 2 && cp < 0x80) && !(len == 3 && cp < 0x800) &&
           !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    // Only one byte is given up, so decoding resumes at the next: E2 82 41 yields two U+FFFD and
    // then 'A'.
    if (!ok) {
      cp = 0xFFFD;
      len = 1;
    }
    i += len;
    // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which gives D83D
    // and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      put(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<std::uint16_t>(cp));
    }
  }
  return out;
}

// UTF-16LE bytes (even count) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string FromUtf16Bytes(const std::string& ABytes) {
  std::string out;
  out.reserve(ABytes.size());
  auto unit = [&ABytes](std::size_t i) {
    // Without the unsigned casts a byte of 0x80 or more could be sign-extended and spoil the other
    // half of the unit.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(ABytes[2 * i]) |
                                      (static_cast<unsigned char>(ABytes[2 * i + 1]) << 8));
  };
  std::size_t count = ABytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i skips the second
      // half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

} // namespace

// ---- TNamedPipe ---------------------------------------------------------------------------

TNamedPipe::TNamedPipe(std::string AName)
    : FName(std::move(AName)), FPipe(platform::InvalidPipeHandle) {}

bool TNamedPipe::GetHasData() const {
  return platform::PipePeek(ConnectionHandle()) == platform::TPipePeek::Data;
}

bool TNamedPipe::GetIsConnected() const {
  return platform::PipePeek(ConnectionHandle()) != platform::TPipePeek::Closed;
}

bool TNamedPipe::WriteBuffer(const void* ABuffer, std::int64_t ASize) {
  int handle = ConnectionHandle();
  if (handle < 0 || ASize < 0 || (ASize > 0 && ABuffer == nullptr))
    return false;
  return platform::PipeSendAll(handle, ABuffer, static_cast<std::size_t>(ASize), FTimeOut);
}

bool TNamedPipe::ReadBuffer(void* ABuffer, std::int64_t ASize) {
  int handle = ConnectionHandle();
  // Unlike in WriteBuffer, a size of 0 is refused, so callers must leave out empty reads;
  // ReadString does so by its loop condition.
  if (handle < 0 || ASize <= 0 || ABuffer == nullptr)
    return false;
  return platform::PipeReceiveAll(handle, ABuffer, static_cast<std::size_t>(ASize), FTimeOut);
}

bool TNamedPipe::WriteInteger(std::int32_t AValue) { return WriteBuffer(&AValue, sizeof(AValue)); }

bool TNamedPipe::ReadInteger(std::int32_t& AValue) {
  // A local takes the bytes, so AValue is untouched when the read fails.
  std::int32_t value = 0;
  if (!ReadBuffer(&value, sizeof(value)))
    return false;
  AValue = value;
  return true;
}

bool TNamedPipe::WriteInt64(std::int64_t AValue) { return WriteBuffer(&AValue, sizeof(AValue)); }

bool TNamedPipe::ReadInt64(std::int64_t& AValue) {
  std::int64_t value = 0;
  if (!ReadBuffer(&value, sizeof(value)))
    return false;
  AValue = value;
  return true;
}

bool TNamedPipe::WriteString(const std::string& AString) {
  const std::string bytes = ToUtf16Bytes(AString);
  // Checked before anything is sent, so an overlong string leaves the peer with no partial
  // message. The count sent next is in bytes: "Hi" goes out as 4 and then 48 00 69 00.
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
    std::size_t chunk = std::min<std::size_t>(length - done, StreamChunkSize);
    bytes.resize(done + chunk);
    if (!ReadBuffer(bytes.data() + done, static_cast<std::int64_t>(chunk)))
      return false;
  }
  AValue = FromUtf16Bytes(bytes);
  return true;
}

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
    // A timeout of 0 waits until data comes or the pipe closes, with -1 handed to the wait.
    // Otherwise the remainder is worked out anew on each turn, so early wake-ups do not lengthen
    // the total: 180 ms into 500 leaves 320.
    int left = -1;
    if (ATimeout != 0) {
      auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
      if (passed >= ATimeout)
        return false;
      left = static_cast<int>(ATimeout - passed);
    }
    platform::PipeWaitReadable(ConnectionHandle(), left);
  }
}

// ---- TNamedPipeHost -----------------------------------------------------------------------

TNamedPipeHost::TNamedPipeHost(std::string AName)
    : TNamedPipe(std::move(AName)), FClient(platform::InvalidPipeHandle) {}

TNamedPipeHost::~TNamedPipeHost() { TearDown(); }

bool TNamedPipeHost::IsActive() const { return FPipe != platform::InvalidPipeHandle; }

void TNamedPipeHost::SetMaxInstances(std::int32_t AValue) {
  if (IsActive())
    throw Exception("Can not modify MaxInstances while pipe is active");
  FMaxInstances = AValue;
}

bool TNamedPipeHost::Setup() {
  if (IsActive())
    return false;
  FPipe = platform::PipeCreateInstance(FName, FMaxInstances);
  return IsActive();
}

bool TNamedPipeHost::WaitForConnection(std::int32_t ATimeout) {
  if (!IsActive())
    return false;
  if (FClient != platform::InvalidPipeHandle)
    return true;
  int client = platform::PipeAccept(FPipe, ATimeout < 0 ? 0 : ATimeout);
  if (client == platform::InvalidPipeHandle)
    return false;
  if (FRootClientsOnly) {
    auto peer = platform::PipePeerCredentials(client);
    // A client whose credentials cannot be read is refused like one that is not root. FPipe stays
    // open, so the caller can wait again.
    if (!peer || peer->Uid != 0) {
      platform::PipeDisconnect(client);
      return false;
    }
  }
  FClient = client;
  return true;
}

// Marking each handle invalid after its release makes a second call do nothing, which the
// destructor needs after an explicit TearDown.
void TNamedPipeHost::TearDown() {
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

TNamedPipeConnection::~TNamedPipeConnection() { Disconnect(); }

bool TNamedPipeConnection::Connect() {
  // A former connection is dropped first, even if the address is then refused; otherwise its
  // handle would be overwritten and lost.
  if (FPipe != platform::InvalidPipeHandle)
    Disconnect();
  // Only local pipes exist on this platform.
  if (FAddress != "." && !SameText(FAddress, "localhost"))
    return false;
  FPipe = platform::PipeConnect(FName, FTimeOut);
  if (FPipe == platform::InvalidPipeHandle)
    return false;
  // On false FPipe stays set; Disconnect, the next Connect or the destructor releases it.
  return GetIsConnected();
}

void TNamedPipeConnection::Disconnect() {
  if (FPipe != platform::InvalidPipeHandle) {
    platform::PipeDisconnect(FPipe);
    FPipe = platform::InvalidPipeHandle;
  }
}

} // namespace quil
