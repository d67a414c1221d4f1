#pragma once
// A list of query fields with the table each belongs to, one field per line in the form
// "FieldId|DisplayName|FieldType|TableName|TableType|TableId" (numbers in decimal).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TTableType, std::uint8_t, SingleFields, MultiFields);

struct TQuilFieldInfo {
  std::string Id;
  std::string DisplayName;
  std::int16_t FieldType = 0;
  bool operator==(const TQuilFieldInfo&) const = default;
};

struct TQuilTableInfo {
  std::string Id;
  std::string Name;
  TTableType TableType = TTableType::SingleFields;
  bool operator==(const TQuilTableInfo&) const = default;
};

struct TQuilField {
  TQuilFieldInfo Field;
  TQuilTableInfo Table;
  bool operator==(const TQuilField&) const = default;
};

class TQuilFieldList : public TStringList {
public:
  // Each appends one line and answers its index. The types outside their range, or given as
  // text that is no decimal number, raise EConvertError.
  int AddField(const TQuilField& AField);
  int AddField(const std::string& AFieldID, const std::string& AFieldDisplayName, const std::string& AFieldType,
               const std::string& ATableName, const std::string& ATableType, const std::string& ATableId);
  int AddField(const std::string& AFieldID, const std::string& AFieldDisplayName, std::int32_t AFieldType,
               const std::string& ATableName, std::int32_t ATableType, const std::string& ATableId);
  // Every line as a field, in list order.
  std::vector<TQuilField> GetFields() const;

  static std::string FieldToString(const TQuilField& AField);
  // A line without exactly six parts gives an empty field; one whose types are no numbers in
  // their range raises EConvertError.
  static TQuilField StringToField(std::string_view ALine);
};

} // namespace quil
