#pragma once
// The attributes that declare what a class persists. They are written at the declaration
// (class attributes in QUIL_RECORD, property attributes in the property line) and read by the
// object mappers through the type information. Each has a short alias without "Attribute",
// as it is written at the declaration: Mapping{"Caption"}.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

// moCrypted: encrypted in the store. moSecret: stored as it is (a peer needs it in the clear),
// but never shown in a log.
QUIL_ENUM(TMappingOption, std::uint8_t, moCrypted, moSecret);
using TMappingOptions = EnumSet<TMappingOption>;

QUIL_ENUM(TDatabaseMappingOption, std::uint8_t, dmoKeyField, dmoSetNullIfEmpty, dmoReadOnly, dmoNotAvailable,
          dmoReadIfAvailable);
using TDatabaseMappingOptions = EnumSet<TDatabaseMappingOption>;

QUIL_ENUM(TMappedPropertyKind, std::uint8_t, pkUndefined, pkString, pkInteger, pkBoolean, pkEnum, pkSet, pkStringList,
          pkDateTime, pkFloat, pkInt64, pkStream, pkAggregation, pkInterface, pkXml, pkVariant, pkCurrency);
using TMappedPropertyKinds = EnumSet<TMappedPropertyKind>;

// The class may be mapped; a mapper refuses classes without it (the mark is not inherited).
class ObjectMapping : public TCustomAttribute {};

class NamedMappingAttribute : public TCustomAttribute {
public:
  explicit NamedMappingAttribute(std::string AName = {}) : FName(std::move(AName)) {}
  // The persisted name; empty means the property's own name.
  const std::string& Name() const noexcept { return FName; }

private:
  std::string FName;
};

// Persisted by every mapper.
class MappingAttribute : public NamedMappingAttribute {
public:
  MappingAttribute() = default;
  explicit MappingAttribute(std::string AName) : NamedMappingAttribute(std::move(AName)) {}
  explicit MappingAttribute(TMappingOptions AOptions) : FMappingOptions(AOptions) {}
  MappingAttribute(std::string AName, TMappingOptions AOptions)
      : NamedMappingAttribute(std::move(AName)), FMappingOptions(AOptions) {}
  TMappingOptions MappingOptions() const noexcept { return FMappingOptions; }

private:
  TMappingOptions FMappingOptions;
};

// Persisted by the serializers only; its name and options take precedence over a
// MappingAttribute on the same property.
class SerializationMappingAttribute : public NamedMappingAttribute {
public:
  SerializationMappingAttribute() = default;
  explicit SerializationMappingAttribute(std::string AName) : NamedMappingAttribute(std::move(AName)) {}
  SerializationMappingAttribute(std::string AName, TMappingOptions AOptions)
      : NamedMappingAttribute(std::move(AName)), FMappingOptions(AOptions) {}
  TMappingOptions MappingOptions() const noexcept { return FMappingOptions; }
  void SetMappingOptions(TMappingOptions AValue) noexcept { FMappingOptions = AValue; }

private:
  TMappingOptions FMappingOptions;
};

// Persisted by the database mapper.
class DatabaseMappingAttribute : public NamedMappingAttribute {
public:
  DatabaseMappingAttribute() = default;
  explicit DatabaseMappingAttribute(TDatabaseMappingOptions AOptions) : FDatabaseMappingOptions(AOptions) {}
  DatabaseMappingAttribute(std::string AName, TDatabaseMappingOptions AOptions)
      : NamedMappingAttribute(std::move(AName)), FDatabaseMappingOptions(AOptions) {}
  DatabaseMappingAttribute(std::string AName, TMappingOptions AMappingOptions, TDatabaseMappingOptions AOptions)
      : NamedMappingAttribute(std::move(AName)), FDatabaseMappingOptions(AOptions), FMappingOptions(AMappingOptions) {}
  TDatabaseMappingOptions DatabaseMappingOptions() const noexcept { return FDatabaseMappingOptions; }
  TMappingOptions MappingOptions() const noexcept { return FMappingOptions; }

private:
  TDatabaseMappingOptions FDatabaseMappingOptions;
  TMappingOptions FMappingOptions;
};

