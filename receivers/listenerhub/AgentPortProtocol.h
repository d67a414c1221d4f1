#pragma once
// The agent port's byte layout: three text lines, an 8-byte length in network byte order and
// the payload; the answer is a 4-byte integer in network byte order.

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

private:
  IAgentPortSource& FSource;
};

std::array<std::uint8_t, 4> EncodeAgentPortAnswer(std::int32_t AValue) noexcept;

} // namespace quil
