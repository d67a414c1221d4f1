/*
 * Holds the custom-field values of one owner, with a value class for each kind of storage and a
 * container around them. Typed setters and SetValue convert the input, store it and track the edit
 * state and the null flag, which is kept apart from the stored number or text. The container keeps
 * single values in a list and multi-row values in one in-memory data set per table. It subscribes
 * to both, so a change in a value or a posted row marks the container as edited, and it derives
 * the set of used tables from them.
 */
#include "datamodel/assets/customvalues/CustomFieldValue.h"

#include <algorithm>
#include <cmath>

#include "core/data/UlvexCoreUtils.h"
#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "datamodel/assets/customfields/CustomField.h"
#include "datamodel/assets/customfields/CustomFieldUtils.h"
#include "datamodel/assets/reporting/ISO8601Time.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// The largest 64-bit integer has no exact double, so the upper bound is 2^63 itself and is
// excluded with >=, while -2^63 is representable and allowed.
constexpr double CTwoPow63 = 9223372036854775808.0;

// Half to even, as the run time rounds; a number beyond the 64-bit range is refused rather
// than wrapped.
std::int64_t RoundToInt64(double AValue) {
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range test must come before
  // the cast, because casting NaN or a number out of range is undefined behaviour.
  const double rounded = std::nearbyint(AValue);
  if (!std::isfinite(rounded) || rounded >= CTwoPow63 || rounded < -CTwoPow63)
    throw EConvertError::CreateFmt("{} is not a valid 64-bit integer", FloatToStr(AValue));
  return static_cast<std::int64_t>(rounded);
}

// The tolerance is relative to the smaller magnitude, but at least 1e-12. Around 1000000 it is
// 0.000001, so a difference of 0.0000005 still counts as equal; near zero the fixed minimum
// applies.
bool SameValue(double A, double B) noexcept {
  const double epsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
  return A > B ? A - B <= epsilon : B - A <= epsilon;
}

// "," is the decimal separator when the text has one, else ".".
TFormatSettings SeparatorOf(std::string_view AText) {
  // Works on a copy of the settings, so "3,5" can be read as 3.5 without changing the format for
  // other callers.
  TFormatSettings settings = FormatSettings();
  if (AText.find(',') != std::string_view::npos) {
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = '.';
  }
  return settings;
}

bool IsText(const TVariant& AValue) noexcept {
  return AValue.VarType() == TVarType::varString;
}

} // namespace

// ---- TCustomFieldValue

void TCustomFieldValue::SetIsNull(bool AValue) {
  if (FIsNull == AValue)
    return;
  FIsNull = AValue;
  SetAction(TElementAction::eaEdit);
}

void TCustomFieldValue::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // The fields below are copied directly and not through SetIsNull, which would mark the target as
  // edited.
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomFieldValue*>(&ASource)) {
    FFieldType = source->FFieldType;
    FIsNull = source->FIsNull;
    FMaxLength = source->FMaxLength;
  }
}

bool TCustomFieldValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomFieldValue*>(&AObj);
  if (!other)
    return false;
  // Two nulls are equal whatever their types, so a caller that cares about the type must compare
  // the classes itself, as the container does.
  if (FIsNull && other->FIsNull)
    return true;
  return VarSameValue(GetValue(), other->GetValue());
}

// ---- TCustomFieldValueText

void TCustomFieldValueText::SetAsString(const std::string& AValue) {
  if (AValue == FText)
    return;
  std::string text = AValue;
  // The limit counts char units, and 0 or less means no limit. With a limit of 5, "abcdefg" is
  // stored as "abcde".
  if (FMaxLength > 0 && text.size() > static_cast<std::size_t>(FMaxLength))
    text.resize(FMaxLength);
  FText = std::move(text);
  SetAction(TElementAction::eaEdit);
  SetIsNull(false);
}

