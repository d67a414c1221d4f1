#pragma once
// Checks a record class against the table of its properties: the defaults of a new instance,
// that every compared property takes part in IsStateEqualTo, that Assign restores equality,
// and that the document form comes back state-equal.

#include <functional>
#include <string>
#include <vector>

#include "core/data/QuilData.h"

namespace quil::test {

struct TPropertyDefault {
  const char* Property;
  // bool as "true"/"false", enumerations by identifier, sets by their bits, texts as they stand
  std::string Value;
};

struct TRecordCase {
  const char* ClassName;
  // Every property with a field that the class (or a section base between it and the data
  // root) declares, and no other.
  std::vector<TPropertyDefault> Defaults;
  // Properties that IsStateEqualTo leaves out.
  std::vector<const char*> NotCompared = {};
  // Properties that Assign leaves as they are.
  std::vector<const char*> NotAssigned = {};
  // Lists the table adds no item to: their length is fixed, or their items are of a kind that
  // is only made through its descendants. Their own tests cover them.
  std::vector<const char*> SkippedLists = {};
};

// A pair of records built alike but for one difference, and whether they stay state-equal.
struct TComparisonCase {
  const char* Name;
  std::function<bool()> StateEqual;
  bool Expected;
};

// Whether two records, each built by its function, are state-equal.
template <class T>
bool PairStateEqual(const std::function<void(T&)>& AFirst, const std::function<void(T&)>& ASecond) {
  T LFirst, LSecond;
  AFirst(LFirst);
  ASecond(LSecond);
  return LFirst.IsStateEqualTo(LSecond);
}

std::unique_ptr<TQuilData> CreateRecord(const char* AClassName);
std::string ValueText(const TObject& AObject, const TPropertyInfo& AProperty);
void CheckRecordCase(const TRecordCase& ACase);

} // namespace quil::test
