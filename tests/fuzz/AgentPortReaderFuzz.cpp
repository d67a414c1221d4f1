// Outside bytes on the agent port: nothing may crash or allocate beyond the caps, and a
// command that reads must read back the same from its own layout, and the line collector of
// the listener's reader thread must agree with the reader.
#include "receivers/listenerhub/AgentPortProtocol.cpp"

#include <cstdlib>
#include <cstring>

using namespace quil;

namespace {

class TBufferSource : public IAgentPortSource {
public:
  TBufferSource(const std::uint8_t* AData, std::size_t ASize) : FData(AData), FSize(ASize) {}
  std::uint8_t ReadByte() override {
    if (FPos >= FSize)
      throw EReadError("closed");
    return FData[FPos++];
  }
  void ReadExact(void* ABuffer, std::size_t ACount) override {
    if (ACount > FSize - FPos)
      throw EReadError("closed");
    std::memcpy(ABuffer, FData + FPos, ACount);
    FPos += ACount;
  }

private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

constexpr std::uint64_t kMaxPayload = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  TAgentPortLineCollector collector;
  bool collectorRefused = false;
  try {
    for (std::size_t i = 0; i < ASize && !collector.Feed(AData[i]); ++i) {
    }
  } catch (const EAgentPortError&) {
    collectorRefused = true;
  }
  TBufferSource source(AData, ASize);
  TAgentPortReader reader(source);
  TAgentPortCommand command;
  try {
    command = reader.ReadCommand();
  } catch (const EAgentPortError&) {
    if (!collectorRefused)
      std::abort();
    return 0;
  } catch (const Exception&) {
    if (collectorRefused || collector.Complete())
      std::abort();
    return 0;
  }
  if (!collector.Complete() || collector.Command().FunctionId != command.FunctionId ||
      collector.Command().TargetClientId != command.TargetClientId || collector.Command().ServerId != command.ServerId)
    std::abort();
  for (const std::string* line : {&command.FunctionId, &command.TargetClientId, &command.ServerId})
    if (line->size() > kMaxAgentPortLine || line->find('\n') != std::string::npos)
      std::abort();
  // A line that ends in CR cannot be sent as itself: the layout drops the CR before the LF.
  bool sendable = true;
  for (const std::string* line : {&command.FunctionId, &command.TargetClientId, &command.ServerId})
    sendable = sendable && (line->empty() || line->back() != '\r');
  const std::string again = command.FunctionId + "\r\n" + command.TargetClientId + "\n" + command.ServerId + "\n";
  TBufferSource echo(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
  TAgentPortReader echoReader(echo);
  const TAgentPortCommand read = echoReader.ReadCommand();
  if (sendable && (read.FunctionId != command.FunctionId || read.TargetClientId != command.TargetClientId ||
                   read.ServerId != command.ServerId))
    std::abort();
  TMemoryStream payload;
  try {
    reader.ReadPayload(payload, kMaxPayload);
  } catch (const Exception&) {
    return 0;
  }
  if (static_cast<std::uint64_t>(payload.GetSize()) > kMaxPayload)
    std::abort();
  return 0;
}
