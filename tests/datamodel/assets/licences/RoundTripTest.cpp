// Filled licence, product, compliance and dashboard records come back state-equal from their
// document and from Clone.
#include <gtest/gtest.h>

#include <functional>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/compliance/Compliance.h"
#include "datamodel/assets/licencedashboard/LicenceDashboard.h"
#include "datamodel/assets/licenceproducts/LicenceProducts.h"

namespace quil::test {
namespace {

using Sample = std::function<std::unique_ptr<TQuilData>()>;

// Each sample is a factory for one filled record. A field lost on the way comes back with its
// default, which goes unnoticed if the sample uses that default too, so choose other values when
// extending a sample. A further record class is covered by adding a lambda.
std::vector<Sample> Samples() {
  // The lambdas return pointers to concrete classes, which std::function converts to a pointer to
  // TQuilData; each class must therefore derive from it.
  return {
      [] {
        auto r = std::make_unique<TLicense>();
        r->SetID("{L}");
        r->SetName("Office seats");
        r->SetAcquisitionChannel(TAcquistionChannel::acOEM);
        r->SetExpirationDate(EncodeDate(2030, 1, 31));
        // The fraction shows whether the count is carried as a decimal number; an integer on the
        // way would make 25 of it.
        r->SetLicenseCount(25.5);
        r->SetHasLimitedLicenseCount(false);
        // Assign between two licences leaves the valid and used counts out. They are filled here
        // all the same, and the clone must still compare as state-equal.
        r->SetValidLicenseCount(20);
        r->SetUsedLicenseCount(3);
        r->SetNewVersionRightDate(EncodeDate(2031, 2, 1));
        r->SetCoefficientId("{C}");
        r->SetPotentialReservedByUpgrades(2);
        r->GetLinkedProductsCollection().AddTargetItemId("{P}")->SetLinkKind(TLicenseLinkKind::lkGrantedByDowngrade);
        // The direction belongs to the concrete link class, not to the type AddTargetItemId
        // returns here. The cast is unchecked and relies on this collection creating links of that
        // class.
        static_cast<TLicenseLicenseLink*>(r->GetLicenses().AddTargetItemId("{L2}"))->SetDirection(TLinkDirection::ldUp);
        r->GetNewVersionRightProducts().AddTargetItemId("{P3}")->SetReleaseVersion("2");
        r->GetNewVersionRightDetectionPatterns().AddTargetItemId("{R}")->SetReleaseDateStr("2022-02-02");
        r->GetFinance().SetDuration(12);
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseCoefficient>();
        r->SetID("{C}");
        r->SetName("Per core");
        // The formula is plain text for this test and is not evaluated; its spaces and slash must
        // come back unchanged.
        r->SetCoefficientFunction("Cores / 2");
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseProduct>();
        r->SetID("{P}");
        r->SetName("Office");
        r->SetDescription("suite");
        r->SetReleaseDate(EncodeDate(2019, 5, 6));
        r->SetManufacturerId("{M}");
        r->SetCountEveryConsumerOccurrance(true);
        r->SetCustomUnit("seats");
        r->SetRelationMode(TLicenseProductRelationMode::rmManualAssignment);
        // Filled before it is handed over, because the move into SetMetric leaves this pointer
        // null.
        auto metric = std::make_unique<TInstallationBasedMetric>();
        // The class info tells the collection which link class to create, and reading the document
        // has to arrive at the same class again.
        metric->GetConsumerSpecifications().AddTargetItemId(
            "{T}", &TTarnDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo());
        r->SetMetric(std::move(metric));
        auto* licence = r->GetLicenseCollection().AddTargetItemId("{L}");
        licence->SetLinkKind(TLicenseLinkKind::lkGrantedByDowngrade);
        r->GetManualClientsUsage().AddTargetItemId("{CL}");
        r->GetManualDevicesUsage().AddTargetItemId("{A}");
        r->GetManualUsersUsage().AddTargetItemId("{U}");
        r->GetRelations().AddTargetItemId("{P0}")->SetRelationKind(TLicenseProductRelationKind::rkProductSuccessor);
        auto assignment = std::make_unique<TManualLicenseAssignment>();
        assignment->SetID("{MA}");
        assignment->SetManualLicenseID("{L}");
        assignment->SetIgnoreReason("lab");
        assignment->SetPriority(3);
        r->GetManualLicenses().Add(std::move(assignment));
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseProductOverviewDetectionPattern>();
        r->SetID("{P}");
        r->SetSoftwareReleaseId("{R}");
        r->SetMetricKind(TMetricKind::mkDeviceCAL);
        return r;
      },
      [] {
        auto r = std::make_unique<TFullManualLicenseAssignment>();
        r->SetID("{MA}");
        r->SetIgnore(true);
        return r;
      },
      [] {
        auto r = std::make_unique<TClientLicenseConsumer>();
        r->SetReferenceId("{C}");
        r->SetPhysicalReferenceId("{H}");
        r->SetProductId("{P}");
        r->SetInstanceNumber(4);
        r->SetEffectiveUsage(0.5);
        // State and skip reason are set independently to fill both fields; the pair need not make
        // sense as a result of a calculation.
        r->SetState(TLicenseConsumerState::csValidLicensed);
        r->SetSkipReason(TLicenseConsumerSkipReason::srCoefficientSyntaxError);
        return r;
      },
      [] {
        auto r = std::make_unique<TComplianceLicense>();
        r->SetLicenseId("{L}");
        r->SetProductId("{P}");
        r->SetValidLicenseCount(3);
        r->SetDowngrades(1);
        r->SetEffectiveUsage(6);
        r->SetState(TLicenseState::lsNotEnoughBaseLicenses);
        return r;
      },
      [] {
        auto r = std::make_unique<TComplianceProductDetails>();
        r->SetID("{P}");
        r->SetName("Office");
        r->SetValidLicenseCount(4);
        r->SetEffectiveUsage(5);
        r->SetState(TProductState::psNotEnoughLicenses);
        // Each of the four child lists gets one record of its own class, so a list that is lost or
        // filled from another one shows up in the comparison.
        auto licence = std::make_unique<TComplianceLicense>();
        licence->SetLicenseId("{L}");
        licence->SetProductId("{P}");
        r->GetComplianceLicenses().Add(std::move(licence));
        auto downgrade = std::make_unique<TDowngrades>();
        downgrade->SetProductId("{Q}");
        r->GetProductDowngrades().Add(std::move(downgrade));
        auto client = std::make_unique<TClientLicenseConsumer>();
        client->SetReferenceId("{C}");
        r->GetClients().Add(std::move(client));
        auto contact = std::make_unique<TContactLicenseConsumer>();
        contact->SetReferenceId("{U}");
        r->GetContacts().Add(std::move(contact));
        return r;
      },
      [] {
        auto r = std::make_unique<TAssetLicense>();
        // The list called licences holds consumer records here, not licences.
        auto consumer = std::make_unique<TAssetLicenseConsumer>();
        consumer->SetReferenceId("{A}");
        r->GetLicenses().Add(std::move(consumer));
        return r;
      },
      [] {
        auto r = std::make_unique<TClientVirtualizationConfig>();
        r->SetID("{HOST}");
        r->SetVirtualizationType(TVirtualizationType::vtPhysical);
        // The flag for automatic creation is declared on the concrete link class, hence the cast,
        // which again relies on the class the collection creates.
        static_cast<TVirtualizationClientLink*>(r->GetVirtualMachineLinks().AddTargetItemId("{VM}"))
            ->SetIsAutomaticallyCreated(true);
        // The parent ID is set by hand and differs from the record's own {HOST}, so it cannot
        // simply be filled in from the owner on reading.
        r->GetHostLinks().AddTargetItemId("{OTHER}")->SetParentId("{H2}");
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseManagementDashboardCompliance>();
        r->SetNotEnoughLicenses(4);
        r->SetConcurrentUse(1);
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseManagementDashboardUnderLicensed>();
        // The second name holds an ampersand and angle brackets. They must be escaped on writing
        // and restored on reading, otherwise the document would be malformed or the name changed.
        r->GetNames() = {"Office", "a & <b>"};
        // One count per name, in the same order.
        r->GetCounts() = {2.5, 7};
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseManagementDashboardExpiringLicenses>();
        r->GetNames() = {"Office"};
        r->GetAmounts() = {3};
        // The time of day is filled down to the second and the milliseconds are zero, so the
        // sample demands no finer precision from the document.
        r->GetExpirationDates() = {EncodeDateTime(2025, 3, 4, 5, 6, 7, 0)};
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseManagementDashboardDetectionPatterns>();
        r->SetLicenseDependant(2);
        return r;
      },
      [] {
        auto r = std::make_unique<TLicenseManagementDashboardUnassignedSoftware>();
        r->SetWindowsMobile(9);
        r->SetSetup(1);
        return r;
      },
      [] {
        auto r = std::make_unique<TComparexVersionInfo>();
        r->SetTarn("2.14");
        return r;
      },
      [] {
        auto r = std::make_unique<TComparexProcessingStatus>();
        r->SetStep(TComparexProcessingStep::psCleanup);
        r->SetFinished(true);
        r->SetLastUpdate(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
        return r;
      },
      [] {
        auto r = std::make_unique<TTarnCatalogRecalcLog>();
        r->SetStep(TTarnCatalogRecalcStep::rsError);
        r->SetMsg(50000);
        r->SetProcedure("sp_recalc");
        r->SetText("failed");
        return r;
      },
  };
}

// Uses a fresh serializer for each call, so nothing of an earlier document remains. A failed write
// is reported with EXPECT because the fatal ASSERT macros cannot be used in a function that
// returns a value.
std::string Xml(TObject& AObject) {
  TXmlSerializer serializer;
  EXPECT_TRUE(TSerializerObjectMapper::WriteToSerializer(AObject, serializer));
  return serializer.GetXml();
}

TEST(LicenceRecordsRoundTrip, ComeBackFromDocumentAndCloneStateEqual) {
  for (const Sample& make : Samples()) {
    auto source = make();
    // Adds the class name to failure messages; without it the loop would not tell which sample
    // failed.
    SCOPED_TRACE(source->ClassName());
    // Taken once, as the input for reading and as the reference for the last check.
    const std::string xml = Xml(*source);

    auto clone = source->Clone();
    EXPECT_TRUE(clone->IsStateEqualTo(*source));

    // Created through the run-time class of the source, so one loop serves all samples and reading
    // starts from a new object with its defaults.
    auto read = source->ClassInfo().Create();
    auto& readData = static_cast<TQuilData&>(*read);
    TXmlSerializer serializer;
    serializer.SetXml(xml);
    // Fatal, since comparing a record that was not read completely would only add misleading
    // failures.
    ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(readData, serializer));
    EXPECT_TRUE(readData.IsStateEqualTo(*source)) << xml;
    // Writing the read record again must give the same text. This also catches a written field
    // that the state comparison might leave out.
    EXPECT_EQ(Xml(readData), xml);
  }
}

} // namespace
} // namespace quil::test
