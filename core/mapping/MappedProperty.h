#pragma once
// Mapped properties: what a mapper knows of one persisted property (its stored name, how its
// value moves, its options) and the getters and setters that act on an owner object.
//
// A class's mapped properties are discovered once and shared read-only by every mapper and
// thread; the owner is therefore an argument of each operation, never stored.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/ObjectMapperAttributes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/typeinfo/NameTable.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

class TMappedProperty;
class TObjectListBase;

// Mapped properties in mapping order, with the names their values are stored under.
class TMappedPropertyList : public std::vector<std::unique_ptr<TMappedProperty>> {
public:
  // Every name a reader of the list asks a store for, found in constant time: filled by the
  // provider that makes the list, before the list is shared. A name left out is still found,
  // only not in one pass.
  const TNameTable& StoredNames() const noexcept { return FStoredNames; }
  TNameTable& StoredNames() noexcept { return FStoredNames; }

  // What a read of one property needs, side by side for all of the list's properties, so that
  // a read of many objects of a class does not visit each property's description.
  struct TReadStep {
    const TMappedProperty* Property;
    // the property's own accessor where a value is stored through it directly (the mapped
    // property's class sets values as the base class does); none to go through the property
    const TPropertyAccessor* Accessor;
    // a text value's type, for identifiers
    const TTypeInfo* ValueType;
    std::int32_t Place;
    TMappedPropertyKind Kind;
    // CanRead answers true whatever the owner
    bool ReadsAlways;
    // CanChangeValue
    bool Writable;
    bool UnsignedLong;
    bool Secret;
    // an enumeration value's type
    const TEnumInfo* Enum;
    // The ordinal of the identifier the property's last value was written as: values of a
    // property mostly repeat, so the next one is compared with it before it is looked up.
    // Shared by every reader of the class, hence atomic; a stale one only misses.
    mutable std::atomic<std::int32_t> LastIdentifier{-1};
  };
  // One step per property in list order; empty until made.
  std::span<const TReadStep> ReadPlan() const noexcept { return {FReadPlan.get(), FReadPlanSize}; }
  // Made by the provider once the list and its stored names are complete.
  void MakeReadPlan();

private:
  TNameTable FStoredNames;
  std::unique_ptr<TReadStep[]> FReadPlan;
  std::size_t FReadPlanSize = 0;
};

class TMappedProperty {
public:
  explicit TMappedProperty(const TPropertyInfo& ARttiProperty);
  virtual ~TMappedProperty() = default;
  TMappedProperty(const TMappedProperty&) = delete;
  TMappedProperty& operator=(const TMappedProperty&) = delete;

  // The virtual constructor: a new mapped property of this class for ARttiProperty.
  virtual std::unique_ptr<TMappedProperty> NewInstance(const TPropertyInfo& ARttiProperty) const;
  // Copies names, kind, options, aggregation data and salt, and deep-copies the aggregated list.
  void Assign(const TMappedProperty& ASource);

  const TPropertyInfo& RttiProperty() const noexcept { return FRttiProperty; }
  const std::string& PropertyName() const noexcept { return FPropertyName; }
  void SetPropertyName(std::string AValue) { FPropertyName = std::move(AValue); }
  const std::string& FieldName() const noexcept { return FFieldName; }
  void SetFieldName(std::string AValue) { FFieldName = std::move(AValue); }
  TMappedPropertyKind PropertyKind() const noexcept { return FPropertyKind; }
  void SetPropertyKind(TMappedPropertyKind AValue) noexcept { FPropertyKind = AValue; }
  const std::string& AggregationLink() const noexcept { return FAggregationLink; }
  void SetAggregationLink(std::string AValue) { FAggregationLink = std::move(AValue); }
  bool UpdateAggregationFirst() const noexcept { return FUpdateAggregationFirst; }
  void SetUpdateAggregationFirst(bool AValue) noexcept { FUpdateAggregationFirst = AValue; }
  const std::string& EncryptionSaltOfOwnerObject() const noexcept { return FEncryptionSaltOfOwnerObject; }
  void SetEncryptionSaltOfOwnerObject(std::string AValue) { FEncryptionSaltOfOwnerObject = std::move(AValue); }
  TMappingOptions MappingOptions() const noexcept { return FMappingOptions; }
  void SetMappingOptions(TMappingOptions AValue) noexcept { FMappingOptions = AValue; }
  const TMappedPropertyList& AggregatedProperties() const noexcept { return FAggregatedProperties; }
  TMappedPropertyList& AggregatedProperties() noexcept { return FAggregatedProperties; }
  // Whether the value is an unsigned 32-bit integer, whose ordinal is its bits read unsigned.
  bool UnsignedLong() const noexcept { return FUnsignedLong; }
  // The name a list's element has by the property's declaration; none when it declares none.
  const std::string* ListElementName() const noexcept { return FListElementName; }
  // How many properties of kind pkInterface stand before this one in the list that holds it;
  // -1 before the list is indexed.
  std::int32_t InterfacesBefore() const noexcept { return FInterfacesBefore; }
  void SetInterfacesBefore(std::int32_t AValue) noexcept { FInterfacesBefore = AValue; }

