/*
 * Builds SQL object names by putting a fixed prefix before the digits of a GUID and cutting the
 * result to the identifier limit, so the same ID gives the same name each time and no name has to
 * be stored. Text that ends up in SQL is checked before it is returned. The rest maps input
 * methods to editor groups and display types, and tells from a field's query bases whether history
 * and foreign keys are possible.
 */
#include "datamodel/assets/customfields/CustomFieldUtils.h"

#include <fmt/format.h>

#include "datamodel/config/furthersections/FurtherSections.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace quil {
namespace {

constexpr std::size_t CMaxIdentifierLength = 31;

// Parsing and formatting anew gives 32 lower-case digits without braces or dashes, so IDs that
// differ only in letter case lead to the same name.
std::string GuidDigits(std::string_view AId) {
  const TGUID guid = StringToGUID(AId);
  return fmt::format("{:08x}{:04x}{:04x}{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", guid.D1, guid.D2, guid.D3,
                     guid.D4[0], guid.D4[1], guid.D4[2], guid.D4[3], guid.D4[4], guid.D4[5], guid.D4[6], guid.D4[7]);
}

// A longer prefix leaves fewer digits: "CF_" keeps 28 of the 32, "CF_VAL_" only 24. The min
// matters because resize would pad a shorter name with null characters.
std::string PrefixedName(std::string_view APrefix, std::string_view AId) {
  std::string name = std::string(APrefix) + GuidDigits(AId);
  name.resize(std::min(name.size(), CMaxIdentifierLength));
  return name;
}

// Plain ASCII ranges keep the test independent of the locale, unlike isalnum.
bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::string CalcFieldSqlColumnName(std::string_view AFieldId) {
  return PrefixedName("CF_", AFieldId);
}
std::string CalcSingleFieldTableName(std::string_view ATableId) {
  return PrefixedName("CF_VAL_", ATableId);
}
std::string CalcMultiFieldTableName(std::string_view ATableId) {
  return PrefixedName("CF_MUL_", ATableId);
}
std::string CalcSecondaryViewName(std::string_view ATableId) {
  return PrefixedName("VW_CF_", ATableId);
}
std::string CalcHistoryTableName(std::string_view ATableId) {
  return PrefixedName("CF_HIS_", ATableId);
}
std::string CalcHistoryIsModifiedColumnName(std::string_view AFieldId) {
  return PrefixedName("MOD_", AFieldId);
}

std::string CalcSqlTableName(const TTableData& ATable) {
  return ATable.GetIsMultiTable() ? CalcMultiFieldTableName(ATable.GetID()) : CalcSingleFieldTableName(ATable.GetID());
}

// "CF_VAL_12ab" becomes "CF_HIS_12ab". Both prefixes have seven characters, so the result equals
// CalcHistoryTableName for the same table. A name without "_VAL_" comes back unchanged.
std::string ConvertValueTableNameToHistoryTableName(std::string_view AName) {
  if (AName.empty())
    throw EArgumentException("A table name is required");
  for (char c : AName)
    if (!IsIdentifierChar(c))
      throw EArgumentException::CreateFmt("'{}' is not a valid table name", AName);
  std::string name(AName);
  if (auto pos = name.find("_VAL_"); pos != std::string::npos)
    name.replace(pos, 5, "_HIS_");
  return name;
}

std::string ConvertFieldAlias(std::string_view AFieldId) {
  // Called only for its check; the parsed GUID is not needed.
  StringToGUID(AFieldId);
  std::string alias = "F";
  for (char c : AFieldId)
    if (c != '-' && c != '{' && c != '}')
      alias += c;
  return alias;
}

// Only the first 28 digits reach the column name, so GUIDs that differ in the last four alone
// collide. The list may contain the field itself, which is skipped by GUID, as are entries that
// cannot be parsed.
bool IsFieldSqlColumnNameUnique(std::string_view AFieldId, std::span<const std::string> AOtherFieldIds) {
  const std::string name = CalcFieldSqlColumnName(AFieldId);
  const TGUID own = StringToGUID(AFieldId);
  for (const std::string& other : AOtherFieldIds) {
    TGUID otherGuid;
    if (!TGUID::TryParse(other, otherGuid) || otherGuid == own)
      continue;
    if (CalcFieldSqlColumnName(other) == name)
      return false;
  }
  return true;
}

TCustomFieldInputGroup InputMethodToInputGroup(TCustomFieldInputMethod AMethod) {
  using enum TCustomFieldInputMethod;
  using enum TCustomFieldInputGroup;
  // There is no default branch, so a compiler can warn when a new input method is missing here; a
  // value outside the enumeration reaches the throw.
  switch (AMethod) {
  case imCheckBox:
    return igCheckBox;
  case imComboBoxFixed:
  case imComboBoxEditable:
    return igComboBox;
  case imDate:
  case imTime:
  case imDateTime:
    return igDate;
  case imHyperLink:
    return igHyperLink;
  case imIpV4:
  case imIpV6:
    return igIpAddress;
  case imMemo:
    return igMemo;
  case imText:
    return igText;
  case imMemory:
  case imFloat:
  case imInteger:
  case imCurrency:
    return igNumber;
  }
  throw ENotImplemented::CreateFmt("No input group specified for InputMethod {}", static_cast<int>(AMethod));
}

TQueryFieldType CalcDisplayFieldType(TCustomFieldInputMethod AMethod) {
  using enum TCustomFieldInputMethod;
  using enum TQueryFieldType;
  switch (AMethod) {
  case imCheckBox:
    return qfBoolean;
  case imDate:
    return qfDate;
  case imTime:
    return qfTime;
  case imDateTime:
    return qfDateTime;
  case imHyperLink:
  case imMemo:
    return qfMemo;
  case imIpV4:
    return qfIP;
  case imMemory:
    return qfMemory;
  case imFloat:
  case imInteger:
    return qfNumber;
  case imCurrency:
    return qfCurrency;
  // Combo boxes, plain text and IPv6 addresses end here; only IPv4 has a type of its own.
  default:
    return qfString;
  }
}

bool CalcAutoFillForInputMethod(TCustomFieldInputMethod AMethod) noexcept {
  return AMethod == TCustomFieldInputMethod::imComboBoxFixed || AMethod == TCustomFieldInputMethod::imComboBoxEditable;
}

// One excluded base is enough to refuse, even if the set holds others too; an empty set passes.
bool IsCustomFieldBaseSupportingHistory(TQueryBases ABases) noexcept {
  return !ABases.Contains(TQueryBase::qbLicenseProducts) && !ABases.Contains(TQueryBase::qbLicenses) &&
         !ABases.Contains(TQueryBase::qbContracts);
}

bool IsCustomFieldBaseSupportingForeignKeys(TQueryBases ABases) noexcept {
  return !ABases.Contains(TQueryBase::qbHelpDesk) && !ABases.Contains(TQueryBase::qbLicenseProducts);
}

} // namespace quil
