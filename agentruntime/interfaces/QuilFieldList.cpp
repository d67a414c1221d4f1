/*
 * Turns query fields into lines of a string list and back. The AddField overloads lead from texts
 * or plain integers to a TQuilField, which FieldToString writes as one line; GetFields takes each
 * line through StringToField. Ranges are checked in both directions, separators inside texts when
 * a field is added.
 */
#include "agentruntime/interfaces/QuilFieldList.h"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {

constexpr char CSeparator = '|';
constexpr std::size_t CPartCount = 6;

// Takes 64 bits, so that a number is checked before it is narrowed: 32768 is refused here, where a
// bare cast would turn it into -32768.
std::int16_t ToFieldType(std::int64_t AValue) {
  if (AValue < std::numeric_limits<std::int16_t>::min() || AValue > std::numeric_limits<std::int16_t>::max())
    throw EConvertError::CreateFmt("{} is not a valid field type", AValue);
  return static_cast<std::int16_t>(AValue);
}

TTableType ToTableType(std::int64_t AValue) {
  if (!QuilEnumInfo(TTableType{}).InRange(AValue))
    throw EConvertError::CreateFmt("{} is not a valid table type", AValue);
  return static_cast<TTableType>(AValue);
}

// A separator inside a text would split its line into more parts, and the field would read
// back empty.
void CheckText(std::string_view AName, const std::string& AValue) {
  if (AValue.find(CSeparator) != std::string::npos)
    throw EArgumentException::CreateFmt("[{}] must not contain '{}': {}", AName, CSeparator, AValue);
}

} // namespace

// FieldToString writes the texts unchecked, so they are tested here; when one is refused, nothing
// is appended.
int TQuilFieldList::AddField(const TQuilField& AField) {
  CheckText("Field.Id", AField.Field.Id);
  CheckText("Field.DisplayName", AField.Field.DisplayName);
  CheckText("Table.Id", AField.Table.Id);
  CheckText("Table.Name", AField.Table.Name);
  return Add(FieldToString(AField));
}

int TQuilFieldList::AddField(const std::string& AFieldID, const std::string& AFieldDisplayName,
                             const std::string& AFieldType, const std::string& ATableName,
                             const std::string& ATableType, const std::string& ATableId) {
  return AddField(AFieldID, AFieldDisplayName, StrToInt(AFieldType), ATableName, StrToInt(ATableType), ATableId);
}

int TQuilFieldList::AddField(const std::string& AFieldID, const std::string& AFieldDisplayName, std::int32_t AFieldType,
                             const std::string& ATableName, std::int32_t ATableType, const std::string& ATableId) {
  return AddField(TQuilField{{AFieldID, AFieldDisplayName, ToFieldType(AFieldType)},
                             {ATableId, ATableName, ToTableType(ATableType)}});
}

// The result has one entry per line, also for a line with the wrong number of parts, so its
// indexes match the list's. An exception from a single line gives up the whole result.
std::vector<TQuilField> TQuilFieldList::GetFields() const {
  std::vector<TQuilField> fields;
  fields.reserve(static_cast<std::size_t>(Count()));
  for (const auto& line : *this)
    fields.push_back(StringToField(line));
  return fields;
}

std::string TQuilFieldList::FieldToString(const TQuilField& AField) {
  // The table id is argument 3 but is written last, as StringToField expects it in parts[5].
  return fmt::format("{0}|{1}|{2}|{4}|{5}|{3}", AField.Field.Id, AField.Field.DisplayName, AField.Field.FieldType,
                     AField.Table.Id, AField.Table.Name, static_cast<int>(AField.Table.TableType));
}

TQuilField TQuilFieldList::StringToField(std::string_view ALine) {
  std::array<std::string_view, CPartCount> parts;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = ALine.find(CSeparator, start);
    const std::string_view part =
        end == std::string_view::npos ? ALine.substr(start) : ALine.substr(start, end - start);
    // Parts beyond the sixth are counted but not stored, which keeps the array in bounds: "a|b"
    // counts 2, and six parts with a trailing separator count 7. Both are turned away below.
    if (count < CPartCount)
      parts[count] = part;
    ++count;
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  if (count != CPartCount)
    return {};
  return TQuilField{{std::string(parts[0]), std::string(parts[1]), ToFieldType(StrToInt64(parts[2]))},
                    {std::string(parts[5]), std::string(parts[3]), ToTableType(StrToInt64(parts[4]))}};
}

} // namespace quil
