#pragma once
// The agent port's byte layout: three text lines, an 8-byte length in network byte order and
// the payload; the answer is a 4-byte integer in network byte order.

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

QUIL_DECLARE_EXCEPTION(EAgentPortError, Exception);

// Longer lines are refused: a real command line is a GUID.
inline constexpr std::size_t kMaxAgentPortLine = 1024;
inline constexpr std::uint64_t kDefaultMaxAgentPortPayload = 16u * 1024 * 1024;

// Where the reader takes its bytes from; both raise when the peer closes or stalls.
class IAgentPortSource {
public:
  virtual ~IAgentPortSource() = default;
  virtual std::uint8_t ReadByte() = 0;
  virtual void ReadExact(void* ABuffer, std::size_t ACount) = 0;
  // No read may end later; sources without a clock ignore it.
  virtual void SetDeadline(std::chrono::steady_clock::time_point) {}
};

struct TAgentPortCommand {
  std::string FunctionId;
  std::string TargetClientId;
  std::string ServerId;
};

class TAgentPortReader {
public:
  explicit TAgentPortReader(IAgentPortSource& ASource) : FSource(ASource) {}

  // One line ended by LF, a CR before the LF dropped.
  std::string ReadLine();
  TAgentPortCommand ReadCommand();
  // The length and the payload behind it, appended to AStream; a length above AMaxSize is
  // refused before anything is allocated.
  void ReadPayload(TStream& AStream, std::uint64_t AMaxSize);
  // The two halves of ReadPayload, so that a caller can reserve memory between them.
  std::uint64_t ReadPayloadSize(std::uint64_t AMaxSize);
  void ReadPayloadBody(TStream& AStream, std::uint64_t ASize);

private:
  IAgentPortSource& FSource;
};

// Collects the three text lines from bytes as they arrive, so that a connection can be read
// without a thread waiting on it.
class TAgentPortLineCollector {
public:
  // True once the third line is complete; raises EAgentPortError for a line over the cap.
  bool Feed(std::uint8_t AByte);
  bool Complete() const noexcept { return FLine == 3; }
  const TAgentPortCommand& Command() const noexcept { return FCommand; }
  std::size_t ByteCount() const noexcept { return FBytes; }

private:
  std::string& Current();

  TAgentPortCommand FCommand;
  int FLine = 0;
  std::size_t FBytes = 0;
};

// Memory that all payloads held at one moment share; a payload that does not fit is refused
// rather than waited for.
class TAgentPortPayloadBudget {
public:
  explicit TAgentPortPayloadBudget(std::uint64_t ALimit) noexcept : FLimit(ALimit) {}
  bool TryReserve(std::uint64_t ABytes) noexcept;
  void Release(std::uint64_t ABytes) noexcept;
  std::uint64_t GetLimit() const noexcept { return FLimit; }
  std::uint64_t GetInUse() const noexcept { return FInUse.load(); }
  // The most held at once since the budget was made.
  std::uint64_t GetPeak() const noexcept { return FPeak.load(); }

private:
  const std::uint64_t FLimit;
  std::atomic<std::uint64_t> FInUse{0};
  std::atomic<std::uint64_t> FPeak{0};
};

// What a payload takes besides its bytes once a receiver has read it as an XML document: a
// copy of its text and a node for every element and attribute it may hold (each "<" and "="
// counts), so that a payload of many small elements is charged for what it becomes.
std::uint64_t ParsedPayloadCost(const std::uint8_t* AData, std::size_t ASize) noexcept;

// Peer bytes as a log may show them: printable ASCII kept, every other byte (and the
// backslash) escaped as \xNN, cut after AMaxLength input bytes.
std::string EscapePeerText(std::string_view AText, std::size_t AMaxLength = 128);

std::array<std::uint8_t, 4> EncodeAgentPortAnswer(std::int32_t AValue) noexcept;

} // namespace quil
