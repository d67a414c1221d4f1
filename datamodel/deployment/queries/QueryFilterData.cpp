/*
 * Implements the filters a query can place on a field: a common base, and one class per family of
 * field types with its own operands. CreateQueryFilterData picks the class, and macros generate
 * the constructor, display text, comparison and, but for MAC addresses, the copying. SerializeItem
 * and DeserializeItem handle the shared values and call WriteOwnValues and ReadOwnValues for what
 * a kind adds, so both sides of a pair must use the same keys. Display text comes from a visitor
 * that the caller supplies. The base setters ignore an unchanged value and otherwise mark the
 * filter as edited, whereas loading mostly writes the fields directly.
 */
#include "datamodel/deployment/queries/QueryFilterData.h"

#include "core/logging/UlvexLogger.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TQueryFilterData::TQueryFilterData() {
  // The callback captures this, so it is bound to this object's address. It makes direct edits of
  // the list count as edits of the filter.
  FSelectedValues.SetOnChange([this](TStringList&) { SelectedValuesChange(); });
}

void TQueryFilterData::SelectedValuesChange() {
  // Inside a BeginUpdate block the notification is held back, so listeners do not see a
  // half-filled filter. The action below is set either way.
  if (!IsUpdatePending())
    TriggerChanged();
  SetAction(TElementAction::eaEdit);
}

void TQueryFilterData::SetIsDynamic(bool AValue) {
  // Setting the value it already has must not mark the filter as edited; SetIsNot works the same
  // way.
  if (FIsDynamic == AValue)
    return;
  FIsDynamic = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryFilterData::SetIsNot(bool AValue) {
  if (FIsNot == AValue)
    return;
  FIsNot = AValue;
  SetAction(TElementAction::eaEdit);
}

// Identity, not content: two filters are equal when their IDs match without regard to case,
// whatever their operators or values. Use IsStateEqualTo to find out whether something changed.
bool TQueryFilterData::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TQueryFilterData*>(&AObj);
  return other && SameText(GetID(), other->GetID());
}

bool TQueryFilterData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TQueryFilterData*>(&AObj);
  // The ID is compared exactly here, so "ab" and "AB" pass Equals but fail this test. The count is
  // checked besides the text because one entry containing a line break can give the same text as
  // two separate entries.
  return o && GetID() == o->GetID() && FIsDynamic == o->FIsDynamic && FIsNot == o->FIsNot &&
         FFilterType == o->FFilterType && FSelectedValues.GetText() == o->FSelectedValues.GetText() &&
         FSelectedValues.Count() == o->FSelectedValues.Count();
}

// Copies the values shared by all kinds. The kinds call this first and then add their own fields,
// so a source of another kind passes on only the shared part.
void TQueryFilterData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TQueryFilterData*>(&ASource);
  if (!source)
    return;
  // Filling the list fires SelectedValuesChange; the open update keeps it from notifying listeners
  // while the fields are only partly copied.
  BeginUpdate();
  FLockIsNotBox = source->FLockIsNotBox;
  FIsNot = source->FIsNot;
  FIsDynamic = source->FIsDynamic;
  FFilterType = source->FFilterType;
  FSelectedValues.BeginUpdate();
  FSelectedValues.Clear();
  FSelectedValues.AddStrings(source->FSelectedValues);
  FSelectedValues.EndUpdate();
  EndUpdate();
}

namespace {

// The Read helpers return a default when an entry is missing. Loading into a filter that already
// has values therefore clears them instead of leaving old ones behind.
std::string ReadString(TSerializer& S, std::string_view ACaption) {
  std::string value;
  return S.TryGetString(ACaption, value) ? value : std::string();
}
bool ReadBool(TSerializer& S, std::string_view ACaption) {
  bool value = false;
  // True only if the entry was read and holds true; a missing flag counts as false.
  return S.TryGetBoolean(ACaption, value) && value;
}
double ReadFloat(TSerializer& S, std::string_view ACaption) {
  double value = 0;
  return S.TryGetFloat(ACaption, value) ? value : 0.0;
}
// A missing entry gives the enumerator with value zero, which need not be the default the field
// was declared with.
template <class E>
E ReadEnum(TSerializer& S, std::string_view ACaption) {
  E value{};
  return S.TryGetEnum(ACaption, value) ? value : E{};
}

// Tells whether the operator is one of the negative ones listed by the calling kind. A new
// negative operator must be added to that kind's list, or IsNegated will not see it.
template <class T>
bool NegatedBy(T AOperator, std::initializer_list<T> ANegating) {
  for (auto o : ANegating)
    if (o == AOperator)
      return true;
  return false;
}

// TKind is the concrete filter class, so the matching GetDisplayText overload of the visitor is
// chosen at compile time. A null visitor, or an object without the visitor interface, gives an
// empty text.
template <class TKind>
std::string VisitorText(const TKind& AFilter, TObject* AVisitor, TQuilLanguage ALanguage) {
  auto visitor = dynamic_cast<IQueryFilterDisplayTextVisitor*>(AVisitor);
  return visitor ? visitor->GetDisplayText(AFilter, ALanguage) : std::string();
}

} // namespace

