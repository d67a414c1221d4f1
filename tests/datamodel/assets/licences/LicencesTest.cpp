/*
 * Exercises licences and licence products as records in memory: their defaults, the counts and the
 * expiry worked out from stored values, and the links the two sides keep to each other. Many tests
 * set a property and then look at the values that depend on it, the recorded action or the
 * reported property names. ResetAction is called between steps so that a later eaEdit or eaNone
 * tells about the step under test alone. Expiry is measured against a fake clock instead of the
 * system time.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/assets/licenceproducts/LicenceProducts.h"
#include "platform/rtl/Clock.h"

namespace quil::test {
namespace {

TEST(Licence, NewLicenceHasItsDefaults) {
  TLicense licence;
  EXPECT_EQ(licence.GetLicenseCount(), 1.0);
  EXPECT_TRUE(licence.GetHasLimitedLicenseCount());
  EXPECT_EQ(licence.GetWarnDaysBeforeExpiration(), 30);
  EXPECT_EQ(licence.GetDaysOfRestrictionPeriod(), 90);
  EXPECT_EQ(licence.GetSecondaryUsageCount(), 1.0);
  EXPECT_EQ(licence.GetAllowedAdditionalVirtualInstallations(), 2);
  EXPECT_TRUE(licence.GetAllowProductSelection());
  EXPECT_FALSE(licence.GetHasExpirationDate());
  EXPECT_EQ(licence.GetExpirationDate(), NoDateTime);
  EXPECT_EQ(licence.GetNewVersionRightIgnoreDate(), 0);
  EXPECT_EQ(licence.GetAcquisitionChannel(), TAcquistionChannel::acVolume);
}

// A limited licence offers the smaller of the bought and the valid count, an unlimited one all
// valid ones. The balance is available minus used and may be negative. The overhang is valid minus
// bought, zero when that is negative or the licence is unlimited. Second row: 10 bought, 14 valid
// and 12 used give 10 available, a balance of -2 and an overhang of 4.
TEST(Licence, CountsFollowTheLimitedFlag) {
  const struct {
    bool limited;
    double count, valid, used;
    double available, balance, overhang;
  } rows[] = {
      {true, 10, 4, 1, 4, 3, 0},     // fewer valid than bought
      {true, 10, 14, 12, 10, -2, 4}, // more valid than bought: the overhang
      {false, 10, 14, 12, 14, 2, 0}, // unlimited: all valid ones count
      {true, 0, 0, 3, 0, -3, 0},
  };
  for (const auto& row : rows) {
    TLicense licence;
    licence.SetHasLimitedLicenseCount(row.limited);
    licence.SetLicenseCount(row.count);
    licence.SetValidLicenseCount(row.valid);
    licence.SetUsedLicenseCount(row.used);
    // Small whole numbers are exact in a double, so these comparisons need no tolerance.
    EXPECT_EQ(licence.GetAvailableLicenseCount(), row.available) << row.count << "/" << row.valid;
    EXPECT_EQ(licence.GetBalance(), row.balance) << row.count << "/" << row.valid;
    EXPECT_EQ(licence.GetLicenseOverhang(), row.overhang) << row.count << "/" << row.valid;
  }
}

TEST(Licence, ExpirationDateDecidesExpiryAndItsFlag) {
  // The clock stands at the very instant used as expiration date, so the first check hits the
  // boundary: a date equal to now already counts as expired. The pointer is kept because the clock
  // is moved further down.
  auto clock = std::make_shared<TFakeClock>(EncodeDateTime(2024, 5, 10, 12, 0, 0, 0));
  TClockOverride usingClock(clock);
  TLicense licence;
  licence.SetExpirationDate(EncodeDateTime(2024, 5, 10, 12, 0, 0, 0));
  EXPECT_TRUE(licence.GetHasExpirationDate());
  EXPECT_TRUE(licence.GetIsExpired()) << "at the moment itself";
  EXPECT_EQ(licence.GetAction(), TElementAction::eaEdit);

  licence.ResetAction();
  // Only the time of day differs and the setter compares by day, so noon stays stored. That is why
  // the licence remains expired although 18:00 would still lie ahead of the clock.
  licence.SetExpirationDate(EncodeDateTime(2024, 5, 10, 18, 0, 0, 0));
  EXPECT_EQ(licence.GetAction(), TElementAction::eaNone) << "the same day changes nothing";
  EXPECT_TRUE(licence.GetIsExpired());

  licence.SetExpirationDate(EncodeDate(2024, 6, 1));
  EXPECT_FALSE(licence.GetIsExpired());
  // Moving the clock alone, without touching the licence, turns the result around: expiry follows
  // the current time when it is read and is not fixed when the date is set.
  clock->Set(EncodeDate(2024, 6, 1));
  EXPECT_TRUE(licence.GetIsExpired());

  // Zero stands for no date. It reads back as NoDateTime and clears the flag that the earlier
  // calls switched on.
  licence.SetExpirationDate(0);
  EXPECT_EQ(licence.GetExpirationDate(), NoDateTime);
  EXPECT_FALSE(licence.GetHasExpirationDate());
  EXPECT_FALSE(licence.GetIsExpired());
}

// Adding, deleting or moving a licence marks its finance record as edited, while an ordinary
// change such as a custom ID leaves the finance record at eaNone.
TEST(Licence, ANewOrDeletedLicenceWritesItsFinanceToo) {
  for (TElementAction action : {TElementAction::eaAdd, TElementAction::eaDelete, TElementAction::eaMove}) {
    TLicense licence;
    licence.SetAction(action);
    EXPECT_EQ(licence.GetFinance().GetAction(), TElementAction::eaEdit);
  }
  TLicense edited;
  edited.SetCustomId("X");
  EXPECT_EQ(edited.GetFinance().GetAction(), TElementAction::eaNone);
}

// SetProduct keeps the product ID, the product name and the explicit link in step. The link of a
// replaced product is marked deleted but stays in the collection, which is why the result of
// FindLink can still be dereferenced for the old product below.
TEST(Licence, ProductMovesTheExplicitLinkAndLinksAFullProductBack) {
  TLicense licence;
  licence.SetID("{L}");
  TLicenseProduct first;
  first.SetID("{P1}");
  first.SetName("Office");
  // SetProduct accepts an overview as well as a full product; the link back to the licence is
  // checked on the full one only.
  TLicenseProductOverview second;
  second.SetID("{P2}");
  second.SetName("Visio");
  // Declared before the subscription and so destroyed after it, because the callback writes into
  // this vector by reference.
  std::vector<std::string> reported;
  auto subscription =
      licence.OnPropertyChanged().Subscribe([&](TObject*, const std::string& name) { reported.push_back(name); });

  licence.SetProduct(&first);
  EXPECT_EQ(licence.GetProductId(), "{P1}");
  EXPECT_EQ(licence.GetProductName(), "Office");
  auto* link = licence.GetLinkedProductsCollection().FindLink("{P1}");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetLinkKind(), TLicenseLinkKind::lkLinkedExplicitly);
  auto* back = first.GetLicenseCollection().FindLink("{L}");
  ASSERT_NE(back, nullptr) << "the full product links the licence";
  EXPECT_EQ(back->GetTargetItem(), &licence);
  EXPECT_EQ(back->GetLinkKind(), TLicenseLinkKind::lkLinkedExplicitly);
  EXPECT_EQ(back->GetAction(), TElementAction::eaAdd);
  // One call gives exactly one report, although the ID, the name and links on both sides change
  // with it.
  EXPECT_EQ(reported, std::vector<std::string>{"Product"});

  licence.SetProduct(&first);
  EXPECT_EQ(reported.size(), 1u) << "the same product again reports nothing";

  licence.SetProduct(&second);
  EXPECT_TRUE(licence.GetLinkedProductsCollection().FindLink("{P1}")->IsDeleted());
  EXPECT_FALSE(licence.GetLinkedProductsCollection().FindLink("{P2}")->IsDeleted());
  EXPECT_EQ(licence.GetProductName(), "Visio");

  licence.SetProduct(nullptr);
  EXPECT_TRUE(licence.GetLinkedProductsCollection().FindLink("{P2}")->IsDeleted());
  EXPECT_EQ(licence.GetProductId(), "");
  // The three reports are the first product, the second product and the clearing with null; the
  // repeated call added none.
  EXPECT_EQ(reported.size(), 3u);
}

TEST(Licence, AProductLinkedBeforeIsRewrittenOnTheProductSide) {
  TLicense licence;
  licence.SetID("{L}");
  // The licence already holds a link to the product, of another kind. SetProduct must reuse it and
  // turn it into the explicit one.
  licence.GetLinkedProductsCollection().AddTargetItemId("{P}")->SetLinkKind(TLicenseLinkKind::lkGrantedByDowngrade);
  TLicenseProduct product;
  product.SetID("{P}");
  licence.SetProduct(&product);
  EXPECT_EQ(licence.GetLinkedProductsCollection().FindLink("{P}")->GetLinkKind(), TLicenseLinkKind::lkLinkedExplicitly);
  // The product had no link to the licence yet, still its link carries eaEdit here and not eaAdd
  // as in the test before. The difference between the two cases is the link the licence already
  // held.
  EXPECT_EQ(product.GetLicenseCollection().FindLink("{L}")->GetAction(), TElementAction::eaEdit);
}

TEST(Licence, DowngradeRightFollowsTheLinksOnceAnUpdateEnds) {
  TLicense licence;
  auto& links = licence.GetLinkedProductsCollection();
  // A link whose kind is left alone grants no downgrade right.
  links.AddTargetItemId("{A}");
  EXPECT_FALSE(licence.GetHasDowngradeRight());
  // Inside an update the flag is not recalculated and keeps its old value until EndUpdate. Outside
  // of one, as with the removal at the end, a change of the links shows at once.
  licence.BeginUpdate();
  links.AddTargetItemId("{B}")->SetLinkKind(TLicenseLinkKind::lkGrantedByDowngrade);
  EXPECT_FALSE(licence.GetHasDowngradeRight()) << "not while the update is pending";
  licence.EndUpdate();
  EXPECT_TRUE(licence.GetHasDowngradeRight());
  EXPECT_TRUE(licence.HasDowngrade("{B}"));
  EXPECT_FALSE(licence.HasDowngrade("{b}")) << "exact IDs";
  links.RemoveTargetItemId("{B}");
  EXPECT_FALSE(licence.GetHasDowngradeRight());
}

TEST(Licence, AssignKeepsTheCalculatedCounts) {
  TLicense source, target;
  source.SetID("{L}");
  source.SetLicenseCount(5);
  source.SetValidLicenseCount(3);
  source.SetUsedLicenseCount(2);
  target.SetValidLicenseCount(7);
  // The bought count is copied, but the valid and used counts stay with the target: it keeps its 7
  // instead of taking 3, and its 0 instead of taking 2.
  target.Assign(source);
  EXPECT_EQ(target.GetLicenseCount(), 5);
  EXPECT_EQ(target.GetValidLicenseCount(), 7);
  EXPECT_EQ(target.GetUsedLicenseCount(), 0);
}

TEST(NewVersionRightLinks, DetectionPatternDateHasItsTextForm) {
  TLicenseNewVersionRightDetectionPatternLink link;
  link.SetReleaseDate(EncodeDate(2021, 3, 4));
  EXPECT_EQ(link.GetReleaseDateStr(), "2021-03-04");
  // Setting the date value leaves the action alone, whereas the text setter below records an edit.
  EXPECT_EQ(link.GetAction(), TElementAction::eaNone) << "a plain setter";
  link.SetReleaseDateStr("2020-12-31");
  EXPECT_EQ(link.GetReleaseDate(), EncodeDate(2020, 12, 31));
  EXPECT_EQ(link.GetAction(), TElementAction::eaEdit);
  // Text that is no date clears the value; the earlier 2020-12-31 must not survive.
  link.SetReleaseDateStr("someday");
  EXPECT_EQ(link.GetReleaseDate(), NoDateTime);
  EXPECT_EQ(link.GetLinkKind(), TNewVersionRightLinkKind::nvSoftwareRelease);
  EXPECT_EQ(TLicenseNewVersionRightProductLink().GetLinkKind(), TNewVersionRightLinkKind::nvProduct);
}

// ---------------- products ----------------

TEST(LicenceProduct, ANewProductMakesItsMetricNew) {
  TLicenseProduct product;
  product.SetID("{P}");
  // The product already has its ID, so the metric must take it over on being attached. Later
  // changes of the ID are passed on to the metric and to the manual usage collections.
  product.SetMetric(std::make_unique<TUserCALMetric>());
  EXPECT_EQ(product.GetMetric()->GetID(), "{P}");
  EXPECT_EQ(product.GetMetricKind(), TMetricKind::mkUserCAL);
  // Clears what attaching may have recorded, so that eaAdd below can only come from the product's
  // SetAction.
  product.GetMetric()->ResetAction();
  product.SetAction(TElementAction::eaAdd);
  EXPECT_EQ(product.GetMetric()->GetAction(), TElementAction::eaAdd);
  product.SetID("{Q}");
  EXPECT_EQ(product.GetMetric()->GetID(), "{Q}");
  EXPECT_EQ(product.GetManualUsersUsage().GetID(), "{Q}");
}

TEST(LicenceProduct, ReportsItsMetricsChanges) {
  TLicenseProduct product;
  product.SetMetric(std::make_unique<TInstallationBasedMetric>());
  product.ResetAction();
  std::vector<std::string> reported;
  auto subscription =
      product.OnPropertyChanged().Subscribe([&](TObject*, const std::string& name) { reported.push_back(name); });
  // This call touches the metric only. The product has to notice it, mark itself as edited and
  // report the change under its own name for the metric too.
  product.GetMetric()->GetConsumerSpecifications().AddTargetItemId(
      "{R}", &TTarnDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo());
  EXPECT_EQ(product.GetAction(), TElementAction::eaEdit);
  ASSERT_FALSE(reported.empty());
  // The names are searched for and not compared as a whole list, which leaves the number and order
  // of the reports open.
  EXPECT_NE(std::find(reported.begin(), reported.end(), "Metric"), reported.end());
  EXPECT_NE(std::find(reported.begin(), reported.end(), "SoftwareReleases"), reported.end())
      << "the metric's own names pass through";

  reported.clear();
  product.SetReleaseDate(EncodeDate(2020, 1, 2));
  // Half a day later is still the same date, so the second call reports nothing.
  product.SetReleaseDate(EncodeDate(2020, 1, 2) + 0.5);
  EXPECT_EQ(reported, std::vector<std::string>{"ReleaseDate"});
}

TEST(LicenceProduct, AssignFromASourceWithoutMetricKeepsTheMetric) {
  TLicenseProduct source, target;
  source.SetDescription("d");
  target.SetMetric(std::make_unique<TDeviceCALMetric>());
  TMetric* own = target.GetMetric();
  target.Assign(source);
  // Compares pointers: the very same metric object must still be there, not an equal one.
  EXPECT_EQ(target.GetMetric(), own);
  EXPECT_EQ(target.GetDescription(), "d");

  source.SetMetric(std::make_unique<TUserCALMetric>());
  target.Assign(source);
  ASSERT_NE(target.GetMetric(), nullptr);
  // The metric is copied and not shared. The target had a device metric before, so its object is
  // replaced by a new one of the source's class.
  EXPECT_NE(target.GetMetric(), source.GetMetric());
  EXPECT_EQ(target.GetMetric()->ClassName(), std::string("TUserCALMetric"));
}

TEST(LicenceProduct, ManualUsageCollectionsByMetricKind) {
  TLicenseProduct product;
  using Collections = TManualUsageLinkCollections;
  // These are addresses of the product's own collections, so a result made of copies would not
  // compare equal. Device and installation metrics count clients and devices, user metrics only
  // users.
  const Collections clientsAndDevices{&product.GetManualClientsUsage(), &product.GetManualDevicesUsage()};
  EXPECT_EQ(product.GetManualUsageLinkCollectionsOfMetricKind(TMetricKind::mkDeviceCAL), clientsAndDevices);
  EXPECT_EQ(product.GetManualUsageLinkCollectionsOfMetricKind(TMetricKind::mkInstallBased), clientsAndDevices);
  EXPECT_EQ(product.GetManualUsageLinkCollectionsOfMetricKind(TMetricKind::mkUserCAL),
            Collections{&product.GetManualUsersUsage()});
  EXPECT_EQ(product.GetAllManualUsageLinkCollections(),
            (Collections{&product.GetManualClientsUsage(), &product.GetManualDevicesUsage(),
                         &product.GetManualUsersUsage()}));
}

TEST(LicenceProduct, LicenceLinkCopiesTheLicencesCounts) {
  TLicense licence;
  licence.SetLicenseCount(12);
  licence.SetLicenseType(TLicenseType::ltUpgrade);
  licence.SetHasNewVersionRight(true);
  licence.SetNewVersionRightDate(EncodeDate(2025, 1, 1));
  TLicenseProductLicenseLink link;
  link.SetTargetItem(&licence);
  EXPECT_EQ(link.GetLicenseCount(), 12);
  EXPECT_EQ(link.GetLicenseType(), TLicenseType::ltUpgrade);
  EXPECT_TRUE(link.GetHasNewVersionRight());
  EXPECT_EQ(link.GetNewVersionRightDate(), EncodeDate(2025, 1, 1));
  // Without a target the link falls back to a count of 0, the full licence type, no new version
  // right and no date, so nothing of the former licence shows through.
  link.SetTargetItem(nullptr);
  EXPECT_EQ(link.GetLicenseCount(), 0);
  EXPECT_EQ(link.GetLicenseType(), TLicenseType::ltFull);
  EXPECT_FALSE(link.GetHasNewVersionRight());
  EXPECT_EQ(link.GetNewVersionRightDate(), NoDateTime);
}

TEST(LicenceProduct, ManualAssignmentsAreWatched) {
  TLicenseProduct product;
  auto& assignment = product.GetManualLicenses().Add(std::make_unique<TManualLicenseAssignment>());
  // The default is the largest 32-bit value, so no explicit priority can be greater.
  EXPECT_EQ(assignment.GetPriority(), std::numeric_limits<std::int32_t>::max());
  product.ResetAction();
  assignment.SetIgnore(true);
  EXPECT_EQ(product.GetAction(), TElementAction::eaEdit);
  // Extract hands ownership back, so the assignment outlives its removal and can be changed
  // afterwards. The reset follows the removal, as a mark left by the removal itself would spoil
  // the last check.
  auto extracted = product.GetManualLicenses().Extract(&assignment);
  product.ResetAction();
  extracted->SetPriority(1);
  EXPECT_EQ(product.GetAction(), TElementAction::eaNone) << "a removed assignment is no longer watched";
  // The table is indexed by the ordinal of the state, so its entries must keep the order of the
  // enumeration.
  EXPECT_EQ(CProductStateSortOrder[static_cast<int>(TProductState::psNotEnoughLicenses)], 1);
  EXPECT_EQ(CProductStateSortOrder[static_cast<int>(TProductState::psUndefined)], 7);
}

} // namespace
} // namespace quil::test

namespace quil::test {
namespace {

TEST(LicenceProduct, ManualUsageLinksPointAtTheirOwnKindOfTarget) {
  TLicenseProduct product;
  product.SetID("{P}");
  TAsset asset;
  asset.SetID("{A}");
  TContact contact;
  auto* device = product.GetManualDevicesUsage().AddTargetItemId("{A}");
  // A link is created from an ID alone and gets its object later. The object must be of the kind
  // the collection is for, an asset for devices and a contact for users; another kind raises an
  // exception.
  device->SetTargetItem(&asset);
  EXPECT_EQ(device->GetTargetItem(), &asset);
  EXPECT_EQ(device->GetParentId(), "{P}");
  EXPECT_THROW(device->SetTargetItem(&contact), EArgumentException);
  auto* user = product.GetManualUsersUsage().AddTargetItemId("{U}");
  EXPECT_THROW(user->SetTargetItem(&asset), EArgumentException);
  user->SetTargetItem(&contact);
  // The rejected contact has not pushed out the asset, so one linked object remains.
  EXPECT_EQ(product.GetManualDevicesUsage().GetLinkedTargetObjects()->Count(), 1u);
}

} // namespace
} // namespace quil::test
