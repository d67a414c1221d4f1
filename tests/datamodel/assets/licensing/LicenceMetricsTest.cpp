/*
 * The first half checks how an LDAP filter typed by a user is normalised, refused if malformed,
 * and joined by AND to a fixed account type clause. Results and refusals are compared with a small
 * recursive parser that shares no code with the tested one. The second half checks licence
 * metrics: links added to a metric take its ID, copy data from detection patterns, and feed the
 * metric's summary answers. It ends with how action marks and copies reach the filters held by a
 * query link.
 */
#include <gtest/gtest.h>

#include <regex>

#include "datamodel/assets/licencemetrics/LicenceMetrics.h"

namespace quil::test {
namespace {

// A second reading of the filter syntax, written apart from the product's: brackets by
// recursion, each leaf by one regular expression.
class IndependentLdapParser {
public:
  // The whole text must be one filter. For "(cn=a)(cn=b)" the first filter ends at position 6 of
  // 12, so the result is false.
  static bool Valid(const std::string& AText) {
    std::size_t p = 0;
    return Filter(AText, p, 0) && p == AText.size();
  }

private:
  // Expects p at an opening bracket and, on success, leaves it just behind the matching closing
  // one. After a failure p has no defined place, which is harmless because every caller gives up
  // at once.
  static bool Filter(const std::string& s, std::size_t& p, int depth) {
    // Depth starts at 0, so 51 nested levels are accepted before the recursion stops.
    if (depth > 50 || p >= s.size() || s[p] != '(')
      return false;
    ++p;
    if (p < s.size() && (s[p] == '&' || s[p] == '|' || s[p] == '!')) {
      const char op = s[p++];
      int count = 0;
      while (p < s.size() && s[p] == '(') {
        if (!Filter(s, p, depth + 1))
          return false;
        ++count;
      }
      // An operator needs at least one operand and negation exactly one, so "(&)" and
      // "(!(a=b)(c=d))" both fail.
      if (count == 0 || (op == '!' && count != 1))
        return false;
    } else {
      // Taking the first closing bracket as the end is enough, because a bracket inside a value
      // must be written as an escape such as \29.
      const std::size_t end = s.find(')', p);
      if (end == std::string::npos)
        return false;
      // The attribute is a name or a dotted number, optionally followed by options after
      // semicolons. A star is accepted in the value after a plain equals sign but not after ~=, >=
      // or <=, so "cn~=a*" fails. The expression is compiled once and reused.
      static const std::regex leaf(R"(^([A-Za-z][A-Za-z0-9-]*|[0-9]+(\.[0-9]+)+)(;[A-Za-z0-9-]+)*)"
                                   R"(((~=|>=|<=)([^()*\\]|\\[0-9A-Fa-f]{2})*|=([^()\\]|\\[0-9A-Fa-f]{2})*)$)");
      if (!std::regex_match(s.substr(p, end - p), leaf))
        return false;
      p = end;
    }
    // Both branches arrive here with p at the expected closing bracket. For an operator, any other
    // character after the last operand ends up here and is refused.
    if (p >= s.size() || s[p] != ')')
      return false;
    ++p;
    return true;
  }
};

TEST(LdapFilter, UsersFilterStaysInsideTheAccountTypeRestriction) {
  TUserLdapQueryMetricConsumerSpecificationLink user;
  TComputerLdapQueryMetricConsumerSpecificationLink computer;
  // Each row pairs an input with its full result. Blanks around the text are dropped, missing
  // outer brackets are added, existing ones are not doubled, and an empty input leaves the account
  // type clause alone.
  const struct {
    const char* filter;
    const char* user;
  } accepted[] = {
      {"", "(&(sAMAccountType=805306368))"},
      {"cn=John", "(&(sAMAccountType=805306368)(cn=John))"},
      {"  cn=John  ", "(&(sAMAccountType=805306368)(cn=John))"},
      {"(cn=John)", "(&(sAMAccountType=805306368)(cn=John))"},
      {"&(objectClass=user)(department=IT*)", "(&(sAMAccountType=805306368)(&(objectClass=user)(department=IT*)))"},
      {"(|(cn=a)(!(cn=b)))", "(&(sAMAccountType=805306368)(|(cn=a)(!(cn=b))))"},
      {"cn=J\\28r\\29", "(&(sAMAccountType=805306368)(cn=J\\28r\\29))"},
      {"memberOf;range=0-9>=A", "(&(sAMAccountType=805306368)(memberOf;range=0-9>=A))"},
      {"userAccountControl:1.2.840.113556.1.4.803:=2",
       "(&(sAMAccountType=805306368)(userAccountControl:1.2.840.113556.1.4.803:=2))"},
  };
  for (const auto& row : accepted) {
    SCOPED_TRACE(row.filter);
    const std::string result = user.TransformLdapFilter(row.filter);
    EXPECT_EQ(result, row.user);
    EXPECT_TRUE(IsWellFormedLdapFilter(result));
    // The independent parser has no rule for matches written with colons, so such a row is checked
    // by the exact result and the product's own check.
    if (std::string(row.filter).find(':') == std::string::npos) {
      EXPECT_TRUE(IndependentLdapParser::Valid(result));
    }
  }
  EXPECT_EQ(computer.TransformLdapFilter("   "), "(&(sAMAccountType=805306369))");
  EXPECT_EQ(computer.TransformLdapFilter("cn=PC1"), "(&(sAMAccountType=805306369)(cn=PC1))");

  // The input must be checked before it is wrapped. Wrapping "cn=*))(|(cn=*" unchecked would give
  // "(&(sAMAccountType=805306368)(cn=*))(|(cn=*))", where the brackets balance but the second part
  // lies outside the restriction.
  for (const char* escape :
       {"cn=x)(objectClass=*", "cn=*))(|(cn=*", "cn=*)(|(objectClass=*)", "cn=a(b", "(cn=a))", "((cn=a))", ")(",
        "cn=a\\zz", "cn=a\\2", "cn", "=a", "&", "!(a=b)(c=d)", "(cn=a)(cn=b)", "cn~=a*"}) {
    SCOPED_TRACE(escape);
    EXPECT_THROW(user.TransformLdapFilter(escape), ELdapFilterError);
    // Outer brackets are optional in the input, so the text has to be invalid both with and
    // without them for the refusal to be right.
    EXPECT_FALSE(IndependentLdapParser::Valid(std::string("(") + escape + ")"));
    EXPECT_FALSE(IndependentLdapParser::Valid(escape));
  }
  // A hundred negations around one comparison are balanced and correct in syntax, so the depth
  // alone causes the refusal.
  std::string deep;
  for (int i = 0; i < 100; ++i)
    deep += "(!";
  deep += "(a=b)" + std::string(100, ')');
  EXPECT_THROW(user.TransformLdapFilter(deep), ELdapFilterError) << "nesting is limited";
}

TEST(LdapFilter, EscapedValuesStayLiterals) {
  // The explicit length of 11 keeps the zero character and the letter after it. Without it the
  // string would end after nine characters.
  const std::string value = EscapeLdapFilterValue(std::string("a*b(c)d\\e\0f", 11));
  EXPECT_EQ(value, "a\\2ab\\28c\\29d\\5ce\\00f");
  TUserLdapQueryMetricConsumerSpecificationLink user;
  // The same text without escaping is refused in the test above. Escaped, it stays one value, and
  // its star becomes \2a and no longer acts as a wildcard.
  EXPECT_EQ(user.TransformLdapFilter("cn=" + EscapeLdapFilterValue("x)(objectClass=*")),
            "(&(sAMAccountType=805306368)(cn=x\\29\\28objectClass=\\2a))");
}

// The name is built from the ID, so "{R1}" becomes "Release {R1}". The version is the same for all
// patterns, leaving manufacturer and date as what the comparisons can differ in.
std::unique_ptr<TDetectionPattern> Pattern(const std::string& AId, const std::string& AMaker,
                                           const std::string& ADate) {
  auto pattern = std::make_unique<TDetectionPattern>();
  pattern->SetID(AId);
  pattern->SetName("Release " + AId);
  pattern->SetManufacturerId(AMaker);
  pattern->SetReleaseDate(ADate);
  pattern->SetReleaseVersion("1.0");
  return pattern;
}

TEST(LicenceMetrics, InstallationBasedMetricReadsItsDetectionPatterns) {
  TInstallationBasedMetric metric;
  EXPECT_EQ(metric.GetMetricKindValue(), TMetricKind::mkInstallBased);
  EXPECT_FALSE(metric.HasSoftwareRelease());
  EXPECT_FALSE(metric.GetSoftwareHasDifferentManufacturers());
  EXPECT_FALSE(metric.GetSoftwareHasDifferentReleaseDates());

  std::vector<std::string> reported;
  auto s = metric.OnPropertyChanged().Subscribe([&](TObject*, const std::string& n) { reported.push_back(n); });
  // The ID is set before links are added, and each link then carries it as its parent ID. The
  // order also fixes the expected notifications: one for the ID, then one for each added link.
  metric.SetID("{PRODUCT}");
  auto& specs = metric.GetConsumerSpecifications();
  // The class passed in decides which link is created. The metric keeps ownership, so the pointers
  // serve for access only.
  auto* first = static_cast<TDetectionPatternMetricConsumerSpecificationLink*>(
      specs.AddTargetItemId("{S1}", &TTarnDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo()));
  auto* second = static_cast<TDetectionPatternMetricConsumerSpecificationLink*>(
      specs.AddTargetItemId("{S2}", &TManualDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo()));
  EXPECT_EQ(reported, (std::vector<std::string>{"Id", "SoftwareReleases", "SoftwareReleases"}));
  EXPECT_EQ(first->GetParentId(), "{PRODUCT}");
  EXPECT_EQ(second->GetSoftwareReleaseKind(), TDetectionPatternKind::rkManualRelease);

  // The pattern is a temporary destroyed at the end of the statement, so the name, version and
  // date read below have to be the link's own copies.
  first->AssignSoftwareRelease(Pattern("{R1}", "{M1}", "2020-01-02").get());
  second->AssignSoftwareRelease(Pattern("{R2}", "{M1}", "2020-01-02").get());
  EXPECT_EQ(first->GetSoftwareReleaseDate(), EncodeDate(2020, 1, 2));
  EXPECT_EQ(first->GetName(), "Release {R1}");
  EXPECT_EQ(first->GetVersion(), "1.0");
  EXPECT_EQ(metric.GetSoftwareReleaseIDs(), (std::vector<std::string>{"{R1}", "{R2}"}));
  EXPECT_FALSE(metric.GetSoftwareHasDifferentManufacturers());
  EXPECT_FALSE(metric.GetSoftwareHasDifferentReleaseDates());
  // The release ID stays {R2}; a different manufacturer and date are enough to turn both answers
  // to true.
  second->AssignSoftwareRelease(Pattern("{R2}", "{M2}", "2021-01-02").get());
  EXPECT_TRUE(metric.GetSoftwareHasDifferentManufacturers());
  EXPECT_TRUE(metric.GetSoftwareHasDifferentReleaseDates());

  // The removed link is the Tarn one and the remaining link is manual. A true answer from
  // HasTarnSoftwareRelease can therefore come only from the link that was just removed.
  specs.RemoveTargetItemId("{S1}");
  EXPECT_EQ(metric.GetSoftwareReleases(), TDetectionPatternSpecifications{second});
  EXPECT_TRUE(metric.HasTarnSoftwareRelease()) << "deleted ones count here";
  // Assigning null clears the link's release ID and date instead of being ignored.
  second->AssignSoftwareRelease(nullptr);
  EXPECT_EQ(second->GetSoftwareReleaseId(), "");
  EXPECT_EQ(second->GetSoftwareReleaseDate(), NoDateTime);
}

TEST(LicenceMetrics, KindsAndProvidersPerClass) {
  TDeviceCALMetric device;
  TUserCALMetric user;
  EXPECT_EQ(device.GetMetricKindValue(), TMetricKind::mkDeviceCAL);
  EXPECT_EQ(user.GetMetricKindValue(), TMetricKind::mkUserCAL);
  ASSERT_EQ(device.GetConsumerProviderClasses().size(), 3u);
  EXPECT_EQ(device.GetConsumerProviderClasses()[0],
            &TComputerLdapQueryMetricConsumerSpecificationLink::StaticClassInfo());
  ASSERT_EQ(TInstallationBasedMetric().GetConsumerProviderClasses().size(), 4u);
  // The supported kinds are asked of an instance, so one is created from each class. The cast to a
  // reference throws if a class is not a specification link.
  for (const TClassInfo* cls : device.GetConsumerProviderClasses()) {
    auto link = cls->Create();
    EXPECT_TRUE(dynamic_cast<TMetricConsumerSpecificationLink&>(*link).GetSupportedMetricKinds().Contains(
        TMetricKind::mkDeviceCAL))
        << cls->Name();
  }
  // Nothing is set after construction, so the query base, table, ID field and icon all come from
  // the class itself.
  TContactQuilQueryMetricConsumerSpecificationLink contact;
  EXPECT_EQ(contact.GetQueryBase(), TQueryBase::qbHDContacts);
  EXPECT_EQ(contact.GetFilterGroup().GetBaseTableName(), "VW_SYS_HD_Requester");
  EXPECT_EQ(contact.GetFilterGroup().GetIdFieldName(), "RequesterId");
  EXPECT_EQ(contact.GetIconName(), "Ico_Query");
}

TEST(LicenceMetrics, UnmodifiedFiltersOfAModifiedSpecificationAreWrittenAgain) {
  TInstallationBasedMetric metric;
  auto* spec =
      static_cast<TClientQuilQueryMetricConsumerSpecificationLink*>(metric.GetConsumerSpecifications().AddTargetItemId(
          "{Q}", &TClientQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()));
  // No field or operator is set, which is why the expression below shows the default LIKE
  // comparison.
  auto filter = std::make_unique<TQueryStringFilterData>();
  filter->SetID("F1");
  auto* raw = filter.get();
  spec->GetFilterGroup().AddFilterItem(filter.release());
  EXPECT_EQ(raw->GetQueryID(), "{Q}");
  EXPECT_EQ(spec->GetFilterExpression(), "SELECT \"ClientId\" FROM \"CLT_Clients\" WHERE (FIELD(:p1) LIKE :p2)");

  // Resetting the metric reaches down through the specification to the filter, giving an unmarked
  // start for the whole chain.
  metric.ResetAction();
  EXPECT_EQ(raw->GetAction(), TElementAction::eaNone);
  metric.ChangeActionOfUnmodifiedSpecificationsToEdit();
  EXPECT_EQ(raw->GetAction(), TElementAction::eaNone) << "an unmodified metric changes nothing";

  // With the metric and its specification both marked as edited, the same call that changed
  // nothing before now marks the filter too.
  metric.ForceAction(TElementAction::eaEdit);
  spec->ForceAction(TElementAction::eaEdit);
  metric.ChangeActionOfUnmodifiedSpecificationsToEdit();
  EXPECT_EQ(raw->GetAction(), TElementAction::eaEdit);

  TInstallationBasedMetric copy;
  copy.Assign(metric);
  EXPECT_TRUE(copy.IsStateEqualTo(metric));
  // The copy has one link with one item, so index 0 is the counterpart of what was added above. An
  // item still pointing at the source's filter would depend on the lifetime of the source.
  auto* copied =
      static_cast<TClientQuilQueryMetricConsumerSpecificationLink*>(copy.GetConsumerSpecifications().GetLinks()[0]);
  auto* item = static_cast<TFilterItem*>(copied->GetFilterGroup().GetChildList()[0]);
  EXPECT_EQ(item->GetFilterData(), copied->GetFilterItems()[0]) << "the copy's item points at the copy's filter";
}

} // namespace
} // namespace quil::test
