/*
 * Checks custom-field definitions: the SQL names derived from a field's ID, the mapping from input
 * method to group and query type, and the link between a field and its display field. The names
 * depend on the ID alone, so the tests compare them with fixed text; changing the rule would give
 * existing fields other column and table names. The last test follows changes from the field to
 * its display field and back.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/customfields/CustomField.h"
#include "datamodel/assets/customfields/CustomFieldUtils.h"
#include "datamodel/config/furthersections/FurtherSections.h"
#include "platform/rtl/SysUtils.h"

namespace quil::test {
namespace {

constexpr const char* CId = "{A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90}";

// The ID loses its braces and dashes and turns to lower case, which leaves 32 digits. The prefix
// decides how many fit: "CF_" takes 3 characters and leaves 28 digits, "CF_VAL_" takes 7 and
// leaves 24, and "VW_CF_" takes 6 and leaves 25.
TEST(CustomFieldNames, EveryNameIsCutTo31Characters) {
  EXPECT_EQ(CalcFieldSqlColumnName(CId), "CF_a1b2c3d4e5f60718293a4b5c6d7e");
  EXPECT_EQ(CalcSingleFieldTableName(CId), "CF_VAL_a1b2c3d4e5f60718293a4b5c");
  EXPECT_EQ(CalcMultiFieldTableName(CId), "CF_MUL_a1b2c3d4e5f60718293a4b5c");
  EXPECT_EQ(CalcHistoryTableName(CId), "CF_HIS_a1b2c3d4e5f60718293a4b5c");
  EXPECT_EQ(CalcSecondaryViewName(CId), "VW_CF_a1b2c3d4e5f60718293a4b5c6");
  EXPECT_EQ(CalcHistoryIsModifiedColumnName(CId), "MOD_a1b2c3d4e5f60718293a4b5c6d7");
  TTableData table;
  table.SetID(CId);
  table.SetIsMultiTable(true);
  // The multi-table flag selects the CF_MUL_ name instead of the one for single values.
  EXPECT_EQ(CalcSqlTableName(table), CalcMultiFieldTableName(CId));
  // Only the leading prefix is exchanged; the same letters later in the name stay as they are.
  EXPECT_EQ(ConvertValueTableNameToHistoryTableName("CF_VAL_ab_VAL_"), "CF_HIS_ab_VAL_");
  // The alias is not cut like the names above: it keeps upper case and the digits up to the final
  // 1.
  EXPECT_EQ(ConvertFieldAlias("{A1B2C3D4-0000-0000-0000-000000000001}"), "FA1B2C3D4000000000000000000000001");
}

TEST(CustomFieldNames, TextThatIsNoIdentifierIsRefused) {
  // Besides empty and short text, the list has an ID with one extra letter and one with text
  // behind the closing brace, so a check of the beginning alone would not be enough.
  for (const char* bad :
       {"", "x", "A1B2C3D4-0000-0000-0000-000000000001x", "{A1B2C3D4-0000-0000-0000-00000000001};--"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ConvertFieldAlias(bad), EConvertError);
    EXPECT_THROW(CalcFieldSqlColumnName(bad), EConvertError);
  }
  // This function takes a table name and not an ID, and it reports bad text with a different
  // exception type.
  EXPECT_THROW(ConvertValueTableNameToHistoryTableName("CF_VAL_x; DROP TABLE y"), EArgumentException);
}

TEST(CustomFieldNames, ColumnsSharedByTwoFieldsAreDetected) {
  const std::vector<std::string> others{"{A1B2C3D4-E5F6-0718-293A-4B5C6D7E0000}",
                                        "{00000000-0000-0000-0000-000000000000}"};
  // The two IDs differ only in their last four digits. A column name keeps the first 28 of 32, so
  // both fields would get the same column.
  EXPECT_EQ(CalcFieldSqlColumnName(others[0]), CalcFieldSqlColumnName(CId));
  EXPECT_FALSE(IsFieldSqlColumnNameUnique(CId, others));
  // The field's own ID may be in the list and does not count as a clash.
  EXPECT_TRUE(IsFieldSqlColumnNameUnique(CId, std::vector<std::string>{others[1], CId}));
}

TEST(CustomFieldNames, InputMethodsMapToGroupsAndTypes) {
  using enum TCustomFieldInputMethod;
  struct Case {
    TCustomFieldInputMethod method;
    TCustomFieldInputGroup group;
    TQueryFieldType type;
  };
  // Group and type are independent: both IP methods share a group, but IPv4 has its own type while
  // IPv6 is plain text.
  const Case cases[] = {{imCheckBox, TCustomFieldInputGroup::igCheckBox, TQueryFieldType::qfBoolean},
                        {imComboBoxEditable, TCustomFieldInputGroup::igComboBox, TQueryFieldType::qfString},
                        {imTime, TCustomFieldInputGroup::igDate, TQueryFieldType::qfTime},
                        {imHyperLink, TCustomFieldInputGroup::igHyperLink, TQueryFieldType::qfMemo},
                        {imIpV4, TCustomFieldInputGroup::igIpAddress, TQueryFieldType::qfIP},
                        {imIpV6, TCustomFieldInputGroup::igIpAddress, TQueryFieldType::qfString},
                        {imMemory, TCustomFieldInputGroup::igNumber, TQueryFieldType::qfMemory},
                        {imInteger, TCustomFieldInputGroup::igNumber, TQueryFieldType::qfNumber},
                        {imCurrency, TCustomFieldInputGroup::igNumber, TQueryFieldType::qfCurrency}};
  for (const Case& c : cases) {
    EXPECT_EQ(InputMethodToInputGroup(c.method), c.group);
    EXPECT_EQ(CalcDisplayFieldType(c.method), c.type);
  }
  // 99 is no enumerator, so this reaches the fallback, which must raise and not return some group.
  EXPECT_THROW(InputMethodToInputGroup(static_cast<TCustomFieldInputMethod>(99)), ENotImplemented);
  EXPECT_FALSE(IsCustomFieldBaseSupportingHistory(TQueryBases{TQueryBase::qbClients, TQueryBase::qbContracts}));
  EXPECT_FALSE(IsCustomFieldBaseSupportingForeignKeys(TQueryBases{TQueryBase::qbHelpDesk}));
  EXPECT_TRUE(IsCustomFieldBaseSupportingForeignKeys(TQueryBases{TQueryBase::qbLicenses}));
}

TEST(CustomField, KeepsItsDisplayFieldInStep) {
  TCustomField field;
  EXPECT_TRUE(field.GetDisplayField().GetIsIndividualField());
  field.SetID(CId);
  field.SetCaption_en("Colour");
  field.SetSelectableValues("a,b,a");
  // Values are added to those already there. "a,b,a" gives a and b, and setting "a" afterwards
  // neither repeats a nor removes b.
  field.SetSelectableValues("a");
  EXPECT_EQ(field.GetDisplayField().GetID(), CId);
  EXPECT_EQ(field.GetDisplayField().GetCaption_en(), "Colour");
  EXPECT_EQ(field.GetDisplayField().GetValueIDs().GetCommaText(), "a,b");
  EXPECT_EQ(field.GetDisplayField().GetValueCaptions_DE().GetCommaText(), "a,b");

  field.ResetAction();
  EXPECT_EQ(field.GetAction(), TElementAction::eaNone) << "forwarding to the display field does not echo";
  field.SetInputMethod(TCustomFieldInputMethod::imCheckBox);
  field.SetHasRange(true);
  EXPECT_EQ(field.GetAction(), TElementAction::eaNone);
  // Puts a wrong type into the display field on purpose, so that the next call shows the type
  // being worked out again even though the input method stays the same.
  field.GetDisplayField().SetFieldType(TQueryFieldType::qfString);
  field.SetInputMethod(TCustomFieldInputMethod::imCheckBox);
  EXPECT_EQ(field.GetDisplayField().GetFieldType(), TQueryFieldType::qfBoolean) << "refreshed without a change";
  field.SetInputMethod(TCustomFieldInputMethod::imComboBoxFixed);
  EXPECT_EQ(field.GetAction(), TElementAction::eaEdit);
  EXPECT_TRUE(field.GetDisplayField().GetIsAutoFill());

  field.ResetAction();
  field.GetDisplayField().SetCaption_de("Farbe");
  EXPECT_EQ(field.GetAction(), TElementAction::eaEdit) << "an edit of the display field marks the field";

  auto copy = field.Clone();
  EXPECT_TRUE(copy->IsStateEqualTo(field));
  // Assigning a field to itself must neither lose nor double the two selectable values.
  field.Assign(field);
  EXPECT_EQ(field.GetDisplayField().GetValueIDs().Count(), 2);
}

} // namespace
} // namespace quil::test
