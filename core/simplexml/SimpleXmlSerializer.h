#pragma once
// The serializer over the simple XML form: strictly sequential, elements only, values as
// element text. Values are read in the order they were written; element names are compared
// ignoring case.

#include <functional>
#include <optional>

#include "core/serialization/Serializers.h"
#include "core/simplexml/XmlReader.h"
#include "core/simplexml/XmlWriter.h"

namespace quil {

class TSimpleXmlSerializer : public TSerializer {
  QUIL_CLASS(TSimpleXmlSerializer, TSerializer);

public:
  using TSerializer::AddEnum;
  using TSerializer::AddEnumSet;
  using TSerializer::BeginObjectRead;
  using TSerializer::TryGetEnum;
  using TSerializer::TryGetEnumSet;

  // With a reader, the first tag (the declaration) is read and dropped; with a writer, the
  // declaration is written.
  TSimpleXmlSerializer(IXmlReaderPtr AReader, IXmlWriterPtr AWriter);

  void BeginObjectWrite(std::string_view ACaption) override;
  void EndObjectWrite(std::string_view ACaption) override;
  void AddString(std::string_view ACaption, std::string_view AValue) override;

  // Consumes the next tag even when it is not the object asked for.
  bool BeginObjectRead(std::string_view ACaption) override;
  std::string BeginObjectRead() override;
  // Leaves the object by the next tag, whatever it is.
  void EndObjectRead(std::string_view ACaption) override;
  std::string BeginObjectPeek() override;
  // A self-closing element answers false; an element of another name raises EXmlReaderException.
  bool TryGetString(std::string_view ACaption, std::string& ANewValue) override;
  std::unique_ptr<TSerializerIterator> GetIterator(std::string_view ACaption) override;
  void PrepareForIterator(TSerializerIterator& AIterator) override;
  bool IsValueAvailable(std::string_view AName) override;

  std::string GetDataAsString() override;
  // The streams belong to the reader and the writer: these do nothing.
  void SetDataAsString(std::string_view AText) override;
  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  int GetHierarchyLevel() const noexcept { return FHierarchyLevel; }

  // The form has no attributes: ENotSupportedException.
  void AddStringAttributeToCurrentNode(std::string_view ACaption, std::string_view AValue) override;
  void AddIntegerAttributeToCurrentNode(std::string_view ACaption, std::int32_t AValue) override;
  std::string GetStringAttributeFromCurrentNode(std::string_view AAttributeName, std::string_view ADefault) override;
  std::int32_t GetIntegerAttributeFromCurrentNode(std::string_view AAttributeName, std::int32_t ADefault) override;

  [[noreturn]] static void RaiseException(std::string_view AMessage);

private:
  IXmlReader& Reader() const;
  IXmlWriter& Writer() const;

  IXmlReaderPtr FReader;
  IXmlWriterPtr FWriter;
  std::int32_t FHierarchyLevel = 0;
};

// Walks the elements of the current object; an element of another name than the caption ends
// the walk unless it stands at the level the walk began on. An empty caption takes the first
// element's name.
class TSimpleXmlIterator : public TSerializerIterator {
public:
  TSimpleXmlIterator(std::string_view ACaption, const TFormatSettings& AFormatSettings,
                     std::function<int()> AGetHierarchyLevelFunc, IXmlReaderPtr AParser);

  std::string GetCurrentName() const override { return FCurrentName; }
  bool MoveNext() override;
  int GetItemCount() const override { return 0; }
  // The value and the closing tag are read on the first call; typed forms give their default
  // for text they cannot convert.
  std::string AsString() const override;
  bool AsBoolean() const override;
  std::int32_t AsInteger() const override;
  std::int64_t AsInt64() const override;
  double AsFloat() const override;
  std::int64_t AsCurrency() const override;
  TDateTime AsDateTime() const override;

private:
  std::string FCaption;
  IXmlReaderPtr FParser;
  mutable std::optional<std::string> FLastStrValue;
  std::function<int()> FGetHierarchyLevelFunc;
  int FStartingLevel;
  std::string FCurrentName;
  TFormatSettings FFormatSettings;
};

} // namespace quil
