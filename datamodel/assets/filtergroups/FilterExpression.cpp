#include "datamodel/assets/filtergroups/FilterExpression.h"

#include <limits>

#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {

void CheckIdentifier(std::string_view AName) {
  if (AName.empty()) throw EArgumentException("A condition needs a table and a key column");
  for (char c : AName)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      throw EArgumentException("'" + std::string(AName) + "' is no plain identifier");
}

class TBuilder {
public:
  explicit TBuilder(std::vector<TVariant>& AParameters) : FParameters(AParameters) {}

  std::string Group(const TFilterGroup& AGroup) {
    const TTreeWalkGuard LLevel;
    std::vector<std::string> LParts;
    for (TQuilData* LChild : AGroup.GetChildList()) {
      if (LChild->IsDeleted()) continue;
      std::string LPart;
      if (auto* LGroup = dynamic_cast<const TFilterGroup*>(LChild)) LPart = Group(*LGroup);
      else if (auto* LItem = dynamic_cast<const TFilterItem*>(LChild))
        if (auto* LFilter = dynamic_cast<const TQueryFilterData*>(LItem->GetFilterData()))
          if (!LFilter->IsDeleted()) LPart = Filter(*LFilter);
      if (!LPart.empty()) LParts.push_back(std::move(LPart));
    }
    if (LParts.empty()) return {};
    const TFilterJoinKind LKind = AGroup.GetJoinKind();
    const bool LOr = LKind == TFilterJoinKind::jkOr || LKind == TFilterJoinKind::jkExceptOr;
    std::string LText = "(";
    for (std::size_t i = 0; i < LParts.size(); ++i) {
      if (i > 0) LText += LOr ? " OR " : " AND ";
      LText += LParts[i];
    }
    LText += ")";
    if (LKind == TFilterJoinKind::jkExceptAnd || LKind == TFilterJoinKind::jkExceptOr) LText = "NOT " + LText;
    return LText;
  }

private:
  std::string Bind(TVariant AValue) {
    FParameters.push_back(std::move(AValue));
    return ":p" + std::to_string(FParameters.size());
  }
  std::string List(const TStringList& AValues) {
    if (AValues.Count() == 0) return {};
    std::string LText = "(";
    for (int i = 0; i < AValues.Count(); ++i) {
      if (i > 0) LText += ", ";
      LText += Bind(AValues[i]);
    }
    return LText + ")";
  }
  static std::string Nothing() { return "1=0"; }

  std::string Compare(const std::string& AField, std::string_view AOperator, TVariant AValue) {
    return AField + " " + std::string(AOperator) + " " + Bind(std::move(AValue));
  }
  std::string Between(const std::string& AField, TVariant ALeft, TVariant ARight) {
    std::string LLeft = Bind(std::move(ALeft));
    return AField + " BETWEEN " + LLeft + " AND " + Bind(std::move(ARight));
  }
  std::string In(const std::string& AField, const TStringList& AValues) {
    const std::string LList = List(AValues);
    return LList.empty() ? Nothing() : AField + " IN " + LList;
  }

  std::string Filter(const TQueryFilterData& AFilter) {
    const std::string LField = "FIELD(" + Bind(AFilter.GetFieldId()) + ")";
    std::string LText = Condition(LField, AFilter);
    return AFilter.IsNegated() ? "NOT (" + LText + ")" : LText;
  }