// The typed getters parse the text on each call and have no fallback value. The typed setters all
// go through SetAsString, so the length limit, the edit mark and the null flag are handled in one
// place.
std::int64_t TCustomFieldValueText::GetAsInt64() const {
  return StrToInt64(FText);
}
void TCustomFieldValueText::SetAsInt64(std::int64_t AValue) {
  SetAsString(IntToStr(AValue));
}
bool TCustomFieldValueText::GetAsBoolean() const {
  return StrToBool(FText);
}
void TCustomFieldValueText::SetAsBoolean(bool AValue) {
  // The second argument asks for the words for true and false instead of numbers.
  SetAsString(BoolToStr(AValue, true));
}
double TCustomFieldValueText::GetAsFloat() const {
  return StrToFloat(FText);
}
void TCustomFieldValueText::SetAsFloat(double AValue) {
  SetAsString(FloatToStr(AValue));
}
TCurrency TCustomFieldValueText::GetCurrency() const {
  return StrToCurr(FText);
}
void TCustomFieldValueText::SetCurrency(TCurrency AValue) {
  SetAsString(CurrToStr(AValue));
}

// Empties the text but leaves the null flag alone; setting a null through SetValue is what makes
// the value null.
void TCustomFieldValueText::ClearValue() {
  if (FText.empty())
    return;
  FText.clear();
  SetAction(TElementAction::eaEdit);
}

TVariant TCustomFieldValueText::GetValue() const {
  return FIsNull ? TVariant::Null() : TVariant(FText);
}

void TCustomFieldValueText::SetValue(const TVariant& AValue) {
  if (AValue.IsNull()) {
    FText.clear();
    SetAction(TElementAction::eaEdit);
    SetIsNull(true);
    return;
  }
  SetAsString(VarToStr(AValue));
}

void TCustomFieldValueText::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomFieldValueText*>(&ASource))
    FText = source->FText;
}

bool TCustomFieldValueText::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomFieldValueText*>(&AObj);
  return other && FText == other->FText;
}

// ---- TCustomFieldValueFloat

bool TCustomFieldValueFloat::IsDateType() const noexcept {
  return FFieldType == TQueryFieldType::qfDateTime || FFieldType == TQueryFieldType::qfDate ||
         FFieldType == TQueryFieldType::qfTime;
}

// IsDateType reads the field type, so the base has to store it first. A null date then holds
// CEmptyDateValue, because 0 is itself a valid point in time.
void TCustomFieldValueFloat::SetFieldType(TQueryFieldType AValue) {
  inherited::SetFieldType(AValue);
  if (FIsNull && IsDateType())
    FNumber = CEmptyDateValue;
}

// Dates and times are stored as a double as well, so only the field type tells how the number has
// to be written.
std::string TCustomFieldValueFloat::GetAsString() const {
  switch (FFieldType) {
  case TQueryFieldType::qfDateTime:
    return DateTimeToStr(FNumber);
  case TQueryFieldType::qfDate:
    return DateToStr(FNumber);
  case TQueryFieldType::qfTime:
    return TimeToStr(FNumber);
  default:
    return FloatToStr(FNumber);
  }
}

void TCustomFieldValueFloat::SetAsString(const std::string& AValue) {
  double number;
  // A plain number is tried first, then a date in the local format, then an XML time. Only the XML
  // form is passed through LocalToUtc, and text that fits none of them leaves the old value in
  // place.
  if (!TryStrToFloat(AValue, number, SeparatorOf(AValue)) && !TryStrToDateTime(AValue, number)) {
    if (!TryXMLTimeToDateTime(AValue, number))
      return;
    number = LocalToUtc(number);
  }
  Change(FNumber, number);
}

std::int64_t TCustomFieldValueFloat::GetAsInt64() const {
  // Throws if the number does not fit into 64 bits, instead of returning a wrapped result.
  return RoundToInt64(FNumber);
}
void TCustomFieldValueFloat::SetAsInt64(std::int64_t AValue) {
  Change(FNumber, static_cast<double>(AValue));
}
void TCustomFieldValueFloat::SetAsBoolean(bool AValue) {
  Change(FNumber, AValue ? 1.0 : 0.0);
}
void TCustomFieldValueFloat::SetAsFloat(double AValue) {
  Change(FNumber, AValue);
}
TCurrency TCustomFieldValueFloat::GetCurrency() const {
  return TCurrency::FromDouble(FNumber);
}
void TCustomFieldValueFloat::SetCurrency(TCurrency AValue) {
  Change(FNumber, AValue.ToDouble());
}

void TCustomFieldValueFloat::ClearValue() {
  if (FNumber == 0)
    return;
  FNumber = 0;
  SetAction(TElementAction::eaEdit);
}

TVariant TCustomFieldValueFloat::GetValue() const {
  if (FIsNull)
    return TVariant::Null();
  // Dates go out as date variants, so that a receiver can tell them from plain numbers.
  return IsDateType() ? TVariant::FromDateTime(FNumber) : TVariant(FNumber);
}

