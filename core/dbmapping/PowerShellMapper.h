#pragma once
// The object mapper that fills objects from the result object of a PowerShell command. It
// reads only: every write raises.

#include <memory>

#include "core/dbmapping/PowerShellObject.h"
#include "core/mapping/ObjectMapper.h"

namespace quil {

class IPowerShellMapper {
public:
  static constexpr const char* GUID = "{87E3CABC-D3D0-490D-AA48-40DCE6135559}";
  virtual ~IPowerShellMapper() = default;
  virtual std::shared_ptr<IPowerShellObject> GetDataSource() const = 0;
  virtual void SetDataSource(std::shared_ptr<IPowerShellObject> AValue) = 0;
};

class TPowerShellMappedProperty : public TMappedProperty {
public:
  using TMappedProperty::TMappedProperty;
  std::unique_ptr<TMappedProperty> NewInstance(const TPropertyInfo& ARttiProperty) const override;
};

// Properties with no mapping attribute or a PowerShellMapping, under the result field it names.
class TPowerShellMappedPropertyProvider : public TMappedPropertyProvider {
protected:
  void InitMappedProperty(TMappedProperty& AMappedProperty, const TPropertyInfo& ARttiProperty,
                          const TMappingAttributes& AMappings) const override;
  std::unique_ptr<TMappedProperty> TryCreateMappedProperty(const TMappingAttributes& AMappings,
                                                           const TPropertyInfo& ARttiProperty) const override;
};

class TPowerShellMapper : public TObjectMapper, public IPowerShellMapper {
public:
  // The object is given later with SetMappedObject.
  TPowerShellMapper() = default;

  std::shared_ptr<IPowerShellObject> GetDataSource() const override { return FDataSource; }
  void SetDataSource(std::shared_ptr<IPowerShellObject> AValue) override { FDataSource = std::move(AValue); }

protected:
  std::unique_ptr<IMappedPropertyProvider> CreateMappedPropertyProvider() const override;

  // Numbers and date-times: the process's settings, then "de-DE", then "en-US". ReadStrings:
  // "{a, b}" gives the items a and b; any other text is one item.
  QUIL_MAPPER_STORE_READS(, override);
  bool ReadSet(std::string_view AFieldName, std::string& AValue, const TTypeInfo& ASetType) override;

  // Each raises EWriteError.
  QUIL_MAPPER_STORE_WRITES(, override);

private:
  std::string Text(std::string_view AFieldName) const;
  std::shared_ptr<IPowerShellObject> FDataSource;
};

} // namespace quil
