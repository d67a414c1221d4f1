#include "core/mapping/MappedPropertyProvider.h"

#include <fmt/format.h>

#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TMappedPropertyProvider::TMappedPropertyProvider() : FMappedPropertyFactory(std::make_unique<TMappedPropertyFactory>()) {}
TMappedPropertyProvider::~TMappedPropertyProvider() = default;

bool TMappedPropertyProvider::HasObjectMappingAttribute(const TClassInfo& AClass) const {
  // the class's own mark only: descriptions list attributes per class, never inherited ones
  return AClass.HasAttribute<ObjectMapping>();
}

// Type descriptions are complete from their first use, so a class without its mark is refused
// at once; waiting for it to appear could not change the answer.
std::unique_ptr<TMappedPropertyList> TMappedPropertyProvider::GetMappedProperties(const TClassInfo& AClass) const {
  if (!HasObjectMappingAttribute(AClass)) {
    const std::string LMessage = fmt::format("Class [{}] does not support ObjectMapping", AClass.Name());
    UlvexLogger()->LogError(LMessage);
    throw ENotSupportedException(LMessage);
  }
  auto LList = std::make_unique<TMappedPropertyList>();
  ReadMappingAttributes(AClass, *LList);
  const std::string LSaltText = EncryptionSaltOf(AClass);
  for (auto& p : *LList) p->SetEncryptionSaltOfOwnerObject(LSaltText);
  return LList;
}

void TMappedPropertyProvider::ReadMappingAttributes(const TClassInfo& AClass, TMappedPropertyList& AList) const {
  // A descendant's re-declaration hides the ancestor's property, also when it carries no
  // mapping: then the descendant has taken the property out of what is stored.
  for (const TPropertyInfo* LProperty : VisibleProperties(AClass)) {
    TMappingAttributes LMappings;
    bool LAggregated = false;
    for (const auto& LAttribute : LProperty->Attributes()) {
      if (const auto* LAggregation = dynamic_cast<const MappingAggregationAttribute*>(LAttribute.get())) {
        if (auto LEntry = CreateAggregation(*LProperty, *LAggregation)) AList.push_back(std::move(LEntry));
        LAggregated = true;
        break;
      }
      if (const auto* LNamed = dynamic_cast<const NamedMappingAttribute*>(LAttribute.get())) LMappings.push_back(LNamed);
    }
    if (LAggregated || LMappings.empty()) continue;
    if (auto LMapped = TryCreateMappedProperty(LMappings, *LProperty)) {
      InitMappedProperty(*LMapped, *LProperty, LMappings);
      AList.push_back(std::move(LMapped));
    }
  }
}

std::unique_ptr<TMappedProperty> TMappedPropertyProvider::CreateAggregation(
    const TPropertyInfo& AProperty, const MappingAggregationAttribute& AAttribute) const {
  if (AProperty.PropertyType().Kind() != TTypeKind::tkClass)
    throw EMappingError::CreateFmt("Property [{}] aggregates no object", AProperty.Name());
  auto LEntry = TryCreateMappedProperty({}, AProperty);
  if (!LEntry) return nullptr;
  InitAggregatedMappedProperty(*LEntry, &AAttribute);
  LEntry->SetPropertyName(AProperty.Name());
  LEntry->SetAggregationLink(AAttribute.LinkPropertyName());
  LEntry->SetPropertyKind(TMappedPropertyKind::pkAggregation);
  LEntry->SetUpdateAggregationFirst(AAttribute.UpdateAggregationFirst());
  const auto& LClass = static_cast<const TClassInfo&>(AProperty.PropertyType());
  const auto LInner = GetMappedProperties(LClass);
  for (const auto& LDiscovered : *LInner) {
    auto LItem = TryCreateMappedProperty({}, LDiscovered->RttiProperty());
    if (!LItem) continue;
    LItem->Assign(*LDiscovered);
    InitAggregatedMappedProperty(*LItem, nullptr);
    LItem->SetAggregationLink(AProperty.Name());
    LEntry->AggregatedProperties().push_back(std::move(LItem));
  }
  return LEntry;
}

void TMappedPropertyProvider::InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                                                 const TMappingAttributes& AMappings) const {
  AMappedProperty.SetPropertyName(ARttiProperty.Name());
  AMappedProperty.SetFieldName(ARttiProperty.Name());
  AMappedProperty.SetPropertyKind(MappedPropertyKindOf(ARttiProperty));
  for (const auto* LAttribute : AMappings)
    if (const auto* LMapping = dynamic_cast<const MappingAttribute*>(LAttribute)) {
      if (!LMapping->Name().empty()) AMappedProperty.SetFieldName(LMapping->Name());
      AMappedProperty.SetMappingOptions(LMapping->MappingOptions());
      break;
    }
}

void TMappedPropertyProvider::InitAggregatedMappedProperty(TMappedProperty&, const MappingAggregationAttribute*) const {}

std::unique_ptr<TMappedProperty> TMappedPropertyProvider::TryCreateMappedProperty(const TMappingAttributes&,
                                                                                  const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TMappedProperty>(ARttiProperty);
}

// ---------------- serialization providers ----------------

std::unique_ptr<TMappedProperty> TSerializationMappedPropertyProvider::TryCreateMappedProperty(
    const TMappingAttributes& AMappings, const TPropertyInfo& ARttiProperty) const {
  bool LTaken = AMappings.empty();
  for (const auto* LAttribute : AMappings)
    if (dynamic_cast<const MappingAttribute*>(LAttribute) || dynamic_cast<const SerializationMappingAttribute*>(LAttribute) ||
        dynamic_cast<const MappingAggregationAttribute*>(LAttribute))
      LTaken = true;
  if (!LTaken) return nullptr;
  return Factory().CreateProperty(MappedPropertyClass<TSerializationMappedProperty>(), ARttiProperty);
}

void TSerializationMappedPropertyProvider::InitMappedProperty(TMappedProperty& AMappedProperty,
                                                              const TPropertyInfo& ARttiProperty,
                                                              const TMappingAttributes& AMappings) const {
  TMappedPropertyProvider::InitMappedProperty(AMappedProperty, ARttiProperty, AMappings);
  for (const auto* LAttribute : AMappings)
    if (const auto* LSerialization = dynamic_cast<const SerializationMappingAttribute*>(LAttribute)) {
      if (!LSerialization->Name().empty()) AMappedProperty.SetFieldName(LSerialization->Name());
      AMappedProperty.SetMappingOptions(LSerialization->MappingOptions());
      break;
    }
}

void TSerializationMappedPropertyProviderNoEncryption::InitMappedProperty(TMappedProperty& AMappedProperty,
                                                                          const TPropertyInfo& ARttiProperty,
                                                                          const TMappingAttributes& AMappings) const {
  TSerializationMappedPropertyProvider::InitMappedProperty(AMappedProperty, ARttiProperty, AMappings);
  AMappedProperty.SetMappingOptions(AMappedProperty.MappingOptions() - TMappingOptions{TMappingOption::moCrypted});
}

} // namespace quil
