/*
 * Connects a property known from type information with its stored form: it picks the kind and
 * class of mapping, then reads and writes the property's value on any owner object.
 * TMappedProperty does the work through the property's type information; its subclasses change how
 * nullable properties and a data item's Action are set. Text for enumerations and sets is parsed
 * and checked here before anything is stored. MakeReadPlan condenses a finished list of properties
 * into steps that hold the answers a reader would otherwise ask for on every value.
 */
#include "core/mapping/MappedProperty.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "core/data/QuilData.h"
#include "core/data/QuilExceptions.h"
#include "core/serialization/UlvexCoreTypeInfo.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// Empty text counts as blank, since nothing is found in it either.
bool IsBlank(std::string_view AText) {
  return AText.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view Trimmed(std::string_view AText) {
  const auto b = AText.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos)
    return {};
  const auto e = AText.find_last_not_of(" \t\r\n");
  return AText.substr(b, e - b + 1);
}

// A decimal number with an optional sign, nothing else.
bool TryInt64(std::string_view AText, std::int64_t& AValue) {
  AText = Trimmed(AText);
  if (AText.empty())
    return false;
  const char* b = AText.data();
  const char* e = b + AText.size();
  // from_chars accepts a minus sign but no plus sign, so a plus is stepped over here.
  if (*b == '+')
    ++b;
  const auto [p, ec] = std::from_chars(b, e, AValue);
  // The whole text must be used up: "12" passes, "12x" leaves p before the end and fails, and a
  // number beyond 64 bits fails through ec.
  return ec == std::errc() && p == e && b != e;
}

bool IsAsciiLetter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsBlankChar(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Booleans are accepted too, because their type information is also a TEnumInfo. The kind must be
// checked before the cast, which checks nothing itself.
const TEnumInfo& EnumTypeOf(const TTypeInfo& AType) {
  if (AType.Kind() != TTypeKind::tkEnumeration && AType.Kind() != TTypeKind::tkBoolean)
    throw EConvertError::CreateFmt("{} is not an enumeration", AType.Name());
  return static_cast<const TEnumInfo&>(AType);
}

} // namespace

// Aggregations are stored under the property's name, all other kinds under the field name.
// MakeReadPlan looks up its places by this name, so both sides must agree on it.
const std::string& StoredNameOf(const TMappedProperty& AProperty) {
  return AProperty.PropertyKind() == TMappedPropertyKind::pkAggregation ? AProperty.PropertyName()
                                                                        : AProperty.FieldName();
}

// ---------------- kinds and the factory ----------------

TMappedPropertyKind MappedPropertyKindOf(const TPropertyInfo& AProperty) {
  using enum TMappedPropertyKind;
  const TTypeInfo* t = &AProperty.PropertyType();
  // A nullable property gets the kind of the value inside it; that it may be null is handled by
  // TNullableMappedProperty, not by the kind.
  if (t->Kind() == TTypeKind::tkNullable)
    t = &static_cast<const TNullableInfo*>(t)->UnderlyingType();
  switch (t->Kind()) {
  case TTypeKind::tkInteger:
    return pkInteger;
  case TTypeKind::tkInt64:
    return pkInt64;
  case TTypeKind::tkBoolean:
    return pkBoolean;
  case TTypeKind::tkEnumeration:
    return pkEnum;
  case TTypeKind::tkSet:
    return pkSet;
  case TTypeKind::tkFloat:
    // Dates and currency are floats in the type information, so the float type decides; a plain
    // float falls to the default.
    switch (static_cast<const TFloatInfo*>(t)->FloatType()) {
    case TFloatType::ftDateTime:
    case TFloatType::ftDate:
      return pkDateTime;
    case TFloatType::ftCurrency:
      return pkCurrency;
    default:
      return pkFloat;
    }
  case TTypeKind::tkStrings:
    return pkStringList;
  case TTypeKind::tkStream:
    return pkStream;
  case TTypeKind::tkClass:
    return pkXml;
  case TTypeKind::tkVariant:
    return pkVariant;
  case TTypeKind::tkList: // lists are held as enumerable interfaces
  case TTypeKind::tkInterface:
    return pkInterface;
  // Every kind not named above is treated as text.
  default:
    return pkString;
  }
}

