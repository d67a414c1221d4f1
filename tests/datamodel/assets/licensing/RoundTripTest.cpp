// Filled records of the licence and network-tree families come back state-equal from their
// document and from Clone, with their trees bound to their own filters.
#include <gtest/gtest.h>

#include <functional>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/deploytree/DeploymentTree.h"
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// Fills both ends of an address range, so a round trip that lost or swapped one of them would
// show. The caller owns the filter, typed as the common base class.
std::unique_ptr<TQueryFilterData> Filter(const std::string& AId) {
  auto filter = std::make_unique<TQueryIPFilterData>();
  filter->SetID(AId);
  filter->SetFieldId("{FIELD-" + AId + "}");
  filter->SetFilterOperator(TQueryIPFilterOperator::qioBetween);
  filter->SetIPString1("10.0.0.1");
  filter->SetIPString2("10.0.0.99");
  return filter;
}

// Puts one filter in the root and one in a nested group, so both levels must survive a copy. The
// prefix "Q" gives the IDs Q1 and Q2. The filters are released into the tree, so the root must
// belong to a record that takes added filters into its list.
void FillTree(TFilterGroup& ARoot, const std::string& AIdPrefix) {
  ARoot.SetJoinKind(TFilterJoinKind::jkOr);
  ARoot.AddFilterItem(Filter(AIdPrefix + "1").release());
  ARoot.AddGroup(TFilterJoinKind::jkExceptAnd).AddFilterItem(Filter(AIdPrefix + "2").release());
}

using Sample = std::function<std::unique_ptr<TQuilData>()>;

// Returns factories instead of finished records, so each record is built when its turn comes and
// no state is shared between samples. The differing record types meet behind a pointer to the
// common base.
std::vector<Sample> Samples() {
  return {
      [] {
        auto r = std::make_unique<TSetupSoftware>();
        r->SetID("{SW}");
        r->SetName("Suite");
        r->SetVersion("2.1");
        r->SetManufacturer("Maker");
        r->SetEdition("Pro");
        return r;
      },
      [] {
        auto r = std::make_unique<TAndroidSoftwareItemManualDetectionPatternLink>();
        r->SetID("{SW}");
        r->SetParentId("{P}");
        r->SetName("App");
        r->SetVersion("3");
        return r;
      },
      [] {
        auto r = std::make_unique<TQueryFilter>();
        r->SetID("{QF}");
        FillTree(r->GetRootGroup(), "Q");
        return r;
      },
      [] {
        // Combines three things in one record: plain fields, a filter tree and a link to a
        // software item. The link class matches the software class set just before.
        auto r = std::make_unique<TManualDetectionPattern>();
        r->SetID("{P}");
        r->SetName("Manual");
        r->SetReleaseDate("2022-08-09");
        r->SetComparexLicenseType(8);
        r->SetSoftwareClass(TMacOsSoftware::SoftwareClass());
        FillTree(r->GetFilterGroup(), "P");
        r->GetSoftwareItemCollection().AddTargetItemId(
            "{MAC}", &TMacOsSoftwareItemManualDetectionPatternLink::StaticClassInfo());
        return r;
      },
      [] {
        auto r = std::make_unique<TSoftwareFamily>();
        r->SetName("Office");
        return r;
      },
      [] {
        auto r = std::make_unique<TInstallationBasedMetric>();
        r->SetID("{PRODUCT}");
        auto& specs = r->GetConsumerSpecifications();
        // The add call returns a general link, so it is cast to the class that has the setters
        // needed here. The class information in the call must name that class or one derived from
        // it.
        auto* tarn = static_cast<TDetectionPatternMetricConsumerSpecificationLink*>(
            specs.AddTargetItemId("{T}", &TTarnDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo()));
        tarn->SetSoftwareReleaseId("{R}");
        tarn->SetSoftwareReleaseDateStr("2019-10-11");
        // This metric mixes a link without a tree and one with a tree, which shows that the
        // binding check finds the right one among them.
        auto* query = static_cast<TQuilQueryMetricConsumerSpecificationLink*>(
            specs.AddTargetItemId("{Q}", &TAssetQuilQueryMetricConsumerSpecificationLink::StaticClassInfo()));
        FillTree(query->GetFilterGroup(), "M");
        return r;
      },
      [] {
        auto r = std::make_unique<TUserCALMetric>();
        r->SetID("{PRODUCT}");
        // An LDAP link holds its condition as text and has no filter tree, so for this record the
        // comparison of state and document does all the checking.
        auto* ldap =
            static_cast<TLdapQueryMetricConsumerSpecificationLink*>(r->GetConsumerSpecifications().AddTargetItemId(
                "{L}", &TUserLdapQueryMetricConsumerSpecificationLink::StaticClassInfo()));
        ldap->SetDomainName("corp.example");
        ldap->SetLDAPFilter("(department=IT)");
        ldap->SetCanQueryGlobalCatalogServer(true);
        return r;
      },
      [] {
        auto r = std::make_unique<TInstallationRule>();
        r->SetID("{RULE}");
        r->SetName("Servers");
        r->SetPriority(3);
        r->SetIsActive(false);
        r->SetDescription("all servers");
        r->GetAccountIds().Add("{A1}");
        // The tree lies one level down, in the condition inside the rule, so binding must also
        // work for a nested query filter.
        FillTree(r->GetCondition().GetRootGroup(), "R");
        return r;
      },
      [] {
        auto r = std::make_unique<TIPv4RangeGroup>();
        r->SetID("{RANGE}");
        r->SetName("Lab");
        // The child is filled before it is moved into the list, because the local pointer is empty
        // afterwards. Its range ID repeats the ID of the group that holds it.
        auto computer = std::make_unique<TIpRangeComputer>();
        computer->SetName("PC1");
        computer->SetDomainName("lab");
        computer->SetIpAddress("10.1.2.3");
        computer->SetIpRangeId("{RANGE}");
        computer->SetNodeType(TNetworkItemType::ntInstallationFailed);
        r->GetChildList().Add(std::move(computer));
        return r;
      },
      [] {
        auto r = std::make_unique<TDomain>();
        r->SetName("corp");
        r->SetManagedClientCount(4);
        // Covers a child list again, this time with a different computer class, so the concrete
        // type of the child has to come back from the document as well.
        auto computer = std::make_unique<TInventoryComputer>();
        computer->SetName("PC2");
        computer->SetClientType(TClientType::ctService);
        r->GetChildList().Add(std::move(computer));
        return r;
      },
      [] {
        auto r = std::make_unique<TIpv4RangeConfig>();
        r->SetID("{CFG}");
        r->SetRangeStart("10.0.0.1");
        r->SetRangeEnd("10.0.0.254");
        return r;
      },
  };
}

