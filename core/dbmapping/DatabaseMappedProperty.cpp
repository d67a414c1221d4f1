/*
 * Builds the database mapper's view of properties and classes from their mapping attributes. The
 * provider first decides whether it takes a property, then lets the base class set it up and lays
 * the name and options of a DatabaseMappingAttribute over that; aggregated properties get their
 * options in a separate step. The resulting options decide in CanRead, CanWrite and IsKeyProperty
 * how a column takes part in reading, writing and key conditions. Table names are read from class
 * attributes.
 */
#include "core/dbmapping/DatabaseMappedProperty.h"

namespace quil {

std::unique_ptr<TMappedProperty> TDatabaseMappedProperty::NewInstance(const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TDatabaseMappedProperty>(ARttiProperty);
}

void TDatabaseMappedProperty::Assign(const TMappedProperty& ASource) {
  TMappedProperty::Assign(ASource);
  if (const auto* source = dynamic_cast<const TDatabaseMappedProperty*>(&ASource)) {
    FTableName = source->FTableName;
    FDatabaseMappingOptions = source->FDatabaseMappingOptions;
  }
}

bool TDatabaseMappedProperty::CanRead(const TObject&) const {
  return !FDatabaseMappingOptions.Contains(TDatabaseMappingOption::dmoNotAvailable);
}

// A dmoReadIfAvailable column can be read but not written, so this is stricter than CanRead.
bool TDatabaseMappedProperty::CanWrite(const TObject&) const {
  using enum TDatabaseMappingOption;
  return !FDatabaseMappingOptions.Contains(dmoReadOnly) && !FDatabaseMappingOptions.Contains(dmoNotAvailable) &&
         !FDatabaseMappingOptions.Contains(dmoReadIfAvailable);
}

bool IsKeyProperty(const TMappedProperty& AProperty) noexcept {
  const auto* property = dynamic_cast<const TDatabaseMappedProperty*>(&AProperty);
  return property && property->IsKeyProperty();
}

namespace {
// With several database mappings in the list the first one wins; without one the result is null,
// which ApplyDatabaseMapping accepts.
const DatabaseMappingAttribute* FirstDatabaseMapping(const TMappingAttributes& AMappings) {
  for (const auto* attribute : AMappings)
    if (const auto* mapping = dynamic_cast<const DatabaseMappingAttribute*>(attribute))
      return mapping;
  return nullptr;
}

void ApplyDatabaseMapping(TMappedProperty& AMappedProperty, const DatabaseMappingAttribute* AMapping) {
  auto* property = dynamic_cast<TDatabaseMappedProperty*>(&AMappedProperty);
  // Options are cleared before the null check, so a property without a database mapping ends up
  // with none rather than with earlier ones.
  if (property)
    property->SetDatabaseMappingOptions({});
  if (!AMapping)
    return;
  // An empty name in the attribute keeps the field name set so far, while the mapping options
  // below are replaced in any case.
  if (!AMapping->Name().empty())
    AMappedProperty.SetFieldName(AMapping->Name());
  AMappedProperty.SetMappingOptions(AMapping->MappingOptions());
  if (property)
    property->SetDatabaseMappingOptions(AMapping->DatabaseMappingOptions());
}
} // namespace

std::unique_ptr<TMappedProperty>
TDatabaseMappedPropertyProvider::TryCreateMappedProperty(const TMappingAttributes& AMappings,
                                                         const TPropertyInfo& ARttiProperty) const {
  // A property without attributes is taken. One that has attributes needs at least one of the two
  // known kinds among them; otherwise null tells that this provider does not take it.
  bool taken = AMappings.empty();
  for (const auto* attribute : AMappings)
    if (dynamic_cast<const MappingAttribute*>(attribute) || dynamic_cast<const DatabaseMappingAttribute*>(attribute))
      taken = true;
  if (!taken)
    return nullptr;
  return Factory().CreateProperty(MappedPropertyClass<TDatabaseMappedProperty>(), ARttiProperty);
}

void TDatabaseMappedPropertyProvider::InitMappedProperty(TMappedProperty& AMappedProperty,
                                                         const TPropertyInfo& ARttiProperty,
                                                         const TMappingAttributes& AMappings) const {
  // The base class goes first, so that what the database mapping sets afterwards prevails.
  TMappedPropertyProvider::InitMappedProperty(AMappedProperty, ARttiProperty, AMappings);
  ApplyDatabaseMapping(AMappedProperty, FirstDatabaseMapping(AMappings));
}

void TDatabaseMappedPropertyProvider::InitAggregatedMappedProperty(
    TMappedProperty& AMappedProperty, const MappingAggregationAttribute* AAttribute) const {
  TMappedPropertyProvider::InitAggregatedMappedProperty(AMappedProperty, AAttribute);
  auto* property = dynamic_cast<TDatabaseMappedProperty*>(&AMappedProperty);
  if (!property)
    return;
  if (!AAttribute) {
    // a property of the aggregated object: the plain copy it was made from leaves out the
    // database options, which its own declaration gives again
    TMappingAttributes mappings;
    for (const auto& attribute : property->RttiProperty().Attributes())
      if (const auto* named = dynamic_cast<const NamedMappingAttribute*>(attribute.get()))
        mappings.push_back(named);
    if (const auto* mapping = FirstDatabaseMapping(mappings))
      property->SetDatabaseMappingOptions(mapping->DatabaseMappingOptions());
    return;
  }
  using enum TDatabaseMappingOption;
  const TDatabaseMappingOptions options = AAttribute->DatabaseMappingOptions();
  // An aggregation without database options leaves the property's own ones in force.
  if (options.Empty())
    return;
  // Read-only is merged into the property's own options: {dmoKeyField, dmoNotAvailable} becomes
  // {dmoKeyField, dmoReadOnly}, and further options of the aggregation are not taken over. Without
  // dmoReadOnly the aggregation's options replace the own ones entirely, so a dmoKeyField survives
  // only if the aggregation names it too.
  if (options.Contains(dmoReadOnly)) {
    auto own = property->DatabaseMappingOptions();
    own.Include(dmoReadOnly);
    own.Exclude(dmoNotAvailable);
    property->SetDatabaseMappingOptions(own);
  } else {
    property->SetDatabaseMappingOptions(options);
  }
}

bool TDatabaseMappedPropertyProvider::ReadIsTableProcedureAttribute(const TClassInfo& AClass) {
  const auto* table = AClass.GetAttribute<MappedTableNameAttribute>();
  return table && table->IsStoredProcedure();
}

void TDatabaseMappedPropertyProvider::LoadDatabaseMappingInfo(const TClassInfo& AClass, std::string& ATableName,
                                                              std::string& AWriteTableName,
                                                              bool& AIsTableAProcedureResult) const {
  // Both names are emptied before the mark is checked, so no earlier table name survives. The flag
  // is not reset on that path, so callers initialize it, as TablesOf does.
  ATableName.clear();
  AWriteTableName.clear();
  if (!HasObjectMappingAttribute(AClass))
    return;
  if (const auto* table = AClass.GetAttribute<MappedTableNameAttribute>())
    ATableName = table->Name();
  if (const auto* write = AClass.GetAttribute<MappedWriteTableNameAttribute>())
    AWriteTableName = write->Name();
  AIsTableAProcedureResult = ReadIsTableProcedureAttribute(AClass);
}

} // namespace quil
