/*
 * Keeps a table in memory as rows of variants, one value per field definition and in the same
 * order. Definitions come first, then CreateDataSet opens the table. Changes go through Append or
 * Edit, SetFieldValue and Post, with one buffer row kept apart from the stored rows until Post
 * moves it in or Cancel drops it. Navigation and Delete need the browse state, so a pending buffer
 * has to be posted or cancelled first. Row states and a count of deleted rows form the change log.
 * SaveToStream and LoadFromStream share one byte layout and have to change together.
 */
#include "datamodel/assets/customvalues/MemDataSet.h"

#include <bit>
#include <cstring>

#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

constexpr char CMagic[4] = {'Q', 'M', 'D', 'S'};
constexpr std::uint8_t CVersion = 1;
// These numbers go into the stream as the tag byte before a value, so a new tag belongs at the
// end; reordering would make stored values read as other types.
enum class TTag : std::uint8_t { tNull, tString, tBoolean, tDouble, tCurrency };

// Writes the low byte first whatever the byte order of the machine: 258 goes out as 2, 1 and six
// zero bytes, and TReader::U64 puts it together the same way.
void WriteU64(TStream& AStream, std::uint64_t AValue) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(AValue >> (8 * i));
  AStream.WriteBuffer(bytes, 8);
}
void WriteU32(TStream& AStream, std::uint32_t AValue) {
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<std::uint8_t>(AValue >> (8 * i));
  AStream.WriteBuffer(bytes, 4);
}
void WriteU8(TStream& AStream, std::uint8_t AValue) {
  AStream.WriteBuffer(&AValue, 1);
}
void WriteText(TStream& AStream, std::string_view AText) {
  WriteU32(AStream, static_cast<std::uint32_t>(AText.size()));
  AStream.WriteBuffer(AText);
}

// Reads within what the stream holds, so a forged count cannot make it allocate beyond it.
class TReader {
public:
  explicit TReader(TStream& AStream) : FStream(AStream), FLeft(AStream.GetSize() - AStream.GetPosition()) {}
  void Bytes(void* ABuffer, std::int64_t ACount) {
    if (ACount > FLeft)
      throw EReadError("The table ends before its data");
    FStream.ReadBuffer(ABuffer, ACount);
    FLeft -= ACount;
  }
  std::uint8_t U8() {
    std::uint8_t value;
    Bytes(&value, 1);
    return value;
  }
  std::uint32_t U32() {
    std::uint8_t bytes[4];
    Bytes(bytes, 4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value |= std::uint32_t{bytes[i]} << (8 * i);
    return value;
  }
  std::uint64_t U64() {
    std::uint8_t bytes[8];
    Bytes(bytes, 8);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
      value |= std::uint64_t{bytes[i]} << (8 * i);
    return value;
  }
  std::string Text() {
    const std::uint32_t size = U32();
    if (size > TMemDataSet::MaxTextBytes || size > FLeft)
      throw EReadError("A text of the table is too long");
    std::string text(size, '\0');
    Bytes(text.data(), size);
    return text;
  }
  // AMinBytesEach is the least one entry can take up, so a count is refused when the rest of the
  // stream could not hold it: with 100 bytes left and 4 per entry, 25 passes and 26 raises.
  std::uint32_t Count(std::size_t AMax, std::size_t AMinBytesEach) {
    const std::uint32_t count = U32();
    if (count > AMax || count * AMinBytesEach > static_cast<std::uint64_t>(FLeft))
      throw EReadError("The table holds more entries than allowed");
    return count;
  }

private:
  TStream& FStream;
  std::int64_t FLeft;
};

} // namespace

void TMemDataSet::AddFieldDef(TDataFieldDef ADef) {
  // Rows hold their values by definition index, so a field added to an open table would leave the
  // existing rows one value short.
  if (Active())
    throw EDataSetError("Fields cannot be added to an open table");
  if (ADef.Name.empty() || FindField(ADef.Name) >= 0)
    throw EDataSetError::CreateFmt("Duplicate or empty field name '{}'", ADef.Name);
  if (FDefs.size() >= MaxFields)
    throw EDataSetError("Too many fields");
  FDefs.push_back(std::move(ADef));
}

