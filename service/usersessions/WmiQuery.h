/*
 * Keeps the target, the statement, the loaded rows and the position of one query in a single
 * object. A caller sets the statement, takes the enumerator and calls MoveNext before reading each
 * row through GetCurrent; both calls return this same object under another interface.
 */
#pragma once
// Management queries for the agent: a statement run against a namespace of this computer,
// read row by row; the query is its own enumerator and its current row.

#include "core/services/WmiQueryIntf.h"
#include "platform/windows/Wmi.h"

#include <memory>
#include <string>
#include <vector>

namespace quil {

// What GetWMIObject hands out: the service a query runs against.
struct TWmiService {
  std::string Host;
  std::string Root;
};

// Has to be owned by a shared_ptr before GetEnumerator or GetCurrent is called, since both use
// shared_from_this.
class TWMIQuery final : public IWMIQuery,
                        public IWMIQueryEnumerator,
                        public IWMIQueryRecord,
                        public std::enable_shared_from_this<TWMIQuery> {
public:
  TWMIQuery() = default;
  explicit TWMIQuery(std::string AWQLStatement) : FWQLStatement(std::move(AWQLStatement)) {}

  std::string GetWQLStatement() override { return FWQLStatement; }
  void SetWQLStatement(const std::string& AValue) override;
  std::string GetHost() override { return FHost; }
  // Takes effect at the next open; rows already loaded stay.
  void SetHost(const std::string& AValue) override { FHost = AValue; }
  std::string GetRoot() override { return FRoot; }
  void SetRoot(const std::string& AValue) override { FRoot = AValue; }
  std::int32_t GetQueryExecFlags() override { return FFlags; }
  void SetQueryExecFlags(std::int32_t AValue) override { FFlags = AValue; }
  bool MoveNext() override;
  [[nodiscard]] bool TryOpen(const std::string& AExceptionLogTitle) override;
  void GetWMIObject(std::any& AValue) override;
  // Does not rewind: two enumerators of one query share its position.
  IWMIQueryEnumeratorPtr GetEnumerator() override { return shared_from_this(); }
  void Reset() override;

  // The record follows the position, so a later MoveNext changes what it returns. Keep the values,
  // not the record.
  IWMIQueryRecordPtr GetCurrent() override { return shared_from_this(); }

  void GetPropertyValue(const std::string& APropertyName, TWmiValue& AValue) override;
  std::int32_t GetIntegerValue(const std::string& APropertyName, std::int32_t ADefault) override;
  std::string GetStringValue(const std::string& APropertyName, const std::string& ADefault) override;
  void AsOLEObject(std::any& AValue) override;

private:
  std::string FHost = ".";
  std::string FRoot = "root\\CIMV2";
  std::string FWQLStatement;
  std::int32_t FFlags = 0;
  std::vector<platform::TWmiObject> FRows;
  // Index of the row the next MoveNext will deliver.
  std::size_t FNext = 0;
  const platform::TWmiObject* FCurrent = nullptr;
  bool FIsOpen = false;
  bool FStarted = false;
};

} // namespace quil
