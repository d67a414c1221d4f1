// The configuration sections and the records they hold, checked against their tables, and
// the rules of their own that a table cannot show.
#include <gtest/gtest.h>

#include "core/mapping/KeyholdLibrary.h"
#include "datamodel/config/neighbours/NetworkBootRecords.h"
#include "datamodel/config/neighbours/QueryData.h"
#include "platform/PlatformPaths.h"
#include "tests/datamodel/sections/SectionTable.h"
#include "tests/support/TestSupport.h"

namespace quil::test {
namespace {

class Sections : public ::testing::Test {
protected:
  // Crypted properties need the encryption library and its key.
  void SetUp() override {
    TKeyholdLibrary::SetLibraryFolder(QUIL_STAGE_DIR);
    WriteFileWithMode(platform::DataDir() / "keyhold.key",
                      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  }
  void TearDown() override { TKeyholdLibrary::SetLibraryFolder({}); }
};

const std::vector<TRecordCase>& RecordCases() {
  static const std::vector<TRecordCase> cases = {
      // records of neighbouring families
      {"TQueryFieldData", {{"FieldName", ""}, {"Position", "0"}}},
      {"TQueryFilterData", {{"QueryID", ""}, {"FieldName", ""}, {"FilterValue", ""}}},
      {"TQueryData",
       {{"QueryBase", "qbClients"},
        {"FilterText", ""},
        {"HasFilter", "false"},
        {"IsAdvancedQuery", "false"},
        {"HasDynamicFilters", "false"}}},
      {"TBootLoader", {{"FileName", ""}, {"AbortFileName", ""}, {"ClientSystemArchitecture", "Intel_x86"}}},
      {"TNetworkBinding",
       {{"HostFQDN", ""},
        {"IPv4Address", ""},
        {"SubnetMask", ""},
        {"BroadcastAddress", ""},
        {"TFTPRoot", ""},
        {"TFTPRootUsername", ""},
        {"TFTPRootPassword", ""},
        {"DistribFileRepoId", ""},
        {"Status", "bsDisabled"},
        {"AllowAbortBoot", "false"}},
       {"BootLoader"}},
      {"TMacAddressFilter", {{"Active", "false"}, {"AddressMask", ""}, {"Description", ""}}},
  };
  return cases;
}

TEST_F(Sections, EveryRecordMatchesItsTable) {
  for (const auto& c : RecordCases()) CheckRecordCase(c);
}

TEST_F(Sections, ANewQueryBaseDropsNewItemsAndMarksStoredOnesDeleted) {
  TQueryData query;
  EXPECT_NE(&query.GetACLObject(), nullptr);
  auto& stored = query.GetFieldList().Emplace();
  auto& added = query.GetFilterList().Emplace();
  added.ForceAction(TElementAction::eaAdd);
  query.SetFilterText("x = 1");
  query.SetQueryBase(TQueryBase::qbHelpDesk);
  EXPECT_EQ(query.GetQueryBase(), TQueryBase::qbHelpDesk);
  EXPECT_EQ(stored.GetAction(), TElementAction::eaDelete);
  EXPECT_EQ(query.GetFilterList().Count(), 0u);
  EXPECT_EQ(query.GetFilterText(), "");
  query.ResetAction();
  EXPECT_EQ(query.GetFieldList().Count(), 0u);

  // during an update only the base is stored
  auto& kept = query.GetFilterList().Emplace();
  kept.ForceAction(TElementAction::eaAdd);
  query.BeginUpdate();
  query.SetQueryBase(TQueryBase::qbUsers);
  query.EndUpdate();
  EXPECT_EQ(query.GetFilterList().Count(), 1u);
}

TEST_F(Sections, ABindingReportsEveryActionChangeAndFollowsItsRepository) {
  TNetworkBinding binding;
  int events = 0;
  auto subscription = binding.OnChanged().Subscribe([&](TObject*) { ++events; });
  binding.SetAction(TElementAction::eaEdit);
  EXPECT_EQ(events, 2);
  binding.SetAction(TElementAction::eaEdit); // unchanged, still reported
  EXPECT_EQ(events, 3);

  TDistribFileRepo repo;
  repo.SetID("{repo}");
  repo.GetClientConfiguration()->SetUncPath(R"(\\server\tftp)");
  binding.SetDistribFileRepo(&repo);
  EXPECT_EQ(binding.GetTFTPRoot(), R"(\\server\tftp)");
  EXPECT_EQ(binding.GetDistribFileRepoId(), "{repo}");

  TNetworkBinding other;
  other.SetID("{another id}");
  other.SetSubnetMask(binding.GetSubnetMask());
  EXPECT_TRUE(binding.Equals(other)) << "the ID does not take part";
  other.SetHostFQDN("Host");
  EXPECT_FALSE(binding.Equals(other));
  binding.ForceAction(TElementAction::eaDelete);
  EXPECT_FALSE(binding.IsStateEqualTo(binding)) << "a deleted binding compares unequal";
}

} // namespace
} // namespace quil::test
