/*
 * Models the conditions a stored query puts on its fields. TQueryFilterData holds what the kinds
 * share, such as the negation flag and the selected values, and each derived kind adds its
 * operands, in most cases with an operator. CreateQueryFilterData picks the kind from a field
 * type, so callers can work through the base pointer and reach kind-specific behaviour through
 * virtual methods. Serialization enters at SerializeItem and DeserializeItem, with WriteOwnValues
 * and ReadOwnValues as hooks for a kind's own fields. Display text goes through a visitor with one
 * overload per kind, while the operator tables give SQL text by enum ordinal.
 */
#pragma once
// Typed filters of a stored query: the base shared by every kind.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "datamodel/deployment/queries/QueryItems.h"
#include "datamodel/macaddress/MacAddress.h"
#include "platform/typeinfo/ValueTypes.h"

namespace quil {

// The ordinals of the operator enums index the text tables below, so inserting or reordering an
// operator means changing its table in the same way. For example, qsoNotEqual has ordinal 7, and
// entry 7 of the string table is "<>".
QUIL_ENUM(TQueryStringFilterOperator, std::uint8_t, qsoSmaller, qsoSmallerOrEqual, qsoEqual, qsoGreaterOrEqual,
          qsoGreater, qsoLike, qsoIN, qsoNotEqual, qsoNotLike, qsoNotIN);
QUIL_ENUM(TQueryNumberFilterOperator, std::uint8_t, qnoSmaller, qnoSmallerOrEqual, qnoEqual, qnoGreaterOrEqual,
          qnoGreater, qnoIN, qnoNotEqual, qnoNotIn, qnoBetween, qnoNotBetween);
// There is no between or IN operator here, which matches the single Value of the memory filter.
QUIL_ENUM(TQueryMemoryFilterOperator, std::uint8_t, qmoSmaller, qmoSmallerOrEqual, qmoEqual, qmoGreaterOrEqual,
          qmoGreater, qmoNotEqual);
QUIL_ENUM(TQueryMacAddressFilterOperator, std::uint8_t, qmaEqual, qmaLike, qmaNotEqual, qmaNotLike);
QUIL_ENUM(TQueryIPFilterOperator, std::uint8_t, qioEqual, qioBetween, qioLike, qioNotEqual, qioNotBetween, qioNotLike);
QUIL_ENUM(TQuerySoftwareVersionFilterOperator, std::uint8_t, qsvSmaller, qsvSmallerOrEqual, qsvEqual, qsvGreaterOrEqual,
          qsvGreater, qsvNotEqual, qsvBetween, qsvNotBetween);
QUIL_ENUM(TQueryDateFilterOperator, std::uint8_t, qdoBefore, qdoOn, qdoAfter, qdoBetween, qdoLastXDays, qdoNextXDays,
          qdoNotOn, qdoNotBetween, qdoNotLastXDays, qdoNotNextXDays);
QUIL_ENUM(TQueryTimeUnit, std::uint8_t, tuTomorrow, tuToday, tuYesterday, tuLast7Days, tuLast14Days, tuLastMonth,
          tuSpecificDate);

// Units of a memory filter's value; apart from the byte-based units of memory values.
namespace queryfilter {
QUIL_ENUM(TMemoryUnit, std::uint8_t, muKB, muMB, muGB);
} // namespace queryfilter

// SQL operator texts by operator ordinal; an empty text is built by the query engine.
inline constexpr std::array<std::string_view, 10> C_NUMBER_FILTER_OPERATOR_TEXT{
    "<", "<=", "=", ">=", ">", "IN", "", "", "between", "not between"};
// The array sizes are fixed by hand. Raising a size without adding a text leaves an empty entry at
// the end, which then reads as an operator whose text the query engine builds.
inline constexpr std::array<std::string_view, 10> C_STRING_FILTER_OPERATOR_TEXT{
    "<", "<=", "=", ">=", ">", "LIKE", "IN", "<>", "NOT LIKE", "NOT IN"};
inline constexpr std::array<std::string_view, 6> C_MEMORY_FILTER_OPERATOR_TEXT{"<", "<=", "=", ">=", ">", ""};
inline constexpr std::array<std::string_view, 4> C_MACADDRESS_FILTER_OPERATOR_TEXT{"=", "LIKE", "<>", "NOT LIKE"};
// Only qioEqual (0) and qioLike (2) have a fixed text; ordinals 1, 3, 4 and 5 are empty.
inline constexpr std::array<std::string_view, 6> C_IP_FILTER_OPERATOR_TEXT{"=", "", "LIKE", "", "", ""};
inline constexpr std::array<std::string_view, 8> C_SOFTWAREVERSION_FILTER_OPERATOR_TEXT{
    "<", "<=", "=", ">=", ">", "<>", "between", "not between"};

// The text form of an IP address or pattern that sorts in address order: each dotted part
// without a wildcard padded to three digits. The result is an operand to bind; a text holding
// a quote is refused (EConvertError).
std::string ConvertToSQLString(std::string_view AIPText);

// The visitor takes the filter kinds by reference before they are defined, so these declarations
// must come first.
class TQueryStringFilterData;
class TQueryNumberFilterData;
class TQueryDateFilterData;
class TQueryMemoryFilterData;
class TQueryIPFilterData;
class TQueryBooleanFilterClass;
class TQueryCurrencyFilterData;
class TQueryMacAddressFilterData;
class TQuerySoftwareVersionFilterData;

// The console's display texts of the filter kinds.
class IQueryFilterDisplayTextVisitor {
public:
  static constexpr std::string_view IID = "{FAE1E3BE-129A-43EE-BD62-99D5C2DC3D5C}";
  virtual ~IQueryFilterDisplayTextVisitor() = default;
  // The overload is chosen by the static type of the argument. A call has to be made where the
  // concrete kind is known, because a TQueryFilterData reference matches none of the overloads. A
  // new filter kind needs an overload here, and every implementer must then provide it.
  virtual std::string GetDisplayText(const TQueryStringFilterData& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQueryNumberFilterData& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQueryDateFilterData& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQueryMemoryFilterData& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQueryIPFilterData& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQueryBooleanFilterClass& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQueryCurrencyFilterData& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQueryMacAddressFilterData& AFilter, TQuilLanguage ALanguage) = 0;
  virtual std::string GetDisplayText(const TQuerySoftwareVersionFilterData& AFilter, TQuilLanguage ALanguage) = 0;
};

// Adds no methods, only an identity: its IID hides the inherited one, so the two interfaces can be
// told apart when a visitor is asked for by IID.
class IQueryFilterDisplayTextCommaSeparatorVisitor : public IQueryFilterDisplayTextVisitor {
public:
  static constexpr std::string_view IID = "{536B9D1E-E13C-44B6-956A-7DAC8A1ED2B2}";
};

// Base of all filter kinds. It can be instantiated itself, as its hooks have empty bodies instead
// of being pure virtual.
class TQueryFilterData : public TCustomQueryItem {
  QUIL_RECORD(TQueryFilterData, TCustomQueryItem, ObjectMapping{}, MappedTableName{"SYS_Queries_Filters"});
  using enum TDatabaseMappingOption;
  // Completes the key made of the inherited QueryID and FieldId, so one query can hold several
  // filters on the same field, each with its own FilterId.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"FilterId", {dmoKeyField}});
  QUIL_PROPERTY_SETTER(bool, IsDynamic, false, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsNot, Mapping{});
  QUIL_PROPERTY(TQueryFieldType, FilterType, TQueryFieldType::qfNumber, Mapping{});
  // The database sees the selected values as one comma text column, while the code works on the
  // SelectedValues list. Both are the same data, because the accessors convert from and to the
  // list on each call.
  QUIL_PROPERTY_ACCESSORS(std::string, SelectedValuesCommaText, Mapping{"SelectedValues"},
                          DatabaseMapping{"SelectedValues", {dmoSetNullIfEmpty}});
  QUIL_OBJECT(TStringList, SelectedValues, ());
  QUIL_PROPERTY(bool, LockIsNotBox, false, Direct, Mapping{});

public:
  TQueryFilterData();