  std::string Condition(const std::string& F, const TQueryFilterData& AFilter) {
    if (auto* s = dynamic_cast<const TQueryStringFilterData*>(&AFilter)) {
      using enum TQueryStringFilterOperator;
      switch (s->GetFilterOperator()) {
      case qsoIN: return In(F, s->GetSelectedValues());
      case qsoNotIN: return "NOT (" + In(F, s->GetSelectedValues()) + ")";
      default:
        return Compare(F, C_STRING_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(s->GetFilterOperator())],
                       s->GetValue());
      }
    }
    if (auto* n = dynamic_cast<const TQueryNumberFilterData*>(&AFilter)) {
      using enum TQueryNumberFilterOperator;
      switch (n->GetFilterOperator()) {
      case qnoIN: return In(F, n->GetSelectedValues());
      case qnoNotIn: return "NOT (" + In(F, n->GetSelectedValues()) + ")";
      case qnoNotEqual: return Compare(F, "<>", n->GetValue());
      case qnoBetween: return Between(F, n->GetBetweenLeft(), n->GetBetweenRight());
      case qnoNotBetween: return "NOT (" + Between(F, n->GetBetweenLeft(), n->GetBetweenRight()) + ")";
      default:
        return Compare(F, C_NUMBER_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(n->GetFilterOperator())],
                       n->GetValue());
      }
    }
    if (auto* c = dynamic_cast<const TQueryCurrencyFilterData*>(&AFilter)) {
      using enum TQueryNumberFilterOperator;
      switch (c->GetFilterOperator()) {
      case qnoIN: return In(F, c->GetSelectedValues());
      case qnoNotIn: return "NOT (" + In(F, c->GetSelectedValues()) + ")";
      case qnoNotEqual: return Compare(F, "<>", c->GetValue());
      case qnoBetween:
      case qnoNotBetween: return Nothing();
      default:
        return Compare(F, C_NUMBER_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(c->GetFilterOperator())],
                       c->GetValue());
      }
    }
    if (auto* d = dynamic_cast<const TQueryDateFilterData*>(&AFilter)) return DateCondition(F, *d);
    if (auto* m = dynamic_cast<const TQueryMemoryFilterData*>(&AFilter)) {
      std::int64_t LBytes = m->GetValue();
      for (int i = 0; i <= static_cast<int>(m->GetMemoryUnit()); ++i) {
        if (LBytes > std::numeric_limits<std::int64_t>::max() / 1024 ||
            LBytes < std::numeric_limits<std::int64_t>::min() / 1024)
          return Nothing();
        LBytes *= 1024;
      }
      using enum TQueryMemoryFilterOperator;
      if (m->GetFilterOperator() == qmoNotEqual) return Compare(F, "<>", LBytes);
      return Compare(F, C_MEMORY_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(m->GetFilterOperator())], LBytes);
    }
    if (auto* ip = dynamic_cast<const TQueryIPFilterData*>(&AFilter)) {
      try {
        using enum TQueryIPFilterOperator;
        switch (ip->GetFilterOperator()) {
        case qioEqual: return Compare(F, "=", ip->FirstIPForSQL());
        case qioNotEqual: return Compare(F, "<>", ip->FirstIPForSQL());
        case qioLike: return Compare(F, "LIKE", ip->FirstIPForSQL());
        case qioNotLike: return Compare(F, "NOT LIKE", ip->FirstIPForSQL());
        case qioBetween: return Between(F, ip->FirstIPForSQL(), ip->SecondIPForSQL());
        case qioNotBetween: return "NOT (" + Between(F, ip->FirstIPForSQL(), ip->SecondIPForSQL()) + ")";
        }
      } catch (const EConvertError&) {
      }
      return Nothing();
    }
    if (auto* b = dynamic_cast<const TQueryBooleanFilterClass*>(&AFilter)) return Compare(F, "=", b->GetValue());
    if (auto* mac = dynamic_cast<const TQueryMacAddressFilterData*>(&AFilter))
      return Compare(F, C_MACADDRESS_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(mac->GetFilterOperator())],
                     mac->GetValue());
    if (auto* v = dynamic_cast<const TQuerySoftwareVersionFilterData*>(&AFilter)) {
      using enum TQuerySoftwareVersionFilterOperator;
      switch (v->GetFilterOperator()) {
      case qsvBetween: return Between(F, v->GetBetweenLeft(), v->GetBetweenRight());
      case qsvNotBetween: return "NOT (" + Between(F, v->GetBetweenLeft(), v->GetBetweenRight()) + ")";
      default:
        return Compare(F, C_SOFTWAREVERSION_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(v->GetFilterOperator())],
                       v->GetValue());
      }
    }
    return Nothing();
  }

  // A point in time: a date of its own, or a unit relative to today.
  std::string DatePoint(TQueryTimeUnit AUnit, TDateTime ADate) {
    if (AUnit == TQueryTimeUnit::tuSpecificDate) return Bind(TVariant::FromDateTime(ADate));
    return "RELATIVEDATE(" + Bind(static_cast<std::int64_t>(AUnit)) + ")";
  }

  std::string DateCondition(const std::string& F, const TQueryDateFilterData& d) {
    using enum TQueryDateFilterOperator;
    const auto LFirst = [&] { return DatePoint(d.GetTimeUnit1(), d.GetSpecificDate1()); };
    const auto LBetween = [&] {
      std::string LLeft = LFirst();
      return F + " BETWEEN " + LLeft + " AND " + DatePoint(d.GetTimeUnit2(), d.GetSpecificDate2());
    };
    const auto LDays = [&](std::string_view AWord) {
      return F + " " + std::string(AWord) + "(" + Bind(std::int64_t{d.GetDynamicDayRange()}) + ")";
    };
    switch (d.GetFilterOperator()) {
    case qdoBefore: return F + " < " + LFirst();
    case qdoOn: return F + " ON " + LFirst();
    case qdoAfter: return F + " > " + LFirst();
    case qdoBetween: return LBetween();
    case qdoLastXDays: return LDays("IN LASTDAYS");
    case qdoNextXDays: return LDays("IN NEXTDAYS");
    case qdoNotOn: return "NOT (" + F + " ON " + LFirst() + ")";
    case qdoNotBetween: return "NOT (" + LBetween() + ")";
    case qdoNotLastXDays: return "NOT (" + LDays("IN LASTDAYS") + ")";
    case qdoNotNextXDays: return "NOT (" + LDays("IN NEXTDAYS") + ")";
    }
    return Nothing();
  }

  std::vector<TVariant>& FParameters;
};

} // namespace

TBoundFilterExpression GenerateBoundExpression(const TFilterGroup& ARootGroup, std::string_view ABaseTableName,
                                               std::string_view AIdFieldName) {
  TBoundFilterExpression LResult;
  const std::string LCondition = TBuilder(LResult.Parameters).Group(ARootGroup);
  if (LCondition.empty() || ABaseTableName.empty() || AIdFieldName.empty()) {
    LResult.Parameters.clear();
    return LResult;
  }
  CheckIdentifier(ABaseTableName);
  CheckIdentifier(AIdFieldName);
  LResult.Text = "SELECT \"" + std::string(AIdFieldName) + "\" FROM \"" + std::string(ABaseTableName) + "\" WHERE " +
                 LCondition;
  return LResult;
}

TBoundFilterExpression TBoundFilterExpressionGenerator::Generate(const TFilterGroup& ARootGroup) const {
  if (FSoftwareClass) {
    if (FSoftwareClass->GetTableName().empty()) return {};
    return GenerateBoundExpression(ARootGroup, FSoftwareClass->GetTableName(), FSoftwareClass->GetIdFieldName());
  }
  auto* LQueryGroup = dynamic_cast<const TQueryFilterGroup*>(&ARootGroup);
  if (!LQueryGroup) return {};
  return GenerateBoundExpression(ARootGroup, LQueryGroup->GetBaseTableName(), LQueryGroup->GetIdFieldName());
}

} // namespace quil
