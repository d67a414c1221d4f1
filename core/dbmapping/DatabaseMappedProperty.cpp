#include "core/dbmapping/DatabaseMappedProperty.h"

namespace quil {

std::unique_ptr<TMappedProperty> TDatabaseMappedProperty::NewInstance(const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TDatabaseMappedProperty>(ARttiProperty);
}

void TDatabaseMappedProperty::Assign(const TMappedProperty& ASource) {
  TMappedProperty::Assign(ASource);
  if (const auto* LSource = dynamic_cast<const TDatabaseMappedProperty*>(&ASource)) {
    FTableName = LSource->FTableName;
    FDatabaseMappingOptions = LSource->FDatabaseMappingOptions;
  }
}

bool TDatabaseMappedProperty::CanRead(const TObject&) const {
  return !FDatabaseMappingOptions.Contains(TDatabaseMappingOption::dmoNotAvailable);
}

bool TDatabaseMappedProperty::CanWrite(const TObject&) const {
  using enum TDatabaseMappingOption;
  return !FDatabaseMappingOptions.Contains(dmoReadOnly) && !FDatabaseMappingOptions.Contains(dmoNotAvailable) &&
         !FDatabaseMappingOptions.Contains(dmoReadIfAvailable);
}

bool IsKeyProperty(const TMappedProperty& AProperty) noexcept {
  const auto* LProperty = dynamic_cast<const TDatabaseMappedProperty*>(&AProperty);
  return LProperty && LProperty->IsKeyProperty();
}

namespace {
const DatabaseMappingAttribute* FirstDatabaseMapping(const TMappingAttributes& AMappings) {
  for (const auto* LAttribute : AMappings)
    if (const auto* LMapping = dynamic_cast<const DatabaseMappingAttribute*>(LAttribute)) return LMapping;
  return nullptr;
}

void ApplyDatabaseMapping(TMappedProperty& AMappedProperty, const DatabaseMappingAttribute* AMapping) {
  auto* LProperty = dynamic_cast<TDatabaseMappedProperty*>(&AMappedProperty);
  if (LProperty) LProperty->SetDatabaseMappingOptions({});
  if (!AMapping) return;
  if (!AMapping->Name().empty()) AMappedProperty.SetFieldName(AMapping->Name());
  AMappedProperty.SetMappingOptions(AMapping->MappingOptions());
  if (LProperty) LProperty->SetDatabaseMappingOptions(AMapping->DatabaseMappingOptions());
}
} // namespace

std::unique_ptr<TMappedProperty> TDatabaseMappedPropertyProvider::TryCreateMappedProperty(
    const TMappingAttributes& AMappings, const TPropertyInfo& ARttiProperty) const {
  bool LTaken = AMappings.empty();
  for (const auto* LAttribute : AMappings)
    if (dynamic_cast<const MappingAttribute*>(LAttribute) || dynamic_cast<const DatabaseMappingAttribute*>(LAttribute))
      LTaken = true;
  if (!LTaken) return nullptr;
  return Factory().CreateProperty(MappedPropertyClass<TDatabaseMappedProperty>(), ARttiProperty);
}

void TDatabaseMappedPropertyProvider::InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                                                         const TMappingAttributes& AMappings) const {
  TMappedPropertyProvider::InitMappedProperty(AMappedProperty, ARttiProperty, AMappings);
  ApplyDatabaseMapping(AMappedProperty, FirstDatabaseMapping(AMappings));
}

void TDatabaseMappedPropertyProvider::InitAggregatedMappedProperty(TMappedProperty& AMappedProperty,
                                                                   const MappingAggregationAttribute* AAttribute) const {
  TMappedPropertyProvider::InitAggregatedMappedProperty(AMappedProperty, AAttribute);
  auto* LProperty = dynamic_cast<TDatabaseMappedProperty*>(&AMappedProperty);
  if (!LProperty) return;
  if (!AAttribute) {
    // a property of the aggregated object: the plain copy it was made from leaves out the
    // database options, which its own declaration gives again
    TMappingAttributes LMappings;
    for (const auto& LAttribute : LProperty->RttiProperty().Attributes())
      if (const auto* LNamed = dynamic_cast<const NamedMappingAttribute*>(LAttribute.get())) LMappings.push_back(LNamed);
    if (const auto* LMapping = FirstDatabaseMapping(LMappings)) LProperty->SetDatabaseMappingOptions(LMapping->DatabaseMappingOptions());
    return;
  }
  using enum TDatabaseMappingOption;
  const TDatabaseMappingOptions LOptions = AAttribute->DatabaseMappingOptions();
  if (LOptions.Empty()) return;
  if (LOptions.Contains(dmoReadOnly)) {
    auto LOwn = LProperty->DatabaseMappingOptions();
    LOwn.Include(dmoReadOnly);
    LOwn.Exclude(dmoNotAvailable);
    LProperty->SetDatabaseMappingOptions(LOwn);
  } else {
    LProperty->SetDatabaseMappingOptions(LOptions);
  }
}

bool TDatabaseMappedPropertyProvider::ReadIsTableProcedureAttribute(const TClassInfo& AClass) {
  const auto* LTable = AClass.GetAttribute<MappedTableNameAttribute>();
  return LTable && LTable->IsStoredProcedure();
}

void TDatabaseMappedPropertyProvider::LoadDatabaseMappingInfo(const TClassInfo& AClass, std::string& ATableName,
                                                              std::string& AWriteTableName,
                                                              bool& AIsTableAProcedureResult) const {
  ATableName.clear();
  AWriteTableName.clear();
  if (!HasObjectMappingAttribute(AClass)) return;
  if (const auto* LTable = AClass.GetAttribute<MappedTableNameAttribute>()) ATableName = LTable->Name();
  if (const auto* LWrite = AClass.GetAttribute<MappedWriteTableNameAttribute>()) AWriteTableName = LWrite->Name();
  AIsTableAProcedureResult = ReadIsTableProcedureAttribute(AClass);
}

} // namespace quil
