#pragma once
// Management queries over tables of providers: a class of a namespace is a function that
// lists its objects, and a small query language picks objects and properties:
//   SELECT * | name, ... FROM class [WHERE condition]
// with conditions of property = value, <>, !=, <, >, <=, >=, LIKE pattern, IS [NOT] NULL,
// joined by AND, OR, NOT and parentheses. Texts are in single or double quotes; names and
// text comparisons ignore case. Win32_LoggedOnUser and Win32_LogonSession of "root\CIMV2"
// come from the login records.

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quil::platform {

// monostate stands for null.
using TWmiPropertyValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct TWmiObject {
  std::string ClassName;
  std::vector<std::pair<std::string, TWmiPropertyValue>> Properties;
  // Null when the object has no such property (the name ignoring case).
  const TWmiPropertyValue* Find(std::string_view AName) const;
};

class EWqlError : public Exception {
public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EWqlError"; }
};

struct TWqlCondition;
using TWqlConditionPtr = std::shared_ptr<const TWqlCondition>;

struct TWqlCondition {
  enum class TKind { And, Or, Not, Compare, IsNull, IsNotNull };
  enum class TOperator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Like };
  TKind Kind = TKind::Compare;
  TOperator Operator = TOperator::Equal;
  TWqlConditionPtr Left, Right; // And, Or; Not uses Left
  std::string Property;
  TWmiPropertyValue Value;
};

struct TWqlQuery {
  bool AllProperties = false;
  std::vector<std::string> Properties;
  std::string ClassName;
  TWqlConditionPtr Where; // none: every object
};

// The statement's parts; a text that is not such a query raises EWqlError with the place of
// the fault. Statements longer than MaxWqlLength or nested deeper than MaxWqlDepth are
// refused.
constexpr std::size_t MaxWqlLength = 16384;
constexpr int MaxWqlDepth = 64;
TWqlQuery ParseWql(std::string_view AStatement);
bool WqlMatches(const TWqlCondition& ACondition, const TWmiObject& AObject);
// "a%b_c": % any run, _ one character, [abc] and [a-z] one of a set, [^...] none of it;
// ignoring case.
bool WqlLike(std::string_view AText, std::string_view APattern);

using TWmiProvider = std::function<std::vector<TWmiObject>()>;
// Adds or replaces the class of a namespace ("root\CIMV2"; names ignoring case).
void RegisterWmiProvider(const std::string& ANamespace, const std::string& AClassName, TWmiProvider AProvider);
void UnregisterWmiProvider(const std::string& ANamespace, const std::string& AClassName);

// Runs the query: the matching objects with the selected properties. Raises EWqlError for a
// bad statement, an unknown namespace or class, or a selected property the class lacks.
std::vector<TWmiObject> ExecWqlQuery(const std::string& ANamespace, std::string_view AStatement);

// "yyyymmddHHMMSS.mmmmmm+UUU" in local time, the sign and minutes its offset from UTC.
std::string FormatCimDateTime(std::time_t ASeconds, std::int32_t AMicroseconds);

} // namespace quil::platform
