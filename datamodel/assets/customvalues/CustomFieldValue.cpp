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

constexpr double CTwoPow63 = 9223372036854775808.0;

// Half to even, as the run time rounds; a number beyond the 64-bit range is refused rather
// than wrapped.
std::int64_t RoundToInt64(double AValue) {
  const double LRounded = std::nearbyint(AValue);
  if (!std::isfinite(LRounded) || LRounded >= CTwoPow63 || LRounded < -CTwoPow63)
    throw EConvertError::CreateFmt("{} is not a valid 64-bit integer", FloatToStr(AValue));
  return static_cast<std::int64_t>(LRounded);
}

bool SameValue(double A, double B) noexcept {
  const double LEpsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
  return A > B ? A - B <= LEpsilon : B - A <= LEpsilon;
}

// "," is the decimal separator when the text has one, else ".".
TFormatSettings SeparatorOf(std::string_view AText) {
  TFormatSettings LSettings = FormatSettings();
  if (AText.find(',') != std::string_view::npos) {
    LSettings.DecimalSeparator = ',';
    LSettings.ThousandSeparator = '.';
  }
  return LSettings;
}

bool IsText(const TVariant &AValue) noexcept {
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

void TCustomFieldValue::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomFieldValue *>(&ASource)) {
    FFieldType = LSource->FFieldType;
    FIsNull = LSource->FIsNull;
    FMaxLength = LSource->FMaxLength;
  }
}

bool TCustomFieldValue::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TCustomFieldValue *>(&AObj);
  if (!LOther)
    return false;
  if (FIsNull && LOther->FIsNull)
    return true;
  return VarSameValue(GetValue(), LOther->GetValue());
}

// ---- TCustomFieldValueText

void TCustomFieldValueText::SetAsString(const std::string &AValue) {
  if (AValue == FText)
    return;
  std::string LText = AValue;
  if (FMaxLength > 0 && LText.size() > static_cast<std::size_t>(FMaxLength))
    LText.resize(FMaxLength);
  FText = std::move(LText);
  SetAction(TElementAction::eaEdit);
  SetIsNull(false);
}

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

void TCustomFieldValueText::ClearValue() {
  if (FText.empty())
    return;
  FText.clear();
  SetAction(TElementAction::eaEdit);
}

TVariant TCustomFieldValueText::GetValue() const {
  return FIsNull ? TVariant::Null() : TVariant(FText);
}

void TCustomFieldValueText::SetValue(const TVariant &AValue) {
  if (AValue.IsNull()) {
    FText.clear();
    SetAction(TElementAction::eaEdit);
    SetIsNull(true);
    return;
  }
  SetAsString(VarToStr(AValue));
}

void TCustomFieldValueText::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomFieldValueText *>(&ASource))
    FText = LSource->FText;
}

bool TCustomFieldValueText::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TCustomFieldValueText *>(&AObj);
  return LOther && FText == LOther->FText;
}

// ---- TCustomFieldValueFloat

bool TCustomFieldValueFloat::IsDateType() const noexcept {
  return FFieldType == TQueryFieldType::qfDateTime || FFieldType == TQueryFieldType::qfDate ||
         FFieldType == TQueryFieldType::qfTime;
}

void TCustomFieldValueFloat::SetFieldType(TQueryFieldType AValue) {
  inherited::SetFieldType(AValue);
  if (FIsNull && IsDateType())
    FNumber = CEmptyDateValue;
}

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

void TCustomFieldValueFloat::SetAsString(const std::string &AValue) {
  double LNumber;
  if (!TryStrToFloat(AValue, LNumber, SeparatorOf(AValue)) && !TryStrToDateTime(AValue, LNumber)) {
    if (!TryXMLTimeToDateTime(AValue, LNumber))
      return;
    LNumber = LocalToUtc(LNumber);
  }
  Change(FNumber, LNumber);
}

std::int64_t TCustomFieldValueFloat::GetAsInt64() const {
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
  return IsDateType() ? TVariant::FromDateTime(FNumber) : TVariant(FNumber);
}

