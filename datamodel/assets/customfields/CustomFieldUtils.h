#pragma once
// Names of the database objects that hold custom-field values, derived from the GUIDs of the
// field and its table, and the classification of input methods.

#include <span>
#include <string>
#include <string_view>

#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "datamodel/deployment/queries/QueryTypes.h"

namespace quil {

class TTableData;

// Database identifiers may be 31 characters long: the prefix plus as many GUID digits as fit.
std::string CalcFieldSqlColumnName(std::string_view AFieldId);
std::string CalcSingleFieldTableName(std::string_view ATableId);
std::string CalcMultiFieldTableName(std::string_view ATableId);
std::string CalcSqlTableName(const TTableData& ATable);
std::string CalcSecondaryViewName(std::string_view ATableId);
std::string CalcHistoryTableName(std::string_view ATableId);
std::string CalcHistoryIsModifiedColumnName(std::string_view AFieldId);
// Refuses a name with anything but letters, digits and "_": it becomes part of SQL.
std::string ConvertValueTableNameToHistoryTableName(std::string_view AName);
// Refuses an ID that is no braced GUID: the alias becomes part of SQL.
std::string ConvertFieldAlias(std::string_view AFieldId);
// The column name is cut from the GUID, so two fields may share it; a new field must not.
bool IsFieldSqlColumnNameUnique(std::string_view AFieldId, std::span<const std::string> AOtherFieldIds);

TCustomFieldInputGroup InputMethodToInputGroup(TCustomFieldInputMethod AMethod);
TQueryFieldType CalcDisplayFieldType(TCustomFieldInputMethod AMethod);
bool CalcAutoFillForInputMethod(TCustomFieldInputMethod AMethod) noexcept;
bool IsCustomFieldBaseSupportingHistory(TQueryBases ABases) noexcept;
bool IsCustomFieldBaseSupportingForeignKeys(TQueryBases ABases) noexcept;

} // namespace quil
