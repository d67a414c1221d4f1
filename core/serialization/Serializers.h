#pragma once
// The text-valued serializer and the XML serializer with the system's document format.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "platform/rtl/SysUtils.h"

namespace pugi {
class xml_document;
class xml_node;
struct xml_node_struct;
} // namespace pugi

namespace quil {

// A document that is not well-formed, holds a document type, or is cut short.
QUIL_DECLARE_EXCEPTION(EXmlDocumentError, EConvertError);

// Fixes the text form of every value type and writes string lists and sets as nested objects;
// writes objects through ISerializable or a walk over their properties.
class TSerializer : public TAbstractSerializer {
  QUIL_CLASS(TSerializer, TAbstractSerializer);

public:
  using TAbstractSerializer::AddEnum;
  using TAbstractSerializer::AddEnumSet;
  using TAbstractSerializer::TryGetEnum;
  using TAbstractSerializer::TryGetEnumSet;

  TSerializer();

  bool GetPreparedForIterator() const override { return FPreparedForIterator; }
  void SetPreparedForIterator(bool AValue) override { FPreparedForIterator = AValue; }
  const TFormatSettings& GetFormatSettings() const noexcept { return FFormatSettings; }

  void Serialize(TObject& AObject, bool AWriteObjectNode) override;
  void Deserialize(TObject& AObject, bool AReadObjectNode) override;

  void AddBoolean(std::string_view ACaption, bool AValue) override;
  void AddEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t AValue) override;
  void AddEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t AValue) override;
  void AddByte(std::string_view ACaption, std::uint8_t AValue) override;
  void AddInteger(std::string_view ACaption, std::int32_t AValue) override;
  void AddInt64(std::string_view ACaption, std::int64_t AValue) override;
  void AddFloat(std::string_view ACaption, double AValue) override;
  void AddDateTime(std::string_view ACaption, TDateTime AValue) override;
  void AddCurrency(std::string_view ACaption, std::int64_t AValue) override;
  void AddStrings(std::string_view ACaption, const TStringList* AValue) override;
  void AddStream(std::string_view ACaption, TStream* AValue) override;

  bool TryGetBoolean(std::string_view ACaption, bool& ANewValue) override;
  bool TryGetEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t& ANewValue) override;
  bool TryGetEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t& ANewValue) override;
  bool TryGetByte(std::string_view ACaption, std::uint8_t& ANewValue) override;
  bool TryGetInteger(std::string_view ACaption, std::int32_t& ANewValue) override;
  bool TryGetInt64(std::string_view ACaption, std::int64_t& ANewValue) override;
  bool TryGetFloat(std::string_view ACaption, double& ANewValue) override;
  bool TryGetDateTime(std::string_view ACaption, TDateTime& ANewValue) override;
  bool TryGetCurrency(std::string_view ACaption, std::int64_t& ANewValue) override;
  bool TryGetStrings(std::string_view ACaption, TStringList& AValue) override;
  bool TryGetStream(std::string_view ACaption, TStream& AValue) override;

  // The set's element when it holds no "option" values (an older notation); nothing here.
  virtual void GetEnumSetDeprecatedNotation(const TTypeInfo& ATypeInfo, std::uint64_t& AValue);
  // Enters the next object without naming it and answers its name.
  virtual std::string BeginObjectRead() = 0;
  using TAbstractSerializer::BeginObjectRead;
  virtual void AddStringAttributeToCurrentNode(std::string_view ACaption, std::string_view AValue) = 0;
  virtual void AddIntegerAttributeToCurrentNode(std::string_view ACaption, std::int32_t AValue) = 0;
  virtual std::string GetStringAttributeFromCurrentNode(std::string_view AAttributeName, std::string_view ADefault) = 0;
  virtual std::int32_t GetIntegerAttributeFromCurrentNode(std::string_view AAttributeName, std::int32_t ADefault) = 0;

  // The text forms shared by the serializers.
  static std::string FormatDateTime(TDateTime AValue);
  // By fixed positions; "0000-00-00T00:00:00.000Z" is NoDateTime.
  static bool TryParseDateTime(std::string_view AText, TDateTime& AValue) noexcept;
  static std::string FormatCurrency(std::int64_t AValue);
  static bool TryParseCurrency(std::string_view AText, std::int64_t& AValue) noexcept;

