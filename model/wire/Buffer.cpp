/*
 * Builds records of text and stream fields and adds up their size. The write methods share one
 * path: StartRecord makes sure a last record exists, AddField appends to it, and the new field is
 * then filled in place. Stream ownership is settled when a field is written, through the deleter
 * of its shared pointer, so Clear and the destructor need no separate cases.
 */
#include "model/wire/Buffer.h"

#include "platform/rtl/TextEncoding.h"

namespace quil {

std::int64_t CalcBufferSize(const TBuffer& ABuffer) {
  std::int64_t size = 0;
  for (const TBufferRecord& record : ABuffer)
    for (const TData& field : record) {
      // Counts UTF-16 units, not stored bytes: "abc" adds 6, and a character outside the basic
      // plane adds 4 because it takes two units.
      if (field.DataType == TDataType::dtString)
        size += 2 * static_cast<std::int64_t>(Utf16Length(field.AsString));
      else if (field.DataType == TDataType::dtBlob && field.AsBlob)
        size += field.AsBlob->GetSize();
    }
  return size;
}

void LogBuffer(const TBuffer&) {}

std::shared_ptr<TStream> UnownedStream(TStream* AStream) {
  if (AStream == nullptr)
    return nullptr;
  // The empty deleter means the caller must keep the stream alive for as long as a field refers to
  // it.
  return std::shared_ptr<TStream>(AStream, [](TStream*) {});
}

TUlvexBuffer::TUlvexBuffer(bool AFreeBlobStreams) : FFreeBlobStreams(AFreeBlobStreams) {}

TUlvexBuffer::~TUlvexBuffer() {
  Clear();
}

void TUlvexBuffer::AddRecord() {
  RawBuffer.emplace_back();
}

void TUlvexBuffer::AddField() {
  if (!RawBuffer.empty())
    RawBuffer.back().emplace_back();
}

int TUlvexBuffer::GetFieldCount(int AIndex) const {
  // An index out of range, negative ones included, ends in std::out_of_range from at().
  return static_cast<int>(RawBuffer.at(static_cast<std::size_t>(AIndex)).size());
}

std::int64_t TUlvexBuffer::GetBufferSize() const {
  std::int64_t size = 0;
  for (const TBufferRecord& record : RawBuffer)
    for (const TData& field : record) {
      // The extra 1 counts even for an empty text or a null stream: a record of "ab" and a null
      // stream gives 1 + 4 + 1 = 6, where CalcBufferSize gives 4.
      size += 1;
      if (field.DataType == TDataType::dtString)
        size += 2 * static_cast<std::int64_t>(Utf16Length(field.AsString));
      else if (field.DataType == TDataType::dtBlob && field.AsBlob)
        size += field.AsBlob->GetSize();
    }
  return size;
}

void TUlvexBuffer::StartRecord(bool ANewRecord) {
  if (ANewRecord || RawBuffer.empty())
    AddRecord();
}

void TUlvexBuffer::WriteFields(bool ANewRecord, std::initializer_list<std::string_view> AValues) {
  // Runs before the loop, so an empty value list can still start a record.
  StartRecord(ANewRecord);
  for (std::string_view value : AValues) {
    AddField();
    TData& field = RawBuffer.back().back();
    field.DataType = TDataType::dtString;
    field.AsString = std::string(value);
  }
}

void TUlvexBuffer::WriteFields(bool ANewRecord, const std::vector<std::string>& AValues) {
  StartRecord(ANewRecord);
  for (const std::string& value : AValues) {
    AddField();
    TData& field = RawBuffer.back().back();
    field.DataType = TDataType::dtString;
    field.AsString = value;
  }
}

void TUlvexBuffer::WriteStreamField(bool ANewRecord, TStream* AStream) {
  StartRecord(ANewRecord);
  AddField();
  TData& field = RawBuffer.back().back();
  field.DataType = TDataType::dtBlob;
  // An owning buffer creates a new owner from the raw pointer, so the same stream must not be
  // written twice or deleted by the caller.
  field.AsBlob = FFreeBlobStreams ? std::shared_ptr<TStream>(AStream) : UnownedStream(AStream);
}

void TUlvexBuffer::WriteStreamField(bool ANewRecord, std::unique_ptr<TStream> AStream) {
  if (FFreeBlobStreams) {
    WriteStreamField(ANewRecord, AStream.release());
    return;
  }
  // A buffer that leaves streams to their owner still must not lose one handed over.
  StartRecord(ANewRecord);
  AddField();
  TData& field = RawBuffer.back().back();
  field.DataType = TDataType::dtBlob;
  // The shared pointer takes over the deletion, so this field frees its stream although the
  // buffer's flag is off.
  field.AsBlob = std::move(AStream);
}

void TUlvexBuffer::Clear() {
  RawBuffer.clear();
}

} // namespace quil