std::string ConvertToSQLString(std::string_view AIPText) {
  // Quotes are refused before anything is converted, so neither kind of quote can occur in the
  // result.
  if (AIPText.find_first_of("'\"") != std::string_view::npos)
    throw EConvertError("'" + std::string(AIPText) + "' is not an IP address or pattern");
  std::string result;
  std::size_t start = 0;
  while (true) {
    const auto dot = AIPText.find('.', start);
    const auto part = AIPText.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A part with a wildcard stays as it is, since added zeros would change what it matches:
    // "192.168.%" gives "192168%", and "1?.5" gives "1?005". Parts of three or more characters are
    // not padded either, which also keeps the subtraction below from wrapping around.
    if (part.find_first_of("%?") == std::string_view::npos && part.size() < 3)
      result.append(3 - part.size(), '0');
    result += part;
    // The last part has no dot after it, so the loop ends only after that part has been appended.
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  return result;
}

// The base has no kind of its own to offer a visitor, so its text is empty; each concrete kind
// overrides this.
std::string TQueryFilterData::GetDisplayText(TObject*, TQuilLanguage) const {
  return {};
}

// The object is named after the actual class, and DeserializeItem accepts only that name. Renaming
// a filter class therefore changes the stored format.
void TQueryFilterData::SerializeItem(TSerializer& S) {
  S.BeginObjectWrite(ClassName());
  S.AddString("QueryId", GetQueryID());
  S.AddString("FilterId", GetID());
  S.AddString("FieldId", GetFieldId());
  S.AddEnum("Action", GetAction());
  S.AddBoolean("IsNot", FIsNot);
  S.AddBoolean("IsDynamic", FIsDynamic);
  S.AddEnum("FilterType", FFilterType);
  S.AddStrings("SelectedValues", &FSelectedValues);
  // The kind's own entries go inside the same object, after the shared ones, so their keys must
  // not repeat a key used above.
  WriteOwnValues(S);
  S.EndObjectWrite(ClassName());
}

// Loads the filter from an object bearing its class name. If the name does not match, it returns
// without touching any field.
void TQueryFilterData::DeserializeItem(TSerializer& S) {
  // At the document's root any name would open, so the root's own name decides there.
  if (!S.GetPreparedForIterator() && S.BeginObjectPeek().empty()) {
    const std::string name = S.BeginObjectRead();
    if (name != ClassName()) {
      // The object was opened just to learn its name, so it has to be closed again before leaving.
      if (!name.empty())
        S.EndObjectRead(name);
      return;
    }
  } else if (!S.BeginObjectRead(ClassName())) {
    return;
  }
  BeginUpdate();
  try {
    SetQueryID(ReadString(S, "QueryId"));
    SetID(ReadString(S, "FilterId"));
    SetFieldId(ReadString(S, "FieldId"));
    EndUpdate();
    // Resets the action first, so that whatever the ID setters above left there has no influence
    // when the stored action is applied.
    ForceAction(TElementAction::eaNone);
    SetAction(ReadEnum<TElementAction>(S, "Action"));
    BeginUpdate();
    // Assigned directly and not through SetIsNot or SetIsDynamic, because loading a value is not
    // an edit by the user.
    FIsNot = ReadBool(S, "IsNot");
    FIsDynamic = ReadBool(S, "IsDynamic");
    FFilterType = ReadEnum<TQueryFieldType>(S, "FilterType");
    // Cleared beforehand, so a document without SelectedValues leaves an empty list and not the
    // previous entries.
    FSelectedValues.Clear();
    S.TryGetStrings("SelectedValues", FSelectedValues);
    ReadOwnValues(S);
  } catch (...) {
    // If ReadOwnValues throws, the update and the opened object are still closed before the
    // exception goes on to the caller.
    EndUpdate();
    S.EndObjectRead(ClassName());
    throw;
  }
  EndUpdate();
  S.EndObjectRead(ClassName());
}

// Creates an empty filter for a field type; the caller owns it. Several types share a class, and
// the constructor sets that class's main type: asking for qfPercent gives a filter whose type is
// qfNumber, qfMemo gives qfString, and qfTime gives qfDate.
std::unique_ptr<TQueryFilterData> CreateQueryFilterData(TQueryFieldType AFieldType) {
  using enum TQueryFieldType;
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when a field type is added.
  switch (AFieldType) {
  case qfNumber:
  case qfPercent:
    return std::make_unique<TQueryNumberFilterData>();
  case qfString:
  case qfMemo:
    return std::make_unique<TQueryStringFilterData>();
  case qfDateTime:
  case qfDate:
  case qfTime:
    return std::make_unique<TQueryDateFilterData>();
  case qfIP:
    return std::make_unique<TQueryIPFilterData>();
  case qfMemory:
    return std::make_unique<TQueryMemoryFilterData>();
  case qfBoolean:
    return std::make_unique<TQueryBooleanFilterClass>();
  case qfCurrency:
    return std::make_unique<TQueryCurrencyFilterData>();
  case qfMacAddress:
    return std::make_unique<TQueryMacAddressFilterData>();
  case qfSoftwareVersion:
    return std::make_unique<TQuerySoftwareVersionFilterData>();
  }
  // Reached only by a value outside the cases above, for example a number cast to the enum.
  // Throwing spares callers a check for null.
  throw EArgumentException("Unknown query field type");
}

// Gives one text per ID in the same order, so an index into the result is also valid for
// AValueIds. An empty input gives an empty list, not null.
std::unique_ptr<TStringList> ConvertAvailableValueIdsToDisplayTextStrings(const TStringList& AValueIds,
                                                                          const TDisplayFieldData& AField,
                                                                          TQuilLanguage ALanguage) {
  auto result = std::make_unique<TStringList>();
  for (int i = 0; i < AValueIds.Count(); ++i)
    result->Add(AField.ResolveAvailableFieldValue(AValueIds[i], ALanguage));
  return result;
}

// Resolves the IDs as above and joins the texts into one comma-separated line; the temporary list
// is freed when the statement ends.
std::string ConvertAvailableValueIdsToDisplayText(const TStringList& AValueIds, const TDisplayFieldData& AField,
                                                  TQuilLanguage ALanguage) {
  return ConvertAvailableValueIdsToDisplayTextStrings(AValueIds, AField, ALanguage)->GetCommaText();
}

// Each kind compares and copies its own declared fields (operator and operands) after the base.
#define QUIL_KIND_BASICS(CLASS, TYPE)                                                                                  \
  CLASS::CLASS() {                                                                                                     \
    FFilterType = TQueryFieldType::TYPE;                                                                               \
  }                                                                                                                    \
  std::string CLASS::GetDisplayText(TObject* AVisitor, TQuilLanguage ALanguage) const {                                \
    return VisitorText(*this, AVisitor, ALanguage);                                                                    \
  }                                                                                                                    \
  bool CLASS::IsStateEqualTo(const TQuilData& AObj) const {                                                            \
    auto o = dynamic_cast<const CLASS*>(&AObj);                                                                        \
    return o && inherited::IsStateEqualTo(AObj) && OwnFieldsEqual(*o);                                                 \
  }

// Adds to the basics an Assign that copies the declared fields one by one. The base part is copied
// even if the source is of another kind; the declared fields only if the cast succeeds.
#define QUIL_KIND_PLAIN(CLASS, TYPE)                                                                                   \
  QUIL_KIND_BASICS(CLASS, TYPE)                                                                                        \
  void CLASS::Assign(const TObject& ASource) {                                                                         \
    if (&ASource == this)                                                                                              \
      return;                                                                                                          \
    inherited::Assign(ASource);                                                                                        \
    if (auto source = dynamic_cast<const CLASS*>(&ASource))                                                            \
      AssignDeclaredFields(*source);                                                                                   \
  }

QUIL_KIND_PLAIN(TQueryStringFilterData, qfString)
bool TQueryStringFilterData::IsNegated() const {
  using enum TQueryStringFilterOperator;
  // The two forms of negation do not cancel out: FIsNot together with qsoNotEqual still gives
  // true. The other kinds combine them in the same way.
  return FIsNot || NegatedBy(FFilterOperator, {qsoNotEqual, qsoNotLike, qsoNotIN});
}
void TQueryStringFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  S.AddString("Value", FValue);
}
// Must read the keys that WriteOwnValues writes. Fields are set directly, so loading does not go
// through any setter.
void TQueryStringFilterData::ReadOwnValues(TSerializer& S) {
  FFilterOperator = ReadEnum<TQueryStringFilterOperator>(S, "Operator");
  FValue = ReadString(S, "Value");
}

