#pragma once
// The abstract writer and reader of named values that all persistence goes through. A
// serializer holds a tree of named objects: the caller opens an object by name, adds named
// values into it (or reads them back by name), opens nested objects and closes them again;
// the tree is saved to a stream or file, or loaded from one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/typeinfo/Record.h"

namespace quil {

class TSerializer;

// Classes that write and read themselves into the serializer's current object.
class ISerializable {
public:
  static constexpr const char* GUID = "{43BCE619-7627-4B0B-8EF2-BED1A283508F}";
  virtual ~ISerializable() = default;
  virtual void Serialize(TSerializer& ASerializer) = 0;
  virtual void Deserialize(TSerializer& ASerializer) = 0;
};

// Walks the child nodes that GetIterator selected; stands before the first node when new.
class TSerializerIterator {
public:
  virtual ~TSerializerIterator() = default;
  virtual std::string GetCurrentName() const = 0;
  // GetCurrentName() == AName, without making the name.
  virtual bool IsCurrentName(std::string_view AName) const { return GetCurrentName() == AName; }
  virtual bool MoveNext() = 0;
  virtual int GetItemCount() const = 0;
  // The value of the current node; a text that cannot be converted raises EConvertError.
  virtual bool AsBoolean() const = 0;
  virtual double AsFloat() const = 0;
  virtual std::int32_t AsInteger() const = 0;
  virtual std::int64_t AsInt64() const = 0;
  virtual std::string AsString() const = 0;
  // Currency values are 64-bit integers in ten-thousandths.
  virtual std::int64_t AsCurrency() const = 0;
  virtual TDateTime AsDateTime() const = 0;
};

// How deep objects may nest in a document that is read or written: each object that a mapper
// or a serializer's own walk enters is one level. Deeper documents are refused with
// EDocumentTooDeep before the stack runs out. A setting for the process, 64 unless changed.
std::int32_t GetMaxDocumentDepth() noexcept;
void SetMaxDocumentDepth(std::int32_t AValue) noexcept;

class EDocumentTooDeep : public Exception {
public:
  using Exception::Exception;
};

// One level of nesting on this thread while it lives.
class TDocumentDepthGuard {
public:
  TDocumentDepthGuard();
  ~TDocumentDepthGuard();
  TDocumentDepthGuard(const TDocumentDepthGuard&) = delete;
  TDocumentDepthGuard& operator=(const TDocumentDepthGuard&) = delete;
};

// One level of a record's own walk of its tree (copy, compare, expression), counted apart
// from the document levels: a tree read from a document is never deeper than the limit, and
// one built deeper by hand is refused the same way instead of running out of stack.
class TTreeWalkGuard {
public:
  TTreeWalkGuard();
  ~TTreeWalkGuard();
  TTreeWalkGuard(const TTreeWalkGuard&) = delete;
  TTreeWalkGuard& operator=(const TTreeWalkGuard&) = delete;
};

// Where a serializer stood before a write; Restore takes back everything written since.
class TSerializerWriteMark {
public:
  virtual ~TSerializerWriteMark() = default;
  virtual void Restore() = 0;
};

class TAbstractSerializer : public TObject {
  QUIL_CLASS(TAbstractSerializer, TObject);

public:
  TAbstractSerializer() = default;
  TAbstractSerializer(const TAbstractSerializer&) = delete;
  TAbstractSerializer& operator=(const TAbstractSerializer&) = delete;

  virtual std::string GetDataAsString() = 0;
  // Set by the object mappers when a value marked moSecret was written or read: the data
  // must then not reach a log.
  void NoteSecretValue() noexcept { FHoldsSecretValues = true; }
  bool HoldsSecretValues() const noexcept { return FHoldsSecretValues; }
  virtual bool GetPreparedForIterator() const = 0;
  virtual void SetDataAsString(std::string_view AText) = 0;
  virtual void SetPreparedForIterator(bool AValue) = 0;

  virtual void Deserialize(TObject& AObject, bool AReadObjectNode) = 0;
  virtual void Serialize(TObject& AObject, bool AWriteObjectNode) = 0;
  // A missing stream is logged and ignored.
  virtual void LoadFromStream(TStream* AStream) = 0;
  virtual void SaveToStream(TStream* AStream) = 0;
  // Reading denies other writers; saving replaces the file through a temporary file, so a
  // failed save leaves the old file as it was.
  virtual void LoadFromFile(const std::string& AFileName);
  virtual void SaveToFile(const std::string& AFileName);

  // A mark to return to when a write fails half-way; none where the serializer cannot go back.
  // Valid while only writing follows it.
  virtual std::unique_ptr<TSerializerWriteMark> MarkWrite() { return nullptr; }

  // The names the coming reads of the current object ask for, each with its place in ANames,
  // which outlives those reads: a serializer over a document tree finds them all in one pass
  // over the object. Reads of other names are answered as ever.
  virtual void ExpectValues(const TNameTable&) {}

