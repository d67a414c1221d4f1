#include "datamodel/assets/customvalues/MemDataSet.h"

#include <bit>
#include <cstring>

#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

constexpr char CMagic[4] = {'Q', 'M', 'D', 'S'};
constexpr std::uint8_t CVersion = 1;
enum class TTag : std::uint8_t { tNull, tString, tBoolean, tDouble, tCurrency };

void WriteU64(TStream &AStream, std::uint64_t AValue) {
  std::uint8_t LBytes[8];
  for (int i = 0; i < 8; ++i)
    LBytes[i] = static_cast<std::uint8_t>(AValue >> (8 * i));
  AStream.WriteBuffer(LBytes, 8);
}
void WriteU32(TStream &AStream, std::uint32_t AValue) {
  std::uint8_t LBytes[4];
  for (int i = 0; i < 4; ++i)
    LBytes[i] = static_cast<std::uint8_t>(AValue >> (8 * i));
  AStream.WriteBuffer(LBytes, 4);
}
void WriteU8(TStream &AStream, std::uint8_t AValue) {
  AStream.WriteBuffer(&AValue, 1);
}
void WriteText(TStream &AStream, std::string_view AText) {
  WriteU32(AStream, static_cast<std::uint32_t>(AText.size()));
  AStream.WriteBuffer(AText);
}

// Reads within what the stream holds, so a forged count cannot make it allocate beyond it.
class TReader {
public:
  explicit TReader(TStream &AStream)
      : FStream(AStream), FLeft(AStream.GetSize() - AStream.GetPosition()) {}
  void Bytes(void *ABuffer, std::int64_t ACount) {
    if (ACount > FLeft)
      throw EReadError("The table ends before its data");
    FStream.ReadBuffer(ABuffer, ACount);
    FLeft -= ACount;
  }
  std::uint8_t U8() {
    std::uint8_t LValue;
    Bytes(&LValue, 1);
    return LValue;
  }
  std::uint32_t U32() {
    std::uint8_t LBytes[4];
    Bytes(LBytes, 4);
    std::uint32_t LValue = 0;
    for (int i = 0; i < 4; ++i)
      LValue |= std::uint32_t{LBytes[i]} << (8 * i);
    return LValue;
  }
  std::uint64_t U64() {
    std::uint8_t LBytes[8];
    Bytes(LBytes, 8);
    std::uint64_t LValue = 0;
    for (int i = 0; i < 8; ++i)
      LValue |= std::uint64_t{LBytes[i]} << (8 * i);
    return LValue;
  }
  std::string Text() {
    const std::uint32_t LSize = U32();
    if (LSize > TMemDataSet::MaxTextBytes || LSize > FLeft)
      throw EReadError("A text of the table is too long");
    std::string LText(LSize, '\0');
    Bytes(LText.data(), LSize);
    return LText;
  }
  std::uint32_t Count(std::size_t AMax, std::size_t AMinBytesEach) {
    const std::uint32_t LCount = U32();
    if (LCount > AMax || LCount * AMinBytesEach > static_cast<std::uint64_t>(FLeft))
      throw EReadError("The table holds more entries than allowed");
    return LCount;
  }

private:
  TStream &FStream;
  std::int64_t FLeft;
};

} // namespace

void TMemDataSet::AddFieldDef(TDataFieldDef ADef) {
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
  const int LIndex = FindField(AName);
  if (LIndex < 0)
    throw EDataSetError::CreateFmt("Field '{}' not found", AName);
  return LIndex;
}

const TMemDataSet::TRow *TMemDataSet::CurrentRow() const noexcept {
  if (FState == TState::dsEdit || FState == TState::dsInsert)
    return &FBuffer;
  return FRows.empty() ? nullptr : &FRows[FCursor];
}

