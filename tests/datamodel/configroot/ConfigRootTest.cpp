// The configuration root: its sections and their lock, change gathering, comparison, copies
// and the stored document.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <pugixml.hpp>

#include "core/crypto/KeyholdLibrary.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/root/UlvexConfigQuil.h"
#include "platform/PlatformPaths.h"
#include "platform/typeinfo/TypeInfo.h"
#include "tests/support/TestSupport.h"

namespace quil::test {
namespace {

// Each test gets the key file and the library folder before its body runs. A test that stores or
// reads passwords depends on both, so new tests of the root belong in this fixture.
class ConfigRoot : public ::testing::Test {
protected:
  // Crypted properties need the encryption library and its key.
  void SetUp() override {
    TKeyholdLibrary::SetLibraryFolder(QUIL_STAGE_DIR);
    WriteFileWithMode(platform::DataDir() / "keyhold.key",
                      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  }
  // The library folder is static state of the whole process, so it goes back to an empty path and
  // does not carry over into tests that run later in the same process.
  void TearDown() override { TKeyholdLibrary::SetLibraryFolder({}); }
};

// Collects the sender of each change event in the order of arrival. The handler captures this, so
// an instance must stay where it was built and must not be copied or moved while subscribed.
// Senders is declared before Subscription: it exists before the first event can come in and is
// destroyed only after the subscription.
struct TEvents {
  std::vector<TObject*> Senders;
  TSubscription Subscription;
  explicit TEvents(TQuilData& AData)
      : Subscription(AData.GetOnChanged().Subscribe([this](TObject* ASender) { Senders.push_back(ASender); })) {}
};

// The name is set after the box has joined the list, so adding and naming both happen under the
// eyes of the root. The reference points to the item held by the list and is good only while the
// item stays there; a ResetAction that drops a deleted box ends it.
TMailbox& AddMailbox(TQuilConfig& ARoot, const std::string& AName) {
  auto& LBox = ARoot.GetMailConfig().GetMailboxes().Add(std::make_unique<TMailbox>());
  LBox.SetName(AName);
  return LBox;
}

TEST_F(ConfigRoot, NewRootHoldsEverySectionInOrderAtNoneWithOneSharedLock) {
  // The order counts: the loop below compares entry i with section i of the root. A new section
  // has to be entered here at its own position, and the count of 33 in the stored document test
  // has to follow.
  static const char* const CClasses[] = {"TClientConfig",
                                         "TLoginConfig",
                                         "TAgentInstallationConfig",
                                         "TDatabaseConfig",
                                         "TServerConfig",
                                         "TScheduledServerTasksConfig",
                                         "TNetworkConfig",
                                         "TServerProxyConfig",
                                         "TWebServerConfig",
                                         "TClientCommandConfig",
                                         "TGlobalAccountsConfig",
                                         "TOsdGeneralConfig",
                                         "TNetworkBindingConfig",
                                         "THelpdeskConfig",
                                         "TKnowledgeBaseConfig",
                                         "TMailSettings",
                                         "TWebInterfaceConfig",
                                         "TDistribFileRepositoryConfig",
                                         "TContainerConfig",
                                         "TQueryManagementConfig",
                                         "TActiveUpdateConfig",
                                         "TLicenseManagementConfig",
                                         "TDocumentManagementConfig",
                                         "TAssetManagementConfig",
                                         "TFinancialConfig",
                                         "TMasterDataConfig",
                                         "TActiveDirectoryConfig",
                                         "TCommunicationConfig",
                                         "TPrintoutConfig",
                                         "TAviraConfig",
                                         "TQuilFirstSteps",
                                         "TInventoryConfig",
                                         "TNeltoConnectionConfig"};
  TQuilConfig LRoot;
  EXPECT_EQ(LRoot.GetAction(), TElementAction::eaNone);
  EXPECT_FALSE(LRoot.GetAdditonalConfigChanged());
  // Stops the test on a different count, since the loop indexes the sections by the length of the
  // class list.
  ASSERT_EQ(LRoot.GetConfigs().size(), std::size(CClasses));
  for (std::size_t i = 0; i < std::size(CClasses); ++i) {
    const TCustomQuilConfig& LSection = *LRoot.GetConfigs()[i];
    EXPECT_EQ(LSection.ClassName(), CClasses[i]);
    EXPECT_EQ(LSection.GetAction(), TElementAction::eaNone) << CClasses[i];
    EXPECT_EQ(LSection.GetSynchronizer(), LRoot.GetSynchronizer()) << CClasses[i];
    // stored sections are re-created from their class names
    EXPECT_NE(FindClass(CClasses[i]), nullptr) << CClasses[i];
  }
  EXPECT_NE(FindClass("TQuilConfig"), nullptr);
  // The comparison in the loop would also hold if neither the root nor its sections had a lock, so
  // the lock itself must be there too.
  EXPECT_TRUE(LRoot.GetSynchronizer());

  const TNeltoConnectionConfig& LNelto = LRoot.GetNeltoConnectionConfig();
  EXPECT_EQ(LNelto.GetPort(), 3949);
  EXPECT_FALSE(LNelto.GetActive());
  EXPECT_FALSE(LNelto.GetAllowUnencryptedConnection());
}

TEST_F(ConfigRoot, SectionChangesReachTheRootWithTheSectionAsSender) {
  TQuilConfig LRoot;
  TEvents LEvents(LRoot);
  TMailbox& LBox = AddMailbox(LRoot, "support");
  EXPECT_EQ(LRoot.GetAction(), TElementAction::eaEdit);
  ASSERT_FALSE(LEvents.Senders.empty());
  EXPECT_EQ(LEvents.Senders.back(), &LRoot.GetMailConfig());

  // Back to eaNone, so that the next edit shows by itself that a change inside an existing item
  // climbs from mailbox to section to root.
  LRoot.ResetAction();
  LEvents.Senders.clear();
  LBox.SetInboxServer("imap.example.org");
  EXPECT_EQ(LRoot.GetAction(), TElementAction::eaEdit);
  ASSERT_FALSE(LEvents.Senders.empty());
  // The root may report itself as well, but a mailbox must never show up as sender. The last event
  // has to name the section.
  for (TObject* LSender : LEvents.Senders)
    EXPECT_TRUE(LSender == &LRoot || LSender == &LRoot.GetMailConfig());
  EXPECT_EQ(LEvents.Senders.back(), &LRoot.GetMailConfig());

  // inside an update of the root no section fires
  LRoot.ResetAction();
  LEvents.Senders.clear();
  // Events are held off, values are not: the host set in here is readable afterwards. EndUpdate
  // does not deliver the missed section events later either, as the list is still empty after it.
  LRoot.BeginUpdate();
  LRoot.GetNeltoConnectionConfig().SetHost("nelto.example.org");
  AddMailbox(LRoot, "sales");
  LRoot.EndUpdate();
  EXPECT_TRUE(LEvents.Senders.empty());
  EXPECT_EQ(LRoot.GetNeltoConnectionConfig().GetHost(), "nelto.example.org");
}

TEST_F(ConfigRoot, ResetActionReturnsEverythingToNoneSilentlyAndDropsDeletedItems) {
  TQuilConfig LRoot;
  AddMailbox(LRoot, "keep");
  AddMailbox(LRoot, "drop").SetAction(TElementAction::eaDelete);
  LRoot.GetNeltoConnectionConfig().SetActive(true);
  LRoot.SetAdditonalConfigChanged(true);
  // Subscribed only after the edits, so an event recorded here can come only from ResetAction.
  TEvents LEvents(LRoot);
  LRoot.ResetAction();
  EXPECT_TRUE(LEvents.Senders.empty());
  EXPECT_EQ(LRoot.GetAction(), TElementAction::eaNone);
  EXPECT_FALSE(LRoot.GetAdditonalConfigChanged());
  for (const TCustomQuilConfig* LSection : LRoot.GetConfigs())
    EXPECT_EQ(LSection->GetAction(), TElementAction::eaNone) << LSection->ClassName();
  const auto& LBoxes = LRoot.GetMailConfig().GetMailboxes();
  // Three boxes went in: the default one, "keep" and "drop". The reset takes out the one marked
  // eaDelete, which leaves 2 with "keep" as the last.
  ASSERT_EQ(LBoxes.Count(), 2u); // the default mailbox and "keep"
  EXPECT_EQ(LBoxes.Last()->GetName(), "keep");
  EXPECT_EQ(LBoxes.Last()->GetAction(), TElementAction::eaNone);
}

TEST_F(ConfigRoot, AdditionalChangeFiresWithTheRootButLeavesItsAction) {
  TQuilConfig LRoot;
  TEvents LEvents(LRoot);
  LRoot.SetAdditonalConfigChanged(true);
  // Setting the same value again is no change. Two calls must leave exactly one event, with the
  // root as its sender.
  LRoot.SetAdditonalConfigChanged(true);
  EXPECT_EQ(LEvents.Senders, std::vector<TObject*>{&LRoot});
  EXPECT_EQ(LRoot.GetAction(), TElementAction::eaNone);
}

TEST_F(ConfigRoot, StateEquality) {
  TQuilConfig a, b;
  EXPECT_TRUE(a.IsStateEqualTo(b));

  // only the one with the outside change counts as different
  a.SetAdditonalConfigChanged(true);
  EXPECT_FALSE(a.IsStateEqualTo(b));
  // The comparison is not symmetric: the flag counts on the object that is asked, not on the
  // argument. Code that needs a full answer has to ask both ways.
  EXPECT_TRUE(b.IsStateEqualTo(a));
  // Clears the outside change flag, which would otherwise decide the comparisons below before a
  // section is looked at.
  a.ResetAction();

  // the database section is left out; the Nelto section, the last one compared, is not
  a.GetDatabaseConfig().SetIsFullTextSearchSupported(true);
  EXPECT_TRUE(a.IsStateEqualTo(b));
  a.GetNeltoConnectionConfig().SetPassword("secret");
  EXPECT_FALSE(a.IsStateEqualTo(b));
  // Both roots have been edited by now and hold the same password, and they are equal again: the
  // values of this section decide, not the fact that it was edited.
  b.GetNeltoConnectionConfig().SetPassword("secret");
  EXPECT_TRUE(a.IsStateEqualTo(b));
  AddMailbox(a, "support");
  EXPECT_FALSE(a.IsStateEqualTo(b));
  // An object of another class is unequal, even when it is a section of the very same root.
  EXPECT_FALSE(a.IsStateEqualTo(a.GetMailConfig()));
}

TEST_F(ConfigRoot, AModifiedServerJobMakesTheRootUnequalToEveryRoot) {
  TQuilConfig a;
  TJobList& LJobs = a.GetScheduledServerTasks().GetServerJobs();
  LJobs.Add(std::make_unique<TJob>());
  // The added job is brought to rest first. Otherwise its own edit state could make the roots
  // unequal before the test has forced anything.
  a.ResetAction();
  TQuilConfig b;
  b.Assign(a);
  ASSERT_TRUE(a.IsStateEqualTo(b));
  LJobs[0]->ForceAction(TElementAction::eaEdit);
  // Both jobs now carry the same eaEdit, so there is no difference left to find. The answer is
  // still no, even for a against itself, because the mere presence of a modified job rules out
  // equality.
  b.GetScheduledServerTasks().GetServerJobs()[0]->ForceAction(TElementAction::eaEdit);
  EXPECT_FALSE(a.IsStateEqualTo(b));
  EXPECT_FALSE(a.IsStateEqualTo(a));
}

TEST_F(ConfigRoot, AssignCopiesEverySectionAndIgnoresItself) {
  TQuilConfig a;
  AddMailbox(a, "support").SetInboxServer("imap.example.org");
  a.GetNeltoConnectionConfig().SetHost("nelto.example.org");
  a.GetDatabaseConfig().SetIsFullTextSearchSupported(true);
  a.SetAdditonalConfigChanged(true);
  // An Assign that emptied its target before copying would lose everything here. The count of 2,
  // the default box and "support", shows that the lists survive.
  a.Assign(a);
  EXPECT_EQ(a.GetMailConfig().GetMailboxes().Count(), 2u);
  EXPECT_EQ(a.GetNeltoConnectionConfig().GetHost(), "nelto.example.org");

  TQuilConfig b;
  b.Assign(a);
  EXPECT_TRUE(b.GetAdditonalConfigChanged());
  // The outside change flag was copied along with the sections. Both roots are reset so that
  // neither the flag nor edit states decide the comparison that follows.
  b.ResetAction();
  a.ResetAction();
  EXPECT_TRUE(a.IsStateEqualTo(b));
  // IsStateEqualTo leaves the database section out, so the equality above says nothing about it
  // and its value needs a check of its own.
  EXPECT_TRUE(b.GetDatabaseConfig().GetIsFullTextSearchSupported());
  // the copy owns its own items
  ASSERT_EQ(b.GetMailConfig().GetMailboxes().Count(), 2u);
  EXPECT_NE(b.GetMailConfig().GetMailboxes().Last(), a.GetMailConfig().GetMailboxes().Last());
}

TEST_F(ConfigRoot, CloneForDatabaseStorageIsPreparedAndLeavesTheSourceWhole) {
  TQuilConfig LRoot;
  // The source must have a query to begin with, or the null pointer found in the clone would prove
  // nothing.
  ASSERT_NE(LRoot.GetWebInterfaceConfig().GetSelfServiceQuery(), nullptr);
  LRoot.GetNeltoConnectionConfig().SetHost("nelto.example.org");
  std::unique_ptr<TQuilConfig> LClone = LRoot.CloneForDatabaseStorage();
  ASSERT_TRUE(LClone);
  EXPECT_EQ(LClone->GetWebInterfaceConfig().GetSelfServiceQuery(), nullptr);
  EXPECT_NE(LRoot.GetWebInterfaceConfig().GetSelfServiceQuery(), nullptr);
  EXPECT_EQ(LClone->GetNeltoConnectionConfig().GetHost(), "nelto.example.org");
  // The clone has its own lock, so holding one root does not hold up work on the other.
  EXPECT_EQ(LClone->GetSynchronizer() == LRoot.GetSynchronizer(), false);
}

TEST_F(ConfigRoot, TriggerChangedEventFiresTheModifiedSectionsOnly) {
  TQuilConfig LRoot, LOther;
  // The Nelto section is changed before the client section, yet the expected events name the
  // client section first. They follow the order of the sections in the root, not that of the
  // edits.
  LOther.GetNeltoConnectionConfig().SetActive(true);
  LOther.GetClientConfig().SetShowHelpLink(false);

  // Pairs the section whose subscription fired with the sender it was given. The sender is null
  // when the changes come from a comparison with another root.
  std::vector<std::pair<TCustomQuilConfig*, TObject*>> LFired;
  std::vector<TSubscription> LSubscriptions;
  for (TCustomQuilConfig* LSection : LRoot.GetConfigs())
    LSubscriptions.push_back(LSection->GetOnChanged().Subscribe(
        [&LFired, LSection](TObject* ASender) { LFired.emplace_back(LSection, ASender); }));
  LRoot.TriggerChangedEvent(LOther);
  using TFired = std::pair<TCustomQuilConfig*, TObject*>;
  EXPECT_EQ(LFired,
            (std::vector<TFired>{{&LRoot.GetClientConfig(), nullptr}, {&LRoot.GetNeltoConnectionConfig(), nullptr}}));
  // nothing was edited here
  EXPECT_FALSE(LRoot.GetNeltoConnectionConfig().GetActive());

  // without another root: this root's own modified sections, each as sender
  LRoot.GetLoginConfig().SetAccessGroupId("g");
  // The edit of the login section has fired an event of its own. It is dropped here so that only
  // those of TriggerChangedEvent are compared.
  LFired.clear();
  LRoot.TriggerChangedEvent();
  EXPECT_EQ(LFired, (std::vector<TFired>{{&LRoot.GetLoginConfig(), &LRoot.GetLoginConfig()}}));
}

// A filled configuration, with a value in most section families.
void Fill(TQuilConfig& ARoot) {
  // Fixed identifiers and numbered values keep the boxes apart: for i = 2 the server is
  // "imap2.example.org" and the password "pw & <2>", with characters that have a meaning in XML.
  for (int i = 0; i < 3; ++i) {
    TMailbox& LBox = AddMailbox(ARoot, "box " + std::to_string(i));
    LBox.SetID("{0000000" + std::to_string(i) + "-0000-4000-8000-000000000000}");
    LBox.SetInboxServer("imap" + std::to_string(i) + ".example.org");
    LBox.SetInboxPassword("pw & <" + std::to_string(i) + ">");
  }
  // The "&" has to be escaped on writing, otherwise the document is not well formed and the
  // xmllint check fails.
  ARoot.GetClientConfig().SetCustomHelpLink("https://help.example.org/?a=1&b=2");
  ARoot.GetServerConfig().SetServerPort(3106);
  ARoot.GetNeltoConnectionConfig().SetActive(true);
  ARoot.GetNeltoConnectionConfig().SetHost("nelto.example.org");
  // Other tests rely on these values. The bad configuration cases search the document for this
  // port as "<Port>4000</Port>", and the round trip test looks for the start of the password
  // below.
  ARoot.GetNeltoConnectionConfig().SetPort(4000);
  ARoot.GetNeltoConnectionConfig().SetUsername("svc");
  ARoot.GetNeltoConnectionConfig().SetPassword("s3cr\"et");
  ARoot.GetQueryManagementConfig().SetRecordCountOfPage(500);
  ARoot.GetLoginConfig().SetAccessGroupDomain("CORP");
}

TEST_F(ConfigRoot, StoredDocumentComesBackStateEqualAndIsWellFormed) {
  TQuilConfig LRoot;
  Fill(LRoot);
  LRoot.ResetAction();
  const std::string LXml = LRoot.SaveToXml();
  ASSERT_FALSE(LXml.empty());

  const auto LPath = TestRoot() / "config.xml";
  // The stream is a temporary that ends with this statement, so the file is flushed and closed
  // before xmllint opens it.
  std::ofstream(LPath) << LXml;
  // The command runs through the shell, hence the quotes around the path. The program has to be
  // installed: a missing xmllint gives a nonzero result and fails the test just as a bad document
  // does.
  EXPECT_EQ(std::system(("xmllint --noout '" + LPath.string() + "'").c_str()), 0);

  // one element per section, under the property names, in their order
  pugi::xml_document LDoc;
  ASSERT_TRUE(LDoc.load_string(LXml.c_str()));
  std::vector<std::string> LNames;
  // Only children whose first child is an element are taken as sections. Plain values of the root
  // hold text at most and are passed over, so they do not disturb the count of 33.
  for (pugi::xml_node n : LDoc.document_element().children())
    if (n.first_child() && n.first_child().type() == pugi::node_element)
      LNames.push_back(n.name());
  EXPECT_EQ(LNames.front(), "ClientConfig");
  EXPECT_EQ(LNames.back(), "NeltoConnectionConfig");
  EXPECT_EQ(LNames.size(), 33u);
  // Looks for the beginning of the password only, because the quote that follows might be written
  // as an entity and hide a match of the whole.
  EXPECT_EQ(LXml.find("s3cr"), std::string::npos) << "the Nelto password is stored in the clear";

  TQuilConfig LRead;
  ASSERT_TRUE(LRead.LoadFromXml(LXml));
  LRead.ResetAction();
  EXPECT_TRUE(LRead.IsStateEqualTo(LRoot));
  // Asked in both directions, since the comparison is not symmetric.
  EXPECT_TRUE(LRoot.IsStateEqualTo(LRead));
  EXPECT_EQ(LRead.GetNeltoConnectionConfig().GetPassword(), "s3cr\"et");
  EXPECT_EQ(LRead.GetMailConfig().GetMailboxes().Count(), LRoot.GetMailConfig().GetMailboxes().Count());
}

// A stored configuration that cannot be trusted whole leaves the held one as it was.
TEST_F(ConfigRoot, ABadStoredConfigurationKeepsTheHeldValues) {
  TQuilConfig LSource;
  Fill(LSource);
  const std::string LGood = LSource.SaveToXml();
  // Gives a copy of the good document with the first match exchanged. If the text is not found,
  // the document comes back unchanged and the expectation fails, so a renamed element cannot turn
  // a case into an empty test.
  auto Replaced = [&](const std::string& AFrom, const std::string& ATo) {
    std::string s = LGood;
    const auto p = s.find(AFrom);
    EXPECT_NE(p, std::string::npos) << AFrom;
    return p == std::string::npos ? s : s.replace(p, AFrom.size(), ATo);
  };
  const std::pair<const char*, std::string> LCases[] = {
      {"malformed", LGood.substr(0, LGood.size() / 2)},
      {"empty", ""},
      {"another document", "<?xml version=\"1.0\"?><TSomethingElse/>"},
      {"wrong type", Replaced("<Port>4000</Port>", "<Port>many</Port>")},
      {"unknown identifier", Replaced("<DisableAdminAccount>daAutomatic</DisableAdminAccount>",
                                      "<DisableAdminAccount>daSometimes</DisableAdminAccount>")},
  };
  for (const auto& [LName, LXml] : LCases) {
    SCOPED_TRACE(LName);
    // A new root for each case, so that nothing taken over by an earlier one can hide or cause a
    // failure.
    TQuilConfig LHeld;
    LHeld.GetNeltoConnectionConfig().SetPort(1234);
    LHeld.GetNeltoConnectionConfig().SetUsername("held");
    AddMailbox(LHeld, "held box");
    EXPECT_FALSE(LHeld.LoadFromXml(LXml));
    EXPECT_EQ(LHeld.GetNeltoConnectionConfig().GetPort(), 1234);
    EXPECT_EQ(LHeld.GetNeltoConnectionConfig().GetUsername(), "held");
    // The client section is stored first and the Nelto section last. With the wrong port the link
    // from Fill has therefore already been read when the fault is met; an empty link shows that
    // the good part was not taken over.
    EXPECT_EQ(LHeld.GetClientConfig().GetCustomHelpLink(), "");
    // The default box and "held box" make 2; the boxes of the stored document must not have been
    // added or put in their place.
    ASSERT_EQ(LHeld.GetMailConfig().GetMailboxes().Count(), 2u);
    EXPECT_EQ(LHeld.GetMailConfig().GetMailboxes().Last()->GetName(), "held box");
  }
}

// The levels and actions of an escalation with their numbers, edit states and owners.
std::string Shape(const THDEscalationData& AEscalation) {
  // Writes one line per level, for example "L1/0:" for level 1 with action value 0, then class
  // name, level and action value for each of its actions. "/stray" marks an entry whose owner
  // pointer leads elsewhere. Equal texts thus mean equal counts, order, numbers, states and
  // ownership.
  std::string LText;
  for (const auto* LLevel : AEscalation.GetLevel()) {
    LText += "L" + std::to_string(LLevel->GetEscLevel()) + "/" + std::to_string(static_cast<int>(LLevel->GetAction())) +
             (LLevel->GetEscalationObj() == &AEscalation ? "" : "/stray") + ":";
    for (const auto* LAction : LLevel->GetLevelActionList())
      LText += " " + LAction->ClassName() + "/" + std::to_string(LAction->GetEscLevel()) + "/" +
               std::to_string(static_cast<int>(LAction->GetAction())) +
               (LAction->GetLevelObj() == LLevel ? "" : "/stray");
    LText += "\n";
  }
  return LText;
}

// Escalations read with their section get the shape that one read on its own gets, also
// where the document lacks levels or actions.
TEST_F(ConfigRoot, StoredEscalationsGetTheShapeOfOneReadAlone) {
  TQuilConfig LSource;
  auto& LEscalations = LSource.GetHelpdeskConfig().GetEscalationConfig().GetEscalations();
  for (int i = 0; i < 4; ++i)
    LEscalations.Add(std::make_unique<THDEscalationData>()).SetName("E" + std::to_string(i));
  // The last escalation is left as written; its time limit shows that values which are present
  // survive while gaps are filled in the others.
  LEscalations[3]->GetLevel()[2]->SetTimeLimit(7);
  pugi::xml_document LDoc;
  ASSERT_TRUE(LDoc.load_string(LSource.SaveToXml().c_str()));
  // The nodes are handles into LDoc, so the removals below change the document that is saved
  // afterwards. Index i in this set is escalation i of the list.
  const auto LStored = LDoc.select_nodes("//THDEscalationData");
  ASSERT_EQ(LStored.size(), 4u);
  // no level list; an empty one; a level without its actions; as written
  LStored[0].node().remove_child("THDEscalationLevelDataList");
  auto LEmpty = LStored[1].node().child("THDEscalationLevelDataList");
  while (LEmpty.first_child())
    LEmpty.remove_child(LEmpty.first_child());
  // child() gives the first match, so only the first level loses its actions and the remaining
  // levels keep theirs.
  LStored[2]
      .node()
      .child("THDEscalationLevelDataList")
      .child("THDEscalationLevelData")
      .remove_child("THDBaseEscLevelActionDataList");
  std::ostringstream LXml;
  LDoc.save(LXml, "", pugi::format_raw);

  TQuilConfig LRead;
  ASSERT_TRUE(LRead.LoadFromXml(LXml.str()));
  const auto& LReadList = LRead.GetHelpdeskConfig().GetEscalationConfig().GetEscalations();
  ASSERT_EQ(LReadList.Count(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    std::ostringstream LOne;
    // Prints the node after the removals, so the escalation read alone gets the same content as
    // the one read within its section.
    LStored[i].node().print(LOne, "", pugi::format_raw);
    TXmlSerializer LSerializer;
    LSerializer.SetXml(LOne.str());
    THDEscalationData LAlone;
    ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(LAlone, LSerializer));
    EXPECT_EQ(Shape(*LReadList[i]), Shape(LAlone));
    EXPECT_TRUE(LReadList[i]->IsStateEqualTo(LAlone));
  }
  // the shapes themselves: a new escalation's levels, levels made anew, actions made anew
  EXPECT_EQ(Shape(*LReadList[0]), Shape(THDEscalationData()));
  // Levels made anew are numbered from 1 by position: index 4 is level 5.
  EXPECT_EQ(LReadList[1]->GetLevel()[4]->GetEscLevel(), 5);
  EXPECT_EQ(LReadList[1]->GetLevel()[4]->GetAction(), TElementAction::eaNone);
  const auto& LBare = *LReadList[2]->GetLevel()[0];
  ASSERT_EQ(LBare.GetLevelActionList().Count(), CEscalationActionCount);
  // A remade action stays at level 0, while its type fits its place in the list: index 4 notifies
  // a group.
  EXPECT_EQ(LBare.GetLevelActionList()[4]->GetEscLevel(), 0);
  EXPECT_EQ(LBare.GetLevelActionList()[4]->GetActionType(), TEscalationLevelConditionAction::lcaNotifyGroup);
  EXPECT_EQ(LReadList[3]->GetLevel()[2]->GetTimeLimit(), 7);
}

// A writer changes host and port together; every reader must see the pair whole.
TEST_F(ConfigRoot, ReadersAndAWriterShareTheLock) {
  TQuilConfig LRoot;
  TNeltoConnectionConfig& LNelto = LRoot.GetNeltoConnectionConfig();
  // Host and port match from the start, so a reader that runs before the first write does not
  // count a torn pair.
  LNelto.SetHost("h0");
  LNelto.SetPort(0);
  std::atomic<bool> LDone{false};
  std::atomic<int> LTorn{0};
  std::vector<std::thread> LReaders;
  for (int r = 0; r < 4; ++r)
    LReaders.emplace_back([&] {
      while (!LDone.load()) {
        // The lock spans both getters. Without it a write could fall between them and give, say,
        // "h5" with port 6.
        LNelto.BeginRead();
        if (LNelto.GetHost() != "h" + std::to_string(LNelto.GetPort()))
          ++LTorn;
        LNelto.EndRead();
      }
    });
  for (int i = 1; i <= 2000; ++i) {
    // The writer locks the root and the readers lock the section. They exclude each other only
    // because both use the one shared lock.
    LRoot.BeginWrite();
    LNelto.SetHost("h" + std::to_string(i));
    LNelto.SetPort(i);
    LRoot.EndWrite();
  }
  // Must come before the joins, because the readers loop until they see it.
  LDone = true;
  for (auto& t : LReaders)
    t.join();
  EXPECT_EQ(LTorn.load(), 0);
  EXPECT_EQ(LNelto.GetPort(), 2000);
}

} // namespace
} // namespace quil::test
