/*
 * Writes values, texts, lists and nested streams as fields at a stream's current position and
 * reads them back. Fixed-size values pass through WriteValue and ReadValue. Variable-length fields
 * start with a signed 32-bit byte count, checked in WriteCount on the way out and in ReadCount on
 * the way in. The functions keep no state between calls, so the stream's position is what links
 * one field to the next, and a single read of the wrong type or out of order shifts everything
 * after it.
 */
#include "agentruntime/streams/StreamReadWriteFunctions.h"

#include "agentruntime/streams/SquashBinding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/TextEncoding.h"

#include <bit>
#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace quil {

namespace {

// WriteValue and ReadValue copy a value's bytes as they lie in memory. A big-endian build would
// store the integer 1 as 00 00 00 01 instead of 01 00 00 00, so it is stopped at compile time.
static_assert(std::endian::native == std::endian::little, "fields are written in host order");

// The limit covers the whole marker. The start takes 10 bytes and the closing bracket 1, which
// leaves at most 244 bytes for the name.
constexpr std::size_t MaxMarkerSize = 255;
constexpr std::string_view MarkerStart = "[Encoding:";
constexpr std::string_view MarkerUtf8 = "UTF8";

template <typename T>
void WriteValue(TStream& AStream, T AValue) {
  // The argument's type alone decides how many bytes go out. Changing a caller's variable from
  // int32_t to int64_t therefore changes the stored layout.
  AStream.WriteBuffer(&AValue, sizeof AValue);
}

template <typename T>
T ReadValue(TStream& AStream) {
  T value{};
  AStream.ReadBuffer(&value, sizeof value);
  return value;
}

int64_t Remaining(TStream& AStream) {
  return AStream.GetSize() - AStream.GetPosition();
}

void WriteCount(TStream& AStream, int64_t ACount) {
  // The check comes before the write, so a refused count adds nothing to the stream. Without it
  // the cast below would wrap sizes above 2147483647.
  if (ACount < 0 || ACount > std::numeric_limits<int32_t>::max())
    throw EWriteError(fmt::format("Stream field of {} bytes exceeds the format's limit", ACount));
  WriteValue(AStream, static_cast<int32_t>(ACount));
}

// A byte count that the rest of the stream can hold.
int32_t ReadCount(TStream& AStream) {
  const int32_t count = ReadValue<int32_t>(AStream);
  // Measured after the count's own four bytes were consumed. In a 10-byte stream with the count at
  // position 0, 6 bytes remain, so a count of 6 passes and 7 raises.
  const int64_t remaining = Remaining(AStream);
  // A negative count has to be refused here, because ReadBytes casts it to size_t, where it would
  // become a huge allocation.
  if (count < 0 || count > remaining)
    throw EReadError(fmt::format("Stream field length {} does not fit the {} bytes that remain", count, remaining));
  return count;
}

std::string ReadBytes(TStream& AStream, int32_t ACount) {
  std::string bytes(static_cast<std::size_t>(ACount), '\0');
  if (ACount > 0)
    AStream.ReadBuffer(bytes.data(), ACount);
  return bytes;
}

// Replaces ADest's content from position 0 with the bytes of ASource.
void ReplaceContent(TStream& ASource, TStream& ADest) {
  const int64_t size = ASource.GetSize();
  // Setting the size first cuts off the tail when the old content was longer than the new.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&ADest))
    memory->SetSize(size);
  ADest.SetPosition(0);
  ASource.SetPosition(0);
  if (size > 0)
    ADest.CopyFrom(ASource, size);
}

} // namespace

void AddField(bool AValue, TStream& AStream) {
  // A bool takes four bytes, not one, and ReadBool consumes the same four.
  WriteValue<int32_t>(AStream, AValue ? 1 : 0);
}
void AddField(uint8_t AValue, TStream& AStream) {
  WriteValue(AStream, AValue);
}
void AddField(uint16_t AValue, TStream& AStream) {
  WriteValue(AStream, AValue);
}
void AddField(int32_t AValue, TStream& AStream) {
  WriteValue(AStream, AValue);
}
void AddField(uint32_t AValue, TStream& AStream) {
  WriteValue(AStream, AValue);
}
void AddField(int64_t AValue, TStream& AStream) {
  WriteValue(AStream, AValue);
}
void AddField(double AValue, TStream& AStream) {
  WriteValue(AStream, AValue);
}

void AddField(std::string_view AValue, TStream& AStream) {
  WriteCount(AStream, static_cast<int64_t>(AValue.size()));
  if (!AValue.empty())
    AStream.WriteBuffer(AValue);
}

void AddField(const TStringList& AValue, TStream& AStream) {
  // The byte-order mark is counted as content, so a list without entries still gives a count of at
  // least 2. ReadStrings therefore returns true for it and false only for a stored count of 0.
  const std::string bytes = "\xFF\xFE" + Utf8ToUtf16LE(AValue.GetText());
  WriteCount(AStream, static_cast<int64_t>(bytes.size()));
  AStream.WriteBuffer(bytes);
}