const TVariant &TMemDataSet::FieldValue(std::string_view AName) const {
  static const TVariant LNull = TVariant::Null();
  CheckActive();
  const int LIndex = FieldIndex(AName);
  const TRow *LRow = CurrentRow();
  return LRow ? LRow->Values[LIndex] : LNull;
}

TVariant TMemDataSet::Converted(const TDataFieldDef &ADef, const TVariant &AValue) const {
  if (AValue.IsEmptyOrNull())
    return TVariant::Null();
  switch (ADef.DataType) {
  case TDataFieldType::ftString: {
    std::string LText = AValue.AsString();
    if (ADef.Size > 0 && LText.size() > static_cast<std::size_t>(ADef.Size))
      LText.resize(ADef.Size);
    return LText;
  }
  case TDataFieldType::ftMemo: {
    std::string LText = AValue.AsString();
    if (LText.size() > MaxTextBytes)
      throw EDataSetError::CreateFmt("Value of '{}' too long", ADef.Name);
    return LText;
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

void TMemDataSet::SetFieldValue(std::string_view AName, const TVariant &AValue) {
  if (FState != TState::dsEdit && FState != TState::dsInsert)
    throw EDataSetError("The table is not in edit or insert mode");
  const int LIndex = FieldIndex(AName);
  FBuffer.Values[LIndex] = Converted(FDefs[LIndex], AValue);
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
  for (std::size_t i = 0; i < FDefs.size(); ++i)
    if (FDefs[i].Required && FBuffer.Values[i].IsNull())
      throw EDataSetError::CreateFmt("Field '{}' must have a value", FDefs[i].Name);
  if (FState == TState::dsInsert) {
    if (FRows.size() >= MaxRows)
      throw EDataSetError("Too many rows");
    FRows.push_back(std::move(FBuffer));
    FCursor = RecordCount() - 1;
  } else {
    TRow &LRow = FRows[FCursor];
    const bool LChanged = LRow.Values != FBuffer.Values;
    LRow.Values = std::move(FBuffer.Values);
    if (LChanged && LRow.State == TRowState::rsUnchanged)
      LRow.State = TRowState::rsModified;
  }
  FBuffer = {};
  FEof = false;
  FState = TState::dsBrowse;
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
  if (FRows[FCursor].State != TRowState::rsInserted)
    ++FDeletedCount;
  FRows.erase(FRows.begin() + FCursor);
  if (FCursor >= RecordCount())
    FCursor = std::max(0, RecordCount() - 1);
  FEof = FRows.empty();
}

void TMemDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  for (const TRow &LRow : FRows)
    if (LRow.State != TRowState::rsInserted)
      ++FDeletedCount;
  FRows.clear();
  FCursor = 0;
  FEof = true;
}

void TMemDataSet::MergeChangeLog() {
  for (TRow &LRow : FRows)
    LRow.State = TRowState::rsUnchanged;
  FDeletedCount = 0;
}

int TMemDataSet::ChangeCount() const noexcept {
  int LCount = FDeletedCount;
  for (const TRow &LRow : FRows)
    if (LRow.State != TRowState::rsUnchanged)
      ++LCount;
  return LCount;
}

TMemDataSet::TRowState TMemDataSet::RowState() const {
  const TRow *LRow = CurrentRow();
  if (!LRow)
    throw EDataSetError("No current row");
  return LRow->State;
}

void TMemDataSet::SaveToStream(TStream &AStream) const {
  AStream.WriteBuffer(CMagic, 4);
  WriteU8(AStream, CVersion);
  WriteU32(AStream, static_cast<std::uint32_t>(FDefs.size()));
  for (const TDataFieldDef &LDef : FDefs) {
    WriteText(AStream, LDef.Name);
    WriteU8(AStream, static_cast<std::uint8_t>(LDef.DataType));
    WriteU32(AStream, static_cast<std::uint32_t>(LDef.Size));
    WriteU32(AStream, static_cast<std::uint32_t>(LDef.Precision));
    WriteU8(AStream, LDef.Required ? 1 : 0);
  }
  WriteU32(AStream, static_cast<std::uint32_t>(FRows.size()));
  for (const TRow &LRow : FRows) {
    WriteU8(AStream, static_cast<std::uint8_t>(LRow.State));
    for (const TVariant &LValue : LRow.Values) {
      switch (LValue.VarType()) {
      case TVarType::varString:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tString));
        WriteText(AStream, LValue.AsString());
        break;
      case TVarType::varBoolean:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tBoolean));
        WriteU8(AStream, LValue.AsBoolean() ? 1 : 0);
        break;
      case TVarType::varDouble:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tDouble));
        WriteU64(AStream, std::bit_cast<std::uint64_t>(LValue.AsDouble()));
        break;
      case TVarType::varCurrency:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tCurrency));
        WriteU64(AStream, static_cast<std::uint64_t>(LValue.AsCurrency().Raw()));
        break;
      default:
        WriteU8(AStream, static_cast<std::uint8_t>(TTag::tNull));
        break;
      }
    }
  }
}

