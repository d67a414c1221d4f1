/*
 * Discovers how a class's properties are stored by walking its visible properties, reading their
 * attributes and building one mapped property for each that the provider accepts. Creation,
 * initialisation and the adding of stored names are separate steps that the serialization
 * providers replace or extend, while the walk stays the same. An aggregated object's class is
 * discovered by the same path and its properties are copied beneath the aggregating entry. Each
 * list is indexed last, when its entries, names and kinds are final.
 */
#include "core/mapping/MappedPropertyProvider.h"

#include <fmt/format.h>

#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TMappedPropertyProvider::TMappedPropertyProvider()
    : FMappedPropertyFactory(std::make_unique<TMappedPropertyFactory>()) {}
TMappedPropertyProvider::~TMappedPropertyProvider() = default;

bool TMappedPropertyProvider::HasObjectMappingAttribute(const TClassInfo& AClass) const {
  // the class's own mark only: descriptions list attributes per class, never inherited ones
  return AClass.HasAttribute<ObjectMapping>();
}

// Type descriptions are complete from their first use, so a class without its mark is refused
// at once; waiting for it to appear could not change the answer.
std::unique_ptr<TMappedPropertyList> TMappedPropertyProvider::GetMappedProperties(const TClassInfo& AClass) const {
  // The check also meets classes reached through an aggregation, so an aggregated class needs its
  // own mark or discovery of the outer class fails too.
  if (!HasObjectMappingAttribute(AClass)) {
    const std::string message = fmt::format("Class [{}] does not support ObjectMapping", AClass.Name());
    UlvexLogger()->LogError(message);
    throw ENotSupportedException(message);
  }
  auto list = std::make_unique<TMappedPropertyList>();
  ReadMappingAttributes(AClass, *list);
  const std::string saltText = EncryptionSaltOf(AClass);
  // Reaches the list's direct entries only. Properties inside an aggregation keep the salt of the
  // aggregated class, copied to them by Assign.
  for (auto& p : *list)
    p->SetEncryptionSaltOfOwnerObject(saltText);
  IndexStoredNames(*list);
  return list;
}

void TMappedPropertyProvider::ReadMappingAttributes(const TClassInfo& AClass, TMappedPropertyList& AList) const {
  // A descendant's re-declaration hides the ancestor's property, also when it carries no
  // mapping: then the descendant has taken the property out of what is stored.
  for (const TPropertyInfo* property : VisibleProperties(AClass)) {
    TMappingAttributes mappings;
    // An aggregation attribute wins wherever it stands: named mappings collected before it are
    // dropped. The flag is set even when no entry was created, so the property never falls back to
    // a plain mapping.
    bool aggregated = false;
    for (const auto& attribute : property->Attributes()) {
      if (const auto* aggregation = dynamic_cast<const MappingAggregationAttribute*>(attribute.get())) {
        if (auto entry = CreateAggregation(*property, *aggregation))
          AList.push_back(std::move(entry));
        aggregated = true;
        break;
      }
      if (const auto* named = dynamic_cast<const NamedMappingAttribute*>(attribute.get()))
        mappings.push_back(named);
    }
    if (aggregated || mappings.empty())
      continue;
    if (auto mapped = TryCreateMappedProperty(mappings, *property)) {
      InitMappedProperty(*mapped, *property, mappings);
      AList.push_back(std::move(mapped));
    }
  }
}

std::unique_ptr<TMappedProperty>
TMappedPropertyProvider::CreateAggregation(const TPropertyInfo& AProperty,
                                           const MappingAggregationAttribute& AAttribute) const {
  // The cast to TClassInfo further down relies on this check.
  if (AProperty.PropertyType().Kind() != TTypeKind::tkClass)
    throw EMappingError::CreateFmt("Property [{}] aggregates no object", AProperty.Name());
  auto entry = TryCreateMappedProperty({}, AProperty);
  if (!entry)
    return nullptr;
  // Runs before the setters below, so the name, link, kind and update order set here prevail over
  // whatever an overriding hook gives them.
  InitAggregatedMappedProperty(*entry, &AAttribute);
  entry->SetPropertyName(AProperty.Name());
  entry->SetAggregationLink(AAttribute.LinkPropertyName());
  entry->SetPropertyKind(TMappedPropertyKind::pkAggregation);
  entry->SetUpdateAggregationFirst(AAttribute.UpdateAggregationFirst());
  const auto& classRef = static_cast<const TClassInfo&>(AProperty.PropertyType());
  // The recursion ends at classes that aggregate nothing.
  const auto inner = GetMappedProperties(classRef);
  for (const auto& discovered : *inner) {
    auto item = TryCreateMappedProperty({}, discovered->RttiProperty());
    if (!item)
      continue;
    // Assign also copies the aggregation data, so the link to the aggregating property has to be
    // set after it or it would be overwritten.
    item->Assign(*discovered);
    InitAggregatedMappedProperty(*item, nullptr);
    item->SetAggregationLink(AProperty.Name());
    entry->AggregatedProperties().push_back(std::move(item));
  }
  // The index built for the inner list belongs to that list; this one holds new items and needs
  // its own.
  IndexStoredNames(entry->AggregatedProperties());
  return entry;
}