void TMemDataSet::CreateDataSet() {
  FRows.clear();
  FDeletedCount = 0;
  FCursor = 0;
  FEof = true;
  FState = TState::dsBrowse;
}

void TMemDataSet::CheckActive() const {
  if (!Active())
    throw EDataSetError("The table is not open");
}

void TMemDataSet::CheckBrowse() const {
  CheckActive();
  if (FState != TState::dsBrowse)
    throw EDataSetError("The table is in edit or insert mode");
}

void TMemDataSet::SetRecNo(int AValue) {
  CheckBrowse();
  if (FRows.empty())
    return;
  if (AValue < 1 || AValue > RecordCount())
    throw EDataSetError::CreateFmt("Row {} out of range", AValue);
  FCursor = AValue - 1;
  FEof = false;
}

void TMemDataSet::First() {
  CheckBrowse();
  FCursor = 0;
  FEof = FRows.empty();
}

// The cursor stays on the last row at the end: with 3 rows, the third call after First leaves
// FCursor at 2 and only sets FEof. A loop has to test Eof, not RecNo.
void TMemDataSet::Next() {
  CheckBrowse();
  if (FCursor + 1 < RecordCount())
    ++FCursor;
  else
    FEof = true;
}

int TMemDataSet::FindField(std::string_view AName) const noexcept {
  for (std::size_t i = 0; i < FDefs.size(); ++i)
    if (SameText(FDefs[i].Name, AName))
      return static_cast<int>(i);
  return -1;
}

int TMemDataSet::FieldIndex(std::string_view AName) const {
  const int index = FindField(AName);
  if (index < 0)
    throw EDataSetError::CreateFmt("Field '{}' not found", AName);
  return index;
}

const TMemDataSet::TRow* TMemDataSet::CurrentRow() const noexcept {
  if (FState == TState::dsEdit || FState == TState::dsInsert)
    return &FBuffer;
  return FRows.empty() ? nullptr : &FRows[FCursor];
}

// During an edit or insert this reads the buffer, so values not yet posted are seen. An empty
// table gives the static null, but an unknown field name raises even then, as the index is looked
// up first.
const TVariant& TMemDataSet::FieldValue(std::string_view AName) const {
  static const TVariant null = TVariant::Null();
  CheckActive();
  const int index = FieldIndex(AName);
  const TRow* row = CurrentRow();
  return row ? row->Values[index] : null;
}

TVariant TMemDataSet::Converted(const TDataFieldDef& ADef, const TVariant& AValue) const {
  if (AValue.IsEmptyOrNull())
    return TVariant::Null();
  switch (ADef.DataType) {
  case TDataFieldType::ftString: {
    std::string text = AValue.AsString();
    // With Size 4, "abcdef" is stored as "abcd"; a Size of 0 sets no limit. A memo raises instead
    // of being cut.
    if (ADef.Size > 0 && text.size() > static_cast<std::size_t>(ADef.Size))
      text.resize(ADef.Size);
    return text;
  }
  case TDataFieldType::ftMemo: {
    std::string text = AValue.AsString();
    // TReader::Text applies the same limit, so a memo accepted here is not refused for its length
    // when the table is loaded again.
    if (text.size() > MaxTextBytes)
      throw EDataSetError::CreateFmt("Value of '{}' too long", ADef.Name);
    return text;
  }
  case TDataFieldType::ftBoolean:
    return AValue.AsBoolean();
  case TDataFieldType::ftBCD:
    return AValue.AsCurrency();
  case TDataFieldType::ftFloat:
    return AValue.AsDouble();
  }
  return TVariant::Null();
}

void TMemDataSet::SetFieldValue(std::string_view AName, const TVariant& AValue) {
  if (FState != TState::dsEdit && FState != TState::dsInsert)
    throw EDataSetError("The table is not in edit or insert mode");
  const int index = FieldIndex(AName);
  FBuffer.Values[index] = Converted(FDefs[index], AValue);
}

void TMemDataSet::Append() {
  CheckBrowse();
  FBuffer.Values.assign(FDefs.size(), TVariant::Null());
  FBuffer.State = TRowState::rsInserted;
  FState = TState::dsInsert;
}

