#include "datamodel/deployment/inventory/ScanDataCommon.h"

#include <algorithm>
#include <cmath>

#include "core/data/QuilExceptions.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

bool FloatSameValue(double A, double B) noexcept {
  constexpr double LResolution = 1e-12;
  const double LEpsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * LResolution, LResolution);
  return A == B || std::fabs(A - B) <= LEpsilon;
}

namespace {
bool Compared(const TPropertyInfo& AProperty) {
  switch (AProperty.PropertyType().Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
    case TTypeKind::tkFloat:
    case TTypeKind::tkString: return AProperty.IsReadable();
    default: return false;
  }
}
} // namespace

TFieldComparison TFieldComparison::Of(const TClassInfo& AClass, std::initializer_list<std::string_view> ANames) {
  TFieldComparison LResult;
  for (std::string_view LName : ANames) {
    const TPropertyInfo* LProperty = AClass.FindProperty(LName);
    if (!LProperty || !Compared(*LProperty))
      throw EArgumentException::CreateFmt("{} has no comparable property {}", AClass.Name(), LName);
    LResult.FFields.push_back({LProperty, TRule::Default, 0});
  }
  return LResult;
}

TFieldComparison TFieldComparison::AllBut(const TClassInfo& AClass, std::initializer_list<std::string_view> AExcept) {
  TFieldComparison LResult;
  for (const auto& LProperty : AClass.OwnProperties()) {
    const std::string& LName = LProperty->Name();
    if (SameText(LName, "Name") || SameText(LName, "ClientId") || !Compared(*LProperty)) continue;
    if (std::any_of(AExcept.begin(), AExcept.end(), [&](std::string_view AName) { return SameText(AName, LName); }))
      continue;
    LResult.FFields.push_back({LProperty.get(), TRule::Default, 0});
  }
  return LResult;
}

TFieldComparison::TField* TFieldComparison::Find(std::string_view AName) {
  for (TField& LField : FFields)
    if (SameText(LField.Property->Name(), AName)) return &LField;
  return nullptr;
}

void TFieldComparison::Apply(std::initializer_list<std::string_view> ANames, TRule ARule, double ATolerance) {
  for (std::string_view LName : ANames) {
    TField* LField = Find(LName);
    if (!LField) throw EArgumentException::CreateFmt("no compared property {}", LName);
    LField->Rule = ARule;
    LField->Tolerance = ATolerance;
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

bool TFieldComparison::Equal(const TObject& A, const TObject& B) const {
  for (const TField& LField : FFields) {
    const TPropertyInfo& p = *LField.Property;
    switch (p.PropertyType().Kind()) {
      case TTypeKind::tkString:
        if (LField.Rule == TRule::Exact ? p.GetString(A) != p.GetString(B) : !SameText(p.GetString(A), p.GetString(B)))
          return false;
        break;
      case TTypeKind::tkSet:
        if (p.GetSetBits(A) != p.GetSetBits(B)) return false;
        break;
      case TTypeKind::tkFloat: {
        const double a = p.GetFloat(A), b = p.GetFloat(B);
        bool LSame;
        switch (LField.Rule) {
          case TRule::Exact: LSame = a == b; break;
          case TRule::SameDay: LSame = SameDate(a, b); break;
          case TRule::SameMoment: LSame = SameDateTime(a, b); break;
          case TRule::Within: LSame = std::fabs(a - b) <= LField.Tolerance; break;
          default: LSame = FloatSameValue(a, b);
        }
        if (!LSame) return false;
        break;
      }
      default: {
        const std::int64_t a = p.GetOrdinal(A), b = p.GetOrdinal(B);
        if (LField.Rule == TRule::Within) {
          // as floating values, so that the widest counters cannot overflow
          if (!(std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= LField.Tolerance)) return false;
        } else if (a != b) {
          return false;
        }
      }
    }
  }
  return true;
}

} // namespace quil