void TMappedPropertyProvider::InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                                                 const TMappingAttributes& AMappings) const {
  // The property's own name is the default, kept when the attribute's name is empty. Only the
  // first MappingAttribute counts, and its options apply whether or not it gives a name.
  AMappedProperty.SetPropertyName(ARttiProperty.Name());
  AMappedProperty.SetFieldName(ARttiProperty.Name());
  AMappedProperty.SetPropertyKind(MappedPropertyKindOf(ARttiProperty));
  for (const auto* attribute : AMappings)
    if (const auto* mapping = dynamic_cast<const MappingAttribute*>(attribute)) {
      if (!mapping->Name().empty())
        AMappedProperty.SetFieldName(mapping->Name());
      AMappedProperty.SetMappingOptions(mapping->MappingOptions());
      break;
    }
}

void TMappedPropertyProvider::IndexStoredNames(TMappedPropertyList& AList) const {
  TNameTable& names = AList.StoredNames();
  for (const auto& p : AList)
    AddStoredNames(*p, names);
  // The count is set before the entry itself is counted: kinds interface, string, interface,
  // integer get 0, 1, 1, 2.
  std::int32_t interfaces = 0;
  for (const auto& p : AList) {
    p->SetInterfacesBefore(interfaces);
    if (p->PropertyKind() == TMappedPropertyKind::pkInterface)
      ++interfaces;
  }
  // The plan's steps point at the entries themselves, so none may be removed or replaced
  // afterwards.
  AList.MakeReadPlan();
}

void TMappedPropertyProvider::AddStoredNames(const TMappedProperty& AProperty, TNameTable& ANames) const {
  // The number is the table's size before the addition, so the first name in an empty table gets
  // 0.
  ANames.Add(StoredNameOf(AProperty), static_cast<std::int32_t>(ANames.Count()));
}

// Does nothing here. A derived provider gets the attribute for the aggregating entry and null for
// each property inside it.
void TMappedPropertyProvider::InitAggregatedMappedProperty(TMappedProperty&, const MappingAggregationAttribute*) const {
}

// Accepts every property whatever its attributes, and bypasses the factory.
std::unique_ptr<TMappedProperty>
TMappedPropertyProvider::TryCreateMappedProperty(const TMappingAttributes&, const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TMappedProperty>(ARttiProperty);
}

// ---------------- serialization providers ----------------

std::unique_ptr<TMappedProperty>
TSerializationMappedPropertyProvider::TryCreateMappedProperty(const TMappingAttributes& AMappings,
                                                              const TPropertyInfo& ARttiProperty) const {
  // CreateAggregation passes an empty list, which counts as accepted. Otherwise one suitable
  // attribute is enough; null makes the caller leave the property out.
  bool taken = AMappings.empty();
  for (const auto* attribute : AMappings)
    if (dynamic_cast<const MappingAttribute*>(attribute) ||
        dynamic_cast<const SerializationMappingAttribute*>(attribute) ||
        dynamic_cast<const MappingAggregationAttribute*>(attribute))
      taken = true;
  if (!taken)
    return nullptr;
  return Factory().CreateProperty(MappedPropertyClass<TSerializationMappedProperty>(), ARttiProperty);
}

void TSerializationMappedPropertyProvider::AddStoredNames(const TMappedProperty& AProperty, TNameTable& ANames) const {
  // With distinct names, a leading list property that declares an element name and has an item
  // class takes numbers 0, 1 and 2, so the next property starts at 3. Numbers in the table are
  // therefore not positions in the list.
  TMappedPropertyProvider::AddStoredNames(AProperty, ANames);
  // an object list's element: the name it declares, else the one after its items
  const TTypeInfo& type = AProperty.RttiProperty().PropertyType();
  if (type.Kind() != TTypeKind::tkList)
    return;
  if (const std::string* declared = AProperty.ListElementName())
    ANames.Add(*declared, static_cast<std::int32_t>(ANames.Count()));
  // Added besides a declared name, not instead of it.
  if (const TClassInfo* item = static_cast<const TListInfo&>(type).ItemClass())
    ANames.Add(TAbstractSerializerHelper::ListNodeName(*item), static_cast<std::int32_t>(ANames.Count()));
}

void TSerializationMappedPropertyProvider::InitMappedProperty(TMappedProperty& AMappedProperty,
                                                              const TPropertyInfo& ARttiProperty,
                                                              const TMappingAttributes& AMappings) const {
  // The general mapping goes first so that the serialization one can override it: names "a" and
  // "b" store under "b", while an empty serialization name keeps "a". The options are replaced in
  // both cases.
  TMappedPropertyProvider::InitMappedProperty(AMappedProperty, ARttiProperty, AMappings);
  for (const auto* attribute : AMappings)
    if (const auto* serialization = dynamic_cast<const SerializationMappingAttribute*>(attribute)) {
      if (!serialization->Name().empty())
        AMappedProperty.SetFieldName(serialization->Name());
      AMappedProperty.SetMappingOptions(serialization->MappingOptions());
      break;
    }
}

void TSerializationMappedPropertyProviderNoEncryption::InitMappedProperty(TMappedProperty& AMappedProperty,
                                                                          const TPropertyInfo& ARttiProperty,
                                                                          const TMappingAttributes& AMappings) const {
  TSerializationMappedPropertyProvider::InitMappedProperty(AMappedProperty, ARttiProperty, AMappings);
  // Has to follow the inherited call, which replaces the options as a whole. Other options, such
  // as moSecret, remain. Properties of aggregated classes lose moCrypted as well, being discovered
  // through this same method.
  AMappedProperty.SetMappingOptions(AMappedProperty.MappingOptions() - TMappingOptions{TMappingOption::moCrypted});
}

} // namespace quil