void TCustomFieldValueFloat::SetValue(const TVariant &AValue) {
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
  if (!AValue.IsNumeric() && AValue.VarType() != TVarType::varDate)
    return;
  const double LOld = FNumber;
  FNumber = AValue.AsDouble();
  if (IsDateType() && FNumber == CEmptyDateValue) {
    SetIsNull(true);
  } else if (!SameValue(FNumber, LOld)) {
    SetAction(TElementAction::eaEdit);
    SetIsNull(false);
  }
}

bool TCustomFieldValueFloat::CanAcceptValue(const TVariant &AValue) const {
  if (AValue.IsNumeric() || AValue.VarType() == TVarType::varDate)
    return true;
  if (!IsText(AValue))
    return false;
  const std::string LText = AValue.AsString();
  double LNumber;
  return TryStrToFloat(LText, LNumber, SeparatorOf(LText)) || TryStrToDateTime(LText, LNumber) ||
         TryXMLTimeToDateTime(LText, LNumber);
}

void TCustomFieldValueFloat::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomFieldValueFloat *>(&ASource))
    FNumber = LSource->FNumber;
}

// ---- TCustomFieldValueBoolean

std::string TCustomFieldValueBoolean::GetAsString() const {
  return BoolToStr(FFlag, true);
}

void TCustomFieldValueBoolean::SetAsString(const std::string &AValue) {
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

void TCustomFieldValueBoolean::SetValue(const TVariant &AValue) {
  bool LFlag = false;
  try {
    LFlag = AValue.AsBoolean();
  } catch (const EVariantTypeCastError &E) {
    UlvexLogger()->LogError(E.Message());
  }
  if (LFlag != FFlag) {
    FFlag = LFlag;
    SetAction(TElementAction::eaEdit);
  }
  SetIsNull(false);
}

bool TCustomFieldValueBoolean::CanAcceptValue(const TVariant &AValue) const {
  bool LFlag;
  return AValue.VarType() == TVarType::varBoolean ||
         (IsText(AValue) && TryStrToBool(AValue.AsString(), LFlag));
}

void TCustomFieldValueBoolean::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomFieldValueBoolean *>(&ASource))
    FFlag = LSource->FFlag;
}

// ---- TCustomFieldValueInt64

std::string TCustomFieldValueInt64::GetAsString() const {
  return IntToStr(FInteger);
}

void TCustomFieldValueInt64::SetAsString(const std::string &AValue) {
  std::int64_t LInteger;
  if (TryStrToInt64(AValue, LInteger))
    Change(FInteger, LInteger);
}

void TCustomFieldValueInt64::SetAsFloat(double AValue) {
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

void TCustomFieldValueInt64::SetValue(const TVariant &AValue) {
  if (AValue.IsNull()) {
    if (FIsNull)
      return;
    FIsNull = true;
    FInteger = 0;
    SetAction(TElementAction::eaEdit);
  } else if (!IsText(AValue)) {
    SetAsInt64(AValue.AsInt64());
  } else if (FFieldType == TQueryFieldType::qfMemory) {
    SetMemoryValue(AValue);
  } else {
    SetAsString(AValue.AsString());
  }
}

void TCustomFieldValueInt64::SetMemoryValue(const TVariant &AValue) {
  std::string LText = VarToStr(AValue);
  if (auto LComma = LText.find(','); LComma != std::string::npos)
    LText[LComma] = '.';
  double LFactor = 1;
  if (LText.size() >= 2) {
    const std::string LUnit = LowerCase(LText.substr(LText.size() - 2));
    const struct {
      const char *Unit;
      double Factor;
    } CUnits[] = {{"kb", 1}, {"mb", 1024}, {"gb", 1048576}, {"tb", 1073741824}};
    for (const auto &LEntry : CUnits)
      if (LUnit == LEntry.Unit) {
        LFactor = LEntry.Factor;
        LText.resize(LText.size() - 2);
        break;
      }
  }
  TFormatSettings LSettings = FormatSettings();
  LSettings.DecimalSeparator = '.';
  const double LNumber = StrToFloatDef(Trim(LText), 0, LSettings) * LFactor;
  const double LKilobytes = std::trunc(LNumber);
  if (!std::isfinite(LKilobytes) || LKilobytes >= CTwoPow63 || LKilobytes < -CTwoPow63)
    return;
  Change(FInteger, static_cast<std::int64_t>(LKilobytes));
}

bool TCustomFieldValueInt64::CanAcceptValue(const TVariant &AValue) const {
  switch (AValue.VarType()) {
  case TVarType::varInt64:
  case TVarType::varBoolean:
  case TVarType::varNull:
    return true;
  case TVarType::varString: {
    std::int64_t LInteger;
    return FFieldType == TQueryFieldType::qfMemory || TryStrToInt64(AValue.AsString(), LInteger);
  }
  default:
    return false;
  }
}

void TCustomFieldValueInt64::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  auto LSource = dynamic_cast<const TCustomFieldValueInt64 *>(&ASource);
  // checked first: a refused source must not leave half its values behind
  if (!LSource)
    throw EInvalidCast::CreateFmt("Invalid class typecast: {} is no {}", ASource.ClassName(),
                                  ClassName());
  inherited::Assign(ASource);
  FInteger = LSource->FInteger;
}