  // The value's type: the property's, or the underlying type of a nullable.
  const TTypeInfo& ValueType() const noexcept { return FValueType; }

  virtual std::string GetStringValue(const TObject& AOwner) const;
  virtual std::int32_t GetIntegerValue(const TObject& AOwner) const;
  virtual double GetFloatValue(const TObject& AOwner) const;
  virtual bool GetBooleanValue(const TObject& AOwner) const;
  virtual TDateTime GetDateTimeValue(const TObject& AOwner) const;
  virtual std::int64_t GetInt64Value(const TObject& AOwner) const;
  // The ordinal of an enumeration value.
  virtual std::int64_t GetEnumValue(const TObject& AOwner) const;
  virtual std::string GetEnumValueAsString(const TObject& AOwner) const;
  // The text is taken over, so a value read from a data source moves into its field.
  virtual void SetStringValue(TObject& AOwner, std::string&& AValue) const;
  void SetStringValue(TObject& AOwner, const std::string& AValue) const { SetStringValue(AOwner, std::string(AValue)); }
  virtual void SetIntegerValue(TObject& AOwner, std::int32_t AValue) const;
  virtual void SetFloatValue(TObject& AOwner, double AValue) const;
  virtual void SetBooleanValue(TObject& AOwner, bool AValue) const;
  virtual void SetDateTimeValue(TObject& AOwner, TDateTime AValue) const;
  virtual void SetInt64Value(TObject& AOwner, std::int64_t AValue) const;
  // Blank: ordinal 0; a decimal number: that ordinal; else an identifier ignoring case. An
  // ordinal out of range or an unknown identifier raises EConvertError.
  virtual void SetEnumValueFromString(TObject& AOwner, std::string_view AValue) const;
  virtual bool CanRead(const TObject& AOwner) const;
  virtual bool CanWrite(const TObject& AOwner) const;

  bool IsCrypted() const noexcept { return FMappingOptions.Contains(TMappingOption::moCrypted); }
  bool IsSecret() const noexcept { return FMappingOptions.Contains(TMappingOption::moSecret); }
  // The set's bits (bit n = member of ordinal n).
  std::uint64_t GetSetValue(const TObject& AOwner) const;
  // A number is the raw bits, else identifiers separated by "," (optionally in "[" "]").
  // Bits or identifiers the set type lacks raise EConvertError.
  void SetSetValueFromString(TObject& AOwner, std::string_view AValue) const;
  TStringList& GetStringsValue(const TObject& AOwner) const;
  TStream& GetStreamValue(const TObject& AOwner) const;
  // Replaces the held stream's content by AValue's whole content (the held stream ends up
  // exactly as long as AValue).
  void SetStreamValue(const TObject& AOwner, TStream& AValue) const;
  TVariant GetVariantValue(const TObject& AOwner) const;
  void SetVariantValue(TObject& AOwner, TVariant&& AValue) const;
  TObject* GetObjectValue(const TObject& AOwner) const;
  void SetObjectValue(TObject& AOwner, std::unique_ptr<TObject> AValue) const;
  // Lists held in place: of objects, or of simple values; none when the property holds the other.
  TObjectListBase* GetObjectListValue(const TObject& AOwner) const;
  // A list of simple values: the list held and the access to its items; none for other kinds.
  void* GetValueListValue(const TObject& AOwner, const TValueListAccess*& AAccess) const;
  bool CanChangeValue() const noexcept {
    using enum TMappedPropertyKind;
    return FWritable || FPropertyKind == pkStringList || FPropertyKind == pkStream || FPropertyKind == pkAggregation ||
           FPropertyKind == pkInterface || FPropertyKind == pkXml;
  }

  // "Name (field) kind" for logs; never the value.
  std::string Describe() const;

