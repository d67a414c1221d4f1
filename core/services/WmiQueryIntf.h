#pragma once
// The agent host's management-query service: a query text run against a namespace of a
// computer, read row by row.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace quil {

// A property value of a row; monostate stands for null.
using TWmiValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

class IWMIQueryRecord {
public:
  static constexpr std::string_view IID = "{56C15646-D147-4707-AE43-BB602F3037A6}";
  virtual ~IWMIQueryRecord() = default;
  // Null when the row has no such property.
  virtual void GetPropertyValue(const std::string& APropertyName, TWmiValue& AValue) = 0;
  // ADefault when the value is null.
  virtual std::int32_t GetIntegerValue(const std::string& APropertyName, std::int32_t ADefault) = 0;
  virtual std::string GetStringValue(const std::string& APropertyName, const std::string& ADefault) = 0;
  // The row as the provider's own object.
  virtual void AsOLEObject(std::any& AValue) = 0;
};
using IWMIQueryRecordPtr = std::shared_ptr<IWMIQueryRecord>;

class IWMIQueryEnumerator {
public:
  static constexpr std::string_view IID = "{B3DF9751-EAB0-444A-988E-D1AB7302255B}";
  virtual ~IWMIQueryEnumerator() = default;
  virtual IWMIQueryRecordPtr GetCurrent() = 0;
  virtual bool MoveNext() = 0;
};
using IWMIQueryEnumeratorPtr = std::shared_ptr<IWMIQueryEnumerator>;

class IWMIQuery {
public:
  static constexpr std::string_view IID = "{25904A63-C75B-4393-92FB-B637EAADDD1E}";
  virtual ~IWMIQuery() = default;
  virtual std::string GetWQLStatement() = 0;
  virtual void SetWQLStatement(const std::string& AValue) = 0;
  // The computer.
  virtual std::string GetHost() = 0;
  virtual void SetHost(const std::string& AValue) = 0;
  // The namespace.
  virtual std::string GetRoot() = 0;
  virtual void SetRoot(const std::string& AValue) = 0;
  virtual std::int32_t GetQueryExecFlags() = 0;
  virtual void SetQueryExecFlags(std::int32_t AValue) = 0;
  virtual bool MoveNext() = 0;
  // Runs the query; a failure is logged under AExceptionLogTitle and answers false.
  [[nodiscard]] virtual bool TryOpen(const std::string& AExceptionLogTitle) = 0;
  // The connected service.
  virtual void GetWMIObject(std::any& AValue) = 0;
  virtual IWMIQueryEnumeratorPtr GetEnumerator() = 0;
  virtual void Reset() = 0;
};
using IWMIQueryPtr = std::shared_ptr<IWMIQuery>;

} // namespace quil
