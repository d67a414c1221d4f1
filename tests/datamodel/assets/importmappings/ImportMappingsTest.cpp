/*
 * Checks the in-memory import table and the mappings that carry its columns into records. A data
 * set hands out shared field objects that read from its current row, so moving the cursor changes
 * what a field returns. A mapping refers to such a field and to a catalogue field without keeping
 * their sources alive, and it must read as unmapped once they are gone. AssignValue ties the parts
 * together by turning the mapped text into a record's property.
 */
#include <gtest/gtest.h>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/importmappings/CSVImporterIntf.h"

namespace quil {

// A mapping as an importing program declares one: the column's number into a record's name.
class TNumberToNameMapping : public TFieldMapping {
  QUIL_RECORD(TNumberToNameMapping, TFieldMapping, ObjectMapping{});

public:
  // A missing field and a text that is no number end in the same exception, so the message has to
  // test the field once more before quoting it. LValue has no value until the conversion succeeds,
  // and the throw keeps it from being used before that.
  void AssignValue(TObject& AObject, const TFormatSettings& AFormatSettings) override {
    const auto LField = GetMappedField();
    double LValue;
    if (!LField || !TryStrToFloat(LField->GetAsString(), LValue, AFormatSettings))
      throw EFieldMappingAssignError::CreateFmt("\"{}\" is no number", LField ? LField->GetAsString() : "");
    // The cast to a reference throws std::bad_cast if the object is not a TQuilData, so a wrong
    // target cannot pass unnoticed.
    dynamic_cast<TQuilData&>(AObject).SetName(FloatToStr(LValue));
  }
};

namespace {

using enum TElementAction;

TEST(ImportDataSet, RowsAndCursor) {
  TImportDataSet data({"Name", "Serial"});
  data.AppendRow({std::string("PC-1"), std::nullopt});
  data.AppendRow({std::string("PC-2"), std::string("S2")});
  // The lookup ignores case, while the field keeps the spelling of its column. The field is
  // fetched once and then follows the cursor.
  const auto serial = data.FindField("SERIAL");
  ASSERT_NE(nullptr, serial);
  EXPECT_EQ("Serial", serial->GetFieldName());
  data.First();
  EXPECT_TRUE(serial->IsNull());
  data.Next();
  EXPECT_EQ("S2", serial->GetAsString());
  data.Next();
  EXPECT_TRUE(data.GetEof());
  EXPECT_TRUE(serial->IsNull()) << "no current row";
  // Moving on from the end changes nothing: with two rows the record number stays at 2.
  data.Next();
  EXPECT_EQ(2u, data.GetRecNo());
  EXPECT_EQ(nullptr, data.FindField("Model"));
}

TEST(ImportDataSet, RefusesWhatItCannotHold) {
  // As lookups ignore case, "Name" and "NAME" would be the same column, so the constructor refuses
  // the pair.
  EXPECT_THROW(TImportDataSet({"Name", "NAME"}), EImportDataSetError);
  // The second argument limits the bytes held. "1234" and "5678" use exactly 8 and still fit, and
  // the single "9" after them is one too many.
  TImportDataSet data({"A", "B"}, 8);
  EXPECT_THROW(data.AppendRow({std::string("x")}), EImportDataSetError);
  data.AppendRow({std::string("1234"), std::string("5678")});
  EXPECT_THROW(data.AppendRow({std::string("9"), std::nullopt}), EImportDataSetError) << "over the byte budget";
  // The refused rows, one too short and one over the limit, leave nothing behind.
  EXPECT_EQ(1u, data.GetRecordCount());
}

TEST(FieldMapping, TakesOverFromTheCatalogueField) {
  TDisplayFieldData field;
  field.SetID("{F}");
  field.SetParentId("T-Assets");
  field.SetFieldType(TQueryFieldType::qfDate);
  field.SetIsIndividualField(true);
  TNumberToNameMapping mapping;
  mapping.SetDisplayField(&field);
  EXPECT_EQ("{F}", mapping.GetID());
  EXPECT_EQ(TQueryFieldType::qfDate, mapping.GetFieldType());
  EXPECT_TRUE(mapping.GetIsCustomField());
  EXPECT_EQ("T-Assets", mapping.GetTableId());
  // Taking over the catalogue field's values is not an edit by the user, so the mapping stays
  // unmarked.
  EXPECT_EQ(eaNone, mapping.GetAction());
  mapping.SetDisplayField(nullptr);
  EXPECT_EQ("{F}", mapping.GetID()) << "none keeps what was taken over";
  EXPECT_EQ(nullptr, mapping.GetDisplayField());
}

TEST(FieldMapping, ReferencesReadAsNoneOnceTheirTargetsAreGone) {
  TNumberToNameMapping mapping;
  // The copy lives outside the block, as does the mapping, so that both outlast the data set and
  // the catalogue field.
  auto copy = std::make_unique<TNumberToNameMapping>();
  {
    auto data = std::make_shared<TImportDataSet>(std::vector<std::string>{"Price"});
    data->AppendRow({std::string("12.5")});
    data->First();
    TDisplayFieldData field;
    mapping.SetDisplayField(&field);
    mapping.SetMappedField(data->FindField("price"));
    // The name comes from the column, not from the text searched for, hence the capital letter.
    EXPECT_EQ("Price", mapping.GetFieldName());
    copy->Assign(mapping);
    EXPECT_EQ(mapping.GetMappedField(), copy->GetMappedField()) << "shared, not copied";
    EXPECT_EQ(&field, copy->GetDisplayField());

    TQuilData record;
    // The text 12.5 is read with the default format settings, so the test relies on a point as the
    // decimal separator.
    mapping.AssignValue(record, FormatSettings());
    EXPECT_EQ("12.5", record.GetName());
    data->AppendRow({std::string("n/a")});
    // Appending does not move the cursor. Only this step makes the second row current, and the
    // mapping then reads "n/a" through the same field.
    data->Next();
    // The mapping's own exception is caught here as EConvertError, so callers can handle both by
    // that type.
    EXPECT_THROW(mapping.AssignValue(record, FormatSettings()), EConvertError);
  }
  EXPECT_EQ(nullptr, mapping.GetDisplayField());
  EXPECT_EQ(nullptr, copy->GetDisplayField());
  // Both the mapping and its copy refer to the field by then, yet neither reference keeps the data
  // set's column usable. The field name below survives because it is held as text.
  EXPECT_EQ(nullptr, mapping.GetMappedField());
  EXPECT_EQ("Price", mapping.GetFieldName());
}

TEST(FieldMapping, HeldFieldOutlivesItsDataSetEmpty) {
  // The field is held by a shared pointer and outlives its table. The data set must detach it when
  // destroyed, or the reads below would go to freed rows.
  TImportFieldPtr held;
  {
    TImportDataSet data({"A"});
    data.AppendRow({std::string("v")});
    held = data.FindField("A");
  }
  EXPECT_EQ(nullptr, held->GetDataSet());
  EXPECT_TRUE(held->IsNull());
  EXPECT_EQ("", held->GetAsString());
}

TEST(FieldMapping, SurvivesXmlAndClone) {
  TNumberToNameMapping mapping;
  mapping.SetID("{F}");
  mapping.SetFieldName("Price");
  mapping.SetFieldType(TQueryFieldType::qfCurrency);
  TXmlSerializer w;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(mapping, w));
  TNumberToNameMapping read;
  TXmlSerializer r;
  r.SetXml(w.GetXml());
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(read, r));
  EXPECT_EQ("{F}", read.GetID());
  EXPECT_EQ("Price", read.GetFieldName());
  TNumberToNameMapping clone;
  // This copy is made by Assign, so it checks a different path from the XML read above.
  clone.Assign(mapping);
  EXPECT_TRUE(clone.IsStateEqualTo(mapping));
  EXPECT_EQ(TQueryFieldType::qfCurrency, clone.GetFieldType());
}

} // namespace

QUIL_DEFINE_CLASSES(TNumberToNameMapping);

} // namespace quil