// The order of the tests matters: the Action property of a data class gets its own mapping even if
// it were nullable, and ADefaultClass decides only when neither special case applies.
std::unique_ptr<TMappedProperty> TMappedPropertyFactory::CreateProperty(TMappedPropertyClass ADefaultClass,
                                                                        const TPropertyInfo& ARttiProperty) const {
  if (ARttiProperty.DeclaringClass().InheritsFrom(TQuilData::StaticClassInfo()) &&
      SameText(ARttiProperty.Name(), "Action"))
    return std::make_unique<TQuilDataElementActionMappedProperty>(ARttiProperty);
  if (ARttiProperty.PropertyType().Kind() == TTypeKind::tkNullable)
    return std::make_unique<TNullableMappedProperty>(ARttiProperty);
  return ADefaultClass(ARttiProperty);
}

// ---------------- TMappedProperty ----------------

namespace {
const TTypeInfo& ValueTypeOf(const TPropertyInfo& AProperty) {
  const TTypeInfo& t = AProperty.PropertyType();
  return t.Kind() == TTypeKind::tkNullable ? static_cast<const TNullableInfo&>(t).UnderlyingType() : t;
}

bool IsUnsignedLong(const TTypeInfo& AType) {
  return AType.Kind() == TTypeKind::tkInteger &&
         static_cast<const TOrdinalInfo&>(AType).OrdinalType() == TOrdinalType::otULong;
}

const std::string* DeclaredListElementName(const TPropertyInfo& AProperty) {
  const auto* attribute = AProperty.GetAttribute<ListElementNameAttribute>();
  return attribute ? &attribute->Name() : nullptr;
}
} // namespace

// What depends only on the property's type is worked out once here. The value type is the one
// inside a nullable, so a nullable unsigned 32-bit integer also sets FUnsignedLong. The list
// element name is a pointer into the attribute, null when there is none.
TMappedProperty::TMappedProperty(const TPropertyInfo& ARttiProperty)
    : FWritable(ARttiProperty.IsWritable()), FUnsignedLong(IsUnsignedLong(ValueTypeOf(ARttiProperty))),
      FRttiProperty(ARttiProperty), FValueType(ValueTypeOf(ARttiProperty)),
      FListElementName(DeclaredListElementName(ARttiProperty)), FPropertyName(ARttiProperty.Name()) {}

// Virtual, so that Assign can copy a property without knowing its class. Each subclass must
// override it, or its copies would turn into plain TMappedProperty objects.
std::unique_ptr<TMappedProperty> TMappedProperty::NewInstance(const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TMappedProperty>(ARttiProperty);
}

// Copies the mapping settings but not what the constructor derived from the type information; that
// stays as this object's own property gave it.
void TMappedProperty::Assign(const TMappedProperty& ASource) {
  // Without this test, assigning an object to itself would clear the aggregated properties before
  // they are copied.
  if (&ASource == this)
    return;
  FPropertyName = ASource.FPropertyName;
  FFieldName = ASource.FFieldName;
  FPropertyKind = ASource.FPropertyKind;
  FMappingOptions = ASource.FMappingOptions;
  FAggregationLink = ASource.FAggregationLink;
  FUpdateAggregationFirst = ASource.FUpdateAggregationFirst;
  FEncryptionSaltOfOwnerObject = ASource.FEncryptionSaltOfOwnerObject;
  FAggregatedProperties.clear();
  for (const auto& item : ASource.FAggregatedProperties) {
    // A deep copy: the new item has the same class as the old one, and its own Assign brings along
    // any nested aggregations.
    auto copy = item->NewInstance(item->RttiProperty());
    copy->Assign(*item);
    FAggregatedProperties.push_back(std::move(copy));
  }
}

std::string TMappedProperty::GetStringValue(const TObject& AOwner) const {
  return FRttiProperty.GetString(AOwner);
}

