#pragma once
// Values of custom fields: one typed value object per field of a single-value table, and a
// container that holds them together with one table of rows per multi-value table.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "datamodel/assets/customvalues/InvalidCast.h"
#include "datamodel/assets/customvalues/MemDataSet.h"
#include "datamodel/deployment/queries/QueryTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "platform/typeinfo/ValueTypes.h"

namespace quil {

class TCustomField;

// The stored value of a date field without a date.
inline constexpr double CEmptyDateValue = -700000.0;

class TCustomFieldValue : public TQuilData {
  QUIL_RECORD(TCustomFieldValue, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{});
  QUIL_PROPERTY_ACCESSORS(TQueryFieldType, FieldType, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsNull, SerializationMapping{});
  QUIL_PROPERTY(std::int32_t, MaxLength, 0, Direct);
  QUIL_PROPERTY(bool, IsChecked, false, Direct);

public:
  enum class TCustomFieldValueType : std::uint8_t { vtText, vtFloat, vtBoolean, vtInt64, vtCurrency };

  TQueryFieldType GetFieldType() const noexcept { return FFieldType; }
  bool GetIsNull() const noexcept { return FIsNull; }
  virtual void SetFieldType(TQueryFieldType AValue) { FFieldType = AValue; }
  virtual void SetIsNull(bool AValue);

  virtual std::string GetAsString() const = 0;
  virtual void SetAsString(const std::string& AValue) = 0;
  virtual std::int64_t GetAsInt64() const = 0;
  virtual void SetAsInt64(std::int64_t AValue) = 0;
  virtual bool GetAsBoolean() const = 0;
  virtual void SetAsBoolean(bool AValue) = 0;
  virtual double GetAsFloat() const = 0;
  virtual void SetAsFloat(double AValue) = 0;
  virtual TCurrency GetCurrency() const = 0;
  virtual void SetCurrency(TCurrency AValue) = 0;
  virtual TCustomFieldValueType GetType() const = 0;
  virtual void ClearValue() = 0;
  // Null for a null value.
  virtual TVariant GetValue() const = 0;
  virtual void SetValue(const TVariant& AValue) = 0;
  virtual bool IsEmptyValue() const = 0;
  virtual bool CanAcceptValue(const TVariant& AValue) const = 0;

  TVariant GetAsVariant() const { return GetValue(); }
  void SetAsVariant(const TVariant& AValue) { SetValue(AValue); }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // The rule of every setter: a real change is stored, marks the value edited and ends null.
  template <class T>
  void Change(T& AField, const T& AValue) {
    if (AField == AValue)
      return;
    AField = AValue;
    SetAction(TElementAction::eaEdit);
    SetIsNull(false);
  }

  TQueryFieldType FFieldType = TQueryFieldType::qfNumber;
  bool FIsNull = true;
};

using TCustomFieldValueList = TObjectList<TCustomFieldValue>;

class TCustomFieldValueText : public TCustomFieldValue {
  QUIL_RECORD(TCustomFieldValueText, TCustomFieldValue, ObjectMapping{});
  QUIL_PROPERTY_VIA(std::string, Value, GetText, SetTextDirect, Mapping{});

public:
  const std::string& GetText() const noexcept { return FText; }
  void SetTextDirect(const std::string& AValue) { FText = AValue; }

  std::string GetAsString() const override { return FText; }
  // Cut to MaxLength when one is set.
  void SetAsString(const std::string& AValue) override;
  std::int64_t GetAsInt64() const override;
  void SetAsInt64(std::int64_t AValue) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool AValue) override;
  double GetAsFloat() const override;
  void SetAsFloat(double AValue) override;
  TCurrency GetCurrency() const override;
  void SetCurrency(TCurrency AValue) override;
  TCustomFieldValueType GetType() const override { return TCustomFieldValueType::vtText; }
  void ClearValue() override;
  TVariant GetValue() const override;
  void SetValue(const TVariant& AValue) override;
  bool IsEmptyValue() const override { return FIsNull || FText.empty(); }
  bool CanAcceptValue(const TVariant&) const override { return true; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  std::string FText;
};

class TCustomFieldValueFloat : public TCustomFieldValue {
  QUIL_RECORD(TCustomFieldValueFloat, TCustomFieldValue, ObjectMapping{});
  QUIL_PROPERTY_VIA(double, Value, GetDoubleValue, SetDoubleValue, Mapping{});

public:
  double GetDoubleValue() const noexcept { return FNumber; }
  void SetDoubleValue(double AValue) { SetValue(AValue); }

