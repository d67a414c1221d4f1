/*
 * Checks the records of the licence compliance calculation: consumers, licences, products,
 * downgrades and virtualization links. IDs that are digests of key fields are compared with those
 * an external md5sum pipeline computes, and must follow each change of a key. Available licences
 * and balances are recomputed by the setters, with infinite counts kept as a flag beside a stored
 * 0. The remaining tests cover how a product is taken over and how host links are copied.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <memory>
#include <string>

#include "datamodel/assets/compliance/Compliance.h"
#include "tests/datamodel/assets/kernel/PeerTool.h"

namespace quil::test {
namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// What the platform's other programs compute: md5sum over the text's Windows-1252 bytes.
std::string PeerHashGuid(const std::string& AText) {
  std::string digest;
  // The text goes in as an argument and not as part of the script, so the shell does not interpret
  // braces or quotes in it. printf adds no newline, which would change the digest. If the tools
  // fail, the returned text matches no ID and the comparison shows it.
  if (!RunTool({"sh", "-c", "printf '%s' \"$0\" | iconv -f UTF-8 -t WINDOWS-1252 | md5sum", AText}, digest))
    return "(md5sum failed)";
  // md5sum prints a file mark after the digest; only the 32 hex digits are kept.
  digest = digest.substr(0, 32);
  for (char& c : digest)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Groups the digits as 8-4-4-4-12 within braces, the usual text form of a GUID.
  return "{" + digest.substr(0, 8) + "-" + digest.substr(8, 4) + "-" + digest.substr(12, 4) + "-" +
         digest.substr(16, 4) + "-" + digest.substr(20) + "}";
}

// The digest covers the keys joined without separators: reference, physical reference, product,
// direct product, parent and instance number. The ü matters: it is one byte in Windows-1252 and
// two in UTF-8, so hashing the wrong encoding would show.
TEST(LicenceConsumer, IdIsTheDigestOfItsKeysAndFollowsThem) {
  TClientLicenseConsumer consumer;
  consumer.SetReferenceId("{C-Müller}");
  consumer.SetPhysicalReferenceId("{HOST}");
  consumer.SetProductId("{P}");
  consumer.SetDirectProductId("{D}");
  consumer.SetParentId("{FIRST}");
  consumer.SetInstanceNumber(2);
  const std::string id = consumer.GetID();
  EXPECT_EQ(id, PeerHashGuid("{C-Müller}{HOST}{P}{D}{FIRST}2"));
  EXPECT_EQ(consumer.GetID(), id) << "read twice without a change";

  TClientLicenseConsumer other;
  other.Assign(consumer);
  EXPECT_EQ(other.GetID(), id);
  other.SetInstanceNumber(3);
  EXPECT_NE(other.GetID(), id) << "instances differ";
  EXPECT_EQ(other.GetID(), PeerHashGuid("{C-Müller}{HOST}{P}{D}{FIRST}3"));

  // An ID set from outside holds only until a key changes. The new parent then brings back the
  // computed digest, with the parent's case as given.
  consumer.SetID("{STORED}");
  EXPECT_EQ(consumer.GetID(), "{STORED}");
  consumer.ResetAction();
  consumer.SetParentId("{first}");
  EXPECT_EQ(consumer.GetAction(), TElementAction::eaMove) << "a parent differing in case is another parent";
  EXPECT_EQ(consumer.GetID(), PeerHashGuid("{C-Müller}{HOST}{P}{D}{first}2"));
}

// A consumer is virtual when its physical reference differs from its own reference.
TEST(LicenceConsumer, ComputedValues) {
  TClientLicenseConsumer consumer;
  consumer.SetReferenceId("{A}");
  consumer.SetPhysicalReferenceId("{A}");
  EXPECT_FALSE(consumer.GetIsVirtual()) << "its own host";
  consumer.SetPhysicalReferenceId("{H}");
  EXPECT_TRUE(consumer.GetIsVirtual());
  EXPECT_TRUE(consumer.GetIsOriginal());

  const struct {
    TLicenseConsumerState state;
    const char* licence;
    bool licensed;
  } rows[] = {{TLicenseConsumerState::csValidLicensed, "{L}", true},
              {TLicenseConsumerState::csLicensedConcurrentUse, "{L}", true},
              {TLicenseConsumerState::csValidLicensed, "", false},
              {TLicenseConsumerState::csNotLicensed, "{L}", false},
              {TLicenseConsumerState::csCalculationError, "{L}", false}};
  // With a licence set, only the two licensed states count as licensed; csNotLicensed and
  // csCalculationError do not, even with "{L}" present.
  for (const auto& row : rows) {
    consumer.SetState(row.state);
    consumer.SetUsedLicenseId(row.licence);
    EXPECT_EQ(consumer.GetIsLicensed(), row.licensed) << static_cast<int>(row.state) << row.licence;
  }
  consumer.SetIsUpgrade(true);
  // The reset comes before RemoveLicense, so the later check shows that taking the licence away
  // does not mark the consumer as edited, although it also clears the upgrade flag.
  consumer.ResetAction();
  consumer.RemoveLicense();
  EXPECT_EQ(consumer.GetUsedLicenseId(), "");
  EXPECT_FALSE(consumer.GetIsUpgrade());
  EXPECT_EQ(consumer.GetAction(), TElementAction::eaNone);
  consumer.SetEffectiveUsage(1e-13);
  EXPECT_EQ(consumer.GetAction(), TElementAction::eaNone) << "the same value within the tolerance";
  EXPECT_EQ(SkipReasonOf(TCoefficientFormulaErrorKind::fekEmptyVariable),
            TLicenseConsumerSkipReason::srCoefficientEmptyVariables);
}

// Unlike the consumer's keys, these two are joined by an underscore. A new product changes the ID
// at the next read.
TEST(ComplianceLicence, IdIsTheDigestOfLicenceAndProduct) {
  TComplianceLicense licence;
  licence.SetLicenseId("{L}");
  licence.SetProductId("{P}");
  EXPECT_EQ(licence.GetID(), PeerHashGuid("{L}_{P}"));
  licence.SetProductId("{Q}");
  EXPECT_EQ(licence.GetID(), PeerHashGuid("{L}_{Q}"));
}

// Available is valid plus downgrades, and the balance is available less usage: 8 + 2 = 10 and 10 -
// 3 = 7; with 2 valid and a usage of 5 it is -3. If either count is infinite, its stored value is
// 0 and both results are 0, even where the other count is finite. Minus infinity is treated the
// same.
TEST(ComplianceLicence, BalanceAndInfinity) {
  const struct {
    double count, valid, downgrades, usage;
    double storedCount, storedValid, available, balance;
    bool infiniteCount, infiniteValid;
  } rows[] = {
      {10, 8, 2, 3, 10, 8, 10, 7, false, false},     {10, 2, 0, 5, 10, 2, 2, -3, false, false},
      {Infinity, 8, 2, 3, 0, 8, 0, 0, true, false},  {10, Infinity, 2, 3, 10, 0, 0, 0, false, true},
      {-Infinity, 1, 0, 0, 0, 1, 0, 0, true, false}, {0, 0, 0, 0, 0, 0, 0, 0, false, false},
  };
  for (const auto& row : rows) {
    TComplianceLicense licence;
    licence.SetDowngrades(row.downgrades);
    licence.SetEffectiveUsage(row.usage);
    licence.SetLicenseCount(row.count);
    licence.SetValidLicenseCount(row.valid);
    SCOPED_TRACE(std::to_string(row.count) + "/" + std::to_string(row.valid));
    EXPECT_EQ(licence.GetLicenseCount(), row.storedCount);
    EXPECT_EQ(licence.GetValidLicenseCount(), row.storedValid);
    EXPECT_EQ(licence.GetHasInfiniteLicenseCount(), row.infiniteCount);
    EXPECT_EQ(licence.GetHasInfiniteValidLicenseCount(), row.infiniteValid);
    EXPECT_EQ(licence.GetEffectiveAvailableLicenses(), row.available);
    EXPECT_EQ(licence.GetBalance(), row.balance);
  }

  TComplianceLicense licence;
  licence.SetLicenseCount(Infinity);
  licence.SetLicenseCount(5);
  EXPECT_FALSE(licence.GetHasInfiniteLicenseCount()) << "a finite count ends the infinity";
  licence.SetBalance(42);
  EXPECT_EQ(licence.GetBalance(), 42) << "setting the balance itself recomputes nothing";
}

TEST(ComplianceLicence, TakesTheLicencesCounts) {
  TLicense limited;
  limited.SetID("{L}");
  limited.SetName("Office");
  limited.SetProductId("{P}");
  limited.SetLicenseCount(10);
  limited.SetValidLicenseCount(4);
  limited.SetPotentialReservedByUpgrades(1);
  TComplianceLicense licence;
  licence.AssignLicense(limited);
  EXPECT_EQ(licence.GetName(), "Office");
  EXPECT_EQ(licence.GetID(), PeerHashGuid("{L}_{P}"));
  EXPECT_EQ(licence.GetLicenseCount(), 10);
  EXPECT_EQ(licence.GetValidLicenseCount(), 4) << "what is available of the licence";
  EXPECT_EQ(licence.GetPotentialReservedByUpgrades(), 1);

  // The finite counts of 10 and 4 are still in the licence; the flag alone makes the compliance
  // record infinite, with a balance of 0.
  limited.SetHasLimitedLicenseCount(false);
  licence.AssignLicense(limited);
  EXPECT_TRUE(licence.GetHasInfiniteLicenseCount());
  EXPECT_EQ(licence.GetBalance(), 0);
}

// The available number cannot be set here: the 100 gives way to 5 + 2 = 7, and the balance is 7 -
// 4 = 3. An infinite valid count brings both to 0, and 1 valid against a usage of 3 gives -2.
TEST(ComplianceProduct, BalanceFollowsValidCountDowngradesAndUsage) {
  const struct {
    double valid, downgrades, usage, setAvailable;
    double available, balance;
  } rows[] = {
      {5, 2, 4, 100, 7, 3},
      {Infinity, 2, 4, 100, 0, 0},
      {1, 0, 3, 0, 1, -2},
  };
  for (const auto& row : rows) {
    TComplianceProduct product;
    product.SetValidLicenseCount(row.valid);
    product.SetDowngrades(row.downgrades);
    product.SetEffectiveUsage(row.usage);
    product.SetEffectiveAvailableLicenses(row.setAvailable);
    EXPECT_EQ(product.GetEffectiveAvailableLicenses(), row.available) << row.valid;
    EXPECT_EQ(product.GetBalance(), row.balance) << row.valid;
  }
}

TEST(ComplianceProduct, LicencesOfTheProductSplitByLinkKind) {
  auto product = std::make_unique<TLicenseProduct>();
  product->SetID("{P}");
  product->SetName("Office");
  product->SetConcurrentUse(true);
  for (const char* id : {"{L1}", "{L2}"}) {
    auto* link = product->GetLicenseCollection().AddTargetItemId(id);
    link->SetLinkKind(TLicenseLinkKind::lkGrantedByDowngrade);
  }
  TComplianceProduct compliance;
  // Filled beforehand, so the counts of 0 further down prove that taking over a product clears
  // what belonged to the last one.
  compliance.GetNewConsumers().Add(std::make_unique<TClientLicenseConsumer>());
  compliance.GetInactiveConsumerIds().Add("{OLD}");
  // The product moves into the compliance record, and the local pointer must not be used from here
  // on.
  compliance.AssignLicenseProductAndTakeOwnership(std::move(product));
  EXPECT_EQ(compliance.GetID(), "{P}");
  EXPECT_EQ(compliance.GetName(), "Office");
  EXPECT_TRUE(compliance.GetConcurrentUse());
  EXPECT_EQ(compliance.GetNewConsumers().Count(), 0u) << "cleared first";
  EXPECT_EQ(compliance.GetInactiveConsumerIds().Count(), 0u);
  EXPECT_EQ(compliance.GetDirectLicenses().Count(), 0u);
  // Both links are granted by downgrade, so both become indirect licences and none a direct one.
  // Each entry is a licence with the link's ID and the product's ID, and building it leaves it in
  // eaNone.
  ASSERT_EQ(compliance.GetIndirectLicenses().Count(), 2u);
  const TLicense& licence = *compliance.GetIndirectLicenses()[0];
  EXPECT_EQ(licence.GetID(), "{L1}");
  EXPECT_EQ(licence.GetProductId(), "{P}");
  EXPECT_EQ(licence.GetAction(), TElementAction::eaNone);

  // Null is allowed and empties the record: the product, its concurrent use flag and the licences
  // derived from it go.
  compliance.AssignLicenseProductAndTakeOwnership(nullptr);
  EXPECT_EQ(compliance.GetLicenseProduct(), nullptr);
  EXPECT_FALSE(compliance.GetConcurrentUse());
  EXPECT_EQ(compliance.GetIndirectLicenses().Count(), 0u);
}

TEST(Downgrades, EachProductChangeGivesANewId) {
  TDowngrades downgrades;
  downgrades.SetProductId("{P}");
  // No expected digest is compared here, only that an ID exists and that another product gives a
  // different one.
  const std::string first = downgrades.GetID();
  EXPECT_FALSE(first.empty());
  downgrades.SetProductId("{Q}");
  EXPECT_NE(downgrades.GetID(), first);
}

TEST(ClientVirtualization, AssignCopiesHostLinksAndAssigningItselfKeepsThem) {
  TClientVirtualizationConfig source;
  source.SetID("{VM}");
  source.SetVirtualizationType(TVirtualizationType::vtVirtual);
  // A host link runs the other way round from a machine link: its ID is the virtual machine and
  // its parent the host, so the parent has to be set by hand.
  auto* host = static_cast<TVirtualizationClientLink*>(source.GetHostLinks().AddTargetItemId("{VM}"));
  host->SetParentId("{HOST}");
  host->SetLinkType(TVirtualizationLinkType::ltBackupFailover);
  source.GetVirtualMachineLinks().AddTargetItemId("{CHILD}");
  EXPECT_EQ(source.GetVirtualMachineLinks().GetLinks()[0]->GetParentId(), "{VM}");

  source.Assign(source);
  ASSERT_EQ(source.GetHostLinks().GetLinks().Count(), 1u);
  EXPECT_EQ(source.GetHostLinks().GetLinks()[0], host);

  TClientVirtualizationConfig target;
  // The stale link is there to show that Assign replaces the target's host links instead of adding
  // to them.
  target.GetHostLinks().AddTargetItemId("{STALE}");
  target.Assign(source);
  ASSERT_EQ(target.GetHostLinks().GetLinks().Count(), 1u);
  auto* copied = static_cast<TVirtualizationClientLink*>(target.GetHostLinks().GetLinks()[0]);
  // The copy is an object of its own, with the host, the link type and the class of the source
  // link.
  EXPECT_NE(copied, host);
  EXPECT_EQ(copied->GetParentId(), "{HOST}");
  EXPECT_EQ(copied->GetLinkType(), TVirtualizationLinkType::ltBackupFailover);
  EXPECT_EQ(copied->ClassName(), "TVirtualizationHostLink");
  EXPECT_TRUE(target.IsStateEqualTo(source));

  // The machine links take the new ID as their parent, as their owner is this machine. For a host
  // link that would overwrite the host, so its parent must stay.
  source.SetID("{VM2}");
  EXPECT_EQ(source.GetVirtualMachineLinks().GetLinks()[0]->GetParentId(), "{VM2}");
  EXPECT_EQ(host->GetParentId(), "{HOST}") << "host links keep their hosts";
}

} // namespace
} // namespace quil::test