// The largest unsigned value, 4294967295, comes back as -1.
std::int32_t TMappedProperty::GetIntegerValue(const TObject& AOwner) const {
  // unsigned 32-bit values travel as their bit pattern, as a 32-bit integer holds them
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(FRttiProperty.GetOrdinal(AOwner)));
}

double TMappedProperty::GetFloatValue(const TObject& AOwner) const {
  return FRttiProperty.GetFloat(AOwner);
}
bool TMappedProperty::GetBooleanValue(const TObject& AOwner) const {
  return FRttiProperty.GetOrdinal(AOwner) != 0;
}
TDateTime TMappedProperty::GetDateTimeValue(const TObject& AOwner) const {
  return FRttiProperty.GetFloat(AOwner);
}
std::int64_t TMappedProperty::GetInt64Value(const TObject& AOwner) const {
  return FRttiProperty.GetOrdinal(AOwner);
}
std::int64_t TMappedProperty::GetEnumValue(const TObject& AOwner) const {
  return FRttiProperty.GetOrdinal(AOwner);
}

// Raises an error when the value type is neither an enumeration nor Boolean.
std::string TMappedProperty::GetEnumValueAsString(const TObject& AOwner) const {
  return EnumTypeOf(ValueType()).NameOf(GetEnumValue(AOwner));
}

// Like the other setters of this class, silently does nothing when the property cannot be changed.
void TMappedProperty::SetStringValue(TObject& AOwner, std::string&& AValue) const {
  if (CanChangeValue())
    FRttiProperty.SetString(AOwner, std::move(AValue));
}
// FUnsignedLong goes along so that the bit pattern GetIntegerValue hands out for an unsigned
// property can be told from a negative number.
void TMappedProperty::SetIntegerValue(TObject& AOwner, std::int32_t AValue) const {
  if (CanChangeValue())
    FRttiProperty.SetOrdinal(AOwner, IntegerOrdinal(FUnsignedLong, AValue));
}
void TMappedProperty::SetFloatValue(TObject& AOwner, double AValue) const {
  if (CanChangeValue())
    FRttiProperty.SetFloat(AOwner, AValue);
}
void TMappedProperty::SetBooleanValue(TObject& AOwner, bool AValue) const {
  if (CanChangeValue())
    FRttiProperty.SetOrdinal(AOwner, AValue ? 1 : 0);
}
// A date is a float underneath, so it shares the float access.
void TMappedProperty::SetDateTimeValue(TObject& AOwner, TDateTime AValue) const {
  if (CanChangeValue())
    FRttiProperty.SetFloat(AOwner, AValue);
}
void TMappedProperty::SetInt64Value(TObject& AOwner, std::int64_t AValue) const {
  if (CanChangeValue())
    FRttiProperty.SetOrdinal(AOwner, AValue);
}

// Accepts a name, a number or blank text. Text that starts with a letter and has no blank at its
// end is looked up at once as a name, the usual case. Blank text means ordinal 0, a number must
// lie in the type's range, and whatever remains is tried as a name without its padding.
std::int64_t TMappedProperty::EnumOrdinalFromString(const TTypeInfo& AType, std::string_view AValue) {
  const TEnumInfo& type = EnumTypeOf(AType);
  if (type.StorageSize() > 2)
    throw EConvertError::CreateFmt("{} is too large", type.Name());
  // an identifier as written: neither blank, nor a number, nor padded
  if (!AValue.empty() && IsAsciiLetter(AValue.front()) && !IsBlankChar(AValue.back())) {
    if (const auto found = type.OrdinalOf(AValue))
      return *found;
    throw EConvertError::CreateFmt("Value {} does not exist in {}", AValue, type.Name());
  }
  // No range check is made for this 0.
  if (IsBlank(AValue))
    return 0;
  std::int64_t ordinal;
  if (TryInt64(AValue, ordinal)) {
    if (!type.InRange(ordinal))
      throw EConvertError::CreateFmt("{} is not a value of {}", ordinal, type.Name());
    return ordinal;
  }
  // Reached by padded names such as " Red" and by text that starts with neither a letter nor a
  // number.
  const auto found = type.OrdinalOf(Trimmed(AValue));
  if (!found)
    throw EConvertError::CreateFmt("Value {} does not exist in {}", AValue, type.Name());
  return *found;
}