  // The ordinal of an enumeration value as SetEnumValueFromString converts it.
  static std::int64_t EnumOrdinalFromString(const TTypeInfo& AType, std::string_view AValue);

private:
  // What every read and write of a value asks for first, together (with the table of virtual
  // functions) in the first bytes: the properties of a document's many classes are more than
  // the processor keeps close.
  std::string FFieldName;
  TMappedPropertyKind FPropertyKind = TMappedPropertyKind::pkUndefined;
  TMappingOptions FMappingOptions;
  // asked once: whether the property has a setter, whether its value is an unsigned 32-bit
  // number, the value's type
  bool FWritable;
  bool FUnsignedLong;
  const TPropertyInfo& FRttiProperty;
  const TTypeInfo& FValueType;
  const std::string* FListElementName;
  std::int32_t FInterfacesBefore = -1;
  std::string FPropertyName;
  std::string FAggregationLink;
  bool FUpdateAggregationFirst = false;
  std::string FEncryptionSaltOfOwnerObject;
  TMappedPropertyList FAggregatedProperties;
};

// The class the serializer mappers create by default.
class TSerializationMappedProperty : public TMappedProperty {
public:
  using TMappedProperty::TMappedProperty;
  std::unique_ptr<TMappedProperty> NewInstance(const TPropertyInfo& ARttiProperty) const override;
};

// A property of a nullable type: without a value it is not written; setters give it one.
class TNullableMappedProperty : public TMappedProperty {
public:
  using TMappedProperty::TMappedProperty;
  std::unique_ptr<TMappedProperty> NewInstance(const TPropertyInfo& ARttiProperty) const override;
  bool IsNull(const TObject& AOwner) const;
  bool CanWrite(const TObject& AOwner) const override;
  using TMappedProperty::SetStringValue;
  void SetStringValue(TObject& AOwner, std::string&& AValue) const override;
  void SetIntegerValue(TObject& AOwner, std::int32_t AValue) const override;
  void SetFloatValue(TObject& AOwner, double AValue) const override;
  void SetBooleanValue(TObject& AOwner, bool AValue) const override;
  void SetDateTimeValue(TObject& AOwner, TDateTime AValue) const override;
  void SetInt64Value(TObject& AOwner, std::int64_t AValue) const override;
  void SetEnumValueFromString(TObject& AOwner, std::string_view AValue) const override;
};

// The edit state of a data item: restored exactly as stored, bypassing the transition rule.
class TQuilDataElementActionMappedProperty : public TMappedProperty {
public:
  explicit TQuilDataElementActionMappedProperty(const TPropertyInfo& ARttiProperty);
  std::unique_ptr<TMappedProperty> NewInstance(const TPropertyInfo& ARttiProperty) const override;
  void SetEnumValueFromString(TObject& AOwner, std::string_view AValue) const override;

private:
  // every owner is a data item when the declaring class is one: no cast per object
  const bool FOwnerIsData;
};

// ATarget's content becomes exactly ASource's whole content; both end at position 0.
void ReplaceStreamContent(TStream& ATarget, TStream& ASource);

// The name the property is stored under: an aggregation's own name, any other's field name.
const std::string& StoredNameOf(const TMappedProperty& AProperty);
// The ordinal a 32-bit integer value is stored as: its bits read unsigned for an unsigned one.
inline std::int64_t IntegerOrdinal(bool AUnsignedLong, std::int32_t AValue) {
  if (AUnsignedLong)
    return static_cast<std::uint32_t>(AValue);
  return AValue;
}

// How a property's value moves, from its type.
TMappedPropertyKind MappedPropertyKindOf(const TPropertyInfo& AProperty);

// The class reference of a mapped-property class: its virtual constructor.
using TMappedPropertyClass = std::unique_ptr<TMappedProperty> (*)(const TPropertyInfo&);
template <class T>
TMappedPropertyClass MappedPropertyClass() {
  return +[](const TPropertyInfo& AProperty) -> std::unique_ptr<TMappedProperty> {
    return std::make_unique<T>(AProperty);
  };
}

class IMappedPropertyFactory {
public:
  static constexpr const char* GUID = "{CF1C80F5-2118-491B-9F3F-5720D5D82B07}";
  virtual ~IMappedPropertyFactory() = default;
  virtual std::unique_ptr<TMappedProperty> CreateProperty(TMappedPropertyClass ADefaultClass,
                                                          const TPropertyInfo& ARttiProperty) const = 0;
};

// The Action of a data item gets its own class, nullables theirs, the rest ADefaultClass.
class TMappedPropertyFactory final : public IMappedPropertyFactory {
public:
  std::unique_ptr<TMappedProperty> CreateProperty(TMappedPropertyClass ADefaultClass,
                                                  const TPropertyInfo& ARttiProperty) const override;
};

} // namespace quil
