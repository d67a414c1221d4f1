#pragma once
// The object mapper whose store is one row of a database table: the class's table and the
// properties' columns come from its mapping declarations, every value is a bound parameter,
// and the row is found by the key columns (dmoKeyField).

#include <string>
#include <string_view>
#include <vector>

#include "core/dbmapping/DatabaseConnection.h"
#include "core/dbmapping/DatabaseMappedProperty.h"
#include "core/mapping/ObjectMapper.h"

namespace quil {

class TDatabaseObjectMapper : public TObjectMapper {
public:
  // The connection is not owned and must outlive the mapper.
  explicit TDatabaseObjectMapper(IDatabaseConnection& AConnection);

  // Fills the object from the row its keys name; false when there is none.
  [[nodiscard]] bool ReadFromDatasource() override;
  // Updates the row its keys name, or inserts one when there is none (always without keys).
  [[nodiscard]] bool UpdateDataSource() override;
  // Removes the rows its keys name; false for a class without keys.
  [[nodiscard]] bool DeleteFromDataSource() override;

protected:
  std::unique_ptr<IMappedPropertyProvider> CreateMappedPropertyProvider() const override;
  bool BeforeReadObject(const TMappedPropertyList& AList, TObject& AOwner,
                        const TMappedProperty* AAggregation) override;
  void AfterReadObject(const TMappedPropertyList& AList, TObject& AOwner, const TMappedProperty* AAggregation) override;
  bool BeforeWriteObject(const TMappedPropertyList& AList, TObject& AOwner,
                         const TMappedProperty* AAggregation) override;
  void AfterWriteObject(const TMappedPropertyList& AList, TObject& AOwner,
                        const TMappedProperty* AAggregation) override;

  QUIL_MAPPER_STORE_READS(, override);
  QUIL_MAPPER_STORE_WRITES(, override);
  void WriteNull(const TMappedProperty& AProperty) override;
  void WriteAggregation(const TMappedProperty& AProperty, TObject& AOwner) override;

private:
  struct TTables {
    std::string Read;
    std::string Write;
  };
  TTables TablesOf(const TObject& AObject) const;
  // " WHERE "k1" = ? AND ..." with the key values of the mapped object; empty without keys.
  std::string KeyCondition(const TObject& AObject, std::vector<TDatabaseValue>& AParams) const;
  const TDatabaseValue* Column(std::string_view AFieldName) const;
  void Put(const TMappedProperty& AProperty, TDatabaseValue AValue);
  void StoreRow(const TObject& AObject);

  IDatabaseConnection& FConnection;
  TDatabaseRow FRow;
  std::vector<std::string> FColumns; // in the order written
};

} // namespace quil