  // Virtual because not every kind accepts the flag: the boolean and software version kinds ignore
  // the call. Don't rely on GetIsNot returning the value just passed in.
  virtual void SetIsNot(bool AValue);
  virtual bool GetIsNot() const { return FIsNot; }
  // The base knows just the flag. Each kind overrides this, and an operator can be negative by
  // itself, such as qsoNotLike, so ask this method rather than GetIsNot whether a condition is
  // negated.
  virtual bool IsNegated() const { return FIsNot; }
  // AVisitor arrives as a plain TObject although the visitor interface does not derive from it, so
  // an override has to obtain the interface from the object before it can call the overload for
  // its kind.
  virtual std::string GetDisplayText(TObject* AVisitor, TQuilLanguage ALanguage) const;

  // Writes the filter as an object named by its class; reading without that object changes
  // nothing.
  void SerializeItem(TSerializer& ASerializer) override;
  void DeserializeItem(TSerializer& ASerializer) override;
  std::string GetSelectedValuesCommaText() const { return FSelectedValues.GetCommaText(); }
  // Replaces the whole list; nothing is merged with the values held before.
  void SetSelectedValuesCommaText(const std::string& AValue) { FSelectedValues.SetCommaText(AValue); }

  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;

protected:
  // The two hooks are a pair: a field added to a kind must be handled in both, or it is lost when
  // the filter is written and read back. The base adds nothing of its own here.
  virtual void WriteOwnValues(TSerializer&) {}
  virtual void ReadOwnValues(TSerializer&) {}
  void SelectedValuesChange();
  // Protected so that a kind can reach the flag directly, even where its SetIsNot does nothing.
  bool FIsNot = false;
};

// The filter kind for a field type; the caller owns it.
std::unique_ptr<TQueryFilterData> CreateQueryFilterData(TQueryFieldType AFieldType);

// The captions of the value IDs in the language; the caller owns the list.
std::unique_ptr<TStringList> ConvertAvailableValueIdsToDisplayTextStrings(const TStringList& AValueIds,
                                                                          const TDisplayFieldData& AField,
                                                                          TQuilLanguage ALanguage);
// Gives the captions as a single string, where the function above gives them as a list.
std::string ConvertAvailableValueIdsToDisplayText(const TStringList& AValueIds, const TDisplayFieldData& AField,
                                                  TQuilLanguage ALanguage);

// Declares the overrides every kind must supply, so a kind that leaves one undefined fails at link
// time. The macro opens with public and ends in a protected section, so a class that declares more
// public members after it has to repeat the access specifier. OwnFieldsEqual takes the concrete
// class and is not virtual; it is meant for code that already knows the kind.
#define QUIL_FILTER_KIND_COMMON(CLASS)                                                                                 \
public:                                                                                                                \
  CLASS();                                                                                                             \
  bool IsNegated() const override;                                                                                     \
  bool IsStateEqualTo(const TQuilData& AObj) const override;                                                           \
  void Assign(const TObject& ASource) override;                                                                        \
  std::string GetDisplayText(TObject* AVisitor, TQuilLanguage ALanguage) const override;                               \
                                                                                                                       \
protected:                                                                                                             \
  void WriteOwnValues(TSerializer& ASerializer) override;                                                              \
  void ReadOwnValues(TSerializer& ASerializer) override;                                                               \
  bool OwnFieldsEqual(const CLASS& AOther) const;

// A new filter starts as a LIKE on an empty text, whereas the other kinds with an equality
// operator start with equality.
class TQueryStringFilterData : public TQueryFilterData {
  QUIL_RECORD(TQueryStringFilterData, TQueryFilterData, ObjectMapping{}, MappedTableName{"SYS_Queries_StringFilters"});
  QUIL_PROPERTY(TQueryStringFilterOperator, FilterOperator, TQueryStringFilterOperator::qsoLike, Mapping{"Operator"});
  QUIL_PROPERTY(std::string, Value, {}, IgnoreCase, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQueryStringFilterData)
};

// Each operand has a field of its own: two pairs of time unit and date, and a day count. A new
// filter reads as "before today", from qdoBefore with tuToday, and its day range starts at 7.
class TQueryDateFilterData : public TQueryFilterData {
  QUIL_RECORD(TQueryDateFilterData, TQueryFilterData, ObjectMapping{}, MappedTableName{"SYS_Queries_DateFilters"});
  QUIL_PROPERTY(TQueryDateFilterOperator, FilterOperator, TQueryDateFilterOperator::qdoBefore, Mapping{"Operator"});
  QUIL_PROPERTY(TQueryTimeUnit, TimeUnit1, TQueryTimeUnit::tuToday, Mapping{});
  QUIL_PROPERTY(TDateTime, SpecificDate1, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(TQueryTimeUnit, TimeUnit2, TQueryTimeUnit::tuToday, Mapping{});
  QUIL_PROPERTY(TDateTime, SpecificDate2, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::int32_t, DynamicDayRange, 7, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQueryDateFilterData)
};

// The bounds are separate from Value, so a reader must look at FilterOperator first to know which
// fields count: BetweenLeft and BetweenRight for qnoBetween and qnoNotBetween, Value for a
// comparison such as qnoSmaller.
class TQueryNumberFilterData : public TQueryFilterData {
  QUIL_RECORD(TQueryNumberFilterData, TQueryFilterData, ObjectMapping{}, MappedTableName{"SYS_Queries_NumberFilters"});
  QUIL_PROPERTY(TQueryNumberFilterOperator, FilterOperator, TQueryNumberFilterOperator::qnoEqual, Mapping{"Operator"});
  QUIL_PROPERTY(double, Value, 0.0, Mapping{});
  QUIL_PROPERTY(double, BetweenLeft, 0.0, Mapping{});
  QUIL_PROPERTY(double, BetweenRight, 0.0, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQueryNumberFilterData)
};

// The addresses are kept as entered, and only the operands for SQL are padded.
class TQueryIPFilterData : public TQueryFilterData {
  QUIL_RECORD(TQueryIPFilterData, TQueryFilterData, ObjectMapping{}, MappedTableName{"SYS_Queries_IPFilters"});
  QUIL_PROPERTY(TQueryIPFilterOperator, FilterOperator, TQueryIPFilterOperator::qioEqual, Mapping{"Operator"});
  QUIL_PROPERTY(std::string, IPString1, {}, IgnoreCase, Mapping{});
  QUIL_PROPERTY(std::string, IPString2, {}, IgnoreCase, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQueryIPFilterData)

public:
  // Computed on every call, so it follows later edits of the address. Padding makes text order
  // match address order: the part 9 becomes 009 and sorts before 010, while a bare 9 would sort
  // after 10. The EConvertError for a text with a quote reaches the caller.
  std::string FirstIPForSQL() const { return ConvertToSQLString(FIPString1); }
  std::string SecondIPForSQL() const { return ConvertToSQLString(FIPString2); }
};

// Value counts in MemoryUnit and means nothing without it: Value 2 with muGB is 2 GB, not two
// bytes or two KB. Code that compares filters or builds a condition must take both fields.
class TQueryMemoryFilterData : public TQueryFilterData {
  QUIL_RECORD(TQueryMemoryFilterData, TQueryFilterData, ObjectMapping{}, MappedTableName{"SYS_Queries_MemoryFilters"});
  QUIL_PROPERTY(TQueryMemoryFilterOperator, FilterOperator, TQueryMemoryFilterOperator::qmoEqual, Mapping{"Operator"});
  QUIL_PROPERTY(std::int64_t, Value, 0, Mapping{});
  QUIL_PROPERTY(queryfilter::TMemoryUnit, MemoryUnit, queryfilter::TMemoryUnit::muKB, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQueryMemoryFilterData)
};

// Has no operator; the condition is carried by Value alone.
class TQueryBooleanFilterClass : public TQueryFilterData {
  QUIL_RECORD(TQueryBooleanFilterClass, TQueryFilterData, ObjectMapping{},
              MappedTableName{"SYS_Queries_BooleanFilters"});
  // A change fires the change event but leaves the action.
  QUIL_PROPERTY_SETTER(bool, Value, false, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQueryBooleanFilterClass)

public:
  // Ignores the flag and leaves FIsNot as it was; the opposite condition is expressed by the
  // opposite Value.
  void SetIsNot(bool) override {}
};

// Reuses the operators of the number filter, and so their text table, but holds its amount as
// TCurrency instead of double.
class TQueryCurrencyFilterData : public TQueryFilterData {
  QUIL_RECORD(TQueryCurrencyFilterData, TQueryFilterData, ObjectMapping{},
              MappedTableName{"SYS_Queries_CurrencyFilters"});
  QUIL_PROPERTY(TQueryNumberFilterOperator, FilterOperator, TQueryNumberFilterOperator::qnoEqual, Mapping{"Operator"});
  QUIL_PROPERTY(TCurrency, Value, {}, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQueryCurrencyFilterData)
};

// Value is a view on two stores: FWildcard under qmaLike, FMacAddress otherwise. Set
// FilterOperator before Value, since SetValue reads the text according to the current operator. A
// pattern given while the default qmaEqual is still in place is no valid address and is not taken.
class TQueryMacAddressFilterData : public TQueryFilterData {
  QUIL_RECORD(TQueryMacAddressFilterData, TQueryFilterData, ObjectMapping{},
              MappedTableName{"SYS_Queries_MacAddressFilters"});
  QUIL_PROPERTY(TQueryMacAddressFilterOperator, FilterOperator, TQueryMacAddressFilterOperator::qmaEqual,
                Mapping{"Operator"});
  QUIL_PROPERTY_ACCESSORS(std::string, Value, Mapping{});
  // Has no mapping, as the address is already persisted through Value.
  QUIL_PROPERTY_ACCESSORS(std::string, MacAddressText);
  QUIL_FILTER_KIND_COMMON(TQueryMacAddressFilterData)

public:
  // The wildcard text under qmaLike, else the address with hyphens.
  std::string GetValue() const;
  // Under qmaLike the text is the wildcard; otherwise only a valid address is taken.
  void SetValue(const std::string& AValue);
  // Refers to the member itself, so the reference must not outlive the filter.
  const TMacAddress& GetMacAddress() const noexcept { return FMacAddress; }
  void SetMacAddress(const TMacAddress& AValue);
  std::string GetMacAddressText() const { return FMacAddress.ToString(); }
  void SetMacAddressText(const std::string& AValue);

private:
  TMacAddress FMacAddress;
  std::string FWildcard;
};

// Negation is expressed by the operators qsvNotEqual and qsvNotBetween, not by the flag.
class TQuerySoftwareVersionFilterData : public TQueryFilterData {
  QUIL_RECORD(TQuerySoftwareVersionFilterData, TQueryFilterData, ObjectMapping{},
              MappedTableName{"SYS_Queries_SoftwareVersionFilters"});
  QUIL_PROPERTY(TQuerySoftwareVersionFilterOperator, FilterOperator, TQuerySoftwareVersionFilterOperator::qsvEqual,
                Mapping{"Operator"});
  QUIL_PROPERTY(std::string, Value, {}, Mapping{});
  QUIL_PROPERTY(std::string, BetweenLeft, {}, Mapping{});
  QUIL_PROPERTY(std::string, BetweenRight, {}, Mapping{});
  QUIL_FILTER_KIND_COMMON(TQuerySoftwareVersionFilterData)

public:
  // The flag stays as read or assigned; the editor cannot set it.
  void SetIsNot(bool) override {}
  // Answers false even if FIsNot was read or assigned as true. Code that needs the stored flag has
  // to read FIsNot, as the base IsNegated does.
  bool GetIsNot() const override { return false; }
};

#undef QUIL_FILTER_KIND_COMMON

} // namespace quil
