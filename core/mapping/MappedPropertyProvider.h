#pragma once
// Finds the mapped properties of a class from its mapping attributes.

#include <memory>
#include <vector>

#include "core/mapping/MappedProperty.h"

namespace quil {

// The named mapping attributes of one property, in declaration order.
using TMappingAttributes = std::vector<const NamedMappingAttribute*>;

class IMappedPropertyProvider {
public:
  static constexpr const char* GUID = "{0F6B0459-F0AE-49AA-B822-717E48691437}";
  virtual ~IMappedPropertyProvider() = default;
  // The mapped properties of AClass in mapping order; ENotSupportedException when the class
  // does not carry ObjectMapping itself.
  virtual std::unique_ptr<TMappedPropertyList> GetMappedProperties(const TClassInfo& AClass) const = 0;
  virtual bool HasObjectMappingAttribute(const TClassInfo& AClass) const = 0;
};

// Used by the plain object mapper: every property with a named mapping attribute.
class TMappedPropertyProvider : public IMappedPropertyProvider {
public:
  TMappedPropertyProvider();
  ~TMappedPropertyProvider() override;
  std::unique_ptr<TMappedPropertyList> GetMappedProperties(const TClassInfo& AClass) const override;
  bool HasObjectMappingAttribute(const TClassInfo& AClass) const override;

protected:
  virtual void InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                                  const TMappingAttributes& AMappings) const;
  virtual void InitAggregatedMappedProperty(TMappedProperty& AMappedProperty,
                                            const MappingAggregationAttribute* AAttribute) const;
  virtual std::unique_ptr<TMappedProperty> TryCreateMappedProperty(const TMappingAttributes& AMappings,
                                                                   const TPropertyInfo& ARttiProperty) const;
  const IMappedPropertyFactory& Factory() const noexcept { return *FMappedPropertyFactory; }
  // Fills the list's stored names, in the order the properties are read.
  void IndexStoredNames(TMappedPropertyList& AList) const;
  // The names a read of the property asks for: its field name, an aggregation's own name.
  virtual void AddStoredNames(const TMappedProperty& AProperty, TNameTable& ANames) const;

private:
  void ReadMappingAttributes(const TClassInfo& AClass, TMappedPropertyList& AList) const;
  std::unique_ptr<TMappedProperty> CreateAggregation(const TPropertyInfo& AProperty,
                                                     const MappingAggregationAttribute& AAttribute) const;
  std::unique_ptr<IMappedPropertyFactory> FMappedPropertyFactory;
};

// Used by the serializer mappers: properties with Mapping, SerializationMapping or
// MappingAggregation; a SerializationMapping's name and options win.
class TSerializationMappedPropertyProvider : public TMappedPropertyProvider {
protected:
  // Also the element of an object list.
  void AddStoredNames(const TMappedProperty& AProperty, TNameTable& ANames) const override;
  void InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                          const TMappingAttributes& AMappings) const override;
  std::unique_ptr<TMappedProperty> TryCreateMappedProperty(const TMappingAttributes& AMappings,
                                                           const TPropertyInfo& ARttiProperty) const override;
};

// As its parent, with moCrypted dropped: values are written and read as they are.
class TSerializationMappedPropertyProviderNoEncryption : public TSerializationMappedPropertyProvider {
protected:
  void InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                          const TMappingAttributes& AMappings) const override;
};

} // namespace quil
