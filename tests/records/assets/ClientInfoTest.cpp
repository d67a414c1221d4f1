/*
 * Checks how client data moves between the info object, the query record and the link item, and
 * how lists of records are reduced to IDs and names. Values are set on one type, assigned to
 * another and read back, so a test shows which columns travel and which are kept or dropped on the
 * way.
 */
#include <gtest/gtest.h>

#include "datamodel/assets/clientinfo/ClientInfo.h"

namespace quil::test {
namespace {

TEST(ClientRecords, QueryRecordFromClientInfoKeepsWhatTheInfoLacks) {
  TCltClientInfo info;
  info.SetID("{C1}");
  info.SetName("PC-01");
  info.SetPrimaryIp("10.0.0.5");
  info.SetMacAddress("00:11:22:33:44:55");
  // One stored type carries two facts: the record later reports ctService as the base type and the
  // retired state separately.
  info.SetClientType(TClientType::ctServiceRetired);

  TClientQueryRecord record;
  record.SetLastUser("alice");
  record.SetComputerDomain("CORP");
  record.AssignFromClientInfo(info);
  EXPECT_EQ(record.GetId(), "{C1}");
  EXPECT_EQ(record.GetName(), "PC-01");
  EXPECT_EQ(record.GetItemKind(), TQuilItemKind::aiClient);
  EXPECT_EQ(record.GetLastUser(), "alice");
  EXPECT_EQ(record.GetComputerDomain(), "CORP");
  EXPECT_EQ(record.BaseClientType(), TClientType::ctService);
  EXPECT_TRUE(record.IsRetired());
}

TEST(ClientRecords, LinkItemCarriesTheClientColumnsBothWaysWithoutAnEdit) {
  TClientQueryRecord record;
  record.SetId("{C2}");
  record.SetName("PC-02");
  record.SetDescription("lost on the way");
  record.SetMacAddress("aa");
  record.SetComputerDomain("dom");
  record.SetPrimaryIp("10.1.1.1");
  record.SetLastUser("bob");
  record.SetClientType(TClientType::ctLinuxXML);

  TClientLinkItem link;
  link.ResetAction();
  link.Assign(record);
  EXPECT_EQ(link.GetID(), "{C2}");
  EXPECT_EQ(link.GetLastLoggedOnUser(), "bob");

  TClientQueryRecord back;
  link.AssignTo(back);
  // The way through the link sets the item kind and loses the description, so the original is
  // adjusted to that expected result before the states are compared.
  record.SetItemKind(TQuilItemKind::aiClient);
  record.SetDescription({});
  EXPECT_TRUE(back.IsStateEqualTo(record));

  TClientLinkItem copy;
  copy.Assign(link);
  EXPECT_TRUE(copy.IsStateEqualTo(link));
  // Assigning an object to itself must not empty it before the values are read.
  copy.Assign(copy);
  EXPECT_EQ(copy.GetPrimaryIp(), "10.1.1.1");
}

TEST(ClientRecords, ExtractionKeepsOrderAndCopesWithNone) {
  TQueryRecord a, b;
  a.SetId("1");
  a.SetName("one");
  b.SetId("2");
  b.SetName("two");
  // b stands before a, so a sorted result would read "1", "2" and fail.
  const std::vector<const TQueryRecord*> records{&b, &a};
  EXPECT_EQ(TQueryRecord::ExtractRecordIdsToArray(records), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(TQueryRecord::ExtractRecordNames(records)->GetCommaText(), "two,one");
  EXPECT_TRUE(TQueryRecord::ExtractRecordIdsToArray(std::vector<const TQueryRecord*>{}).empty());
}

} // namespace
} // namespace quil::test
