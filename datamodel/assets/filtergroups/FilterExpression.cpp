/*
 * Turns a tree of filter groups and typed filters into one SELECT text plus the list of values it
 * refers to. The builder walks the tree depth first, gives each filter a condition according to
 * its class, and puts each value into the shared parameter list the moment its placeholder is
 * written. Text and parameters therefore belong together and must be passed on as a pair. Branches
 * that yield no condition drop out, and if nothing remains the whole result is empty. Table and
 * key names are the only outside text that enters the statement, and they are checked first.
 */
#include "datamodel/assets/filtergroups/FilterExpression.h"

#include <limits>

#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {

// The name ends up between double quotes in the statement, so a quote, blank or dot must not get
// through. "asset_id" passes, while "asset id" and an empty name throw.
void CheckIdentifier(std::string_view AName) {
  if (AName.empty())
    throw EArgumentException("A condition needs a table and a key column");
  // The cast to unsigned char is needed because isalnum is undefined for negative values, which a
  // plain char can have.
  for (char c : AName)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      throw EArgumentException("'" + std::string(AName) + "' is no plain identifier");
}

// Serves one expression: placeholder numbers come from the size of the parameter list, so that
// list must start empty and be filled by this builder alone.
class TBuilder {
public:
  explicit TBuilder(std::vector<TVariant>& AParameters) : FParameters(AParameters) {}

  // Returns empty text when no child yields a condition, which lets the parent group leave this
  // one out as well. Deleted children and deleted filters count as absent.
  std::string Group(const TFilterGroup& AGroup) {
    // Group calls itself for each nested group, and one guard lives on each level until that level
    // returns.
    const TTreeWalkGuard level;
    std::vector<std::string> parts;
    for (TQuilData* child : AGroup.GetChildList()) {
      if (child->IsDeleted())
        continue;
      std::string part;
      if (auto* group = dynamic_cast<const TFilterGroup*>(child))
        part = Group(*group);
      else if (auto* item = dynamic_cast<const TFilterItem*>(child))
        if (auto* filter = dynamic_cast<const TQueryFilterData*>(item->GetFilterData()))
          if (!filter->IsDeleted())
            part = Filter(*filter);
      // Only parts with text are kept, so the join below never writes an operator beside a gap.
      if (!part.empty())
        parts.push_back(std::move(part));
    }
    if (parts.empty())
      return {};
    const TFilterJoinKind kind = AGroup.GetJoinKind();
    // The two except kinds join like their plain forms and differ only in the NOT put in front
    // afterwards: jkExceptOr over A and B gives "NOT (A OR B)".
    const bool orNode = kind == TFilterJoinKind::jkOr || kind == TFilterJoinKind::jkExceptOr;
    std::string text = "(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0)
        text += orNode ? " OR " : " AND ";
      text += parts[i];
    }
    text += ")";
    if (kind == TFilterJoinKind::jkExceptAnd || kind == TFilterJoinKind::jkExceptOr)
      text = "NOT " + text;
    return text;
  }