void TCustomFieldValueFloat::SetValue(const TVariant& AValue) {
  if (AValue.IsEmptyOrNull()) {
    SetAction(TElementAction::eaEdit);
    SetIsNull(true);
    FNumber = 0;
    return;
  }
  if (IsText(AValue)) {
    SetAsString(AValue.AsString());
    return;
  }
  // Other kinds of variant are ignored and leave the value as it was.
  if (!AValue.IsNumeric() && AValue.VarType() != TVarType::varDate)
    return;
  const double old = FNumber;
  FNumber = AValue.AsDouble();
  // In a date field CEmptyDateValue stands for "no date", so it turns into null here. Otherwise an
  // edit is recorded only if the number differs by more than the tolerance of SameValue, which
  // keeps rounding noise from counting as a change.
  if (IsDateType() && FNumber == CEmptyDateValue) {
    SetIsNull(true);
  } else if (!SameValue(FNumber, old)) {
    SetAction(TElementAction::eaEdit);
    SetIsNull(false);
  }
}

bool TCustomFieldValueFloat::CanAcceptValue(const TVariant& AValue) const {
  if (AValue.IsNumeric() || AValue.VarType() == TVarType::varDate)
    return true;
  if (!IsText(AValue))
    return false;
  const std::string text = AValue.AsString();
  double number;
  // These are the three parsers of SetAsString in the same order; a format added in one place has
  // to be added in the other.
  return TryStrToFloat(text, number, SeparatorOf(text)) || TryStrToDateTime(text, number) ||
         TryXMLTimeToDateTime(text, number);
}

void TCustomFieldValueFloat::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomFieldValueFloat*>(&ASource))
    FNumber = source->FNumber;
}

// ---- TCustomFieldValueBoolean

std::string TCustomFieldValueBoolean::GetAsString() const {
  return BoolToStr(FFlag, true);
}

void TCustomFieldValueBoolean::SetAsString(const std::string& AValue) {
  // Text that cannot be read as a boolean counts as false, unlike in the numeric classes, which
  // keep the old value.
  Change(FFlag, StrToBoolDef(AValue, false));
}

void TCustomFieldValueBoolean::ClearValue() {
  if (!FFlag)
    return;
  FFlag = false;
  SetAction(TElementAction::eaEdit);
}

TVariant TCustomFieldValueBoolean::GetValue() const {
  return FIsNull ? TVariant::Null() : TVariant(FFlag);
}

void TCustomFieldValueBoolean::SetValue(const TVariant& AValue) {
  bool flag = false;
  // A failed cast is logged and not passed on; flag then stays false and is stored like a regular
  // false.
  try {
    flag = AValue.AsBoolean();
  } catch (const EVariantTypeCastError& e) {
    UlvexLogger()->LogError(e.Message());
  }
  if (flag != FFlag) {
    FFlag = flag;
    SetAction(TElementAction::eaEdit);
  }
  SetIsNull(false);
}

bool TCustomFieldValueBoolean::CanAcceptValue(const TVariant& AValue) const {
  bool flag;
  // Numbers are not accepted, and text only if it can be read as a boolean.
  return AValue.VarType() == TVarType::varBoolean || (IsText(AValue) && TryStrToBool(AValue.AsString(), flag));
}

void TCustomFieldValueBoolean::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomFieldValueBoolean*>(&ASource))
    FFlag = source->FFlag;
}

// ---- TCustomFieldValueInt64

std::string TCustomFieldValueInt64::GetAsString() const {
  return IntToStr(FInteger);
}

void TCustomFieldValueInt64::SetAsString(const std::string& AValue) {
  std::int64_t integer;
  // Text that is no integer is ignored and the old value stays.
  if (TryStrToInt64(AValue, integer))
    Change(FInteger, integer);
}

void TCustomFieldValueInt64::SetAsFloat(double AValue) {
  // RoundToInt64 throws before Change is reached, so a number out of range leaves the old value
  // untouched.
  Change(FInteger, RoundToInt64(AValue));
}

void TCustomFieldValueInt64::ClearValue() {
  if (FInteger == 0)
    return;
  FInteger = 0;
  SetAction(TElementAction::eaEdit);
}