void TMemDataSet::Edit() {
  CheckBrowse();
  if (FRows.empty())
    throw EDataSetError("No row to edit");
  FBuffer.Values = FRows[FCursor].Values;
  FBuffer.State = FRows[FCursor].State;
  FState = TState::dsEdit;
}

void TMemDataSet::Post() {
  if (FState != TState::dsEdit && FState != TState::dsInsert)
    return;
  // Checked before anything is stored, so a raise leaves buffer and state as they were, and the
  // caller can fill in the field and post again, or cancel.
  for (std::size_t i = 0; i < FDefs.size(); ++i)
    if (FDefs[i].Required && FBuffer.Values[i].IsNull())
      throw EDataSetError::CreateFmt("Field '{}' must have a value", FDefs[i].Name);
  if (FState == TState::dsInsert) {
    if (FRows.size() >= MaxRows)
      throw EDataSetError("Too many rows");
    FRows.push_back(std::move(FBuffer));
    FCursor = RecordCount() - 1;
  } else {
    TRow& row = FRows[FCursor];
    // Posting equal values does not mark the row. An inserted row stays inserted when it is
    // edited, so ChangeCount counts it once and Delete can drop it without a trace.
    const bool changed = row.Values != FBuffer.Values;
    row.Values = std::move(FBuffer.Values);
    if (changed && row.State == TRowState::rsUnchanged)
      row.State = TRowState::rsModified;
  }
  FBuffer = {};
  FEof = false;
  FState = TState::dsBrowse;
  // Comes last, when the posted row is current and the table is back in browse state, so the
  // handler can move the cursor. An edit that changed nothing gets here too.
  if (AfterPost)
    AfterPost(*this);
}

void TMemDataSet::Cancel() {
  if (FState == TState::dsEdit || FState == TState::dsInsert) {
    FBuffer = {};
    FState = TState::dsBrowse;
  }
}

void TMemDataSet::Delete() {
  CheckBrowse();
  if (FRows.empty())
    throw EDataSetError("No row to delete");
  // A row inserted since the last merge leaves no trace in the log: inserting one row and deleting
  // it again gives a ChangeCount of 0.
  if (FRows[FCursor].State != TRowState::rsInserted)
    ++FDeletedCount;
  FRows.erase(FRows.begin() + FCursor);
  // Deleting the last of 3 rows moves FCursor from 2 to 1; elsewhere it keeps its number and so
  // points at the row that moved up.
  if (FCursor >= RecordCount())
    FCursor = std::max(0, RecordCount() - 1);
  FEof = FRows.empty();
}

void TMemDataSet::EmptyDataSet() {
  CheckActive();
  // A pending edit refers to a row that is about to go. Without this the table would stay in edit
  // state, and a later Post would write to a missing row.
  Cancel();
  for (const TRow& row : FRows)
    if (row.State != TRowState::rsInserted)
      ++FDeletedCount;
  FRows.clear();
  FCursor = 0;
  FEof = true;
}

void TMemDataSet::MergeChangeLog() {
  for (TRow& row : FRows)
    row.State = TRowState::rsUnchanged;
  FDeletedCount = 0;
}

int TMemDataSet::ChangeCount() const noexcept {
  int count = FDeletedCount;
  for (const TRow& row : FRows)
    if (row.State != TRowState::rsUnchanged)
      ++count;
  return count;
}

TMemDataSet::TRowState TMemDataSet::RowState() const {
  const TRow* row = CurrentRow();
  if (!row)
    throw EDataSetError("No current row");
  return row->State;
}

