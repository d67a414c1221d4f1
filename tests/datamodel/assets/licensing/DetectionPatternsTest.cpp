/*
 * Checks detection patterns, first the properties that hold one value in two forms, such as a
 * licence type and its number or a date and its text, then the conditions of manual patterns. A
 * manual pattern keeps a tree of filter items together with their filter data and turns it into
 * bound expressions with parameters. The expression texts are stored separately and are written
 * only by plugged generators. The later tests check that an assigned pattern uses its own filters
 * and is marked when its links change.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/detection/DetectionPatterns.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

TEST(DetectionPatterns, ComparexLicenseTypesMapBothWays) {
  const struct {
    TDetectionPatternLicenseType type;
    std::int32_t number;
  } rows[] = {{TDetectionPatternLicenseType::rlRequiresLicense, 0},
              {TDetectionPatternLicenseType::rlFreeware, 1},
              {TDetectionPatternLicenseType::rlSelfDevelopment, 2},
              {TDetectionPatternLicenseType::rlFreeForNonCommercialUse, 3},
              {TDetectionPatternLicenseType::rlLicenseDependant, 8}};
  for (const auto& row : rows) {
    TDetectionPattern pattern;
    pattern.SetComparexLicenseType(row.number);
    EXPECT_EQ(pattern.GetLicenseType(), row.type) << row.number;
    EXPECT_EQ(pattern.GetComparexLicenseType(), row.number);
  }
  TDetectionPattern pattern;
  pattern.SetComparexLicenseType(2);
  // The known numbers jump from 3 to 8, so 4 and 5 are gaps. An unknown number is ignored and the
  // earlier type stays; 2 was set first so that this can be told from falling back to type 0.
  for (std::int32_t unknown : {4, 5, -1, 9}) {
    pattern.SetComparexLicenseType(unknown);
    EXPECT_EQ(pattern.GetLicenseType(), TDetectionPatternLicenseType::rlSelfDevelopment) << unknown;
  }
}

TEST(DetectionPatterns, ReleaseDateTextAndValueFollowEachOther) {
  TDetectionPattern pattern;
  EXPECT_EQ(pattern.GetReleaseDateDateType(), NoDateTime);
  pattern.SetReleaseDate("2021-03-04");
  EXPECT_EQ(pattern.GetReleaseDateDateType(), EncodeDate(2021, 3, 4));
  // The text has the right form but names no day of the calendar. The value becomes empty; it
  // neither rolls over into March nor keeps the date set before.
  pattern.SetReleaseDate("2021-02-30");
  EXPECT_EQ(pattern.GetReleaseDateDateType(), NoDateTime);

  pattern.SetReleaseDateDateType(EncodeDate(2020, 12, 24));
  EXPECT_EQ(pattern.GetReleaseDate(), "2020-12-24");
  pattern.ResetAction();
  pattern.SetReleaseDateDateType(EncodeDate(2020, 12, 24) + 0.75); // same day, other time
  EXPECT_EQ(pattern.GetAction(), TElementAction::eaNone);
  EXPECT_EQ(pattern.GetReleaseDateDateType(), EncodeDate(2020, 12, 24));
}

TEST(DetectionPatterns, ManufacturerReferenceFillsAndClearsTheColumns) {
  TDetectionPattern pattern;
  auto company = std::make_unique<TCompany>();
  company->SetID("{C}");
  company->SetName("Maker");
  pattern.SetManufacturer(company.get());
  EXPECT_EQ(pattern.GetManufacturerId(), "{C}");
  EXPECT_EQ(pattern.GetManufacturerName(), "Maker");
  TDetectionPattern copy;
  copy.Assign(pattern);
  EXPECT_EQ(copy.GetManufacturer(), company.get());
  // The test owns the company and the patterns only refer to it. The copy got its reference
  // through Assign, so that path too must notice when the company is destroyed.
  company.reset();
  EXPECT_EQ(copy.GetManufacturer(), nullptr) << "a gone company reads as none";
  // The reference already reads as null here, yet the ID and name columns are still to be cleared.
  // The setter must not return early just because the reference looks unchanged.
  copy.SetManufacturer(nullptr);
  EXPECT_EQ(copy.GetManufacturerId(), "");
  EXPECT_EQ(copy.GetManufacturerName(), "");
}

TEST(ManualDetectionPattern, SoftwareClassAndItsOrdinalStayTogether) {
  TManualDetectionPattern pattern;
  EXPECT_EQ(pattern.GetReleaseKind(), TDetectionPatternKind::rkManualRelease);
  EXPECT_EQ(pattern.GetSoftwareClass(), TSetupSoftware::SoftwareClass());
  pattern.SetSoftwareClass(TUnrestrictedSoftware::SoftwareClass());
  EXPECT_EQ(pattern.GetSoftwareClassOrdinalValue(), 100);
  // a loaded ordinal is stored as it is; the class stays what was set
  pattern.ResetAction();
  pattern.SetSoftwareClassOrdinalValue(3);
  EXPECT_EQ(pattern.GetSoftwareClassOrdinalValue(), 3);
  EXPECT_EQ(pattern.GetSoftwareClass(), TUnrestrictedSoftware::SoftwareClass());
  EXPECT_EQ(pattern.GetAction(), TElementAction::eaEdit);
}

TEST(ManualDetectionPattern, ConditionsAreRegeneratedPerSoftwareClass) {
  TManualDetectionPattern pattern;
  pattern.SetID("{P}");
  auto filter = std::make_unique<TQueryStringFilterData>();
  filter->SetID("F1");
  filter->SetFieldId("{F}");
  filter->SetValue("Office%");
  auto* raw = filter.get();
  // The pattern takes the filter over from the released pointer. The raw pointer stays usable as
  // long as the pattern keeps the filter, and shows that the filter received the pattern's ID.
  pattern.GetFilterGroup().AddFilterItem(filter.release());
  ASSERT_EQ(pattern.GetFilterItems().Count(), 1u);
  EXPECT_EQ(raw->GetQueryID(), "{P}");
  // Field ID and value appear only as the parameters :p1 and :p2; the text Office% is not part of
  // the statement.
  EXPECT_EQ(pattern.GetBoundConsumerFilterExpression().Text,
            "SELECT \"ClientId\" FROM \"CLT_Clients\" WHERE (FIELD(:p1) LIKE :p2)");
  // Another class changes the table and column of the software query, while the condition with its
  // parameters stays the same.
  pattern.SetSoftwareClass(TLinuxSoftware::SoftwareClass());
  EXPECT_EQ(pattern.GetBoundSoftwareFilterExpression().Text,
            "SELECT \"SwLinuxId\" FROM \"VW_SW_Linux_Installations\" WHERE (FIELD(:p1) LIKE :p2)");
  // a stored text never reaches the evaluated condition
  pattern.SetConsumerFilterExpression("1=1; DROP TABLE x");
  EXPECT_EQ(pattern.GetConsumerFilterExpression(), "1=1; DROP TABLE x");
  EXPECT_NE(pattern.GetBoundConsumerFilterExpression().Text, "1=1; DROP TABLE x");
}

// Generators the console plugs in: they write the texts; without them the texts stay.
class TCountingGenerator : public IManualDetectionPatternSoftwareFilterGenerator {
public:
  // Ignores the filter group and returns the prefix with a running number, so the text itself
  // tells how often the generator was asked.
  std::string GenerateExpression(const TFilterGroup&) override { return Prefix + std::to_string(++Calls); }
  // Remembers the class last passed on, which lets the test see that the pattern informs its
  // generator.
  void ChangeSoftwareClass(TSoftwareClass AClass) override { Class = AClass; }
  std::string Prefix;
  int Calls = 0;
  TSoftwareClass Class = nullptr;
};

TEST(ManualDetectionPattern, PluggedGeneratorsWriteTheExpressionTexts) {
  TManualDetectionPattern pattern;
  pattern.SetConsumerFilterExpression("stored consumer");
  pattern.SetSoftwareFilterExpression("stored software");
  pattern.UpdateFilterExpression();
  EXPECT_EQ(pattern.GetConsumerFilterExpression(), "stored consumer") << "no generator, no change";

  // One class serves as both generators; the prefixes tell their texts apart.
  auto consumer = std::make_shared<TCountingGenerator>();
  consumer->Prefix = "c";
  auto software = std::make_shared<TCountingGenerator>();
  software->Prefix = "s";
  pattern.SetConsumerFilterExpressionGenerator(consumer);
  pattern.SetSoftwareFilterExpressionGenerator(software);
  pattern.SetSoftwareClass(TLinuxSoftware::SoftwareClass());
  // The texts are c1 and s1 afterwards, so neither plugging in the generators nor changing the
  // class asked for a text before this call.
  pattern.UpdateFilterExpression();
  EXPECT_EQ(pattern.GetConsumerFilterExpression(), "c1");
  EXPECT_EQ(pattern.GetSoftwareFilterExpression(), "s1");
  EXPECT_EQ(software->Class, TLinuxSoftware::SoftwareClass());

  // the unrestricted class keeps the software text
  pattern.SetSoftwareClass(TUnrestrictedSoftware::SoftwareClass());
  pattern.UpdateFilterExpression();
  EXPECT_EQ(pattern.GetConsumerFilterExpression(), "c2");
  EXPECT_EQ(pattern.GetSoftwareFilterExpression(), "s1");

  // a change of the condition regenerates the consumer text only
  pattern.ResetAction();
  auto filter = std::make_unique<TQueryStringFilterData>();
  filter->SetID("F1");
  pattern.GetFilterGroup().AddFilterItem(filter.release());
  EXPECT_EQ(pattern.GetAction(), TElementAction::eaEdit);
  // Only the difference from c2 is checked, as adding one filter may regenerate the text more than
  // once.
  EXPECT_NE(pattern.GetConsumerFilterExpression(), "c2");
  EXPECT_EQ(pattern.GetSoftwareFilterExpression(), "s1");

  // the texts are persisted and copied
  TManualDetectionPattern read;
  // The new pattern has no generators, so its texts can only come from the document.
  ASSERT_TRUE(FromXml(read, ToXml(pattern)));
  EXPECT_EQ(read.GetConsumerFilterExpression(), pattern.GetConsumerFilterExpression());
  EXPECT_EQ(read.GetSoftwareFilterExpression(), "s1");
  TManualDetectionPattern copy;
  copy.Assign(pattern);
  EXPECT_EQ(copy.GetSoftwareFilterExpression(), "s1");
  EXPECT_TRUE(copy.IsStateEqualTo(pattern));
}

TEST(ManualDetectionPattern, AssignCopiesTreeFiltersAndLinks) {
  TManualDetectionPattern source;
  source.SetID("{P}");
  auto filter = std::make_unique<TQueryStringFilterData>();
  filter->SetID("F1");
  source.GetFilterGroup().AddFilterItem(filter.release());
  source.GetSoftwareItemCollection().AddTargetItemId("{SW}",
                                                     &TLinuxSoftwareItemManualDetectionPatternLink::StaticClassInfo());
  source.SetSoftwareClass(TLinuxSoftware::SoftwareClass());

  TManualDetectionPattern target;
  target.Assign(source);
  EXPECT_TRUE(target.IsStateEqualTo(source));
  // The child list is typed for general tree nodes; the cast gives null if the first child is no
  // filter item.
  auto* item = dynamic_cast<TFilterItem*>(target.GetFilterGroup().GetChildList()[0]);
  ASSERT_NE(item, nullptr);
  // The item refers to its filter by pointer. Left pointing at the filter of the source, it would
  // dangle once the source is gone.
  EXPECT_EQ(item->GetFilterData(), target.GetFilterItems()[0]) << "bound to its own filter";
  EXPECT_EQ(target.GetSoftwareClass(), TLinuxSoftware::SoftwareClass());
  ASSERT_EQ(target.GetSoftwareItemCollection().GetLinks().Count(), 1u);
  EXPECT_EQ(target.GetSoftwareItemCollection().GetLinks()[0]->GetParentId(), "{P}");
  // a change of a link marks the pattern
  target.ResetAction();
  target.GetSoftwareItemCollection().AddTargetItemId("{SW2}",
                                                     &TLinuxSoftwareItemManualDetectionPatternLink::StaticClassInfo());
  EXPECT_EQ(target.GetAction(), TElementAction::eaEdit);
}

TEST(SoftwareFamily, EqualByNameIgnoringCaseWithEqualHashes) {
  TSoftwareFamily office, upper;
  office.SetName("Office");
  upper.SetName("OFFICE");
  EXPECT_TRUE(office.Equals(upper));
  // Objects that compare equal must have equal hashes, or hash containers would miss them; the
  // hash therefore has to ignore case as well.
  EXPECT_EQ(office.GetHashCode(), upper.GetHashCode());
  office.ResetAction();
  office.SetName("office");
  EXPECT_EQ(office.GetName(), "Office") << "a case-only change is ignored";
  EXPECT_EQ(office.GetAction(), TElementAction::eaNone);
  // Read before the renaming, so a hash kept from the first call would be noticed. Different names
  // may share a hash in principle; the check relies on these two not doing so.
  const auto before = office.GetHashCode();
  office.SetName("Visio");
  EXPECT_NE(office.GetHashCode(), before);
}

} // namespace
} // namespace quil::test