// Every item of every tree below the record points at a filter the record itself owns.
void ExpectBoundToOwnFilters(TQuilData& ARecord) {
  // Takes the tree and the list separately because the records keep them in different places: some
  // have both directly, others inside a condition or a link.
  const auto check = [](TFilterGroup& ARoot, const TQueryFilterDataList& AFilters) {
    std::size_t bound = 0;
    ARoot.ForEachNode([&](TQuilData& node) {
      if (auto* item = dynamic_cast<TFilterItem*>(&node)) {
        EXPECT_GE(AFilters.IndexOf(static_cast<TQueryFilterData*>(item->GetFilterData())), 0) << item->GetID();
        ++bound;
      }
    });
    // Equal counts complete the membership check. After FillTree there are two items and two
    // filters; a copy that lost an item but kept its filter would give one against two.
    EXPECT_EQ(bound, AFilters.Count());
  };
  // The casts are independent tests on the actual type. A record without a tree matches none of
  // them and passes unchecked, so a new record type with a tree needs its own branch here.
  if (auto* filter = dynamic_cast<TQueryFilter*>(&ARecord))
    check(filter->GetRootGroup(), filter->GetFilterItems());
  if (auto* rule = dynamic_cast<TInstallationRule*>(&ARecord))
    check(rule->GetCondition().GetRootGroup(), rule->GetCondition().GetFilterItems());
  if (auto* pattern = dynamic_cast<TManualDetectionPattern*>(&ARecord))
    check(pattern->GetFilterGroup(), pattern->GetFilterItems());
  // A metric may hold several kinds of links, and those that are not queries are skipped.
  if (auto* metric = dynamic_cast<TMetric*>(&ARecord))
    for (TLinkItem* link : metric->GetConsumerSpecifications().GetLinks())
      if (auto* query = dynamic_cast<TQuilQueryMetricConsumerSpecificationLink*>(link))
        check(query->GetFilterGroup(), query->GetFilterItems());
}

TEST(LicenceRecords, ComeBackFromDocumentAndCloneStateEqual) {
  for (const Sample& make : Samples()) {
    auto source = make();
    // Adds the record's class name to each failure, since all samples run through the same lines.
    SCOPED_TRACE(source->ClassName());
    // The document is written before any copy is made and serves as the reference for both ways
    // back.
    const std::string xml = ToXml(*source);

    auto clone = source->Clone();
    EXPECT_TRUE(clone->IsStateEqualTo(*source));
    ExpectBoundToOwnFilters(*clone);
    // Comparing the documents as well would reveal a difference in written data that the state
    // comparison does not look at.
    EXPECT_EQ(ToXml(*clone), xml);

    // Creates an empty record of the same actual class as the source, so whatever it holds after
    // reading came from the document or its constructor.
    auto read = source->ClassInfo().Create();
    auto& readData = static_cast<TQuilData&>(*read);
    TXmlSerializer serializer;
    serializer.SetXml(xml);
    // A failed read ends the whole test, so the samples after it are not run. The other checks let
    // the loop continue.
    ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(readData, serializer));
    EXPECT_TRUE(readData.IsStateEqualTo(*source)) << xml;
    ExpectBoundToOwnFilters(readData);
    // Writing the record that was read must reproduce the text exactly, including the order of
    // children and links.
    EXPECT_EQ(ToXml(readData), xml);
  }
}

} // namespace
} // namespace quil::test
