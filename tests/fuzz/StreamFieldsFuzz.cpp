// The typed field readers over arbitrary bytes: every read ends with a value or EReadError,
// and no count is reserved before the bytes it counts are there.
#include "tests/fuzz/StreamFuzzSupport.h"

#include "agentruntime/streams/StreamReadWriteFunctions.cpp"

#include <cstdlib>

using namespace quil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 2 || ASize > 256 * 1024)
    return 0;
  // The first two bytes pick the reads, four bits each.
  const unsigned plan = AData[0] | (AData[1] << 8);
  TMemoryStream stream;
  stream.WriteBuffer(AData + 2, static_cast<std::int64_t>(ASize - 2));
  stream.SetPosition(0);
  try {
    for (int step = 0; step < 32 && stream.GetPosition() < stream.GetSize(); ++step) {
      switch ((plan >> (4 * (step % 4))) & 15) {
      case 0:
        ReadBool(stream);
        break;
      case 1:
        ReadByte(stream);
        break;
      case 2:
        ReadWord(stream);
        break;
      case 3:
        ReadInteger(stream);
        break;
      case 4:
        ReadInt64(stream);
        break;
      case 5:
        ReadFloat(stream);
        break;
      case 6:
        ReadString(stream);
        break;
      case 7: {
        TStringList list;
        ReadStrings(stream, list);
        break;
      }
      case 8:
      case 9: {
        TMemoryStream value;
        ReadStream(stream, value, step % 2 == 0);
        break;
      }
      case 10: {
        std::string encoding;
        ReadEncodingMarker(stream, encoding);
        if (encoding.size() > 255)
          std::abort();
        break;
      }
      case 11:
      case 12: {
        std::string text;
        ReadCompressedString(stream, step % 2 == 0, text);
        break;
      }
      default: {
        const std::int64_t position = stream.GetPosition();
        FieldIsEncodingMarker(stream);
        if (stream.GetPosition() != position)
          std::abort();
        ReadCardinal(stream);
        break;
      }
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