QUIL_KIND_PLAIN(TQueryDateFilterData, qfDate)
bool TQueryDateFilterData::IsNegated() const {
  using enum TQueryDateFilterOperator;
  return FIsNot || NegatedBy(FFilterOperator, {qdoNotOn, qdoNotBetween, qdoNotLastXDays});
}
void TQueryDateFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  S.AddEnum("TimeUnit1", FTimeUnit1);
  S.AddDateTime("SpecificDate1", FSpecificDate1);
  S.AddEnum("TimeUnit2", FTimeUnit2);
  S.AddDateTime("SpecificDate2", FSpecificDate2);
  // Every operand is written whichever operator is active, so values the current operator does not
  // use survive a save and load.
  S.AddInteger("DynamicDayRange", FDynamicDayRange);
}
void TQueryDateFilterData::ReadOwnValues(TSerializer& S) {
  FFilterOperator = ReadEnum<TQueryDateFilterOperator>(S, "Operator");
  FTimeUnit1 = ReadEnum<TQueryTimeUnit>(S, "TimeUnit1");
  // A failed read resets the date to 0, so that a date from an earlier load cannot linger; the
  // second date and the day range are treated alike.
  if (!S.TryGetDateTime("SpecificDate1", FSpecificDate1))
    FSpecificDate1 = 0;
  FTimeUnit2 = ReadEnum<TQueryTimeUnit>(S, "TimeUnit2");
  if (!S.TryGetDateTime("SpecificDate2", FSpecificDate2))
    FSpecificDate2 = 0;
  if (!S.TryGetInteger("DynamicDayRange", FDynamicDayRange))
    FDynamicDayRange = 0;
}