void AddField(TStream& AValue, TStream& AStream, bool ACompress) {
  if (ACompress) {
    // The count stands before the data, so the packed size must be known before anything is
    // written. Packing a copy gives that size and leaves the content of AValue unchanged.
    TMemoryStream packed;
    AValue.SetPosition(0);
    if (AValue.GetSize() > 0)
      packed.CopyFrom(AValue, AValue.GetSize());
    ZipStreamContent(packed);
    WriteCount(AStream, packed.GetSize());
    AStream.WriteBuffer(packed.Bytes());
    return;
  }
  const int64_t size = AValue.GetSize();
  WriteCount(AStream, size);
  AValue.SetPosition(0);
  if (size > 0)
    AStream.CopyFrom(AValue, size);
}

void AddCompressedString(std::string_view AText, TStream& AStream, bool ACompress) {
  // The text becomes two fields. "abc" without compression takes 26 bytes: 4 + 15 for
  // "[Encoding:UTF8]", then 4 + 3 for the text.
  AddEncodingMarker(MarkerUtf8, AStream);
  TPointerStream text(AText.data(), static_cast<int64_t>(AText.size()));
  AddField(text, AStream, ACompress);
}

void AddEncodingMarker(std::string_view AEncoding, TStream& AStream) {
  const std::string marker = fmt::format("{}{}]", MarkerStart, AEncoding);
  if (marker.size() > MaxMarkerSize)
    throw Exception(fmt::format("EncodingMarker exceeds sizelimit of {}", MaxMarkerSize));
  AddField(std::string_view(marker), AStream);
}

bool ReadBool(TStream& AStream) {
  return ReadValue<int32_t>(AStream) == 1;
}
uint8_t ReadByte(TStream& AStream) {
  return ReadValue<uint8_t>(AStream);
}
uint16_t ReadWord(TStream& AStream) {
  return ReadValue<uint16_t>(AStream);
}
int32_t ReadInteger(TStream& AStream) {
  return ReadValue<int32_t>(AStream);
}
uint32_t ReadCardinal(TStream& AStream) {
  return ReadValue<uint32_t>(AStream);
}
int64_t ReadInt64(TStream& AStream) {
  return ReadValue<int64_t>(AStream);
}
double ReadFloat(TStream& AStream) {
  return ReadValue<double>(AStream);
}

std::string ReadString(TStream& AStream) {
  return SanitizeUtf8(ReadBytes(AStream, ReadCount(AStream)));
}

bool ReadStrings(TStream& AStream, TStringList& AStrings) {
  // Cleared before the count is read, so the list is also empty when ReadCount raises.
  AStrings.Clear();
  const int32_t count = ReadCount(AStream);
  if (count == 0)
    return false;
  AStrings.SetText(DecodeText(ReadBytes(AStream, count), TTextEncoding::Utf16LE));
  return true;
}

void ReadStream(TStream& AStream, TStream& ADest, bool AUncompress) {
  const int32_t count = ReadCount(AStream);
  if (count != 0) {
    // Reading and unpacking happen in a separate buffer. If either raises, ADest still has its old
    // content.
    TMemoryStream bytes;
    bytes.CopyFrom(AStream, count);
    if (AUncompress && bytes.GetSize() > 0)
      UnZipStreamContent(bytes);
    ReplaceContent(bytes, ADest);
  }
  ADest.SetPosition(0);
}

bool FieldIsEncodingMarker(TStream& AStream) {
  const int64_t position = AStream.GetPosition();
  bool result = false;
  // A look ahead must not fail near the end of the stream, where reading a 4-byte count would
  // raise.
  if (Remaining(AStream) >= 4) {
    const int32_t count = ReadValue<int32_t>(AStream);
    // These four bytes may belong to some other field, so the value is tested before it is used as
    // a length. More than 10 bytes also guarantees a character after the start for the bracket
    // test.
    if (count > static_cast<int32_t>(MarkerStart.size()) && count <= static_cast<int32_t>(MaxMarkerSize) &&
        count <= Remaining(AStream)) {
      const std::string bytes = ReadBytes(AStream, count);
      result = SameText(std::string_view(bytes).substr(0, MarkerStart.size()), MarkerStart) && bytes.back() == ']';
    }
  }
  // Put back on a match too, since ReadEncodingMarker reads the field again from its count.
  AStream.SetPosition(position);
  return result;
}

void ReadEncodingMarker(TStream& AStream, std::string& AEncoding) {
  AEncoding.clear();
  if (!FieldIsEncodingMarker(AStream))
    return;
  const std::string marker = ReadBytes(AStream, ReadCount(AStream));
  // Cuts 10 bytes from the front and the bracket from the end: the 15 bytes of "[Encoding:UTF8]"
  // give substr(10, 4), "UTF8".
  AEncoding = marker.substr(MarkerStart.size(), marker.size() - MarkerStart.size() - 1);
}

void ReadCompressedString(TStream& AStream, bool ACompressed, std::string& AText) {
  std::string encoding;
  ReadEncodingMarker(AStream, encoding);
  TMemoryStream bytes;
  // Nothing in the stream records whether the text was packed, so ACompressed must match the
  // ACompress used for writing.
  ReadStream(AStream, bytes, ACompressed);
  AText = SameText(encoding, MarkerUtf8) ? SanitizeUtf8(bytes.Bytes()) : Win1252ToUtf8(bytes.Bytes());
}

void ZipStreamContent(TStream& AStream) {
  squash::ZipStream(AStream);
  AStream.SetPosition(0);
}

void UnZipStreamContent(TStream& AStream) {
  squash::UnZipStream(AStream);
  AStream.SetPosition(0);
}

} // namespace quil
