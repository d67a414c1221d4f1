/*
 * Covers custom-field values, the container that holds them and the in-memory table used for
 * multi-row fields. Values convert between text, numbers, Booleans and currency, and the tests fix
 * what happens to input that does not fit: a setter may fall back to zero, keep the old value or
 * raise. The container reports edits from its values and rows, and can be copied and given a new
 * owner. The table is tested last, including its stream format and its handling of cut or altered
 * streams.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "datamodel/assets/customfields/CustomField.h"
#include "datamodel/assets/customfields/CustomFieldUtils.h"
#include "datamodel/assets/customvalues/CustomFieldValue.h"

namespace quil::test {
namespace {

using enum TElementAction;
using TValueFactory = std::function<std::unique_ptr<TCustomFieldValue>()>;

// Returns a factory and not a value, so each case can start from a fresh object without an edit.
// AType is captured by value because the factory is called after Make has returned.
template <class T>
TValueFactory Make(TQueryFieldType AType = TQueryFieldType::qfNumber) {
  return [AType] {
    auto LValue = std::make_unique<T>();
    LValue->SetFieldType(AType);
    return std::unique_ptr<TCustomFieldValue>(std::move(LValue));
  };
}

// One conversion: a fresh value of a class, one setter, what the value then reads as text and
// whether it counts as a change.
TEST(CustomFieldValue, ConversionMatrix) {
  using TSet = std::function<void(TCustomFieldValue&)>;
  const auto Text = Make<TCustomFieldValueText>();
  const auto Float = Make<TCustomFieldValueFloat>();
  const auto Boolean = Make<TCustomFieldValueBoolean>();
  const auto Int64 = Make<TCustomFieldValueInt64>();
  const auto Currency = Make<TCustomFieldValueCurrency>();
  const TSet Str12_5 = [](auto& v) { v.SetAsString("12,5"); };
  const TSet Int7 = [](auto& v) { v.SetAsInt64(7); };
  const TSet BoolTrue = [](auto& v) { v.SetAsBoolean(true); };
  const TSet Float2_5 = [](auto& v) { v.SetAsFloat(2.5); };
  // A raw currency unit is a ten-thousandth, so 35000 stands for 3.5.
  const TSet Curr3_5 = [](auto& v) { v.SetCurrency(TCurrency::FromRaw(35000)); };
  // Numbers in text may use a comma or a point. Unreadable text yields zero or false; a fresh
  // value already reads that way, so no edit results. Halves round to the even neighbour, 2.5 to 2
  // and 3.5 to 4. Currency text with five decimals is refused, while the float 1.23456 is rounded
  // to 1.2346.
  const struct {
    const char* Name;
    TValueFactory Create;
    TSet Set;
    const char* AsString;
    bool Edited;
  } cases[] = {
      {"text from text", Text, Str12_5, "12,5", true},
      {"text from int", Text, Int7, "7", true},
      {"text from bool", Text, BoolTrue, "True", true},
      {"text from float", Text, Float2_5, "2.5", true},
      {"text from currency", Text, Curr3_5, "3.5", true},
      {"float from comma text", Float, Str12_5, "12.5", true},
      {"float from int", Float, Int7, "7", true},
      {"float from bool", Float, BoolTrue, "1", true},
      {"float from currency", Float, Curr3_5, "3.5", true},
      {"float from typo", Float, [](auto& v) { v.SetAsString("12x"); }, "0", false},
      {"bool from text", Boolean, [](auto& v) { v.SetAsString("true"); }, "True", true},
      {"bool from typo", Boolean, [](auto& v) { v.SetAsString("yes!"); }, "False", false},
      {"bool from int", Boolean, Int7, "True", true},
      {"bool from float", Boolean, Float2_5, "True", true},
      {"bool from currency", Boolean, Curr3_5, "True", true},
      {"bool false stays null", Boolean, [](auto& v) { v.SetAsBoolean(false); }, "False", false},
      {"int from text", Int64, [](auto& v) { v.SetAsString("-42"); }, "-42", true},
      {"int from typo", Int64, [](auto& v) { v.SetAsString("4O2"); }, "0", false},
      {"int from bool", Int64, BoolTrue, "1", true},
      {"int from float, half to even", Int64, Float2_5, "2", true},
      {"int from currency, half to even", Int64, Curr3_5, "4", true},
      {"currency from comma text", Currency, Str12_5, "12.5", true},
      {"currency from typo", Currency, [](auto& v) { v.SetAsString("1.23456"); }, "0", false},
      {"currency from int", Currency, Int7, "7", true},
      {"currency from bool", Currency, BoolTrue, "1", true},
      {"currency from float", Currency, [](auto& v) { v.SetAsFloat(1.23456); }, "1.2346", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto value = c.Create();
    c.Set(*value);
    EXPECT_EQ(value->GetAsString(), c.AsString);
    // One flag serves both checks, because a setter that changes nothing must leave the action and
    // the null state alone.
    EXPECT_EQ(value->GetAction() == eaEdit, c.Edited);
    EXPECT_EQ(value->GetIsNull(), !c.Edited) << "a real change ends the null state";
  }
}

TEST(CustomFieldValue, ConversionsThatCannotHoldTheResultRaise) {
  TCustomFieldValueFloat huge;
  // 1e30 is a valid float but far above the 64-bit limit of about 9.2e18, so the error appears on
  // reading and not on setting.
  huge.SetAsFloat(1e30);
  EXPECT_THROW(huge.GetAsInt64(), EConvertError);
  EXPECT_THROW(huge.GetCurrency(), EConvertError);

  TCustomFieldValueInt64 integer;
  integer.SetAsInt64(5);
  EXPECT_THROW(integer.SetAsFloat(1e30), EConvertError);
  // The literal has no exact double and becomes 9223372036854775808, one more than INT64_MAX. A
  // range check against INT64_MAX converted to double would have the same rounded limit, so it
  // must exclude equality.
  EXPECT_THROW(integer.SetAsFloat(9223372036854775807.0), EConvertError) << "2^63 after rounding";
  // Both refused calls left the earlier 5 in place.
  EXPECT_EQ(integer.GetAsInt64(), 5);
  integer.SetAsInt64(INT64_MAX);
  // Currency keeps four decimals, so a whole number is scaled by 10000 and the largest integer no
  // longer fits.
  EXPECT_THROW(integer.GetCurrency(), EConvertError);

  TCustomFieldValueText text;
  // A text value stores what it is given, so the error comes when it is read as another type. The
  // numeric classes behave differently: their setters turn such text into zero.
  text.SetAsString("12.5x");
  EXPECT_THROW(text.GetAsFloat(), EConvertError);
  EXPECT_THROW(text.GetAsInt64(), EConvertError);
  EXPECT_THROW(text.GetAsBoolean(), EConvertError);
}

// Units count in steps of 1024 and ignore case and the space before them: 1.5 GB is 1.5 * 1024 *
// 1024 = 1572864. A bare 512 is already in kilobytes, and a text without a number gives 0, which
// is no change for a fresh value.
TEST(CustomFieldValue, MemoryTextsAreKilobytes) {
  const struct {
    const char* Text;
    std::int64_t Kilobytes;
  } cases[] = {{"2 GB", 2097152}, {"1.5 GB", 1572864}, {"1,5 gb", 1572864},  {"512", 512},
               {"512 KB", 512},   {"3mb", 3072},       {"1 TB", 1073741824}, {"much", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TCustomFieldValueInt64 value;
    value.SetFieldType(TQueryFieldType::qfMemory);
    value.SetValue(TVariant(c.Text));
    EXPECT_EQ(value.GetAsInt64(), c.Kilobytes);
    EXPECT_EQ(value.GetAction() == eaEdit, c.Kilobytes != 0) << "a value that changes is an edit";
    EXPECT_EQ(value.GetIsNull(), c.Kilobytes == 0);
  }
  TCustomFieldValueInt64 value;
  value.SetFieldType(TQueryFieldType::qfMemory);
  value.SetAsInt64(9);
  // In kilobytes this would be about 1.07e20, above the 64-bit range. The old 9 is kept, whereas
  // unreadable text gives 0.
  value.SetValue(TVariant("99999999999 TB"));
  EXPECT_EQ(value.GetAsInt64(), 9) << "a size beyond the range keeps the value";
}

TEST(CustomFieldValue, VariantsNullsAndEmptiness) {
  TCustomFieldValueBoolean flag;
  EXPECT_TRUE(flag.IsEmptyValue());
  flag.SetValue(false);
  EXPECT_FALSE(flag.GetIsNull()) << "SetValue ends null even without a change";
  EXPECT_TRUE(flag.IsEmptyValue()) << "false counts as empty";
  flag.SetValue(TVariant::Null());
  EXPECT_FALSE(flag.GetAsBoolean()) << "a variant that is no Boolean gives false";

  TCustomFieldValueFloat date;
  date.SetFieldType(TQueryFieldType::qfDate);
  // A value of date type starts at the special empty date and not at zero, so code reading the
  // number must compare with CEmptyDateValue.
  EXPECT_EQ(date.GetAsFloat(), CEmptyDateValue);
  date.SetValue(TVariant::FromDateTime(EncodeDate(2024, 5, 1)));
  EXPECT_FALSE(date.GetIsNull());
  EXPECT_EQ(date.GetAsString(), "2024-05-01");
  // Setting the empty date makes the value null again, although SetValue(false) above ended the
  // null state of a Boolean.
  date.SetValue(CEmptyDateValue);
  EXPECT_TRUE(date.GetIsNull());
  date.SetAsString("2024-05-01T10:00:00Z");
  EXPECT_EQ(date.GetAsFloat(), EncodeDateTime(2024, 5, 1, 10, 0, 0, 0)) << "ISO texts are universal time";

  TCustomFieldValueText text;
  text.SetMaxLength(5);
  // Longer text is cut to the maximum length without an error, here from eight characters to five.
  text.SetAsString("abcdefgh");
  EXPECT_EQ(text.GetAsString(), "abcde");
  text.SetValue(TVariant::Null());
  EXPECT_TRUE(text.GetIsNull());
  EXPECT_TRUE(text.IsEmptyValue());

  TCustomFieldValueInt64 integer;
  EXPECT_TRUE(integer.CanAcceptValue(TVariant("12")));
  // The field type decides this: the same "12 GB" is refused for a number and accepted after the
  // change to memory.
  EXPECT_FALSE(integer.CanAcceptValue(TVariant("12 GB")));
  integer.SetFieldType(TQueryFieldType::qfMemory);
  EXPECT_TRUE(integer.CanAcceptValue(TVariant("12 GB")));
  EXPECT_FALSE(integer.CanAcceptValue(2.5));
  EXPECT_TRUE(TCustomFieldValueFloat().CanAcceptValue(TVariant("12,5")));
  EXPECT_FALSE(TCustomFieldValueFloat().CanAcceptValue(TVariant("x")));
  // Even a plain "1" is refused as a variant here, although SetAsString can read numeric text for
  // currency. The answer therefore says nothing about SetAsString.
  EXPECT_FALSE(TCustomFieldValueCurrency().CanAcceptValue(TVariant("1")));
}

TEST(CustomFieldValue, AssignAndCompare) {
  TCustomFieldValueFloat number;
  number.SetID("{F}");
  number.SetAsFloat(2);
  TCustomFieldValueInt64 integer;
  integer.SetAsInt64(2);
  EXPECT_TRUE(integer.IsStateEqualTo(number)) << "values compare as numbers across classes";
  // Comparing works across classes but assigning does not. The class has to be checked before the
  // first field is copied, otherwise the ID {F} would already have been taken over.
  EXPECT_THROW(integer.Assign(number), EInvalidCast);
  EXPECT_EQ(integer.GetID(), "") << "a refused source leaves nothing behind";

  TCustomFieldValueText upper, lower;
  upper.SetAsString("A");
  lower.SetAsString("a");
  EXPECT_FALSE(upper.IsStateEqualTo(lower));
  upper.Assign(upper);
  EXPECT_EQ(upper.GetAsString(), "A");
}

// Builds a float value whose parent ID names the table it belongs to; the container derives its
// used tables from that.
std::unique_ptr<TCustomFieldValue> ValueOf(const char* AId, const char* ATable, double ANumber) {
  auto LValue = std::make_unique<TCustomFieldValueFloat>();
  LValue->SetID(AId);
  LValue->SetParentId(ATable);
  LValue->SetAsFloat(ANumber);
  return LValue;
}

TEST(CustomFieldValueContainer, TracksItsValuesAndTables) {
  // The argument is the name of the key column, which the row tables of this container use for the
  // owner's ID.
  TCustomFieldValueContainer container("RequesterId");
  container.GetSingleFieldValues().Add(ValueOf("{ab}", "{T1}", 1));
  // The lookup ignores case and returns the stored object itself, not a copy.
  EXPECT_EQ(container.TryGetSingleFieldValue("{AB}"), container.GetSingleFieldValues()[0]);
  EXPECT_EQ(container.TryGetSingleFieldValue("{X}"), nullptr);
  EXPECT_EQ(container.GetUsedTableIds(), (std::set<std::string>{"{T1}"}));

  container.ResetAction();
  container.GetSingleFieldValues()[0]->SetAsFloat(5);
  EXPECT_EQ(container.GetAction(), eaEdit) << "an edited value marks the container";

  TCustomField colour, size;
  colour.SetID("{A1B2C3D4-0000-0000-0000-000000000001}");
  colour.SetInputMethod(TCustomFieldInputMethod::imText);
  colour.SetMaxLength(20);
  size.SetID("{B1B2C3D4-0000-0000-0000-000000000002}");
  size.SetInputMethod(TCustomFieldInputMethod::imCurrency);
  const TCustomField* fields[] = {&colour, &size};
  // The table gets the key column, EntryId and one column for each field in the order passed. The
  // text column takes its size of 20 from the field's maximum length, and currency becomes a BCD
  // column.
  TMemDataSet& rows = container.GetMultiFieldValues("{M}", fields);
  ASSERT_EQ(rows.FieldDefs().size(), 4u);
  EXPECT_EQ(rows.FieldDefs()[0], (TDataFieldDef{"RequesterId", TDataFieldType::ftString, 40}));
  EXPECT_EQ(rows.FieldDefs()[2], (TDataFieldDef{CalcFieldSqlColumnName(colour.GetID()), TDataFieldType::ftString, 20}));
  EXPECT_EQ(rows.FieldDefs()[3], (TDataFieldDef{CalcFieldSqlColumnName(size.GetID()), TDataFieldType::ftBCD, 4, 19}));
  // The call without fields must return the existing table, so references such as rows remain
  // usable.
  EXPECT_EQ(&container.GetMultiFieldValues("{M}"), &rows) << "made once";
  // Used tables come from both sources: {T1} through the single value and {M} through the row
  // table.
  EXPECT_EQ(container.GetUsedTableIds(), (std::set<std::string>{"{M}", "{T1}"}));

  container.ResetAction();
  rows.Append();
  rows.SetFieldValue("RequesterId", "{OLD}");
  rows.SetFieldValue("EntryId", "{E1}");
  rows.SetFieldValue(rows.FieldDefs()[2].Name, "red");
  // Values set after Append belong to a pending row until Post stores it, and the posted row is
  // what marks the container.
  rows.Post();
  EXPECT_EQ(container.GetAction(), eaEdit) << "a posted row marks the container";

  // A copy for a new owner: rows keyed by the container's key column, not a column called "Id".
  TCustomFieldValueContainer copy;
  copy.Assign(container);
  // Clears what Assign brought along, so the add marks checked below must come from MakeUnique.
  copy.ResetAction();
  copy.MakeUnique("{NEW}");
  EXPECT_EQ(copy.GetID(), "{NEW}");
  EXPECT_EQ(copy.GetSingleFieldValues()[0]->GetAction(), eaAdd);
  TMemDataSet& copied = copy.GetMultiFieldValues("{M}");
  // The copy has its own table. With a shared one, the new owner ID would also be written into the
  // source's rows.
  ASSERT_NE(&copied, &rows);
  ASSERT_EQ(copied.RecordCount(), 1);
  copied.First();
  EXPECT_EQ(copied.FieldValue("RequesterId").AsString(), "{NEW}");
  // Each row gets a new entry ID besides the new owner, while the content, "red", is carried over.
  EXPECT_NE(copied.FieldValue("EntryId").AsString(), "{E1}");
  EXPECT_EQ(copied.FieldValue(rows.FieldDefs()[2].Name).AsString(), "red");
  EXPECT_EQ(copied.RowState(), TMemDataSet::TRowState::rsInserted) << "stored as a new row";
  rows.First();
  EXPECT_EQ(rows.FieldValue("RequesterId").AsString(), "{OLD}") << "the source keeps its rows";

  container.GetSingleFieldValues()[0]->SetAction(eaDelete);
  container.ResetAction();
  // The value marked eaDelete is still in the collection: ResetAction clears marks, down to the
  // change count of the row tables, but does not carry out deletions.
  EXPECT_EQ(container.GetSingleFieldValues().Count(), 1u) << "reset removes no value";
  EXPECT_EQ(rows.ChangeCount(), 0);
  // The container gives up its row tables here, so rows must not be used after this line.
  container.Clear();
  EXPECT_TRUE(container.GetUsedTableIds().empty());
  EXPECT_TRUE(container.GetMultiFieldValues().empty());
}

TEST(CustomFieldValueContainer, AFailedRekeyLeavesTheRowsAsTheyWere) {
  TCustomFieldValueContainer container("RequesterId");
  auto table = std::make_unique<TMemDataSet>();
  // Writing the text "{NEW}" into a Boolean column fails, which makes MakeUnique stop in the
  // middle of its work.
  table->AddFieldDef({"RequesterId", TDataFieldType::ftBoolean}); // no column for an owner ID
  table->AddFieldDef({"EntryId", TDataFieldType::ftString, 40});
  table->CreateDataSet();
  table->Append();
  table->SetFieldValue("RequesterId", true);
  table->SetFieldValue("EntryId", "{E1}");
  table->Post();
  // Taken before the table is moved into the container, so the test can still look at the same
  // object afterwards.
  TMemDataSet& rows = *table;
  container.AddDataSet("{M}", std::move(table));
  EXPECT_THROW(container.MakeUnique("{NEW}"), EVariantTypeCastError);
  ASSERT_EQ(rows.RecordCount(), 1);
  rows.First();
  // The entry ID is checked because MakeUnique renews it too; neither of the two columns may be
  // left half changed.
  EXPECT_EQ(rows.FieldValue("EntryId").AsString(), "{E1}");
  // Browse state shows that no row is left open for editing after the exception.
  EXPECT_EQ(rows.State(), TMemDataSet::TState::dsBrowse);
}

TEST(MemDataSet, StreamsRoundTripAndRefuseDamage) {
  TMemDataSet table;
  // The name column holds three characters and is required; the other two may stay null.
  table.AddFieldDef({"Name", TDataFieldType::ftString, 3, 0, true});
  table.AddFieldDef({"Flag", TDataFieldType::ftBoolean});
  table.AddFieldDef({"Amount", TDataFieldType::ftBCD});
  table.CreateDataSet();
  table.Append();
  // Column names are found whatever their case, here "name" for "Name".
  table.SetFieldValue("name", "abcdef");
  table.SetFieldValue("Amount", 1.25);
  table.Post();
  table.Append();
  EXPECT_THROW(table.Post(), EDataSetError) << "a required column needs a value";
  // The refused Post leaves the new row pending, so it must be cancelled before moving to another
  // one.
  table.Cancel();
  table.First();
  EXPECT_EQ(table.FieldValue("Name").AsString(), "abc") << "strings are cut to their size";
  EXPECT_TRUE(table.FieldValue("Flag").IsNull());

  TMemoryStream stream;
  table.SaveToStream(stream);
  TMemDataSet copy;
  // Writing left the position at the end; without going back there would be nothing to read.
  stream.SetPosition(0);
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.FieldDefs(), table.FieldDefs());
  copy.First();
  EXPECT_EQ(copy.FieldValue("Amount").AsCurrency(), TCurrency::FromRaw(12500));

  const std::string bytes(stream.Bytes());
  // The cuts fall near the start, in the middle and one byte before the end. copy already holds
  // one row, so loading has to read the whole stream before it replaces the present content.
  for (std::size_t cut : {std::size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
    TMemoryStream damaged;
    damaged.WriteBuffer(std::string_view(bytes).substr(0, cut));
    damaged.SetPosition(0);
    EXPECT_THROW(copy.LoadFromStream(damaged), EReadError) << cut;
    EXPECT_EQ(copy.RecordCount(), 1) << "a refused stream leaves the table as it was";
  }
  std::string forged = bytes;
  // The single row takes 1 + 8 + 1 + 9 = 19 bytes at the end of the stream, so the byte just
  // before it closes the row count. This sum depends on the column types and the text "abc";
  // changing either moves the position.
  const std::size_t rowBytes = 1 + (1 + 4 + 3) + 1 + (1 + 8); // state, text, null, amount
  forged[forged.size() - rowBytes - 1] = '\x7f';              // the row count's high byte
  TMemoryStream big;
  big.WriteBuffer(forged);
  big.SetPosition(0);
  // The stream now announces a huge number of rows but contains one, and must end in a read error.
  EXPECT_THROW(copy.LoadFromStream(big), EReadError);
}

} // namespace
} // namespace quil::test