QUIL_KIND_PLAIN(TQueryNumberFilterData, qfNumber)
bool TQueryNumberFilterData::IsNegated() const {
  using enum TQueryNumberFilterOperator;
  return FIsNot || NegatedBy(FFilterOperator, {qnoNotEqual, qnoNotIn});
}
void TQueryNumberFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  S.AddFloat("Value", FValue);
  // Both bounds are stored next to the single value, whatever the operator, and come back as 0 if
  // their entries are missing.
  S.AddFloat("BetweenLeft", FBetweenLeft);
  S.AddFloat("BetweenRight", FBetweenRight);
}
void TQueryNumberFilterData::ReadOwnValues(TSerializer& S) {
  FFilterOperator = ReadEnum<TQueryNumberFilterOperator>(S, "Operator");
  FValue = ReadFloat(S, "Value");
  FBetweenLeft = ReadFloat(S, "BetweenLeft");
  FBetweenRight = ReadFloat(S, "BetweenRight");
}

QUIL_KIND_PLAIN(TQueryIPFilterData, qfIP)
bool TQueryIPFilterData::IsNegated() const {
  using enum TQueryIPFilterOperator;
  return FIsNot || NegatedBy(FFilterOperator, {qioNotEqual, qioNotBetween, qioNotLike});
}
void TQueryIPFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  // The texts are stored as held in the fields; the padded form made by ConvertToSQLString is not
  // what gets saved.
  S.AddString("IPString1", FIPString1);
  S.AddString("IPString2", FIPString2);
}
void TQueryIPFilterData::ReadOwnValues(TSerializer& S) {
  FFilterOperator = ReadEnum<TQueryIPFilterOperator>(S, "Operator");
  FIPString1 = ReadString(S, "IPString1");
  FIPString2 = ReadString(S, "IPString2");
}