// Only posted rows are written; a pending buffer is left out. A value carries its own tag rather
// than relying on the column type, so null can be stored in any column.
void TMemDataSet::SaveToStream(TStream& AStream) const {
  AStream.WriteBuffer(CMagic, 4);
  WriteU8(AStream, CVersion);
  WriteU32(AStream, static_cast<std::uint32_t>(FDefs.size()));
  for (const TDataFieldDef& def : FDefs) {
    WriteText(AStream, def.Name);
    WriteU8(AStream, static_cast<std::uint8_t>(def.DataType));
    WriteU32(AStream, static_cast<std::uint32_t>(def.Size));
    WriteU32(AStream, static_cast<std::uint32_t>(def.Precision));
    WriteU8(AStream, def.Required ? 1 : 0);
  }
  WriteU32(AStream, static_cast<std::uint32_t>(FRows.size()));
  for (const TRow& row : FRows) {
    WriteU8(AStream, static_cast<std::uint8_t>(row.State));
    for (const TVariant& value : row.Values) {
      switch (value.VarType()) {
      case TVarType::varString:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tString));
        WriteText(AStream, value.AsString());
        break;
      case TVarType::varBoolean:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tBoolean));
        WriteU8(AStream, value.AsBoolean() ? 1 : 0);
        break;
      case TVarType::varDouble:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tDouble));
        WriteU64(AStream, std::bit_cast<std::uint64_t>(value.AsDouble()));
        break;
      case TVarType::varCurrency:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tCurrency));
        WriteU64(AStream, static_cast<std::uint64_t>(value.AsCurrency().Raw()));
        break;
      default:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tNull));
        break;
      }
    }
  }
}

void TMemDataSet::LoadFromStream(TStream& AStream) {
  TReader reader(AStream);
  char magic[4];
  reader.Bytes(magic, 4);
  if (std::memcmp(magic, CMagic, 4) != 0 || reader.U8() != CVersion)
    throw EReadError("The stream holds no table");
  TMemDataSet table;
  // 14 is the least a definition takes up: 4 bytes of name length, 1 of type, 4 of size, 4 of
  // precision and 1 for Required.
  const std::uint32_t fieldCount = reader.Count(MaxFields, 14);
  for (std::uint32_t i = 0; i < fieldCount; ++i) {
    TDataFieldDef def;
    def.Name = reader.Text();
    const std::uint8_t type = reader.U8();
    // ftFloat has to stay the last enumerator for this test to accept every type; the same holds
    // for rsModified in the row state test below.
    if (type > static_cast<std::uint8_t>(TDataFieldType::ftFloat))
      throw EReadError("Unknown field type in the table");
    def.DataType = static_cast<TDataFieldType>(type);
    def.Size = static_cast<std::int32_t>(reader.U32());
    def.Precision = static_cast<std::int32_t>(reader.U32());
    def.Required = reader.U8() != 0;
    try {
      table.AddFieldDef(std::move(def));
    } catch (const EDataSetError& e) {
      throw EReadError(e.Message());
    }
  }
  // Has to follow the definitions, since AddFieldDef refuses an open table, and precede the rows,
  // since it clears them.
  table.CreateDataSet();
  // A row needs at least its state byte and one tag byte per field, so 4 bytes with 3 fields. The
  // check also bounds the reserve below.
  const std::uint32_t rowCount = reader.Count(MaxRows, 1 + fieldCount);
  table.FRows.reserve(rowCount);
  for (std::uint32_t r = 0; r < rowCount; ++r) {
    TRow row;
    const std::uint8_t state = reader.U8();
    if (state > static_cast<std::uint8_t>(TRowState::rsModified))
      throw EReadError("Unknown row state in the table");
    row.State = static_cast<TRowState>(state);
    row.Values.reserve(fieldCount);
    for (std::uint32_t f = 0; f < fieldCount; ++f) {
      switch (static_cast<TTag>(reader.U8())) {
      case TTag::tNull:
        row.Values.push_back(TVariant::Null());
        break;
      case TTag::tString:
        row.Values.emplace_back(reader.Text());
        break;
      case TTag::tBoolean:
        row.Values.emplace_back(reader.U8() != 0);
        break;
      case TTag::tDouble:
        row.Values.emplace_back(std::bit_cast<double>(reader.U64()));
        break;
      case TTag::tCurrency:
        row.Values.emplace_back(TCurrency::FromRaw(static_cast<std::int64_t>(reader.U64())));
        break;
      default:
        throw EReadError("Unknown value in the table");
      }
    }
    table.FRows.push_back(std::move(row));
  }
  // All reading is done by now, so a raise above has touched only the local table. AfterPost stays
  // as set; a pending edit and the old deleted count are dropped.
  FDefs = std::move(table.FDefs);
  FRows = std::move(table.FRows);
  FBuffer = {};
  FDeletedCount = 0;
  FCursor = 0;
  FEof = FRows.empty();
  FState = TState::dsBrowse;
}

} // namespace quil