void TMappedProperty::SetEnumValueFromString(TObject& AOwner, std::string_view AValue) const {
  // Tested before parsing, so even invalid text raises no error for a property that cannot be
  // changed.
  if (!CanChangeValue())
    return;
  FRttiProperty.SetOrdinal(AOwner, EnumOrdinalFromString(ValueType(), AValue));
}

// The base class reads and writes for every owner. Subclasses override these to leave out single
// objects, as the nullable one does for null values.
bool TMappedProperty::CanRead(const TObject&) const {
  return true;
}
bool TMappedProperty::CanWrite(const TObject&) const {
  return true;
}

std::uint64_t TMappedProperty::GetSetValue(const TObject& AOwner) const {
  return FRttiProperty.GetSetBits(AOwner);
}

// Takes the bits as a number or the members as a comma-separated list, with or without brackets.
// With members a and c at ordinals 0 and 2, both "[a, c]" and "5" set bits 1 and 4.
void TMappedProperty::SetSetValueFromString(TObject& AOwner, std::string_view AValue) const {
  if (!CanChangeValue())
    return;
  const TSetInfo& type = CheckSetType(ValueType());
  const TEnumInfo& element = type.ElementType();
  // One bit for each member: three members give 7. Shifting by 64 is undefined in C++, so the full
  // mask is chosen separately.
  const std::uint64_t allowed = element.Count() >= 64 ? ~0ull : ((1ull << element.Count()) - 1);
  std::uint64_t bits = 0;
  std::int64_t number;
  if (TryInt64(AValue, number)) {
    bits = static_cast<std::uint64_t>(number);
    // A negative number has its high bits set, so it is refused here unless the element type fills
    // all 64 bits.
    if (bits & ~allowed)
      throw EConvertError::CreateFmt("{} holds members that {} lacks", number, type.Name());
  } else {
    std::string_view text = Trimmed(AValue);
    if (text.size() > 1 && text.front() == '[' && text.back() == ']')
      text = text.substr(1, text.size() - 2);
    while (!text.empty()) {
      const auto comma = text.find(',');
      const std::string_view item = Trimmed(text.substr(0, comma));
      text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
      // Skips the gaps left by doubled or trailing commas. Empty text or "[]" therefore names no
      // member and clears the set.
      if (item.empty())
        continue;
      const auto ordinal = element.OrdinalOf(item);
      if (!ordinal)
        throw EConvertError::CreateFmt("Value {} does not exist in {}", item, element.Name());
      // Combining with "or" makes a repeated name harmless.
      bits |= 1ull << *ordinal;
    }
  }
  // Reached only after all the text has been accepted, so an error leaves the old value in place.
  FRttiProperty.SetSetBits(AOwner, bits);
}

// Returns the owner's own list, not a copy, so changes to it change the owner. The kind is tested
// before the reference is read as a TStringList; a wrong kind and a missing list raise the same
// error.
TStringList& TMappedProperty::GetStringsValue(const TObject& AOwner) const {
  auto* p = FRttiProperty.PropertyType().Kind() == TTypeKind::tkStrings ? FRttiProperty.Reference<TStringList>(AOwner)
                                                                        : nullptr;
  if (!p)
    throw EMappingError::CreateFmt("Property [{}] is not of type TStrings", FPropertyName);
  return *p;
}

TStream& TMappedProperty::GetStreamValue(const TObject& AOwner) const {
  auto* p =
      FRttiProperty.PropertyType().Kind() == TTypeKind::tkStream ? FRttiProperty.Reference<TStream>(AOwner) : nullptr;
  if (!p)
    throw EMappingError::CreateFmt("Property [{}] is not of type TStream", FPropertyName);
  return *p;
}

// The target ends up with exactly the source's bytes, and both streams are left at their start.
// Both must be seekable, and the source's earlier position is not kept.
void ReplaceStreamContent(TStream& ATarget, TStream& ASource) {
  const std::int64_t size = ASource.GetSize();
  ATarget.SetPosition(0);
  // Setting the size first cuts off old content that is longer than the new; for an empty source
  // this is all there is to do.
  ATarget.SetSize(size);
  ASource.SetPosition(0);
  if (size > 0)
    ATarget.CopyFrom(ASource, size);
  ATarget.SetPosition(0);
  ASource.SetPosition(0);
}

