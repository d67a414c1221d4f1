/*
 * Decides whether two inventory records hold the same state, by walking a prepared list of
 * properties and reading each one from both objects. A comparison starts as a named selection or
 * as all comparable properties a class declares, and chained calls then change the rule for single
 * fields. Selection has to come first, because a rule can only be set on a field already in the
 * list. After that the comparison is only read, so a category can keep one per class and reuse it
 * for all its records.
 */
#include "datamodel/deployment/inventory/ScanDataCommon.h"

#include <algorithm>
#include <cmath>

#include "core/data/QuilExceptions.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// The tolerance grows with the smaller magnitude but never drops below 1e-12. For values near 1000
// it is about 1e-9, so 1000 and 1000.0000000005 are the same. The A == B test also covers equal
// infinities, whose difference is NaN; a NaN operand equals nothing.
bool FloatSameValue(double A, double B) noexcept {
  constexpr double resolution = 1e-12;
  const double epsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * resolution, resolution);
  return A == B || std::fabs(A - B) <= epsilon;
}

namespace {
// Equal reads every kind it has no case for as an ordinal, so a kind admitted here must either be
// one or get its own case there.
bool Compared(const TPropertyInfo& AProperty) {
  switch (AProperty.PropertyType().Kind()) {
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64:
  case TTypeKind::tkBoolean:
  case TTypeKind::tkEnumeration:
  case TTypeKind::tkSet:
  case TTypeKind::tkFloat:
  case TTypeKind::tkString:
    return AProperty.IsReadable();
  default:
    return false;
  }
}
} // namespace

TFieldComparison TFieldComparison::Of(const TClassInfo& AClass, std::initializer_list<std::string_view> ANames) {
  TFieldComparison result;
  for (std::string_view name : ANames) {
    const TPropertyInfo* property = AClass.FindProperty(name);
    // An unknown or unsuitable name raises instead of being dropped, so a misspelt property shows
    // at the first comparison and not as a change that goes unnoticed.
    if (!property || !Compared(*property))
      throw EArgumentException::CreateFmt("{} has no comparable property {}", AClass.Name(), name);
    result.FFields.push_back({property, TRule::Default, 0});
  }
  return result;
}

TFieldComparison TFieldComparison::AllBut(const TClassInfo& AClass, std::initializer_list<std::string_view> AExcept) {
  TFieldComparison result;
  for (const auto& property : AClass.OwnProperties()) {
    const std::string& name = property->Name();
    if (SameText(name, "Name") || SameText(name, "ClientId") || !Compared(*property))
      continue;
    // A name in AExcept that matches no property is ignored, unlike in Of.
    if (std::any_of(AExcept.begin(), AExcept.end(), [&](std::string_view AName) { return SameText(AName, name); }))
      continue;
    result.FFields.push_back({property.get(), TRule::Default, 0});
  }
  return result;
}

TFieldComparison::TField* TFieldComparison::Find(std::string_view AName) {
  for (TField& field : FFields)
    if (SameText(field.Property->Name(), AName))
      return &field;
  return nullptr;
}

void TFieldComparison::Apply(std::initializer_list<std::string_view> ANames, TRule ARule, double ATolerance) {
  for (std::string_view name : ANames) {
    TField* field = Find(name);
    if (!field)
      throw EArgumentException::CreateFmt("no compared property {}", name);
    // A later rule replaces an earlier one on the same field. If a name further on raises, the
    // fields before it keep their new rule.
    field->Rule = ARule;
    field->Tolerance = ATolerance;
  }
}

TFieldComparison& TFieldComparison::Exact(std::initializer_list<std::string_view> ANames) {
  Apply(ANames, TRule::Exact);
  return *this;
}

TFieldComparison& TFieldComparison::ByDay(std::initializer_list<std::string_view> ANames) {
  Apply(ANames, TRule::SameDay);
  return *this;
}

TFieldComparison& TFieldComparison::ByMoment(std::initializer_list<std::string_view> ANames) {
  Apply(ANames, TRule::SameMoment);
  return *this;
}

TFieldComparison& TFieldComparison::Within(std::initializer_list<std::string_view> ANames, double ATolerance) {
  Apply(ANames, TRule::Within, ATolerance);
  return *this;
}

// Stops at the first difference; with no fields selected, the objects count as equal. Both must be
// of the class the properties were taken from.
bool TFieldComparison::Equal(const TObject& A, const TObject& B) const {
  for (const TField& field : FFields) {
    const TPropertyInfo& p = *field.Property;
    switch (p.PropertyType().Kind()) {
    case TTypeKind::tkString:
      if (field.Rule == TRule::Exact ? p.GetString(A) != p.GetString(B) : !SameText(p.GetString(A), p.GetString(B)))
        return false;
      break;
    case TTypeKind::tkSet:
      if (p.GetSetBits(A) != p.GetSetBits(B))
        return false;
      break;
    case TTypeKind::tkFloat: {
      const double a = p.GetFloat(A), b = p.GetFloat(B);
      bool same;
      switch (field.Rule) {
      case TRule::Exact:
        same = a == b;
        break;
      case TRule::SameDay:
        // Only the day counts: 45000.1 and 45000.9 are the same, 45000.9 and 45001.1 are not.
        same = SameDate(a, b);
        break;
      case TRule::SameMoment:
        same = SameDateTime(a, b);
        break;
      case TRule::Within:
        same = std::fabs(a - b) <= field.Tolerance;
        break;
      default:
        same = FloatSameValue(a, b);
      }
      if (!same)
        return false;
      break;
    }
    default: {
      // Within is the only rule that matters for ordinals; under the others the values must be
      // identical.
      const std::int64_t a = p.GetOrdinal(A), b = p.GetOrdinal(B);
      if (field.Rule == TRule::Within) {
        // as floating values, so that the widest counters cannot overflow
        if (!(std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= field.Tolerance))
          return false;
      } else if (a != b) {
        return false;
      }
    }
    }
  }
  return true;
}

} // namespace quil