QUIL_KIND_PLAIN(TQueryMemoryFilterData, qfMemory)
bool TQueryMemoryFilterData::IsNegated() const {
  return FIsNot || FFilterOperator == TQueryMemoryFilterOperator::qmoNotEqual;
}
void TQueryMemoryFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  // The number and its unit are separate entries and are not combined here, so a value of 4 comes
  // back as 4 with the same unit, not as a byte count.
  S.AddInt64("Value", FValue);
  S.AddEnum("MemoryUnit", FMemoryUnit);
}
void TQueryMemoryFilterData::ReadOwnValues(TSerializer& S) {
  FFilterOperator = ReadEnum<TQueryMemoryFilterOperator>(S, "Operator");
  if (!S.TryGetInt64("Value", FValue))
    FValue = 0;
  FMemoryUnit = ReadEnum<queryfilter::TMemoryUnit>(S, "MemoryUnit");
}

QUIL_KIND_PLAIN(TQueryBooleanFilterClass, qfBoolean)
bool TQueryBooleanFilterClass::IsNegated() const {
  // This kind has no operator, so the flag alone decides.
  return FIsNot;
}
// Notifies listeners only when the value really changes. Loading writes FValue directly and so
// does not pass through here.
void TQueryBooleanFilterClass::SetValue(bool AValue) {
  if (FValue == AValue)
    return;
  FValue = AValue;
  TriggerChanged();
}
void TQueryBooleanFilterClass::WriteOwnValues(TSerializer& S) {
  S.AddBoolean("Value", FValue);
}
void TQueryBooleanFilterClass::ReadOwnValues(TSerializer& S) {
  FValue = ReadBool(S, "Value");
}

QUIL_KIND_PLAIN(TQueryCurrencyFilterData, qfCurrency)
bool TQueryCurrencyFilterData::IsNegated() const {
  using enum TQueryNumberFilterOperator;
  return FIsNot || NegatedBy(FFilterOperator, {qnoNotEqual, qnoNotIn});
}
void TQueryCurrencyFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  // Saved as a floating-point number, so reading has to convert it back to TCurrency, which can
  // fail for a value out of range.
  S.AddFloat("Value", FValue.ToDouble());
}
void TQueryCurrencyFilterData::ReadOwnValues(TSerializer& S) {
  FFilterOperator = ReadEnum<TQueryNumberFilterOperator>(S, "Operator");
  // A conversion error is logged and replaced by an empty amount, so one bad number does not stop
  // the rest from loading. Other exceptions pass on to DeserializeItem.
  try {
    FValue = TCurrency::FromDouble(ReadFloat(S, "Value"));
  } catch (const EConvertError& e) {
    UlvexLogger()->LogException(e, "Currency filter value out of range");
    FValue = {};
  }
}

QUIL_KIND_PLAIN(TQuerySoftwareVersionFilterData, qfSoftwareVersion)
bool TQuerySoftwareVersionFilterData::IsNegated() const {
  return FIsNot || FFilterOperator == TQuerySoftwareVersionFilterOperator::qsvNotEqual;
}
void TQuerySoftwareVersionFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  // Versions are kept as plain text and are not parsed or checked when written or read.
  S.AddString("Value", FValue);
  S.AddString("BetweenLeft", FBetweenLeft);
  S.AddString("BetweenRight", FBetweenRight);
}
void TQuerySoftwareVersionFilterData::ReadOwnValues(TSerializer& S) {
  FFilterOperator = ReadEnum<TQuerySoftwareVersionFilterOperator>(S, "Operator");
  FValue = ReadString(S, "Value");
  FBetweenLeft = ReadString(S, "BetweenLeft");
  FBetweenRight = ReadString(S, "BetweenRight");
}