TVariant TCustomFieldValueInt64::GetValue() const {
  return FIsNull ? TVariant::Null() : TVariant(FInteger);
}

void TCustomFieldValueInt64::SetValue(const TVariant& AValue) {
  if (AValue.IsNull()) {
    // A value that is already null returns early and so is not marked as edited again.
    if (FIsNull)
      return;
    FIsNull = true;
    FInteger = 0;
    SetAction(TElementAction::eaEdit);
  } else if (!IsText(AValue)) {
    SetAsInt64(AValue.AsInt64());
  } else if (FFieldType == TQueryFieldType::qfMemory) {
    // Memory sizes may carry a unit, which the plain integer parser would refuse.
    SetMemoryValue(AValue);
  } else {
    SetAsString(AValue.AsString());
  }
}

// Stores a size in kilobytes. "1,5 GB" first becomes "1.5 GB"; the unit gives the factor 1048576
// and is cut off, and 1.5 * 1048576 is stored as 1572864. Without a known unit the number is taken
// as kilobytes already.
void TCustomFieldValueInt64::SetMemoryValue(const TVariant& AValue) {
  std::string text = VarToStr(AValue);
  if (auto comma = text.find(','); comma != std::string::npos)
    text[comma] = '.';
  double factor = 1;
  if (text.size() >= 2) {
    const std::string unit = LowerCase(text.substr(text.size() - 2));
    const struct {
      const char* Unit;
      double Factor;
    } CUnits[] = {{"kb", 1}, {"mb", 1024}, {"gb", 1048576}, {"tb", 1073741824}};
    for (const auto& entry : CUnits)
      if (unit == entry.Unit) {
        factor = entry.Factor;
        text.resize(text.size() - 2);
        break;
      }
  }
  // The comma was replaced above, so the separator is fixed to "." whatever the local settings
  // say.
  TFormatSettings settings = FormatSettings();
  settings.DecimalSeparator = '.';
  // Trim removes the blank left between number and unit. Text that is no number gives 0.
  const double number = StrToFloatDef(Trim(text), 0, settings) * factor;
  const double kilobytes = std::trunc(number);
  // Here a number out of range is ignored and the old value stays, whereas RoundToInt64 throws.
  if (!std::isfinite(kilobytes) || kilobytes >= CTwoPow63 || kilobytes < -CTwoPow63)
    return;
  Change(FInteger, static_cast<std::int64_t>(kilobytes));
}

bool TCustomFieldValueInt64::CanAcceptValue(const TVariant& AValue) const {
  switch (AValue.VarType()) {
  case TVarType::varInt64:
  case TVarType::varBoolean:
  case TVarType::varNull:
    return true;
  case TVarType::varString: {
    std::int64_t integer;
    // A memory field takes any text, because SetMemoryValue has a fallback for text it cannot
    // read.
    return FFieldType == TQueryFieldType::qfMemory || TryStrToInt64(AValue.AsString(), integer);
  }
  default:
    return false;
  }
}

void TCustomFieldValueInt64::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  auto source = dynamic_cast<const TCustomFieldValueInt64*>(&ASource);
  // checked first: a refused source must not leave half its values behind
  if (!source)
    throw EInvalidCast::CreateFmt("Invalid class typecast: {} is no {}", ASource.ClassName(), ClassName());
  inherited::Assign(ASource);
  FInteger = source->FInteger;
}

// ---- TCustomFieldValueCurrency

void TCustomFieldValueCurrency::SetAsString(const std::string& AValue) {
  TCurrency amount;
  if (TryStrToCurr(AValue, amount, SeparatorOf(AValue)))
    Change(FAmount, amount);
}

void TCustomFieldValueCurrency::ClearValue() {
  // Compares the raw integer behind the amount, so no rounding is involved.
  if (FAmount.Raw() == 0)
    return;
  FAmount = {};
  SetAction(TElementAction::eaEdit);
}

TVariant TCustomFieldValueCurrency::GetValue() const {
  return FIsNull ? TVariant::Null() : TVariant(FAmount);
}

void TCustomFieldValueCurrency::SetValue(const TVariant& AValue) {
  // FAmount keeps its old content here; GetValue looks at the null flag first and does not show
  // it.
  if (AValue.IsEmptyOrNull()) {
    SetAction(TElementAction::eaEdit);
    SetIsNull(true);
    return;
  }
  if (IsText(AValue)) {
    SetAsString(AValue.AsString());
    return;
  }
  if (!AValue.IsNumeric())
    return;
  const TCurrency amount = AValue.AsCurrency();
  if (amount == FAmount)
    return;
  FAmount = amount;
  SetAction(TElementAction::eaEdit);
  SetIsNull(false);
}