// ---- TCustomFieldValueCurrency

void TCustomFieldValueCurrency::SetAsString(const std::string &AValue) {
  TCurrency LAmount;
  if (TryStrToCurr(AValue, LAmount, SeparatorOf(AValue)))
    Change(FAmount, LAmount);
}

void TCustomFieldValueCurrency::ClearValue() {
  if (FAmount.Raw() == 0)
    return;
  FAmount = {};
  SetAction(TElementAction::eaEdit);
}

TVariant TCustomFieldValueCurrency::GetValue() const {
  return FIsNull ? TVariant::Null() : TVariant(FAmount);
}

void TCustomFieldValueCurrency::SetValue(const TVariant &AValue) {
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
  const TCurrency LAmount = AValue.AsCurrency();
  if (LAmount == FAmount)
    return;
  FAmount = LAmount;
  SetAction(TElementAction::eaEdit);
  SetIsNull(false);
}

bool TCustomFieldValueCurrency::CanAcceptValue(const TVariant &AValue) const {
  return AValue.IsNumeric() && AValue.VarType() != TVarType::varBoolean;
}

void TCustomFieldValueCurrency::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomFieldValueCurrency *>(&ASource))
    FAmount = LSource->FAmount;
}

// ---- TCustomFieldValueContainer

TCustomFieldValueContainer::TCustomFieldValueContainer(std::string AKeyFieldName) {
  FKeyFieldName = std::move(AKeyFieldName);
  FValuesSubscription = FSingleFieldValues.OnChanged().Subscribe(
      [this](TObjectListBase &, TObject *AItem, TCollectionChangedAction AAction) {
        SingleValuesChanged(AItem, AAction);
      });
}

TCustomFieldValueContainer::~TCustomFieldValueContainer() {
  FValuesSubscription.Unsubscribe();
  FValueSubscriptions.clear();
}

