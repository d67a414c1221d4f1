/*
 * Turns values, raw bytes, files, streams, objects and exceptions into the text of log entries.
 * The Value overloads take the simple types, and the header's templates route integers either to
 * plain decimal or through Hex. Functions that handle bulk data stop at kMaxData, so one call
 * cannot produce an unbounded entry. Nothing here keeps state between calls; each function builds
 * and returns its own string.
 */
#include "core/logging/UlvexLoggerText.h"

#include "core/logging/UlvexFormat.h"
#include "platform/Posix.h"
#include "platform/logging/LogBackend.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextEncoding.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <typeinfo>

namespace quil::logtext {

std::string Value(char AValue) {
  return std::string(1, AValue);
}
std::string Value(std::string_view AValue) {
  return std::string(AValue);
}
std::string Value(std::u16string_view AValue) {
  return Utf16ToUtf8(AValue);
}
// A std::string must not be built from a null pointer, so null is shown as "nil".
std::string Value(const char* AValue) {
  return AValue != nullptr ? std::string(AValue) : "nil";
}
std::string Value(const char16_t* AValue) {
  return AValue != nullptr ? Utf16ToUtf8(std::u16string_view(AValue)) : "nil";
}
std::string Value(bool AValue) {
  return AValue ? "True" : "False";
}
// Pads to sixteen digits, so addresses line up: 0x1F gives "$000000000000001F". Null gives all
// zeros here, not "nil".
std::string Value(const void* AValue) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "$%016" PRIXPTR, reinterpret_cast<uintptr_t>(AValue));
  return buffer;
}
// The float and double overloads in the header widen to this one, so all three share one format.
std::string Value(long double AValue) {
  return UlvexFormatSafe("%g", std::array{TVarRec(AValue)});
}

// AWidth is the least number of digits. The template passes the value through its unsigned type
// first, so an int8_t of -1 gives "-1 (0xFF)" and not sixteen F digits.
std::string Hex(uint64_t AValue, int AWidth, std::string ADecimal) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, " (0x%.*" PRIX64 ")", AWidth, AValue);
  return ADecimal + buffer;
}

std::string CurrencyValue(double AValue) {
  return UlvexFormatSafe("%.4f", std::array{TVarRec(AValue)});
}

// NaN fails both range comparisons, so it also ends in the "invalid date" text.
std::string DateTimeValue(double AValue) {
  try {
    // From 0001-01-01 to 9999-12-31, the calendar's range.
    if (AValue >= -693593.0 && AValue < 2958466.0)
      return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", AValue);
  } catch (const Exception&) {
    // Out of the calendar's range: shown as the number below.
  }
  return "invalid date (" + std::to_string(AValue) + ")";
}

// An ordinal without a name, negative ones included, is shown as its number.
std::string EnumName(TUlvexEnumNames ANames, int AValue) {
  if (AValue >= 0 && static_cast<size_t>(AValue) < ANames.size())
    return std::string(ANames[static_cast<size_t>(AValue)]);
  return std::to_string(AValue);
}

std::string HexDump(const void* APointer, int64_t ASize) {
  if (APointer == nullptr || ASize <= 0)
    return {};
  size_t size = std::min(static_cast<size_t>(ASize), kMaxData);
  const auto* bytes = static_cast<const unsigned char*>(APointer);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Three characters a byte plus room for the offsets of full rows. This only saves reallocations;
  // the string still grows when a short last row needs more.
  text.reserve(size * 3 + size / 16 * 12);
  for (size_t row = 0; row < size; row += 16) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%08zX  ", row);
    text += offset;
    for (size_t i = row; i < std::min(row + 16, size); ++i) {
      text += kDigits[bytes[i] >> 4];
      text += kDigits[bytes[i] & 15];
      text += ' ';
    }
    // Each row holds at least one byte, so the character replaced is the space after its last
    // byte, never part of the offset.
    text.back() = '\n';
  }
  if (static_cast<size_t>(ASize) > size)
    text += "(cut after " + std::to_string(size) + " bytes)\n";
  return text;
}

std::string ReadFileData(std::string_view AFileName, bool& AFound) {
  std::ifstream in{std::string(AFileName), std::ios::binary};
  AFound = static_cast<bool>(in);
  std::string data;
  if (!in)
    return data;
  data.resize(kMaxData);
  in.read(data.data(), static_cast<std::streamsize>(kMaxData));
  // A file shorter than the buffer ends the read early; gcount tells how many bytes really
  // arrived, and the zero filling behind them is dropped.
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

std::string ReadStreamData(TStream& AStream) {
  std::string data;
  int64_t position = AStream.GetPosition();
  AStream.SetPosition(0);
  char buffer[8192];
  while (data.size() < kMaxData) {
    // The last request shrinks to the room left, so the text never passes kMaxData.
    int64_t n = AStream.Read(buffer, static_cast<int64_t>(std::min(sizeof buffer, kMaxData - data.size())));
    if (n <= 0)
      break;
    data.append(buffer, static_cast<size_t>(n));
  }
  AStream.SetPosition(position);
  return data;
}

std::string ObjectText(const TLogObject& AInstance) {
  if (!AInstance.Assigned())
    return "nil";
  return AInstance.ClassName() + " at " + Value(AInstance.Instance());
}

std::string StringsText(const TStringList* AStrings) {
  if (AStrings == nullptr)
    return {};
  std::string text;
  for (int i = 0; i < AStrings->Count(); ++i) {
    text += AStrings->Get(i);
    text += '\n';
  }
  return text;
}

std::string MemoryStatisticText() {
  std::ifstream in("/proc/self/status");
  std::string line, text;
  while (std::getline(in, line))
    if (line.starts_with("Vm") || line.starts_with("Rss") || line.starts_with("Threads"))
      text += line + '\n';
  return text;
}

std::string SystemText(const TLogBackend& ABackend) {
  std::string text = "Application: " + ABackend.AppName() + '\n';
  text += "Process ID: " + std::to_string(platform::ProcessId()) + '\n';
  if (const auto names = platform::KernelNames()) {
    text += "Host name: " + names->HostName + '\n';
    text += "Operating system: " + names->System + ' ' + names->Release + ' ' + names->Machine + '\n';
  }
  return text;
}

// The library's own exceptions name their class themselves. For others, typeid on the reference
// gives the thrown object's actual class, not std::exception.
std::string ExceptionText(const std::exception& AException) {
  if (const auto* error = dynamic_cast<const Exception*>(&AException))
    return std::string(error->ClassName()) + ": " + error->Message();
  return UlvexClassNameOf(typeid(AException)) + ": " + AException.what();
}

} // namespace quil::logtext