bool TCustomFieldValueCurrency::CanAcceptValue(const TVariant& AValue) const {
  // A boolean is excluded by its type, so that true cannot become an amount of 1.
  return AValue.IsNumeric() && AValue.VarType() != TVarType::varBoolean;
}

void TCustomFieldValueCurrency::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomFieldValueCurrency*>(&ASource))
    FAmount = source->FAmount;
}

// ---- TCustomFieldValueContainer

TCustomFieldValueContainer::TCustomFieldValueContainer(std::string AKeyFieldName) {
  FKeyFieldName = std::move(AKeyFieldName);
  // The handler captures this, so the container must stay at its address for as long as the
  // subscription lives.
  FValuesSubscription = FSingleFieldValues.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        SingleValuesChanged(AItem, AAction);
      });
}

TCustomFieldValueContainer::~TCustomFieldValueContainer() {
  // Both kinds of subscription end before the members are destroyed; otherwise an event raised
  // while the list is torn down could call into a half-destroyed container.
  FValuesSubscription.Unsubscribe();
  FValueSubscriptions.clear();
}

void TCustomFieldValueContainer::SingleValuesChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto value = dynamic_cast<TCustomFieldValue*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    if (value)
      FValueSubscriptions[value] = value->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); });
    InitUsedTableIds();
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // An item of another class gives a null pointer here, which was never added as a key, so the
    // erase does nothing. The table IDs are rebuilt from scratch because another value may still
    // use the same table.
    FValueSubscriptions.erase(value);
    InitUsedTableIds();
    break;
  case TCollectionChangedAction::caMoved:
  case TCollectionChangedAction::caChanged:
    QuilMarkEdited();
    break;
  default:
    break;
  }
}

// Returns the first match, ignoring letter case, or nullptr. The list still holds the value, so
// the pointer is good only until the value is removed.
TCustomFieldValue* TCustomFieldValueContainer::TryGetSingleFieldValue(std::string_view AFieldId) const {
  for (TCustomFieldValue* value : FSingleFieldValues)
    if (SameText(value->GetID(), AFieldId))
      return value;
  return nullptr;
}

std::set<std::string> TCustomFieldValueContainer::GetUsedFieldIds() const {
  std::set<std::string> ids;
  for (const TCustomFieldValue* value : FSingleFieldValues)
    ids.insert(value->GetID());
  return ids;
}

// The handler belongs to one data set, so each newly created or copied one has to be passed
// through here.
void TCustomFieldValueContainer::WatchDataSet(TMemDataSet& ADataSet) {
  ADataSet.AfterPost = [this](TMemDataSet&) { QuilMarkEdited(); };
}

// Creates the data set on first use. Later calls return the existing one and ignore AFields, so a
// changed field list has no effect until the data set is dropped. The reference becomes invalid
// when the data set is replaced or cleared.
TMemDataSet& TCustomFieldValueContainer::GetMultiFieldValues(const std::string& ATableId,
                                                             std::span<const TCustomField* const> AFields) {
  if (auto found = FMultiFieldValues.find(ATableId); found != FMultiFieldValues.end())
    return *found->second;
  auto dataSet = std::make_unique<TMemDataSet>();
  // Each row names its owner and has an ID of its own; 40 characters leave room for a braced GUID,
  // which has 38.
  dataSet->AddFieldDef({FKeyFieldName, TDataFieldType::ftString, 40});
  dataSet->AddFieldDef({"EntryId", TDataFieldType::ftString, 40});
  for (const TCustomField* field : AFields) {
    // Float is the starting type and stays for numbers, dates, times and memory sizes, which the
    // switch below does not list.
    TDataFieldDef def{CalcFieldSqlColumnName(field->GetID()), TDataFieldType::ftFloat, field->GetMaxLength()};
    switch (field->GetDisplayField().GetFieldType()) {
    case TQueryFieldType::qfString:
    case TQueryFieldType::qfIP:
    case TQueryFieldType::qfSoftwareVersion:
      def.DataType = TDataFieldType::ftString;
      break;
    case TQueryFieldType::qfMemo:
    case TQueryFieldType::qfMacAddress:
      def.DataType = TDataFieldType::ftMemo;
      break;
    case TQueryFieldType::qfBoolean:
      def.DataType = TDataFieldType::ftBoolean;
      break;
    case TQueryFieldType::qfCurrency:
      def.DataType = TDataFieldType::ftBCD;
      break;
    default:
      break;
    }
    // Currency columns hold 19 digits, 4 of them after the decimal point, which leaves 15 before
    // it.
    if (field->GetInputMethod() == TCustomFieldInputMethod::imCurrency) {
      def.Precision = 19;
      def.Size = 4;
    }
    dataSet->AddFieldDef(std::move(def));
  }
  WatchDataSet(*dataSet);
  dataSet->CreateDataSet();
  // Taken before the move, after which dataSet is empty; the object itself stays where it is on
  // the heap.
  TMemDataSet& result = *dataSet;
  AddDataSet(ATableId, std::move(dataSet));
  return result;
}

