/*
 * Checks the start values of two catalogue records, and that Assign on an expiring-licences widget
 * record drops the target's old lists and takes over the names, amounts and dates of the source.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/licencedashboard/LicenceDashboard.h"

namespace quil::test {
namespace {

TEST(LicenceDashboard, CatalogueRecordsStartAsTheServerExpects) {
  EXPECT_EQ(TComparexVersionInfo().GetID(), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(TTarnCatalogRecalcLog().GetStep(), TTarnCatalogRecalcStep::rsUndefined);
}

TEST(LicenceDashboard, AssignReplacesTheListsOfTheTarget) {
  TLicenseManagementDashboardExpiringLicenses source, target;
  source.GetNames() = {"Office", "Visio"};
  source.GetAmounts() = {3, 1.5};
  source.GetExpirationDates() = {EncodeDate(2025, 1, 1), EncodeDate(2025, 2, 1)};
  target.GetNames() = {"old"};
  target.GetAmounts() = {9};
  target.GetExpirationDates() = {EncodeDate(2020, 1, 1)};
  // The target holds one entry and the source two, so appending instead of replacing would leave
  // three in each list.
  target.Assign(source);
  EXPECT_EQ(target.GetNames(), source.GetNames());
  EXPECT_EQ(target.GetAmounts(), source.GetAmounts());
  EXPECT_EQ(target.GetExpirationDates(), source.GetExpirationDates());
  EXPECT_TRUE(target.IsStateEqualTo(source));
  EXPECT_EQ(target.GetID(), source.GetWidgetId()) << "the widget of the data class";
}

} // namespace
} // namespace quil::test