// The object held by the property is stored as part of its owner.
class MappingAggregationAttribute : public NamedMappingAttribute {
public:
  MappingAggregationAttribute(std::string AName, std::string ALinkPropertyName, bool AUpdateAggregatedFirst,
                              TDatabaseMappingOptions AOptions = {TDatabaseMappingOption::dmoNotAvailable})
      : NamedMappingAttribute(std::move(AName)), FLinkProperyName(std::move(ALinkPropertyName)),
        FUpdateAggregationFirst(AUpdateAggregatedFirst), FDatabaseMappingOptions(AOptions) {}
  const std::string& LinkPropertyName() const noexcept { return FLinkProperyName; }
  bool UpdateAggregationFirst() const noexcept { return FUpdateAggregationFirst; }
  TDatabaseMappingOptions DatabaseMappingOptions() const noexcept { return FDatabaseMappingOptions; }

private:
  std::string FLinkProperyName;
  bool FUpdateAggregationFirst;
  TDatabaseMappingOptions FDatabaseMappingOptions;
};

// The list element of a list property takes this name instead of its item class's name
// followed by "List". Not a mapping of its own: the property still needs one.
class ListElementNameAttribute : public TCustomAttribute {
public:
  explicit ListElementNameAttribute(std::string AName) : FName(std::move(AName)) {}
  const std::string& Name() const noexcept { return FName; }

private:
  std::string FName;
};

// Database table (or stored procedure) of the class.
class MappedTableNameAttribute : public NamedMappingAttribute {
public:
  explicit MappedTableNameAttribute(std::string AName, bool AIsStoredProcedure = false)
      : NamedMappingAttribute(std::move(AName)), FIsStoredProcedure(AIsStoredProcedure) {}
  bool IsStoredProcedure() const noexcept { return FIsStoredProcedure; }

private:
  bool FIsStoredProcedure;
};

// Database table that writes go to.
class MappedWriteTableNameAttribute : public NamedMappingAttribute {
public:
  explicit MappedWriteTableNameAttribute(std::string AName) : NamedMappingAttribute(std::move(AName)) {}
};

// The salt the class's moCrypted values are combined with before encryption.
class EncryptionSaltAttribute : public NamedMappingAttribute {
public:
  explicit EncryptionSaltAttribute(std::string AName) : NamedMappingAttribute(std::move(AName)) {}
};

// Filled from the PowerShell result field of that name.
class PowerShellMappingAttribute : public NamedMappingAttribute {
public:
  explicit PowerShellMappingAttribute(std::string AName) : NamedMappingAttribute(std::move(AName)) {}
};

using Mapping = MappingAttribute;
using SerializationMapping = SerializationMappingAttribute;
using DatabaseMapping = DatabaseMappingAttribute;
using MappingAggregation = MappingAggregationAttribute;
using ListElementName = ListElementNameAttribute;
using MappedTableName = MappedTableNameAttribute;
using MappedWriteTableName = MappedWriteTableNameAttribute;
using EncryptionSalt = EncryptionSaltAttribute;
using PowerShellMapping = PowerShellMappingAttribute;

// What the attributes say of a property or a class, for the serializers and the mappers.

// Whether any mapping attribute of the property carries moCrypted.
bool IsCryptedProperty(const TPropertyInfo& AProperty);
// Whether any mapping attribute of the property carries moSecret.
bool IsSecretProperty(const TPropertyInfo& AProperty);
// The class's properties, most derived class's first, each class's in declaration order,
// without an ancestor's property that a descendant re-declares (same name, any case).
std::vector<const TPropertyInfo*> VisibleProperties(const TClassInfo& AClass);
// The salt of the class's moCrypted values; empty when it declares none.
std::string EncryptionSaltOf(const TClassInfo& AClass);

} // namespace quil
