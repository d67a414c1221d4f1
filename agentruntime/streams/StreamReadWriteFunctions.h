#pragma once
// Typed fields in a stream, the agent's own small record format: little-endian integers, no
// padding and no tags, so the reader must know the order. Texts are a 4-byte byte count and
// UTF-8; text lists UTF-16LE with byte-order mark and CR LF after each entry; streams a byte
// count and the bytes, raw deflate when compressed. Every count read is checked against what
// remains of the stream before anything is allocated; a bad one raises EReadError.

#include "platform/rtl/Classes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

void AddField(bool AValue, TStream& AStream);
void AddField(uint8_t AValue, TStream& AStream);
void AddField(uint16_t AValue, TStream& AStream);
void AddField(int32_t AValue, TStream& AStream);
void AddField(uint32_t AValue, TStream& AStream);
void AddField(int64_t AValue, TStream& AStream);
void AddField(double AValue, TStream& AStream);
void AddField(std::string_view AValue, TStream& AStream);
inline void AddField(const char* AValue, TStream& AStream) {
  AddField(std::string_view(AValue), AStream);
}
inline void AddField(const std::string& AValue, TStream& AStream) {
  AddField(std::string_view(AValue), AStream);
}
void AddField(const TStringList& AValue, TStream& AStream);
// The whole of AValue, from its start; raw deflate when ACompress.
void AddField(TStream& AValue, TStream& AStream, bool ACompress);

// Marker "UTF8", then a stream field of the text's UTF-8 bytes.
void AddCompressedString(std::string_view AText, TStream& AStream, bool ACompress);
// "[Encoding:<name>]"; raises Exception "EncodingMarker exceeds sizelimit of 255" for a longer
// marker, before anything is written.
void AddEncodingMarker(std::string_view AEncoding, TStream& AStream);

bool ReadBool(TStream& AStream); // true only for a stored 1
uint8_t ReadByte(TStream& AStream);
uint16_t ReadWord(TStream& AStream);
int32_t ReadInteger(TStream& AStream);
uint32_t ReadCardinal(TStream& AStream);
int64_t ReadInt64(TStream& AStream);
double ReadFloat(TStream& AStream);
std::string ReadString(TStream& AStream);
// Empties the list and reads it; false when the field was empty.
bool ReadStrings(TStream& AStream, TStringList& AStrings);
// Replaces ADest's content from position 0 (an in-memory ADest is sized to fit) and rewinds it.
void ReadStream(TStream& AStream, TStream& ADest, bool AUncompress);

// Whether the next field is an encoding marker; the position stays.
bool FieldIsEncodingMarker(TStream& AStream);
// The marker's name, consumed; empty, with nothing consumed, when the next field is none.
void ReadEncodingMarker(TStream& AStream, std::string& AEncoding);
// An optional marker, then the text's bytes: UTF-8 under a "UTF8" marker, else Windows-1252.
void ReadCompressedString(TStream& AStream, bool ACompressed, std::string& AText);

// Raw deflate of the whole stream in place, and back; the position ends at 0.
void ZipStreamContent(TStream& AStream);
void UnZipStreamContent(TStream& AStream);

} // namespace quil