  virtual std::unique_ptr<TSerializerIterator> GetIterator(std::string_view ACaption) = 0;
  // The current object's child objects as GetIterator({}) selects them, each found when the
  // iterator moves on to it, so that a reader of each in turn looks at each once: the
  // document must not change while it is in use. Counting them walks them all.
  virtual std::unique_ptr<TSerializerIterator> GetWalkingIterator() { return GetIterator({}); }
  // True where the serializer sees at once that the current object holds no objects, so that
  // an iterator over them would find none; false where it cannot tell.
  virtual bool HoldsNoObjects() { return false; }
  virtual void PrepareForIterator(TSerializerIterator& AIterator) = 0;
  virtual std::string BeginObjectPeek() = 0;
  virtual bool BeginObjectRead(std::string_view ACaption) = 0;
  virtual void EndObjectRead(std::string_view ACaption) = 0;
  virtual void BeginObjectWrite(std::string_view ACaption) = 0;
  virtual void EndObjectWrite(std::string_view ACaption) = 0;

  virtual void AddBoolean(std::string_view ACaption, bool AValue) = 0;
  virtual void AddEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t AValue) = 0;
  // The set as its bits (bit n = member of ordinal n).
  virtual void AddEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t AValue) = 0;
  virtual void AddByte(std::string_view ACaption, std::uint8_t AValue) = 0;
  virtual void AddInteger(std::string_view ACaption, std::int32_t AValue) = 0;
  virtual void AddInt64(std::string_view ACaption, std::int64_t AValue) = 0;
  virtual void AddFloat(std::string_view ACaption, double AValue) = 0;
  virtual void AddDateTime(std::string_view ACaption, TDateTime AValue) = 0;
  // In ten-thousandths.
  virtual void AddCurrency(std::string_view ACaption, std::int64_t AValue) = 0;
  virtual void AddStrings(std::string_view ACaption, const TStringList* AValue) = 0;
  virtual void AddStream(std::string_view ACaption, TStream* AValue) = 0;
  virtual void AddString(std::string_view ACaption, std::string_view AValue) = 0;

  virtual bool GetBoolean(std::string_view ACaption, bool ADefault);
  virtual void GetEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t& AValue,
                       std::int64_t ADefault);
  virtual void GetEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t& AValue);
  virtual std::uint8_t GetByte(std::string_view ACaption, std::uint8_t ADefault);
  virtual std::int32_t GetInteger(std::string_view ACaption, std::int32_t ADefault);
  virtual std::int64_t GetInt64(std::string_view ACaption, std::int64_t ADefault);
  virtual double GetFloat(std::string_view ACaption, double ADefault);
  virtual TDateTime GetDateTime(std::string_view ACaption, TDateTime ADefault);
  virtual std::int64_t GetCurrency(std::string_view ACaption, std::int64_t ADefault);
  virtual std::string GetString(std::string_view ACaption, std::string_view ADefault);
  virtual void GetStrings(std::string_view ACaption, TStringList& AValue);
  virtual void GetStream(std::string_view ACaption, TStream& AValue);

  virtual bool TryGetBoolean(std::string_view ACaption, bool& ANewValue) = 0;
  virtual bool TryGetEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t& ANewValue) = 0;
  virtual bool TryGetEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t& ANewValue) = 0;
  virtual bool TryGetByte(std::string_view ACaption, std::uint8_t& ANewValue) = 0;
  virtual bool TryGetInteger(std::string_view ACaption, std::int32_t& ANewValue) = 0;
  virtual bool TryGetInt64(std::string_view ACaption, std::int64_t& ANewValue) = 0;
  virtual bool TryGetFloat(std::string_view ACaption, double& ANewValue) = 0;
  virtual bool TryGetDateTime(std::string_view ACaption, TDateTime& ANewValue) = 0;
  virtual bool TryGetCurrency(std::string_view ACaption, std::int64_t& ANewValue) = 0;
  virtual bool TryGetString(std::string_view ACaption, std::string& ANewValue) = 0;
  // As TryGetString, for a text that is looked at and not kept: AText shows the text where the
  // serializer holds it in one piece, else ABuffer, which then holds it. Valid until the next
  // call on the serializer.
  virtual bool TryGetText(std::string_view ACaption, std::string& ABuffer, std::string_view& AText) {
    if (!TryGetString(ACaption, ABuffer))
      return false;
    AText = ABuffer;
    return true;
  }
  virtual bool TryGetStrings(std::string_view ACaption, TStringList& AValue) = 0;
  virtual bool TryGetStream(std::string_view ACaption, TStream& AValue) = 0;
  virtual bool IsValueAvailable(std::string_view AName) = 0;

  // Typed forms of the enumeration and set operations.
  template <DescribedEnum E>
  void AddEnum(std::string_view ACaption, E AValue) {
    AddEnum(ACaption, TypeInfoOf<E>(), static_cast<std::int64_t>(AValue));
  }
  template <DescribedEnum E>
  void AddEnumSet(std::string_view ACaption, const EnumSet<E>& AValue) {
    AddEnumSet(ACaption, TypeInfoOf<EnumSet<E>>(), AValue.ToBits());
  }
  template <DescribedEnum E>
  bool TryGetEnum(std::string_view ACaption, E& ANewValue) {
    std::int64_t value;
    if (!TryGetEnum(ACaption, TypeInfoOf<E>(), value))
      return false;
    ANewValue = static_cast<E>(value);
    return true;
  }
  template <DescribedEnum E>
  bool TryGetEnumSet(std::string_view ACaption, EnumSet<E>& ANewValue) {
    std::uint64_t bits = 0;
    const bool found = TryGetEnumSet(ACaption, TypeInfoOf<EnumSet<E>>(), bits);
    ANewValue = EnumSet<E>::FromBits(bits);
    return found;
  }

private:
  bool FHoldsSecretValues = false;
};

} // namespace quil