// Fills the stream the owner already holds instead of replacing it, so the owner must have one;
// GetStreamValue raises an error otherwise.
void TMappedProperty::SetStreamValue(const TObject& AOwner, TStream& AValue) const {
  ReplaceStreamContent(GetStreamValue(AOwner), AValue);
}

TVariant TMappedProperty::GetVariantValue(const TObject& AOwner) const {
  return FRttiProperty.Accessor().GetVariant(AOwner);
}
void TMappedProperty::SetVariantValue(TObject& AOwner, TVariant&& AValue) const {
  if (CanChangeValue())
    FRttiProperty.Accessor().SetVariant(AOwner, std::move(AValue));
}

TObject* TMappedProperty::GetObjectValue(const TObject& AOwner) const {
  return FRttiProperty.GetObject(AOwner);
}

// The owner's property takes over the object from the unique_ptr.
void TMappedProperty::SetObjectValue(TObject& AOwner, std::unique_ptr<TObject> AValue) const {
  FRttiProperty.SetObject(AOwner, std::move(AValue));
}

// Null for anything but a list of objects; unlike GetStringsValue it raises no error, so callers
// can use it as a test.
TObjectListBase* TMappedProperty::GetObjectListValue(const TObject& AOwner) const {
  const auto& t = FRttiProperty.PropertyType();
  if (t.Kind() != TTypeKind::tkList || !static_cast<const TListInfo&>(t).IsObjectList())
    return nullptr;
  return FRttiProperty.Reference<TObjectListBase>(AOwner);
}

// The counterpart of GetObjectListValue for lists of plain values. The untyped pointer can be used
// only through AAccess, so without an access no list is returned either. AAccess is cleared first
// and stays null when the property is no value list.
void* TMappedProperty::GetValueListValue(const TObject& AOwner, const TValueListAccess*& AAccess) const {
  AAccess = nullptr;
  const auto& t = FRttiProperty.PropertyType();
  if (t.Kind() != TTypeKind::tkList || static_cast<const TListInfo&>(t).IsObjectList())
    return nullptr;
  AAccess = static_cast<const TListInfo&>(t).ValueAccess();
  return AAccess ? FRttiProperty.Reference<void>(AOwner) : nullptr;
}

std::string TMappedProperty::Describe() const {
  return FPropertyName + " (" + FFieldName + ") " + QuilEnumInfo(FPropertyKind).NameOf(static_cast<int>(FPropertyKind));
}

// Makes one step for each property, in list order. Steps point at the properties and copy their
// flags, so the plan must be made again after the list or a property's settings change.
void TMappedPropertyList::MakeReadPlan() {
  FReadPlan = std::make_unique<TReadStep[]>(size());
  FReadPlanSize = size();
  for (std::size_t i = 0; i < size(); ++i) {
    const TMappedProperty& property = *(*this)[i];
    // Compares the exact class, so a class derived from one of those named below does not count as
    // direct: it may have setters of its own.
    const std::type_info& type = typeid(property);
    // the classes whose setters are the base class's; the nullable and edit-state ones set
    // values their own way, but read every owner's
    const bool direct = type == typeid(TMappedProperty) || type == typeid(TSerializationMappedProperty);
    TReadStep& step = FReadPlan[i];
    step.Property = &property;
    // With an accessor a reader can set the value without the virtual setters; null means it has
    // to go through the property.
    step.Accessor = direct ? &property.RttiProperty().Accessor() : nullptr;
    step.ValueType = &property.ValueType();
    // a name two properties share is the first one's
    step.Place = FStoredNames.Find(StoredNameOf(property));
    step.Kind = property.PropertyKind();
    // True for the classes whose CanRead accepts every owner, so the question need not be put for
    // each object. Any other class has to be asked.
    step.ReadsAlways =
        direct || type == typeid(TNullableMappedProperty) || type == typeid(TQuilDataElementActionMappedProperty);
    step.Writable = property.CanChangeValue();
    step.UnsignedLong = property.UnsignedLong();
    step.Secret = property.IsSecret();
    // Set only for true enumerations, also inside a nullable; Booleans leave it null.
    step.Enum = property.ValueType().Kind() == TTypeKind::tkEnumeration
                    ? static_cast<const TEnumInfo*>(&property.ValueType())
                    : nullptr;
  }
}

