#pragma once
// What the inventory categories share beyond their base: a short form for columns written as
// null when empty, the comparison of a category's fields by name, and identifier helpers.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/inventory/CustomScanData.h"
#include "platform/typeinfo/SetterPolicies.h"

namespace quil {

// The column of the property's own name, written as null when the value is empty.
class NullIfEmpty : public DatabaseMappingAttribute {
public:
  NullIfEmpty() : DatabaseMappingAttribute(TDatabaseMappingOptions{TDatabaseMappingOption::dmoSetNullIfEmpty}) {}
};

// Copies the fields the class T declares itself from a source of class T (no setter runs);
// gives that source, or none for another source or the record itself.
template <class T>
const T* CopyOwnFields(T& ATarget, const TObject& ASource) {
  const auto* source = dynamic_cast<const T*>(&ASource);
  if (!source || source == &ATarget)
    return nullptr;
  ATarget.AssignDeclaredFields(*source);
  return source;
}

// The Assign of a category that copies all its own fields after the base copy (name, ID,
// client).
#define QUIL_INVENTORY_ASSIGN(CLASS)                                                                                   \
  void CLASS::Assign(const TObject& ASource) {                                                                         \
    inherited::Assign(ASource);                                                                                        \
    CopyOwnFields(*this, ASource);                                                                                     \
  }

// Floating values that differ by no more than the rounding of the smaller one.
bool FloatSameValue(double A, double B) noexcept;
// A Boolean as the platform's identifiers write it: -1 for true, 0 for false.
inline const char* BoolIdentifierText(bool AValue) noexcept {
  return AValue ? "-1" : "0";
}

// A category's state test over its fields, described once per class by property name:
// texts ignoring case, numbers and flags equal, floating values by same value, unless a rule
// says otherwise. Lists, string lists and objects never take part.
class TFieldComparison {
public:
  enum class TRule : std::uint8_t { Default, Exact, SameDay, SameMoment, Within };

  // The listed properties of AClass.
  static TFieldComparison Of(const TClassInfo& AClass, std::initializer_list<std::string_view> ANames);
  // The properties AClass declares itself, but those listed, Name and ClientId.
  static TFieldComparison AllBut(const TClassInfo& AClass, std::initializer_list<std::string_view> AExcept = {});

  // Texts compared case-sensitively, floating values exactly.
  TFieldComparison& Exact(std::initializer_list<std::string_view> ANames);
  // Dates compared by calendar day.
  TFieldComparison& ByDay(std::initializer_list<std::string_view> ANames);
  // Dates compared to the millisecond.
  TFieldComparison& ByMoment(std::initializer_list<std::string_view> ANames);
  // Numbers that differ by at most ATolerance are the same.
  TFieldComparison& Within(std::initializer_list<std::string_view> ANames, double ATolerance);

  bool Equal(const TObject& A, const TObject& B) const;
  std::size_t Count() const noexcept { return FFields.size(); }

private:
  struct TField {
    const TPropertyInfo* Property;
    TRule Rule;
    double Tolerance;
  };
  TField* Find(std::string_view AName);
  void Apply(std::initializer_list<std::string_view> ANames, TRule ARule, double ATolerance = 0);
  std::vector<TField> FFields;
};

} // namespace quil
