#pragma once
// What the inventory tests share: records made and filled by property name, their document
// form, and the digest the platform's peers compute (md5sum over Windows-1252 bytes made by
// iconv).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/data/QuilData.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/typeinfo/TypeInfo.h"
#include "tests/datamodel/assets/kernel/PeerTool.h"
#include "tests/support/TestSupport.h"

namespace quil::test {

using TSettings = std::vector<std::pair<std::string, std::string>>;

inline std::unique_ptr<TQuilData> CreateRecord(const std::string& AClassName) {
  const TClassInfo* LClass = FindClass(AClassName);
  if (!LClass)
    return nullptr;
  auto LObject = LClass->Create();
  auto* LRecord = dynamic_cast<TQuilData*>(LObject.get());
  if (!LRecord)
    return nullptr;
  LObject.release();
  return std::unique_ptr<TQuilData>(LRecord);
}

// Sets a property from text: numbers, flags ("1"/"0") and enumeration ordinals as numbers,
// dates as day numbers.
inline void SetValue(TObject& AObject, const std::string& AName, const std::string& AValue) {
  const TPropertyInfo* LProperty = AObject.ClassInfo().FindProperty(AName);
  ASSERT_NE(LProperty, nullptr) << AObject.ClassName() << "." << AName;
  switch (LProperty->PropertyType().Kind()) {
  case TTypeKind::tkString:
    LProperty->SetString(AObject, AValue);
    break;
  case TTypeKind::tkFloat:
    LProperty->SetFloat(AObject, std::stod(AValue));
    break;
  default:
    LProperty->SetOrdinal(AObject, std::stoll(AValue));
  }
}

inline void Apply(TObject& AObject, const TSettings& ASettings) {
  for (const auto& [LName, LValue] : ASettings)
    SetValue(AObject, LName, LValue);
}

// The document form: the record's own serialization where it has one, else the mapper's.
inline std::string WriteXml(TObject& AObject) {
  TXmlSerializer LSerializer;
  if (dynamic_cast<ISerializable*>(&AObject))
    LSerializer.Serialize(AObject, true);
  else
    EXPECT_TRUE(TSerializerObjectMapper::WriteToSerializer(AObject, LSerializer));
  return LSerializer.GetXml();
}

inline void ReadXml(TObject& AObject, const std::string& AXml) {
  TXmlSerializer LSerializer;
  LSerializer.SetXml(AXml);
  if (dynamic_cast<ISerializable*>(&AObject))
    LSerializer.Deserialize(AObject, true);
  else
    EXPECT_TRUE(TSerializerObjectMapper::ReadFromSerializer(AObject, LSerializer));
}

// The upper-case MD5 digits of the text's Windows-1252 bytes, as md5sum and iconv make them.
inline std::string PeerDigest(const std::string& AText) {
  TempDir LDir;
  const std::string LUtf8 = (LDir / "utf8.txt").string(), LCp1252 = (LDir / "cp1252.txt").string();
  std::ofstream(LUtf8, std::ios::binary) << AText;
  std::string LOutput;
  if (!RunTool({"iconv", "-f", "UTF-8", "-t", "CP1252", "-o", LCp1252, LUtf8}, LOutput))
    return "iconv failed";
  if (!RunTool({"md5sum", LCp1252}, LOutput) || LOutput.size() < 32)
    return "md5sum failed";
  std::string LDigits = LOutput.substr(0, 32);
  for (char& c : LDigits)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return LDigits;
}

// The hash GUID form of the peer's digest.
inline std::string PeerHashGuid(const std::string& AText) {
  const std::string d = PeerDigest(AText);
  if (d.size() != 32)
    return d;
  return "{" + d.substr(0, 8) + "-" + d.substr(8, 4) + "-" + d.substr(12, 4) + "-" + d.substr(16, 4) + "-" +
         d.substr(20) + "}";
}

} // namespace quil::test
