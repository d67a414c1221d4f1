#include "receivers/listenerhub/AgentPortProtocol.h"

#include <algorithm>
#include <vector>

namespace quil {

std::string TAgentPortReader::ReadLine() {
  const auto tooLong = [] {
    return EAgentPortError("Command line longer than " + std::to_string(kMaxAgentPortLine) + " bytes");
  };
  std::string line;
  for (;;) {
    const std::uint8_t byte = FSource.ReadByte();
    if (byte == '\n')
      break;
    // One byte more than the cap: the CR of a CR LF does not count.
    if (line.size() > kMaxAgentPortLine)
      throw tooLong();
    line.push_back(static_cast<char>(byte));
  }
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (line.size() > kMaxAgentPortLine)
    throw tooLong();
  return line;
}

TAgentPortCommand TAgentPortReader::ReadCommand() {
  TAgentPortCommand command;
  command.FunctionId = ReadLine();
  command.TargetClientId = ReadLine();
  command.ServerId = ReadLine();
  return command;
}

void TAgentPortReader::ReadPayload(TStream& AStream, std::uint64_t AMaxSize) {
  std::uint8_t raw[8];
  FSource.ReadExact(raw, sizeof raw);
  std::uint64_t size = 0;
  for (std::uint8_t byte : raw)
    size = (size << 8) | byte;
  if (size > AMaxSize)
    throw EAgentPortError("Payload of " + std::to_string(size) + " bytes exceeds the limit of " +
                          std::to_string(AMaxSize) + " bytes");
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, 64 * 1024)));
  while (size > 0) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size()));
    FSource.ReadExact(chunk.data(), count);
    AStream.WriteBuffer(chunk.data(), static_cast<std::int64_t>(count));
    size -= count;
  }
}

std::array<std::uint8_t, 4> EncodeAgentPortAnswer(std::int32_t AValue) noexcept {
  const auto value = static_cast<std::uint32_t>(AValue);
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

} // namespace quil
