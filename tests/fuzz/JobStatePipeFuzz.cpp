// libFuzzer target: what local programs send the job-state pipe server, as it arrives in pieces
// of any size. Names and messages are taken whole or refused, a refusal stays a refusal, no
// announced length is taken before its bytes are there, and the pieces do not change the result.
#include "service/jobstate/PipeServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quil::TPipePackage;
using quil::TPipeServer;
using TParse = TPipeServer::TParse;

struct TOutcome {
  std::vector<std::string> Names;
  std::vector<TPipePackage> Messages;
  bool Malformed = false;
};

// A name on the connector first (as a client's handshake), then messages on its own pipe.
void Take(std::string& AInput, TOutcome& AOutcome, bool& AOnConnector) {
  while (!AOutcome.Malformed) {
    const std::size_t before = AInput.size();
    TParse parsed;
    if (AOnConnector) {
      std::string name;
      parsed = TPipeServer::TakeName(AInput, name);
      if (parsed == TParse::Taken) {
        // At most 128 UTF-16 bytes, each code unit three UTF-8 bytes at most.
        if (name.size() > TPipeServer::MaxClientNameLength * 2 * 3)
          std::abort();
        (void)TPipeServer::IsValidClientName(name);
        AOutcome.Names.push_back(name);
        AOnConnector = false;
      }
    } else {
      TPipePackage message;
      parsed = TPipeServer::TakeMessage(AInput, message);
      if (parsed == TParse::Taken) {
        if (message.Message.size() > static_cast<std::size_t>(TPipeServer::MaxClientMessageBytes) / 2 * 3)
          std::abort();
        AOutcome.Messages.push_back(message);
      }
    }
    if (parsed == TParse::Malformed)
      AOutcome.Malformed = true;
    if (parsed != TParse::Taken) {
      // Nothing is consumed without a result.
      if (AInput.size() != before)
        std::abort();
      return;
    }
    if (AInput.size() >= before)
      std::abort();
  }
}

TOutcome Parse(const std::uint8_t* AData, std::size_t ASize, const std::vector<std::size_t>& APieces) {
  TOutcome outcome;
  std::string input;
  bool onConnector = true;
  std::size_t at = 0;
  for (std::size_t piece : APieces) {
    if (at >= ASize)
      break;
    const std::size_t n = std::min(piece, ASize - at);
    input.append(reinterpret_cast<const char*>(AData) + at, n);
    at += n;
    Take(input, outcome, onConnector);
  }
  if (at < ASize) {
    input.append(reinterpret_cast<const char*>(AData) + at, ASize - at);
    Take(input, outcome, onConnector);
  }
  return outcome;
}

bool Same(const TOutcome& A, const TOutcome& B) {
  if (A.Names != B.Names || A.Malformed != B.Malformed || A.Messages.size() != B.Messages.size())
    return false;
  for (std::size_t i = 0; i < A.Messages.size(); ++i)
    if (A.Messages[i].MSGID != B.Messages[i].MSGID || A.Messages[i].Message != B.Messages[i].Message)
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 1 || ASize > 256 * 1024)
    return 0;
  // The first byte sets the size of the pieces the rest arrives in: 1 to 256 bytes, varying.
  const unsigned seed = AData[0];
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0, total = 0; total < ASize; ++i) {
    pieces.push_back(1 + ((seed * 31 + i * 17) % 256) % (seed + 1));
    total += pieces.back();
  }
  const TOutcome whole = Parse(AData + 1, ASize - 1, {ASize});
  const TOutcome inPieces = Parse(AData + 1, ASize - 1, pieces);
  if (!Same(whole, inPieces))
    std::abort();
  return 0;
}