private:
  // The value is added before the size is read, so numbering starts at 1: the first value becomes
  // ":p1" and sits at index 0.
  std::string Bind(TVariant AValue) {
    FParameters.push_back(std::move(AValue));
    return ":p" + std::to_string(FParameters.size());
  }
  std::string List(const TStringList& AValues) {
    if (AValues.Count() == 0)
      return {};
    std::string text = "(";
    for (int i = 0; i < AValues.Count(); ++i) {
      if (i > 0)
        text += ", ";
      text += Bind(AValues[i]);
    }
    return text + ")";
  }
  static std::string Nothing() { return "1=0"; }

  std::string Compare(const std::string& AField, std::string_view AOperator, TVariant AValue) {
    return AField + " " + std::string(AOperator) + " " + Bind(std::move(AValue));
  }
  // The left value is bound in a statement of its own, because C++ leaves the evaluation order of
  // the operands of + open. This way the left bound has the lower number.
  std::string Between(const std::string& AField, TVariant ALeft, TVariant ARight) {
    std::string left = Bind(std::move(ALeft));
    return AField + " BETWEEN " + left + " AND " + Bind(std::move(ARight));
  }
  // SQL has no empty "IN ()", so an empty selection becomes a condition that matches nothing.
  std::string In(const std::string& AField, const TStringList& AValues) {
    const std::string list = List(AValues);
    return list.empty() ? Nothing() : AField + " IN " + list;
  }

  // The field ID is bound before the operands. A number filter "not equal" that comes first in the
  // tree gives "FIELD(:p1) <> :p2", and negated "NOT (FIELD(:p1) <> :p2)".
  std::string Filter(const TQueryFilterData& AFilter) {
    const std::string field = "FIELD(" + Bind(AFilter.GetFieldId()) + ")";
    std::string text = Condition(field, AFilter);
    return AFilter.IsNegated() ? "NOT (" + text + ")" : text;
  }

  // Tries one filter class after another and treats a class it does not know as matching nothing.
  // A new filter class needs its own branch here.
  std::string Condition(const std::string& F, const TQueryFilterData& AFilter) {
    if (auto* s = dynamic_cast<const TQueryStringFilterData*>(&AFilter)) {
      using enum TQueryStringFilterOperator;
      switch (s->GetFilterOperator()) {
      case qsoIN:
        return In(F, s->GetSelectedValues());
      // With nothing selected this becomes "NOT (1=0)", so an empty exclusion lets all records
      // through.
      case qsoNotIN:
        return "NOT (" + In(F, s->GetSelectedValues()) + ")";
      // The operator's number is the index into the text table, so the table must keep the order
      // of the enum.
      default:
        return Compare(F, C_STRING_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(s->GetFilterOperator())],
                       s->GetValue());
      }
    }
    if (auto* n = dynamic_cast<const TQueryNumberFilterData*>(&AFilter)) {
      using enum TQueryNumberFilterOperator;
      switch (n->GetFilterOperator()) {
      case qnoIN:
        return In(F, n->GetSelectedValues());
      case qnoNotIn:
        return "NOT (" + In(F, n->GetSelectedValues()) + ")";
      case qnoNotEqual:
        return Compare(F, "<>", n->GetValue());
      case qnoBetween:
        return Between(F, n->GetBetweenLeft(), n->GetBetweenRight());
      case qnoNotBetween:
        return "NOT (" + Between(F, n->GetBetweenLeft(), n->GetBetweenRight()) + ")";
      default:
        return Compare(F, C_NUMBER_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(n->GetFilterOperator())],
                       n->GetValue());
      }
    }
    if (auto* c = dynamic_cast<const TQueryCurrencyFilterData*>(&AFilter)) {
      using enum TQueryNumberFilterOperator;
      switch (c->GetFilterOperator()) {
      case qnoIN:
        return In(F, c->GetSelectedValues());
      case qnoNotIn:
        return "NOT (" + In(F, c->GetSelectedValues()) + ")";
      case qnoNotEqual:
        return Compare(F, "<>", c->GetValue());
      // Both range operators match nothing for currency. A negated filter still turns that into
      // "NOT (1=0)", which matches everything.
      case qnoBetween:
      case qnoNotBetween:
        return Nothing();
      default:
        return Compare(F, C_NUMBER_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(c->GetFilterOperator())],
                       c->GetValue());
      }
    }
    if (auto* d = dynamic_cast<const TQueryDateFilterData*>(&AFilter))
      return DateCondition(F, *d);
    if (auto* m = dynamic_cast<const TQueryMemoryFilterData*>(&AFilter)) {
      // The loop runs once more than the unit's number, so unit 0 already multiplies by 1024. A
      // value of 3 with unit 1 becomes 3 * 1024 * 1024 = 3145728.
      std::int64_t bytes = m->GetValue();
      for (int i = 0; i <= static_cast<int>(m->GetMemoryUnit()); ++i) {
        // Tested before multiplying, since overflow of a signed integer is undefined. The largest
        // value that may still be multiplied is 9007199254740991.
        if (bytes > std::numeric_limits<std::int64_t>::max() / 1024 ||
            bytes < std::numeric_limits<std::int64_t>::min() / 1024)
          return Nothing();
        bytes *= 1024;
      }
      using enum TQueryMemoryFilterOperator;
      if (m->GetFilterOperator() == qmoNotEqual)
        return Compare(F, "<>", bytes);
      return Compare(F, C_MEMORY_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(m->GetFilterOperator())], bytes);
    }
    if (auto* ip = dynamic_cast<const TQueryIPFilterData*>(&AFilter)) {
      // An address that raises EConvertError while its operands are made leads to the condition
      // that matches nothing, and the rest of the tree is still built.
      try {
        using enum TQueryIPFilterOperator;
        switch (ip->GetFilterOperator()) {
        case qioEqual:
          return Compare(F, "=", ip->FirstIPForSQL());
        case qioNotEqual:
          return Compare(F, "<>", ip->FirstIPForSQL());
        case qioLike:
          return Compare(F, "LIKE", ip->FirstIPForSQL());
        case qioNotLike:
          return Compare(F, "NOT LIKE", ip->FirstIPForSQL());
        case qioBetween:
          return Between(F, ip->FirstIPForSQL(), ip->SecondIPForSQL());
        case qioNotBetween:
          return "NOT (" + Between(F, ip->FirstIPForSQL(), ip->SecondIPForSQL()) + ")";
        }
      } catch (const EConvertError&) {
      }
      return Nothing();
    }
    if (auto* b = dynamic_cast<const TQueryBooleanFilterClass*>(&AFilter))
      return Compare(F, "=", b->GetValue());
    if (auto* mac = dynamic_cast<const TQueryMacAddressFilterData*>(&AFilter))
      return Compare(F, C_MACADDRESS_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(mac->GetFilterOperator())],
                     mac->GetValue());
    if (auto* v = dynamic_cast<const TQuerySoftwareVersionFilterData*>(&AFilter)) {
      using enum TQuerySoftwareVersionFilterOperator;
      switch (v->GetFilterOperator()) {
      case qsvBetween:
        return Between(F, v->GetBetweenLeft(), v->GetBetweenRight());
      case qsvNotBetween:
        return "NOT (" + Between(F, v->GetBetweenLeft(), v->GetBetweenRight()) + ")";
      default:
        return Compare(F, C_SOFTWAREVERSION_FILTER_OPERATOR_TEXT[static_cast<std::size_t>(v->GetFilterOperator())],
                       v->GetValue());
      }
    }
    return Nothing();
  }

  // A point in time: a date of its own, or a unit relative to today.
  std::string DatePoint(TQueryTimeUnit AUnit, TDateTime ADate) {
    if (AUnit == TQueryTimeUnit::tuSpecificDate)
      return Bind(TVariant::FromDateTime(ADate));
    // The unit travels as its enum number, so renumbering TQueryTimeUnit changes the meaning of
    // the expression for whoever evaluates it.
    return "RELATIVEDATE(" + Bind(static_cast<std::int64_t>(AUnit)) + ")";
  }

  std::string DateCondition(const std::string& F, const TQueryDateFilterData& d) {
    using enum TQueryDateFilterOperator;
    // The operands are lambdas so that only the chosen case binds values. Calling them up front
    // would add parameters the text does not mention.
    const auto first = [&] { return DatePoint(d.GetTimeUnit1(), d.GetSpecificDate1()); };
    const auto between = [&] {
      std::string left = first();
      return F + " BETWEEN " + left + " AND " + DatePoint(d.GetTimeUnit2(), d.GetSpecificDate2());
    };
    // Seven days with qdoLastXDays give "FIELD(:p1) IN LASTDAYS(:p2)", with 7 as the second
    // parameter.
    const auto days = [&](std::string_view AWord) {
      return F + " " + std::string(AWord) + "(" + Bind(std::int64_t{d.GetDynamicDayRange()}) + ")";
    };
    switch (d.GetFilterOperator()) {
    case qdoBefore:
      return F + " < " + first();
    case qdoOn:
      return F + " ON " + first();
    case qdoAfter:
      return F + " > " + first();
    case qdoBetween:
      return between();
    case qdoLastXDays:
      return days("IN LASTDAYS");
    case qdoNextXDays:
      return days("IN NEXTDAYS");
    case qdoNotOn:
      return "NOT (" + F + " ON " + first() + ")";
    case qdoNotBetween:
      return "NOT (" + between() + ")";
    case qdoNotLastXDays:
      return "NOT (" + days("IN LASTDAYS") + ")";
    case qdoNotNextXDays:
      return "NOT (" + days("IN NEXTDAYS") + ")";
    }
    return Nothing();
  }

  // A reference to the caller's list, which must outlive the builder.
  std::vector<TVariant>& FParameters;
};

} // namespace