  void SetFieldType(TQueryFieldType AValue) override;
  std::string GetAsString() const override;
  // A number with "," or "." as decimal separator, else a local date and time, else an
  // ISO-8601 date-time (taken as universal time); anything else keeps the value.
  void SetAsString(const std::string& AValue) override;
  std::int64_t GetAsInt64() const override;
  void SetAsInt64(std::int64_t AValue) override;
  bool GetAsBoolean() const override { return FNumber != 0; }
  void SetAsBoolean(bool AValue) override;
  double GetAsFloat() const override { return FNumber; }
  void SetAsFloat(double AValue) override;
  TCurrency GetCurrency() const override;
  void SetCurrency(TCurrency AValue) override;
  TCustomFieldValueType GetType() const override { return TCustomFieldValueType::vtFloat; }
  void ClearValue() override;
  TVariant GetValue() const override;
  void SetValue(const TVariant& AValue) override;
  bool IsEmptyValue() const override { return FIsNull || FNumber == 0; }
  bool CanAcceptValue(const TVariant& AValue) const override;
  void Assign(const TObject& ASource) override;

private:
  bool IsDateType() const noexcept;
  double FNumber = 0;
};

class TCustomFieldValueBoolean : public TCustomFieldValue {
  QUIL_RECORD(TCustomFieldValueBoolean, TCustomFieldValue, ObjectMapping{});
  QUIL_PROPERTY_VIA(bool, Value, GetBooleanValue, SetBooleanDirect, Mapping{});

public:
  bool GetBooleanValue() const noexcept { return FFlag; }
  void SetBooleanDirect(bool AValue) noexcept { FFlag = AValue; }

  std::string GetAsString() const override;
  // A text that is no Boolean sets false.
  void SetAsString(const std::string& AValue) override;
  std::int64_t GetAsInt64() const override { return FFlag ? 1 : 0; }
  void SetAsInt64(std::int64_t AValue) override { Change(FFlag, AValue != 0); }
  bool GetAsBoolean() const override { return FFlag; }
  void SetAsBoolean(bool AValue) override { Change(FFlag, AValue); }
  double GetAsFloat() const override { return FFlag ? 1 : 0; }
  void SetAsFloat(double AValue) override { Change(FFlag, AValue != 0); }
  TCurrency GetCurrency() const override { return TCurrency::FromInt64(FFlag ? 1 : 0); }
  void SetCurrency(TCurrency AValue) override { Change(FFlag, AValue.Raw() != 0); }
  TCustomFieldValueType GetType() const override { return TCustomFieldValueType::vtBoolean; }
  void ClearValue() override;
  TVariant GetValue() const override;
  // Any value the variant cannot give as a Boolean is taken as false; the value is no longer null.
  void SetValue(const TVariant& AValue) override;
  bool IsEmptyValue() const override { return FIsNull || !FFlag; }
  bool CanAcceptValue(const TVariant& AValue) const override;
  void Assign(const TObject& ASource) override;

private:
  bool FFlag = false;
};

class TCustomFieldValueInt64 : public TCustomFieldValue {
  QUIL_RECORD(TCustomFieldValueInt64, TCustomFieldValue, ObjectMapping{});
  QUIL_PROPERTY_VIA(std::int64_t, Value, GetInt64Value, SetAsInt64, Mapping{});

public:
  std::int64_t GetInt64Value() const noexcept { return FInteger; }

  std::string GetAsString() const override;
  // A text that is no integer keeps the value.
  void SetAsString(const std::string& AValue) override;
  std::int64_t GetAsInt64() const override { return FInteger; }
  void SetAsInt64(std::int64_t AValue) override { Change(FInteger, AValue); }
  bool GetAsBoolean() const override { return FInteger != 0; }
  void SetAsBoolean(bool AValue) override { Change(FInteger, std::int64_t{AValue ? 1 : 0}); }
  double GetAsFloat() const override { return static_cast<double>(FInteger); }
  // EConvertError for a number beyond the 64-bit range.
  void SetAsFloat(double AValue) override;
  TCurrency GetCurrency() const override { return TCurrency::FromInt64(FInteger); }
  void SetCurrency(TCurrency AValue) override { Change(FInteger, AValue.Round()); }
  TCustomFieldValueType GetType() const override { return TCustomFieldValueType::vtInt64; }
  void ClearValue() override;
  TVariant GetValue() const override;
  void SetValue(const TVariant& AValue) override;
  // A size in kilobytes: "512", "512 KB", "1.5 GB", "2,5 tb". Unreadable numbers count as 0;
  // a size beyond the 64-bit range keeps the value.
  void SetMemoryValue(const TVariant& AValue);
  bool IsEmptyValue() const override { return FIsNull || FInteger == 0; }
  bool CanAcceptValue(const TVariant& AValue) const override;
  // EInvalidCast, copying nothing, for a source of another class.
  void Assign(const TObject& ASource) override;

private:
  std::int64_t FInteger = 0;
};

class TCustomFieldValueCurrency : public TCustomFieldValue {
  QUIL_RECORD(TCustomFieldValueCurrency, TCustomFieldValue, ObjectMapping{});
  QUIL_PROPERTY_VIA(TCurrency, Value, GetCurrencyValue, SetCurrencyDirect, Mapping{});

public:
  TCurrency GetCurrencyValue() const noexcept { return FAmount; }
  void SetCurrencyDirect(const TCurrency& AValue) noexcept { FAmount = AValue; }

