/*
 * Decodes the commands of the agent port and encodes its answers. TAgentPortReader pulls bytes
 * from a source that may block, and its calls must follow the wire order: lines, length, payload.
 * TAgentPortLineCollector applies the same line rules to bytes pushed in one at a time and keeps
 * its place between calls. TAgentPortPayloadBudget counts in atomics, so threads share it without
 * a lock.
 */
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
  // Catches what the loop lets through: 1025 bytes pass there, which is either 1024 and a CR or
  // one byte too many.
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
  ReadPayloadBody(AStream, ReadPayloadSize(AMaxSize));
}

std::uint64_t TAgentPortReader::ReadPayloadSize(std::uint64_t AMaxSize) {
  std::uint8_t raw[8];
  FSource.ReadExact(raw, sizeof raw);
  // The most significant byte comes first: 00 00 00 00 00 00 01 02 gives 1 * 256 + 2 = 258.
  std::uint64_t size = 0;
  for (std::uint8_t byte : raw)
    size = (size << 8) | byte;
  if (size > AMaxSize)
    throw EAgentPortError("Payload of " + std::to_string(size) + " bytes exceeds the limit of " +
                          std::to_string(AMaxSize) + " bytes");
  return size;
}

void TAgentPortReader::ReadPayloadBody(TStream& AStream, std::uint64_t ASize) {
  std::uint64_t size = ASize;
  if (auto* memory = dynamic_cast<TMemoryStream*>(&AStream)) {
    // Straight into the stream's own memory: one allocation of the announced size.
    const std::int64_t start = memory->GetPosition();
    // Sized once, before target is taken: a later resize could move the memory it points into.
    // Anything behind start + size is cut off.
    memory->SetSize(start + static_cast<std::int64_t>(size));
    std::uint8_t* target = memory->Memory() + start;
    while (size > 0) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, 64 * 1024));
      FSource.ReadExact(target, count);
      target += count;
      size -= count;
    }
    memory->SetPosition(start + static_cast<std::int64_t>(ASize));
    return;
  }
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, 64 * 1024)));
  while (size > 0) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size()));
    FSource.ReadExact(chunk.data(), count);
    AStream.WriteBuffer(chunk.data(), static_cast<std::int64_t>(count));
    size -= count;
  }
}

std::string& TAgentPortLineCollector::Current() {
  return FLine == 0 ? FCommand.FunctionId : FLine == 1 ? FCommand.TargetClientId : FCommand.ServerId;
}

bool TAgentPortLineCollector::Feed(std::uint8_t AByte) {
  // A byte fed after the third line is neither stored nor counted, so callers must check
  // Complete() before taking another byte off a connection: it belongs to the payload.
  if (Complete())
    return true;
  ++FBytes;
  std::string& line = Current();
  if (AByte == '\n') {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.size() > kMaxAgentPortLine)
      throw EAgentPortError("Command line longer than " + std::to_string(kMaxAgentPortLine) + " bytes");
    ++FLine;
    return Complete();
  }
  // One byte more than the cap: the CR of a CR LF does not count.
  if (line.size() > kMaxAgentPortLine)
    throw EAgentPortError("Command line longer than " + std::to_string(kMaxAgentPortLine) + " bytes");
  line.push_back(static_cast<char>(AByte));
  return false;
}

bool TAgentPortPayloadBudget::TryReserve(std::uint64_t ABytes) noexcept {
  std::uint64_t inUse = FInUse.load();
  do {
    // Subtracting instead of adding avoids a wrapped sum. With a limit of 100 and 70 in use, 30
    // passes and 31 fails (70 > 69). A failed exchange reloads inUse, so the test runs again.
    if (ABytes > FLimit || inUse > FLimit - ABytes)
      return false;
  } while (!FInUse.compare_exchange_weak(inUse, inUse + ABytes));
  const std::uint64_t now = inUse + ABytes;
  std::uint64_t peak = FPeak.load();
  while (now > peak && !FPeak.compare_exchange_weak(peak, now)) {
  }
  return true;
}

void TAgentPortPayloadBudget::Release(std::uint64_t ABytes) noexcept {
  // Must match one successful TryReserve of the same size; giving back more would wrap the
  // unsigned counter.
  FInUse.fetch_sub(ABytes);
}

std::uint64_t ParsedPayloadCost(const std::uint8_t* AData, std::size_t ASize) noexcept {
  // A document node and an attribute as the parser keeps them, with their share of its pages.
  constexpr std::uint64_t kElementCost = 96;
  constexpr std::uint64_t kAttributeCost = 48;
  const auto* end = AData + ASize;
  // Ten bytes with one "<" and one "=" cost 10 + 96 + 48 = 154; closing tags count as elements as
  // well.
  const auto elements = static_cast<std::uint64_t>(std::count(AData, end, std::uint8_t{'<'}));
  const auto attributes = static_cast<std::uint64_t>(std::count(AData, end, std::uint8_t{'='}));
  return ASize + elements * kElementCost + attributes * kAttributeCost;
}

std::string EscapePeerText(std::string_view AText, std::size_t AMaxLength) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  const std::size_t shown = std::min(AText.size(), AMaxLength);
  text.reserve(shown + 16);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(AText[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text.push_back(static_cast<char>(byte));
    } else {
      // A line feed becomes \x0A, so peer text cannot start a new log line.
      text += "\\x";
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0x0F]);
    }
  }
  if (shown < AText.size())
    text += "... (" + std::to_string(AText.size()) + " bytes)";
  return text;
}

std::array<std::uint8_t, 4> EncodeAgentPortAnswer(std::int32_t AValue) noexcept {
  // Shifting the unsigned form keeps negative values in two's complement: -2 goes out as FF FF FF
  // FE.
  const auto value = static_cast<std::uint32_t>(AValue);
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

} // namespace quil