protected:
  void WriteProperties(TObject& AObject);
  void ReadProperties(TObject& AObject);

  bool FPreparedForIterator = false;
  TFormatSettings FFormatSettings;
};

QUIL_ENUM(TXmlFormatType, std::uint8_t, xfCompact, xfReadable, xfPreserve);

class TXmlIterator;

// The serializer over an XML document: every object is an element, every value a child
// element with text content.
class TXmlSerializer : public TSerializer {
  QUIL_CLASS(TXmlSerializer, TSerializer);

public:
  using TSerializer::AddEnum;
  using TSerializer::AddEnumSet;
  using TSerializer::BeginObjectRead;
  using TSerializer::TryGetEnum;
  using TSerializer::TryGetEnumSet;

  TXmlSerializer();
  ~TXmlSerializer() override;

  TXmlFormatType GetXmlFormatType() const noexcept;
  virtual void SetXmlFormatType(TXmlFormatType AValue);
  bool GetUseBXM() const noexcept { return FUseBXM; }
  void SetUseBXM(bool AValue) noexcept { FUseBXM = AValue; }

  std::string GetDataAsString() override { return GetXml(); }
  void SetDataAsString(std::string_view AText) override { SetXml(AText); }
  // The document in its current layout, starting with the declaration; empty without one.
  std::string GetXml(bool ARemoveEncoding = false);
  // Replaces the document with the parsed text; refuses what is not a well-formed document.
  void SetXml(std::string_view AXmlText);
  // Works inside a document another reader holds (not owned) from ANode on.
  void SetXmlDocumentAndCurrentNode(pugi::xml_document& AXmlDocument, pugi::xml_node ANode);
  std::string GetRootNodeName() const;
  std::string GetStyleSheet() const;
  bool SetStyleSheet(std::string_view AType, std::string_view AHref);
  bool SetXsdSchemaFile(std::string_view ASchemaLocation);

  // The strings as a compact element of their own, without declaration.
  static std::string SerializeStrings(std::string_view ACaption, const TStringList* AStrings);
  static std::string SerializeStrings(std::string_view ACaption, const std::vector<std::string>& AStrings);
  // One <Item value=".." priority=".." /> line per string, its index as priority.
  static std::string SerializeOrderedStrings(std::string_view ACaption, const TStringList* AStrings);
  static std::string SerializeOrderedStrings(std::string_view ACaption, const std::vector<std::string>& AStrings);

