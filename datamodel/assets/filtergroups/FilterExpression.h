#pragma once
// The condition text the server evaluates, made from a filter tree and its typed filters. The
// text holds only fixed words, the owner's table and key names, and numbered placeholders
// (":p1", ":p2", ...); every value that came with a record (field IDs, filter values) is a bound
// parameter, so no stored or received text can change what the condition does.
//
// Language: the expression is empty without active filters, else
//   SELECT "<key>" FROM "<table>" WHERE <condition>
// where a group is "(" its conditions joined by AND or OR ")", a negated group "NOT " before
// that, and a filter FIELD(:pN) compared with its operands, "NOT (...)" around a negated one.
// A filter whose operator its kind cannot express matches nothing ("1=0").

#include <string>
#include <string_view>
#include <vector>

#include "datamodel/assets/filtergroups/FilterGroups.h"
#include "platform/rtl/Variant.h"

namespace quil {

struct TBoundFilterExpression {
  std::string Text;
  std::vector<TVariant> Parameters;
};

// Empty without a table and key column. The names must be plain identifiers (letters, digits,
// "_"); others give EArgumentException.
TBoundFilterExpression GenerateBoundExpression(const TFilterGroup& ARootGroup, std::string_view ABaseTableName,
                                               std::string_view AIdFieldName);

// The generator of the records themselves, over the root's table, or over the table of the
// software class it was given.
class TBoundFilterExpressionGenerator final : public IManualDetectionPatternSoftwareFilterGenerator {
public:
  std::string GenerateExpression(const TFilterGroup& ARootGroup) override { return Generate(ARootGroup).Text; }
  TBoundFilterExpression Generate(const TFilterGroup& ARootGroup) const;
  void ChangeSoftwareClass(TSoftwareClass ASoftwareClass) override { FSoftwareClass = ASoftwareClass; }

private:
  TSoftwareClass FSoftwareClass = nullptr;
};

} // namespace quil