void TCustomFieldValueContainer::SingleValuesChanged(TObject *AItem,
                                                     TCollectionChangedAction AAction) {
  auto LValue = dynamic_cast<TCustomFieldValue *>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    if (LValue)
      FValueSubscriptions[LValue] =
          LValue->GetOnChanged().Subscribe([this](TObject *) { QuilMarkEdited(); });
    InitUsedTableIds();
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FValueSubscriptions.erase(LValue);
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

TCustomFieldValue *
TCustomFieldValueContainer::TryGetSingleFieldValue(std::string_view AFieldId) const {
  for (TCustomFieldValue *LValue : FSingleFieldValues)
    if (SameText(LValue->GetID(), AFieldId))
      return LValue;
  return nullptr;
}

std::set<std::string> TCustomFieldValueContainer::GetUsedFieldIds() const {
  std::set<std::string> LIds;
  for (const TCustomFieldValue *LValue : FSingleFieldValues)
    LIds.insert(LValue->GetID());
  return LIds;
}

void TCustomFieldValueContainer::WatchDataSet(TMemDataSet &ADataSet) {
  ADataSet.AfterPost = [this](TMemDataSet &) { QuilMarkEdited(); };
}

TMemDataSet &
TCustomFieldValueContainer::GetMultiFieldValues(const std::string &ATableId,
                                                std::span<const TCustomField *const> AFields) {
  if (auto LFound = FMultiFieldValues.find(ATableId); LFound != FMultiFieldValues.end())
    return *LFound->second;
  auto LDataSet = std::make_unique<TMemDataSet>();
  LDataSet->AddFieldDef({FKeyFieldName, TDataFieldType::ftString, 40});
  LDataSet->AddFieldDef({"EntryId", TDataFieldType::ftString, 40});
  for (const TCustomField *LField : AFields) {
    TDataFieldDef LDef{CalcFieldSqlColumnName(LField->GetID()), TDataFieldType::ftFloat,
                       LField->GetMaxLength()};
    switch (LField->GetDisplayField().GetFieldType()) {
    case TQueryFieldType::qfString:
    case TQueryFieldType::qfIP:
    case TQueryFieldType::qfSoftwareVersion:
      LDef.DataType = TDataFieldType::ftString;
      break;
    case TQueryFieldType::qfMemo:
    case TQueryFieldType::qfMacAddress:
      LDef.DataType = TDataFieldType::ftMemo;
      break;
    case TQueryFieldType::qfBoolean:
      LDef.DataType = TDataFieldType::ftBoolean;
      break;
    case TQueryFieldType::qfCurrency:
      LDef.DataType = TDataFieldType::ftBCD;
      break;
    default:
      break;
    }
    if (LField->GetInputMethod() == TCustomFieldInputMethod::imCurrency) {
      LDef.Precision = 19;
      LDef.Size = 4;
    }
    LDataSet->AddFieldDef(std::move(LDef));
  }
  WatchDataSet(*LDataSet);
  LDataSet->CreateDataSet();
  TMemDataSet &LResult = *LDataSet;
  AddDataSet(ATableId, std::move(LDataSet));
  return LResult;
}

void TCustomFieldValueContainer::AddDataSet(const std::string &ATableId,
                                            std::unique_ptr<TMemDataSet> ADataSet) {
  if (!ADataSet)
    throw EArgumentNilException("AddDataSet needs a table");
  const bool LNew = !FMultiFieldValues.contains(ATableId);
  FMultiFieldValues[ATableId] = std::move(ADataSet);
  if (LNew)
    FMultiTableIds.Add(ATableId);
  FUsedTableIds.insert(ATableId);
}

void TCustomFieldValueContainer::Clear() {
  FSingleFieldValues.Clear();
  ClearMultiTables();
  FUsedTableIds.clear();
}

void TCustomFieldValueContainer::ClearMultiTables() {
  FMultiFieldValues.clear();
  FMultiTableIds.Clear();
  InitUsedTableIds();
}

void TCustomFieldValueContainer::InitUsedTableIds() {
  FUsedTableIds.clear();
  for (const auto &LEntry : FMultiFieldValues)
    FUsedTableIds.insert(LEntry.first);
  for (const TCustomFieldValue *LValue : FSingleFieldValues)
    FUsedTableIds.insert(LValue->GetParentId());
}

void TCustomFieldValueContainer::MakeUnique(const std::string &ANewOwnerId) {
  SetID(ANewOwnerId);
  for (TCustomFieldValue *LValue : FSingleFieldValues)
    LValue->SetAction(TElementAction::eaAdd);
  for (auto &LEntry : FMultiFieldValues)
    MakeDataSetUnique(ANewOwnerId, *LEntry.second);
}

void TCustomFieldValueContainer::MakeDataSetUnique(const std::string &ANewOwnerId,
                                                   TMemDataSet &ADataSet) {
  if (!ADataSet.Active() || ADataSet.RecordCount() == 0)
    return;
  // the owner column is the one the container was made with, whatever the owner calls its ID
  if (!ADataSet.HasField(FKeyFieldName) || !ADataSet.HasField("EntryId"))
    return;
  ADataSet.DisableControls();
  auto LAfterPost = std::move(ADataSet.AfterPost);
  ADataSet.AfterPost = nullptr;
  // a failure half-way gives the rows back as they were
  TMemoryStream LBackup;
  ADataSet.SaveToStream(LBackup);
  try {
    const int LRecNo = ADataSet.RecNo();
    // every row is written anew, so that storing the copy inserts rather than updates
    std::vector<std::vector<TVariant>> LRows;
    LRows.reserve(ADataSet.RecordCount());
    for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
      std::vector<TVariant> LRow;
      for (const TDataFieldDef &LDef : ADataSet.FieldDefs())
        LRow.push_back(ADataSet.FieldValue(LDef.Name));
      LRows.push_back(std::move(LRow));
    }
    ADataSet.EmptyDataSet();
    ADataSet.MergeChangeLog();
    for (auto &LRow : LRows) {
      ADataSet.Append();
      for (std::size_t i = 0; i < LRow.size(); ++i)
        ADataSet.SetFieldValue(ADataSet.FieldDefs()[i].Name, LRow[i]);
      ADataSet.SetFieldValue(FKeyFieldName, ANewOwnerId);
      ADataSet.SetFieldValue("EntryId", NewGuidString());
      ADataSet.Post();
    }
    ADataSet.SetRecNo(LRecNo);
  } catch (...) {
    ADataSet.Cancel();
    LBackup.SetPosition(0);
    ADataSet.LoadFromStream(LBackup);
    ADataSet.AfterPost = std::move(LAfterPost);
    ADataSet.EnableControls();
    throw;
  }
  ADataSet.AfterPost = std::move(LAfterPost);
  ADataSet.EnableControls();
}

