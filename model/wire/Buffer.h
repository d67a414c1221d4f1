#pragma once
// The unit of exchange with the management server: records of text and stream fields.

#include "platform/rtl/Classes.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// The number is the field kind on the wire.
enum class TDataType : std::uint8_t { dtString = 0, dtBlob = 1 };

// One field; only the member that DataType selects means anything. A stream the buffer does
// not own is held with a deleter that does nothing.
struct TData {
  std::string AsString;
  std::shared_ptr<TStream> AsBlob;
  TDataType DataType = TDataType::dtString;
};

using TBufferRecord = std::vector<TData>;
using TBuffer = std::vector<TBufferRecord>;

// The figure announced as the total size and used as the progress maximum: 2 bytes per
// UTF-16 unit of every text plus the size of every stream.
std::int64_t CalcBufferSize(const TBuffer& ABuffer);
void LogBuffer(const TBuffer& ABuffer);

// A stream held by a field without being owned by it.
std::shared_ptr<TStream> UnownedStream(TStream* AStream);

class TUlvexBuffer {
public:
  // AFreeBlobStreams: the buffer owns the streams handed to WriteStreamField.
  explicit TUlvexBuffer(bool AFreeBlobStreams);
  ~TUlvexBuffer();
  TUlvexBuffer(const TUlvexBuffer&) = delete;
  TUlvexBuffer& operator=(const TUlvexBuffer&) = delete;

  void AddRecord();
  // Appends an empty field to the last record; nothing without a record.
  void AddField();
  int GetRecordCount() const noexcept { return static_cast<int>(RawBuffer.size()); }
  // 1 per field plus 2 per UTF-16 unit of a text or the size of a stream.
  std::int64_t GetBufferSize() const;

  // ANewRecord, or no record yet, starts a record; the values are appended to the last one.
  void WriteFields(bool ANewRecord, std::initializer_list<std::string_view> AValues);
  void WriteFields(bool ANewRecord, const std::vector<std::string>& AValues);
  // A null stream is stored as null. The buffer frees the stream when it owns its streams.
  void WriteStreamField(bool ANewRecord, TStream* AStream);
  void WriteStreamField(bool ANewRecord, std::unique_ptr<TStream> AStream);

  // Releases every field (a temporary file is removed with its stream) and every record.
  void Clear();
  bool GetFreeBlobStreams() const noexcept { return FFreeBlobStreams; }

  TBuffer RawBuffer;

private:
  void StartRecord(bool ANewRecord);
  int GetFieldCount(int AIndex) const;

  bool FFreeBlobStreams;
};

} // namespace quil