TBoundFilterExpression GenerateBoundExpression(const TFilterGroup& ARootGroup, std::string_view ABaseTableName,
                                               std::string_view AIdFieldName) {
  TBoundFilterExpression result;
  const std::string condition = TBuilder(result.Parameters).Group(ARootGroup);
  // The condition is built before this test and may have bound values already, so they are
  // cleared: an empty text comes with no parameters.
  if (condition.empty() || ABaseTableName.empty() || AIdFieldName.empty()) {
    result.Parameters.clear();
    return result;
  }
  // The names are checked only once there is a condition, so a tree without active filters gives
  // an empty result even with an unusable name.
  CheckIdentifier(ABaseTableName);
  CheckIdentifier(AIdFieldName);
  result.Text =
      "SELECT \"" + std::string(AIdFieldName) + "\" FROM \"" + std::string(ABaseTableName) + "\" WHERE " + condition;
  return result;
}

// A software class takes precedence over the root's own table, and one without a table name gives
// an empty result instead of falling back to the root. Without a software class the root must be a
// TQueryFilterGroup.
TBoundFilterExpression TBoundFilterExpressionGenerator::Generate(const TFilterGroup& ARootGroup) const {
  if (FSoftwareClass) {
    if (FSoftwareClass->GetTableName().empty())
      return {};
    return GenerateBoundExpression(ARootGroup, FSoftwareClass->GetTableName(), FSoftwareClass->GetIdFieldName());
  }
  auto* queryGroup = dynamic_cast<const TQueryFilterGroup*>(&ARootGroup);
  if (!queryGroup)
    return {};
  // Both names are temporary strings that live until the call has returned, long enough for the
  // views passed in.
  return GenerateBoundExpression(ARootGroup, queryGroup->GetBaseTableName(), queryGroup->GetIdFieldName());
}

} // namespace quil