  std::string GetAsString() const override { return CurrToStr(FAmount); }
  // An amount with "," or "." as decimal separator; anything else keeps the value.
  void SetAsString(const std::string& AValue) override;
  std::int64_t GetAsInt64() const override { return FAmount.Round(); }
  void SetAsInt64(std::int64_t AValue) override { Change(FAmount, TCurrency::FromInt64(AValue)); }
  bool GetAsBoolean() const override { return FAmount.Raw() != 0; }
  void SetAsBoolean(bool AValue) override { Change(FAmount, TCurrency::FromInt64(AValue ? 1 : 0)); }
  double GetAsFloat() const override { return FAmount.ToDouble(); }
  void SetAsFloat(double AValue) override { Change(FAmount, TCurrency::FromDouble(AValue)); }
  TCurrency GetCurrency() const override { return FAmount; }
  void SetCurrency(TCurrency AValue) override { Change(FAmount, AValue); }
  TCustomFieldValueType GetType() const override { return TCustomFieldValueType::vtCurrency; }
  void ClearValue() override;
  TVariant GetValue() const override;
  void SetValue(const TVariant& AValue) override;
  bool IsEmptyValue() const override { return FIsNull || FAmount.Raw() == 0; }
  bool CanAcceptValue(const TVariant& AValue) const override;
  void Assign(const TObject& ASource) override;

private:
  TCurrency FAmount;
};

// Implemented by every record that carries custom-field values.
class TCustomFieldValueContainer;
class ICustomFieldValueContainer {
public:
  static constexpr std::string_view IID = "{96B50954-6BE4-4889-8997-C4522DE92B35}";
  virtual ~ICustomFieldValueContainer() = default;
  virtual TCustomFieldValueContainer& GetCustomFieldValueContainer() = 0;
};

class TCustomFieldValueContainer : public TQuilData {
  QUIL_RECORD(TCustomFieldValueContainer, TQuilData, ObjectMapping{});
  QUIL_OBJECT(TCustomFieldValueList, SingleFieldValues, (true), Mapping{});
  QUIL_PROPERTY(std::string, KeyFieldName, {}, Direct, Mapping{});
  QUIL_PROPERTY(TQueryBases, QueryBases, {}, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY(std::string, HistoryId, {}, Direct, Mapping{});

public:
  explicit TCustomFieldValueContainer(std::string AKeyFieldName = {});
  ~TCustomFieldValueContainer() override;

  // The first value whose field ID equals AFieldId ignoring case, or none.
  TCustomFieldValue* TryGetSingleFieldValue(std::string_view AFieldId) const;
  std::set<std::string> GetUsedFieldIds() const;
  const std::set<std::string>& GetUsedTableIds() const noexcept { return FUsedTableIds; }
  const TStringList& GetMultiTableIds() const noexcept { return FMultiTableIds; }
  const std::map<std::string, std::unique_ptr<TMemDataSet>>& GetMultiFieldValues() const noexcept {
    return FMultiFieldValues;
  }
  // The table of a multi-value custom-field table, made with a key column, "EntryId" and a
  // column per field when there is none yet.
  TMemDataSet& GetMultiFieldValues(const std::string& ATableId, std::span<const TCustomField* const> AFields = {});
  // The container owns the table from now on.
  void AddDataSet(const std::string& ATableId, std::unique_ptr<TMemDataSet> ADataSet);
  void Clear();
  void ClearMultiTables();
  // Prepares the values as a copy for another owner: new values, and rows keyed by the new
  // owner with new entry IDs.
  void MakeUnique(const std::string& ANewOwnerId);

  void Assign(const TObject& ASource) override;
  void ResetAction() override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void InitUsedTableIds();
  void SingleValuesChanged(TObject* AItem, TCollectionChangedAction AAction);
  void MakeDataSetUnique(const std::string& ANewOwnerId, TMemDataSet& ADataSet);
  void WatchDataSet(TMemDataSet& ADataSet);

  std::map<std::string, std::unique_ptr<TMemDataSet>> FMultiFieldValues;
  TStringList FMultiTableIds;
  std::set<std::string> FUsedTableIds;
  TSubscription FValuesSubscription;
  std::map<const TCustomFieldValue*, TSubscription> FValueSubscriptions;
};

} // namespace quil
