#pragma once
// The base of every inventory record: one record class per inventory category, each stored
// in an XML file of its own.

#include <string>

#include "core/data/QuilData.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

namespace quil {

class TCustomScanData : public TQuilData, public ISerializable {
  QUIL_RECORD(TCustomScanData, TQuilData, ObjectMapping{}, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ClientId, DatabaseMapping{"ClientId", {dmoKeyField}}, Mapping{});

public:
  const std::string& GetClientId() const noexcept { return FClientId; }
  // The client the record belongs to; not a change.
  virtual void SetClientId(const std::string& AValue);
  // What identifies the record within its category (a processor's name, a program's name).
  virtual std::string GetIdentifier() const { return {}; }
  // The name of the XML file that holds the category's records.
  virtual std::string GetDataFileName() const = 0;

  // Every mapped property through the object mapper.
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  void Assign(const TObject& ASource) override;
  // Same name ignoring case; a record of a foreign class raises EArgumentException.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  std::string FClientId;
};

} // namespace quil