void TCustomFieldValueContainer::AddDataSet(const std::string& ATableId, std::unique_ptr<TMemDataSet> ADataSet) {
  if (!ADataSet)
    throw EArgumentNilException("AddDataSet needs a table");
  // Has to be asked before the assignment below creates the entry. Replacing a data set thus does
  // not list its table ID twice.
  const bool newJob = !FMultiFieldValues.contains(ATableId);
  FMultiFieldValues[ATableId] = std::move(ADataSet);
  if (newJob)
    FMultiTableIds.Add(ATableId);
  FUsedTableIds.insert(ATableId);
}

void TCustomFieldValueContainer::Clear() {
  FSingleFieldValues.Clear();
  ClearMultiTables();
  // Emptying the list and the tables rebuilds this set along the way, so it is cleared last.
  FUsedTableIds.clear();
}

void TCustomFieldValueContainer::ClearMultiTables() {
  FMultiFieldValues.clear();
  FMultiTableIds.Clear();
  // Tables that single values still refer to stay in the set.
  InitUsedTableIds();
}

void TCustomFieldValueContainer::InitUsedTableIds() {
  FUsedTableIds.clear();
  for (const auto& entry : FMultiFieldValues)
    FUsedTableIds.insert(entry.first);
  for (const TCustomFieldValue* value : FSingleFieldValues)
    FUsedTableIds.insert(value->GetParentId());
}

// Turns the content into that of a new owner: single values are marked as added, and multi-table
// rows are rewritten under the new owner ID with fresh entry IDs.
void TCustomFieldValueContainer::MakeUnique(const std::string& ANewOwnerId) {
  SetID(ANewOwnerId);
  for (TCustomFieldValue* value : FSingleFieldValues)
    value->SetAction(TElementAction::eaAdd);
  for (auto& entry : FMultiFieldValues)
    MakeDataSetUnique(ANewOwnerId, *entry.second);
}

void TCustomFieldValueContainer::MakeDataSetUnique(const std::string& ANewOwnerId, TMemDataSet& ADataSet) {
  if (!ADataSet.Active() || ADataSet.RecordCount() == 0)
    return;
  // the owner column is the one the container was made with, whatever the owner calls its ID
  if (!ADataSet.HasField(FKeyFieldName) || !ADataSet.HasField("EntryId"))
    return;
  ADataSet.DisableControls();
  // The handler is taken away so that the rewritten rows do not each mark the container as edited;
  // both ways out below put it back.
  auto afterPost = std::move(ADataSet.AfterPost);
  ADataSet.AfterPost = nullptr;
  // a failure half-way gives the rows back as they were
  TMemoryStream backup;
  ADataSet.SaveToStream(backup);
  try {
    const int recNo = ADataSet.RecNo();
    // every row is written anew, so that storing the copy inserts rather than updates
    std::vector<std::vector<TVariant>> rows;
    rows.reserve(ADataSet.RecordCount());
    for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
      std::vector<TVariant> row;
      for (const TDataFieldDef& def : ADataSet.FieldDefs())
        row.push_back(ADataSet.FieldValue(def.Name));
      rows.push_back(std::move(row));
    }
    ADataSet.EmptyDataSet();
    // Clears the record of the deletions just made, so that only the insertions below remain as
    // pending changes.
    ADataSet.MergeChangeLog();
    for (auto& row : rows) {
      ADataSet.Append();
      for (std::size_t i = 0; i < row.size(); ++i)
        ADataSet.SetFieldValue(ADataSet.FieldDefs()[i].Name, row[i]);
      // Overwrites the owner and entry ID copied with the row. Three rows thus become three
      // insertions with the same new owner and three different entry IDs.
      ADataSet.SetFieldValue(FKeyFieldName, ANewOwnerId);
      ADataSet.SetFieldValue("EntryId", NewGuidString());
      ADataSet.Post();
    }
    ADataSet.SetRecNo(recNo);
  } catch (...) {
    // A row may still be open after the failure, so it is cancelled before the backup is loaded.
    ADataSet.Cancel();
    backup.SetPosition(0);
    ADataSet.LoadFromStream(backup);
    ADataSet.AfterPost = std::move(afterPost);
    ADataSet.EnableControls();
    throw;
  }
  ADataSet.AfterPost = std::move(afterPost);
  ADataSet.EnableControls();
}