void TMemDataSet::LoadFromStream(TStream &AStream) {
  TReader LReader(AStream);
  char LMagic[4];
  LReader.Bytes(LMagic, 4);
  if (std::memcmp(LMagic, CMagic, 4) != 0 || LReader.U8() != CVersion)
    throw EReadError("The stream holds no table");
  TMemDataSet LTable;
  const std::uint32_t LFieldCount = LReader.Count(MaxFields, 14);
  for (std::uint32_t i = 0; i < LFieldCount; ++i) {
    TDataFieldDef LDef;
    LDef.Name = LReader.Text();
    const std::uint8_t LType = LReader.U8();
    if (LType > static_cast<std::uint8_t>(TDataFieldType::ftFloat))
      throw EReadError("Unknown field type in the table");
    LDef.DataType = static_cast<TDataFieldType>(LType);
    LDef.Size = static_cast<std::int32_t>(LReader.U32());
    LDef.Precision = static_cast<std::int32_t>(LReader.U32());
    LDef.Required = LReader.U8() != 0;
    try {
      LTable.AddFieldDef(std::move(LDef));
    } catch (const EDataSetError &E) {
      throw EReadError(E.Message());
    }
  }
  LTable.CreateDataSet();
  const std::uint32_t LRowCount = LReader.Count(MaxRows, 1 + LFieldCount);
  LTable.FRows.reserve(LRowCount);
  for (std::uint32_t r = 0; r < LRowCount; ++r) {
    TRow LRow;
    const std::uint8_t LState = LReader.U8();
    if (LState > static_cast<std::uint8_t>(TRowState::rsModified))
      throw EReadError("Unknown row state in the table");
    LRow.State = static_cast<TRowState>(LState);
    LRow.Values.reserve(LFieldCount);
    for (std::uint32_t f = 0; f < LFieldCount; ++f) {
      switch (static_cast<TTag>(LReader.U8())) {
      case TTag::tNull:
        LRow.Values.push_back(TVariant::Null());
        break;
      case TTag::tString:
        LRow.Values.emplace_back(LReader.Text());
        break;
      case TTag::tBoolean:
        LRow.Values.emplace_back(LReader.U8() != 0);
        break;
      case TTag::tDouble:
        LRow.Values.emplace_back(std::bit_cast<double>(LReader.U64()));
        break;
      case TTag::tCurrency:
        LRow.Values.emplace_back(TCurrency::FromRaw(static_cast<std::int64_t>(LReader.U64())));
        break;
      default:
        throw EReadError("Unknown value in the table");
      }
    }
    LTable.FRows.push_back(std::move(LRow));
  }
  FDefs = std::move(LTable.FDefs);
  FRows = std::move(LTable.FRows);
  FBuffer = {};
  FDeletedCount = 0;
  FCursor = 0;
  FEof = FRows.empty();
  FState = TState::dsBrowse;
}

} // namespace quil