// ---------------- subclasses ----------------

std::unique_ptr<TMappedProperty> TSerializationMappedProperty::NewInstance(const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TSerializationMappedProperty>(ARttiProperty);
}

std::unique_ptr<TMappedProperty> TNullableMappedProperty::NewInstance(const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TNullableMappedProperty>(ARttiProperty);
}

bool TNullableMappedProperty::IsNull(const TObject& AOwner) const {
  return RttiProperty().IsNull(AOwner);
}
// A null value is not to be written, so a caller that asks here first leaves it out.
bool TNullableMappedProperty::CanWrite(const TObject& AOwner) const {
  return !IsNull(AOwner);
}

// The nullable's own setter gives it a value; no CanChangeValue check, as for the original.
void TNullableMappedProperty::SetStringValue(TObject& AOwner, std::string&& AValue) const {
  RttiProperty().SetString(AOwner, std::move(AValue));
}
// Keeps the base class's handling of unsigned values; only the CanChangeValue check is missing.
void TNullableMappedProperty::SetIntegerValue(TObject& AOwner, std::int32_t AValue) const {
  RttiProperty().SetOrdinal(AOwner, IntegerOrdinal(UnsignedLong(), AValue));
}
void TNullableMappedProperty::SetFloatValue(TObject& AOwner, double AValue) const {
  RttiProperty().SetFloat(AOwner, AValue);
}
void TNullableMappedProperty::SetBooleanValue(TObject& AOwner, bool AValue) const {
  RttiProperty().SetOrdinal(AOwner, AValue ? 1 : 0);
}
void TNullableMappedProperty::SetDateTimeValue(TObject& AOwner, TDateTime AValue) const {
  RttiProperty().SetFloat(AOwner, AValue);
}
void TNullableMappedProperty::SetInt64Value(TObject& AOwner, std::int64_t AValue) const {
  RttiProperty().SetOrdinal(AOwner, AValue);
}
// Blank text becomes ordinal 0 here as well: the property then holds a value and is not null.
void TNullableMappedProperty::SetEnumValueFromString(TObject& AOwner, std::string_view AValue) const {
  RttiProperty().SetOrdinal(AOwner, EnumOrdinalFromString(ValueType(), AValue));
}

std::unique_ptr<TMappedProperty>
TQuilDataElementActionMappedProperty::NewInstance(const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TQuilDataElementActionMappedProperty>(ARttiProperty);
}

// Whether the declaring class is a data class is settled once, which spares the setter a
// dynamic_cast for each object.
TQuilDataElementActionMappedProperty::TQuilDataElementActionMappedProperty(const TPropertyInfo& ARttiProperty)
    : TMappedProperty(ARttiProperty),
      FOwnerIsData(ARttiProperty.DeclaringClass().InheritsFrom(TQuilData::StaticClassInfo())) {}

// Sets the action through ForceAction instead of the property's own setter. The text is parsed
// first, so an invalid one raises its error before the object is touched. Owners that are not data
// items fall back to the base class, which parses the text again and respects CanChangeValue.
void TQuilDataElementActionMappedProperty::SetEnumValueFromString(TObject& AOwner, std::string_view AValue) const {
  const auto action = static_cast<TElementAction>(EnumOrdinalFromString(ValueType(), AValue));
  // TObject is a plain base of every data item
  if (FOwnerIsData)
    static_cast<TQuilData&>(AOwner).ForceAction(action);
  else if (auto* data = dynamic_cast<TQuilData*>(&AOwner))
    data->ForceAction(action);
  else
    TMappedProperty::SetEnumValueFromString(AOwner, AValue);
}

} // namespace quil