void TCustomFieldValueContainer::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TCustomFieldValueContainer*>(&ASource);
  if (!source)
    return;
  FKeyFieldName = source->FKeyFieldName;
  FHistoryId = source->FHistoryId;
  // Brings the existing list in line with the source; values that are added or removed on the way
  // pass through SingleValuesChanged, which keeps the subscriptions right.
  TCollectionUpdater<TCustomFieldValue>::UpdateSingleList(source->FSingleFieldValues, FSingleFieldValues,
                                                          AllUpdateActions);
  FMultiFieldValues.clear();
  FMultiTableIds.Clear();
  // Follows the ID list and not the map, so the copy lists its tables in the same sequence;
  // IsStateEqualTo compares that list as text.
  for (const std::string& tableId : source->FMultiTableIds) {
    auto found = source->FMultiFieldValues.find(tableId);
    if (found == source->FMultiFieldValues.end())
      continue;
    // The round trip through a stream gives the copy data of its own, so later edits do not reach
    // the source.
    TMemoryStream stream;
    found->second->SaveToStream(stream);
    stream.SetPosition(0);
    auto copy = std::make_unique<TMemDataSet>();
    copy->LoadFromStream(stream);
    WatchDataSet(*copy);
    AddDataSet(tableId, std::move(copy));
  }
  FUsedTableIds = source->FUsedTableIds;
}

void TCustomFieldValueContainer::ResetAction() {
  inherited::ResetAction();
  for (TCustomFieldValue* value : FSingleFieldValues)
    value->ResetAction();
  // Merging the change log makes the current rows the new starting point, with no changes pending.
  for (auto& entry : FMultiFieldValues)
    entry.second->MergeChangeLog();
}

bool TCustomFieldValueContainer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomFieldValueContainer*>(&AObj);
  if (!other || GetID() != other->GetID() || FKeyFieldName != other->FKeyFieldName || FHistoryId != other->FHistoryId ||
      FSingleFieldValues.Count() != other->FSingleFieldValues.Count())
    return false;
  // Values are compared by position, so the same values in another order count as different.
  for (std::size_t i = 0; i < FSingleFieldValues.Count(); ++i) {
    const TCustomFieldValue* A = FSingleFieldValues[i];
    const TCustomFieldValue* B = other->FSingleFieldValues[i];
    // The classes are compared as well, because the base comparison treats two nulls of different
    // types as equal.
    if (A->GetID() != B->GetID() || &A->ClassInfo() != &B->ClassInfo() || !A->IsStateEqualTo(*B))
      return false;
  }
  if (FMultiTableIds.GetText() != other->FMultiTableIds.GetText())
    return false;
  for (const auto& [tableId, dataSet] : FMultiFieldValues) {
    auto found = other->FMultiFieldValues.find(tableId);
    if (found == other->FMultiFieldValues.end())
      return false;
    // Compares the saved form byte by byte, so anything the stream contains counts, not only the
    // visible field values.
    TMemoryStream A, B;
    dataSet->SaveToStream(A);
    found->second->SaveToStream(B);
    if (A.Bytes() != B.Bytes())
      return false;
  }
  return true;
}

QUIL_DEFINE_CLASSES(TCustomFieldValue, TCustomFieldValueText, TCustomFieldValueFloat, TCustomFieldValueBoolean,
                    TCustomFieldValueInt64, TCustomFieldValueCurrency, TCustomFieldValueContainer);

} // namespace quil