void TCustomFieldValueContainer::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TCustomFieldValueContainer *>(&ASource);
  if (!LSource)
    return;
  FKeyFieldName = LSource->FKeyFieldName;
  FHistoryId = LSource->FHistoryId;
  TCollectionUpdater<TCustomFieldValue>::UpdateSingleList(LSource->FSingleFieldValues,
                                                          FSingleFieldValues, AllUpdateActions);
  FMultiFieldValues.clear();
  FMultiTableIds.Clear();
  for (const std::string &LTableId : LSource->FMultiTableIds) {
    auto LFound = LSource->FMultiFieldValues.find(LTableId);
    if (LFound == LSource->FMultiFieldValues.end())
      continue;
    TMemoryStream LStream;
    LFound->second->SaveToStream(LStream);
    LStream.SetPosition(0);
    auto LCopy = std::make_unique<TMemDataSet>();
    LCopy->LoadFromStream(LStream);
    WatchDataSet(*LCopy);
    AddDataSet(LTableId, std::move(LCopy));
  }
  FUsedTableIds = LSource->FUsedTableIds;
}

void TCustomFieldValueContainer::ResetAction() {
  inherited::ResetAction();
  for (TCustomFieldValue *LValue : FSingleFieldValues)
    LValue->ResetAction();
  for (auto &LEntry : FMultiFieldValues)
    LEntry.second->MergeChangeLog();
}

bool TCustomFieldValueContainer::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TCustomFieldValueContainer *>(&AObj);
  if (!LOther || GetID() != LOther->GetID() || FKeyFieldName != LOther->FKeyFieldName ||
      FHistoryId != LOther->FHistoryId ||
      FSingleFieldValues.Count() != LOther->FSingleFieldValues.Count())
    return false;
  for (std::size_t i = 0; i < FSingleFieldValues.Count(); ++i) {
    const TCustomFieldValue *A = FSingleFieldValues[i];
    const TCustomFieldValue *B = LOther->FSingleFieldValues[i];
    if (A->GetID() != B->GetID() || &A->ClassInfo() != &B->ClassInfo() || !A->IsStateEqualTo(*B))
      return false;
  }
  if (FMultiTableIds.GetText() != LOther->FMultiTableIds.GetText())
    return false;
  for (const auto &[LTableId, LDataSet] : FMultiFieldValues) {
    auto LFound = LOther->FMultiFieldValues.find(LTableId);
    if (LFound == LOther->FMultiFieldValues.end())
      return false;
    TMemoryStream A, B;
    LDataSet->SaveToStream(A);
    LFound->second->SaveToStream(B);
    if (A.Bytes() != B.Bytes())
      return false;
  }
  return true;
}

QUIL_DEFINE_CLASSES(
    TCustomFieldValue, TCustomFieldValueText, TCustomFieldValueFloat, TCustomFieldValueBoolean,
    TCustomFieldValueInt64, TCustomFieldValueCurrency, TCustomFieldValueContainer);

} // namespace quil
