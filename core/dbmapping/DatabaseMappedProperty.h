#pragma once
// What the database mapper knows of a property: its column, its database options; and which
// table a class reads from and writes to. Table and column names come only from the mapping
// declarations of the classes.

#include <memory>
#include <string>

#include "core/mapping/MappedPropertyProvider.h"

namespace quil {

class TDatabaseMappedProperty : public TMappedProperty {
public:
  using TMappedProperty::TMappedProperty;
  std::unique_ptr<TMappedProperty> NewInstance(const TPropertyInfo& ARttiProperty) const override;
  // The base copy; from another database property also table name and options.
  void Assign(const TMappedProperty& ASource);

  const std::string& TableName() const noexcept { return FTableName; }
  void SetTableName(std::string AValue) { FTableName = std::move(AValue); }
  TDatabaseMappingOptions DatabaseMappingOptions() const noexcept { return FDatabaseMappingOptions; }
  void SetDatabaseMappingOptions(TDatabaseMappingOptions AValue) noexcept { FDatabaseMappingOptions = AValue; }

  // Unless the column is not available.
  bool CanRead(const TObject& AOwner) const override;
  // Unless read-only, not available, or read only where available.
  bool CanWrite(const TObject& AOwner) const override;
  bool IsKeyProperty() const noexcept { return FDatabaseMappingOptions.Contains(TDatabaseMappingOption::dmoKeyField); }

private:
  std::string FTableName;
  TDatabaseMappingOptions FDatabaseMappingOptions;
};

// Whether AProperty is a database property of a key column.
bool IsKeyProperty(const TMappedProperty& AProperty) noexcept;

class IDatabaseMappedPropertyProvider {
public:
  static constexpr const char* GUID = "{B5574A12-AC2A-4D13-83A1-67F1CB490B11}";
  virtual ~IDatabaseMappedPropertyProvider() = default;
  // The table of a class marked for the mapper, the table its writes go to (empty: the same)
  // and whether the table is the result of a stored procedure (left as it is for a class
  // without its mark).
  virtual void LoadDatabaseMappingInfo(const TClassInfo& AClass, std::string& ATableName, std::string& AWriteTableName,
                                       bool& AIsTableAProcedureResult) const = 0;
};

// Properties with no mapping attribute, a Mapping or a DatabaseMapping; a DatabaseMapping's
// name and options win.
class TDatabaseMappedPropertyProvider : public TMappedPropertyProvider, public IDatabaseMappedPropertyProvider {
public:
  void LoadDatabaseMappingInfo(const TClassInfo& AClass, std::string& ATableName, std::string& AWriteTableName,
                               bool& AIsTableAProcedureResult) const override;
  static bool ReadIsTableProcedureAttribute(const TClassInfo& AClass);

protected:
  void InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                          const TMappingAttributes& AMappings) const override;
  void InitAggregatedMappedProperty(TMappedProperty& AMappedProperty,
                                    const MappingAggregationAttribute* AAttribute) const override;
  std::unique_ptr<TMappedProperty> TryCreateMappedProperty(const TMappingAttributes& AMappings,
                                                           const TPropertyInfo& ARttiProperty) const override;
};

} // namespace quil