// Uses only the basics, because Assign and OwnFieldsEqual are written by hand: this kind has two
// places for its value, an address and a wildcard text, and the operator picks one.
QUIL_KIND_BASICS(TQueryMacAddressFilterData, qfMacAddress)
bool TQueryMacAddressFilterData::OwnFieldsEqual(const TQueryMacAddressFilterData& o) const {
  return FFilterOperator == o.FFilterOperator && FMacAddress == o.FMacAddress && FWildcard == o.FWildcard;
}
bool TQueryMacAddressFilterData::IsNegated() const {
  using enum TQueryMacAddressFilterOperator;
  return FIsNot || NegatedBy(FFilterOperator, {qmaNotEqual, qmaNotLike});
}
// With qmaLike the value is the wildcard text, otherwise the address as text. Changing the
// operator can therefore change the result without a call to SetValue.
std::string TQueryMacAddressFilterData::GetValue() const {
  return FFilterOperator == TQueryMacAddressFilterOperator::qmaLike ? FWildcard : FMacAddress.ToString();
}
// Stores into the place the current operator selects, so the operator must be set first.
void TQueryMacAddressFilterData::SetValue(const std::string& AValue) {
  if (FFilterOperator == TQueryMacAddressFilterOperator::qmaLike) {
    if (FWildcard == AValue)
      return;
    FWildcard = AValue;
    SetAction(TElementAction::eaEdit);
    return;
  }
  // Text that does not parse as an address is ignored without an error: the old address and the
  // action stay as they were.
  TMacAddress address;
  if (TMacAddress::TryParse(AValue, address))
    SetMacAddress(address);
}
// SetValue and SetMacAddressText both end here, so an unchanged address never marks the filter as
// edited.
void TQueryMacAddressFilterData::SetMacAddress(const TMacAddress& AValue) {
  if (FMacAddress == AValue)
    return;
  FMacAddress = AValue;
  SetAction(TElementAction::eaEdit);
}
void TQueryMacAddressFilterData::SetMacAddressText(const std::string& AValue) {
  TMacAddress address;
  if (TMacAddress::TryParse(AValue, address))
    SetMacAddress(address);
}
void TQueryMacAddressFilterData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TQueryMacAddressFilterData*>(&ASource)) {
    // The operator is copied before the value because SetValue depends on it. A qmaLike source
    // hands over its pattern, which must land in FWildcard; the address parser would not be the
    // right route for it.
    FFilterOperator = source->FFilterOperator;
    BeginUpdate();
    SetValue(source->GetValue());
    EndUpdate();
  }
}
void TQueryMacAddressFilterData::WriteOwnValues(TSerializer& S) {
  S.AddEnum("Operator", FFilterOperator);
  S.AddString("Value", GetValue());
}
void TQueryMacAddressFilterData::ReadOwnValues(TSerializer& S) {
  // The operator has to be read before the value for the same reason as in Assign: it decides
  // whether the text is kept as a pattern or parsed as an address.
  FFilterOperator = ReadEnum<TQueryMacAddressFilterOperator>(S, "Operator");
  SetValue(ReadString(S, "Value"));
}

// Generates the comparison that IsStateEqualTo calls after the base check. A new plain kind needs
// a line here, one in the class list below, its QUIL_KIND_PLAIN block and a case in
// CreateQueryFilterData.
#define QUIL_KIND_EQUAL_DECLARED(CLASS)                                                                                \
  bool CLASS::OwnFieldsEqual(const CLASS& AOther) const {                                                              \
    return DeclaredFieldsEqual(AOther);                                                                                \
  }
QUIL_KIND_EQUAL_DECLARED(TQueryStringFilterData)
QUIL_KIND_EQUAL_DECLARED(TQueryDateFilterData)
QUIL_KIND_EQUAL_DECLARED(TQueryNumberFilterData)
QUIL_KIND_EQUAL_DECLARED(TQueryIPFilterData)
QUIL_KIND_EQUAL_DECLARED(TQueryMemoryFilterData)
QUIL_KIND_EQUAL_DECLARED(TQueryBooleanFilterClass)
QUIL_KIND_EQUAL_DECLARED(TQueryCurrencyFilterData)
QUIL_KIND_EQUAL_DECLARED(TQuerySoftwareVersionFilterData)

QUIL_DEFINE_CLASSES(TQueryFilterData, TQueryStringFilterData, TQueryDateFilterData, TQueryNumberFilterData,
                    TQueryIPFilterData, TQueryMemoryFilterData, TQueryBooleanFilterClass, TQueryCurrencyFilterData,
                    TQueryMacAddressFilterData, TQuerySoftwareVersionFilterData);

} // namespace quil