  void LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) override;
  void LoadFromFile(const std::string& AFileName) override;
  void SaveToFile(const std::string& AFileName) override;

  std::unique_ptr<TSerializerWriteMark> MarkWrite() override;
  void ExpectValues(const TNameTable& ANames) override;
  std::unique_ptr<TSerializerIterator> GetIterator(std::string_view ACaption) override;
  std::unique_ptr<TSerializerIterator> GetWalkingIterator() override;
  bool HoldsNoObjects() override;
  void PrepareForIterator(TSerializerIterator& AIterator) override;
  std::string BeginObjectPeek() override;
  bool BeginObjectRead(std::string_view ACaption) override;
  std::string BeginObjectRead() override;
  void EndObjectRead(std::string_view ACaption) override;
  void BeginObjectWrite(std::string_view ACaption) override;
  void EndObjectWrite(std::string_view ACaption) override;

  void AddBoolean(std::string_view ACaption, bool AValue) override;
  void AddByte(std::string_view ACaption, std::uint8_t AValue) override;
  void AddInteger(std::string_view ACaption, std::int32_t AValue) override;
  void AddInt64(std::string_view ACaption, std::int64_t AValue) override;
  void AddDateTime(std::string_view ACaption, TDateTime AValue) override;
  void AddString(std::string_view ACaption, std::string_view AValue) override;

  bool TryGetBoolean(std::string_view ACaption, bool& ANewValue) override;
  bool TryGetByte(std::string_view ACaption, std::uint8_t& ANewValue) override;
  bool TryGetInteger(std::string_view ACaption, std::int32_t& ANewValue) override;
  bool TryGetInt64(std::string_view ACaption, std::int64_t& ANewValue) override;
  bool TryGetDateTime(std::string_view ACaption, TDateTime& ANewValue) override;
  bool TryGetString(std::string_view ACaption, std::string& ANewValue) override;
  bool TryGetText(std::string_view ACaption, std::string& ABuffer, std::string_view& AText) override;
  bool IsValueAvailable(std::string_view AName) override;
  void GetEnumSetDeprecatedNotation(const TTypeInfo& ATypeInfo, std::uint64_t& AValue) override;

  void AddStringAttributeToCurrentNode(std::string_view ACaption, std::string_view AValue) override;
  void AddIntegerAttributeToCurrentNode(std::string_view ACaption, std::int32_t AValue) override;
  std::string GetStringAttributeFromCurrentNode(std::string_view AAttributeName, std::string_view ADefault) override;
  std::int32_t GetIntegerAttributeFromCurrentNode(std::string_view AAttributeName, std::int32_t ADefault) override;

  // What the pass over an element found of one name: the first element of it, and its text
  // where it has no children (none where it has no value). Entries of another round are absent.
  struct TFoundValue {
    pugi::xml_node_struct* Node = nullptr;
    const char* Text = nullptr;
    std::uint32_t Round = 0;
    bool Childless = false;
  };
  struct TPlacedValues {
    const TFoundValue* Found = nullptr;
    std::size_t Count = 0;
    std::uint32_t Round = 0;
  };
  // What the pass over the current element found at every place of ANames, the pass done to
  // its end, where ANames are the names the element was last said to expect (ExpectValues);
  // none where the element is read against other names or none, so that the caller asks by
  // name. Valid while the reads stay within the current element.
  TPlacedValues AllPlaced(const TNameTable& ANames);
  // The text of a value as TryGetText finds it; false where there is none.
  static bool PlacedValueText(const TPlacedValues& AValues, std::int32_t APlace, std::string& ABuffer,
                              std::string_view& AText) {
    if (APlace < 0 || static_cast<std::size_t>(APlace) >= AValues.Count)
      return false;
    const TFoundValue& found = AValues.Found[APlace];
    if (found.Round != AValues.Round)
      return false;
    return FoundText(found, ABuffer, AText);
  }
  // The text of what the pass found; false where it holds no value.
  static bool FoundText(const TFoundValue& AFound, std::string& ABuffer, std::string_view& AText) {
    if (!AFound.Childless)
      return JoinedValueText(AFound.Node, ABuffer, AText);
    if (!AFound.Text)
      return false;
    AText = AFound.Text;
    return true;
  }
  // The text of an element with children, joined where it stands in pieces.
  static bool JoinedValueText(pugi::xml_node_struct* ANode, std::string& ABuffer, std::string_view& AText);
  // The conversions of TryGetBoolean, TryGetInteger and TryGetInt64: EConvertError for a text
  // of another kind.
  static bool ParseBoolean(std::string_view AText);
  static std::int32_t ParseInteger(std::string_view AText);
  static std::int64_t ParseInt64(std::string_view AText);

  // The first direct child of the current element whose name equals AName ignoring case. A
  // serializer that finds values by a rule of its own leaves out ExpectValues too, as that
  // finds the first elements of the names.
  virtual pugi::xml_node FindNodeByName(std::string_view AName);

protected:
  // The model of the document. A loaded document keeps an element's first text in the element
  // itself (xml::HasOwnText): an element's text is its value() followed by the text of its
  // text children.
  pugi::xml_node CurrentNode() const;
  pugi::xml_document* Document() const;
  // The value element of that caption when it exists and is not empty.
  pugi::xml_node ValueNode(std::string_view ACaption);
  pugi::xml_node AppendValue(std::string_view ACaption);
  void Parse(const void* AData, std::size_t ASize, bool AAutoEncoding, std::unique_ptr<char[]>* AOwnBuffer = nullptr);

private:
  struct TState;
  class TWriteMark;
  // The state with the document model, made of what was written so far when only writing
  // went before.
  TState& Model() const;
  // The value element of that caption, empty or not.
  pugi::xml_node FindValue(std::string_view ACaption);
  bool FindText(std::string_view ACaption, std::string& ABuffer, std::string_view& AText);

  std::unique_ptr<TState> FState;
  TXmlFormatType FXmlFormatType = TXmlFormatType::xfCompact;
  bool FUseBXM = false;
};

} // namespace quil
