// The configuration sections and the records they hold, checked against their tables, and
// the rules of their own that a table cannot show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>

#include "core/crypto/KeyholdLibrary.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/agentsections/AgentSections.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "datamodel/config/deploysections/DeploymentSections.h"
#include "datamodel/config/serversections/ServerSections.h"
#include "datamodel/deployment/networkboot/NetworkBootRecords.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/Registry.h"
#include "tests/datamodel/sections/SectionTable.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/TestSupport.h"

namespace quil::test {
namespace {

// Crypted properties need the encryption library and its key.
class Sections : public TKeyholdTest {};

// The braces follow the field order of TRecordCase, so a third list, as with TNetworkBinding and
// TServerConfig, is NotCompared. "BootLoader" has no entry among the defaults, since it is not one
// of the properties that TableProperties returns.
const std::vector<TRecordCase>& RecordCases() {
  // Built on the first call and shared afterwards. The values are the texts that ValueText
  // produces, and an empty list of defaults is a claim too: the class must then have no property
  // with a field of its own, or CheckRecordCase reports it as missing.
  static const std::vector<TRecordCase> cases = {
      // records of neighbouring families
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
      // agent installation, client command, database, account, login and network sections
      {"TAgentInstallationConfig",
       {{"InstallAccountType", "atNone"},
        {"InstallGlobalAccountCredentialId", ""},
        {"InstallUserName", ""},
        {"InstallPassword", ""},
        {"CheckRightsOnTargetMachine", "false"},
        {"ScanWindowsNetworkForClients", "true"},
        {"ScanActiveDirectoryForClients", "true"},
        {"VisibleInventoriedClientTypes", "2062"},
        {"ScanIpRangesForClients", "false"},
        {"LastActivityOfActiveDirectoryClientsInDays", "60"},
        {"ActiveDirectoryClientScanBaseDN", ""},
        {"InstallLocation", "ilProgramFiles"},
        {"ClientIdentificationKey", "ikName"},
        {"MaxSimultaneousInstallThreads", "5"},
        {"PingTimeout", "500"}}},
      {"TClientCommandConfig",
       {{"ThinAppPath", ""},
        {"IsContainerInheritanceEnabled", "false"},
        {"IsContainerRecalcBeforeScriptExecutionEnabled", "true"}}},
      {"TDatabaseConfig", {{"IsFullTextSearchSupported", "false"}}},
      {"TUserAccount", {{"Password", ""}, {"Description", ""}}},
      {"TGlobalAccountsConfig", {}},
      {"TLoginConfig", {{"IsADLoginForConsoleEnabled", "false"}, {"AccessGroupId", ""}, {"AccessGroupDomain", ""}}},
      {"TNetwork", {{"Address", ""}, {"Mask", ""}}},
      {"TNetworkConfig", {{"AreMobileNetworks", "false"}}},
      // network binding, deployment, directory and update-service sections
      {"TNetworkBindingConfig", {{"ImportNewClientsInInventory", "true"}, {"NBSRequestKind", "rkBoot"}}},
      {"TOsdGeneralConfig", {{"LocalAdminPassword", ""}, {"LocalAdminPasswordConfirmation", ""}}},
      {"TActiveDirectoryConfig", {{"BrowseUserName", ""}, {"BrowsePassword", ""}}},
      {"TInstallationSettings",
       {{"InstallationAction", "iaNotificationInConsole"},
        {"InstallOnDayOfWeek", "dwFriday"},
        {"InstallTime", "18"},
        {"ConditionDispersionDegreeActive", "true"},
        {"ConditionAfterPublicationActive", "false"},
        {"ConditionsAreConnectedWithAnd", "false"},
        {"DispersionDegree", "88"},
        {"DaysAfterPublication", "14"}}},
      {"TNewUpdatesData",
       {{"LastTimeCheckedForUpdatesOnWebServer", "0.000000"},
        {"ImportantUpdatesAvailable", "false"},
        {"OptionalUpdatesAvailable", "false"},
        {"MajorUpdateAvailable", "false"}}},
      {"TProxySettings",
       {{"ProxyType", "ptNone"},
        {"ProxyTypeOrdinal", "0"},
        {"ProxyServer", ""},
        {"ProxyPort", "0"},
        {"UseAuthentification", "false"},
        {"Username", ""},
        {"Password", ""}}},
      {"TUpdateSearchSettings",
       {{"UpdateServer", CDefaultUpdateServer},
        {"DayScanInterval", "5"},
        {"ShowImportantUpdates", "true"},
        {"ShowOptionalUpdates", "true"}}},
      {"TUpdateStartPageSettings", {{"FirstStart", "true"}, {"UpdateInstallationPossible", "false"}}},
      {"TActiveUpdateConfig", {}},
      // server, server proxy, web server and mail sections
      {"TServerConfig",
       {{"AgentWorkerCount", "2"},
        {"ConsoleWorkerCount", "2"},
        {"WebInterfaceWorkerCount", "1"},
        {"AgentInRolloutWorkerCount", "1"},
        {"FileRepoPath", ""},
        {"FileRepoUserName", ""},
        {"FileRepoPassword", ""},
        {"FileRepoUseAuthentication", "false"},
        {"MaxAgentConnections", "500"},
        {"MaxAgentInRolloutConnections", "100"},
        {"SQLCommandTimeout", "30"},
        {"PushQueueWaitRetryTimeout", "15"},
        {"PushQueueSendThreadCount", "5"},
        {"ServerPort", "2106"},
        {"ClientPort", "2108"},
        {"ServerTmpPath", ""},
        {"ClientAddressMode", "amIpAddress"},
        {"UseNagle", "false"},
        {"CanAcceptClientsWithEmptyServerId", "true"},
        {"ConsoleTimeout", "2880"}},
       {"CanAcceptClientsWithEmptyServerId"}},
      {"TServerProxyConfig", {{"HostName", CDefaultServerProxyHostName}, {"UseOwnProxySettings", "false"}}},
      {"TWebServerConfig", {}},
      {"TMailbox",
       {{"InboxServer", ""},
        {"InboxType", "itPOP3"},
        {"InboxPort", "110"},
        {"InboxSSL", "stNone"},
        {"InboxAccecptInsecureConnections", "false"},
        {"InboxMailAuthentification", "maPasswordPlain"},
        {"InboxFolder", "INBOX"},
        {"InboxUsername", ""},
        {"InboxPassword", ""},
        {"DeleteMailsAfterFetch", "false"},
        {"OutboxServer", ""},
        {"OutboxPort", "25"},
        {"OutboxSSL", "stNone"},
        {"OutboxAccecptInsecureConnections", "false"},
        {"OutboxMailAuthentification", "maNone"},
        {"OutboxAuthentification", "oaNone"},
        {"OutboxUsername", ""},
        {"OutboxPassword", ""},
        {"SenderEMail", ""},
        {"SenderName", ""},
        {"ReplyToEMail", ""},
        {"ReplyToName", ""},
        {"TimeOut", "30"}}},
      // multi-language items and asset-management settings records
      {"TMultiLanguageItem", {{"Caption_en", ""}, {"Caption_de", ""}}},
      {"TAssetState", {{"Caption_en", ""}, {"Caption_de", ""}}},
      {"TAssetManagementCSVImportConfig",
       {{"IsAssetDuplicateHandlingActive", "true"},
        {"AssetIdentificationFieldId", "{E406027C-DD43-410A-84C4-89BDEE966A55}"},
        {"AssetImportDuplicateHandling", "idhSkipExistingAssets"}}},
      {"TAssetManagementInventoryNumberConfig", {{"IsAutoGenerated", "true"}}},
      {"TMailSettings",
       {{"Enabled", "false"},
        {"MaxAttachmentFileSize", "5120"},
        {"FetchInterval", "15"},
        {"AlwaysUseFileReceiver", "false"}}},
  };
  return cases;
}

// A failed ASSERT inside CheckRecordCase leaves only that call, so the remaining records are still
// checked.
TEST_F(Sections, EveryRecordMatchesItsTable) {
  for (const auto& c : RecordCases())
    CheckRecordCase(c);
}

TEST_F(Sections, ABindingReportsEveryActionChangeAndFollowsItsRepository) {
  TNetworkBinding binding;
  int events = 0;
  auto subscription = binding.OnChanged().Subscribe([&](TObject*) { ++events; });
  binding.SetAction(TElementAction::eaEdit);
  // One real change of the action raises OnChanged twice and the repeat below raises it once more,
  // which makes 3. A listener therefore cannot take one event for one change.
  EXPECT_EQ(events, 2);
  binding.SetAction(TElementAction::eaEdit); // unchanged, still reported
  EXPECT_EQ(events, 3);

  TDistribFileRepo repo;
  repo.SetID("{repo}");
  repo.GetClientConfiguration()->SetUncPath(R"(\\server\tftp)");
  // From here on the binding gives the UNC path of the repository's client configuration as its
  // TFTP root and the repository's ID as its reference. Both are set on the repository before it
  // is handed over.
  binding.SetDistribFileRepo(&repo);
  EXPECT_EQ(binding.GetTFTPRoot(), R"(\\server\tftp)");
  EXPECT_EQ(binding.GetDistribFileRepoId(), "{repo}");

  TNetworkBinding other;
  other.SetID("{another id}");
  other.SetSubnetMask(binding.GetSubnetMask());
  // By now binding has a TFTP root and a repository ID while other has neither, and still they are
  // equal. Equals thus leaves these two out as well, whereas the host name set next does count.
  EXPECT_TRUE(binding.Equals(other)) << "the ID does not take part";
  other.SetHostFQDN("Host");
  EXPECT_FALSE(binding.Equals(other));
  binding.ForceAction(TElementAction::eaDelete);
  // The same object stands on both sides, so no value can differ and the action alone decides.
  // Code that searches a list by state equality will not find a deleted binding, even by itself.
  EXPECT_FALSE(binding.IsStateEqualTo(binding)) << "a deleted binding compares unequal";
}

TEST_F(Sections, ComparisonRules) {
  using A = TUserAccount;
  using L = TLoginConfig;
  using N = TNetwork;
  using G = TGlobalAccountsConfig;
  // Each call makes a separate account, so the two lists of the reordering case hold equal
  // accounts but share no object.
  const auto account = [](const char* AName, const char* AId) {
    auto result = std::make_unique<TUserAccount>();
    result->SetName(AName);
    result->SetID(AId);
    return result;
  };
  // Whether case matters is settled for each property, not for the class: TLoginConfig ignores it
  // in AccessGroupId but heeds it in AccessGroupDomain. A row starts from two default records and
  // makes them differ in one respect, so its expected value shows the rule for that respect alone.
  // The rows with other states show that the action is part of the state of accounts and networks.
  const TComparisonCase cases[] = {
      {"accounts with other IDs",
       [] { return PairStateEqual<A>([](A& a) { a.SetID("{1}"); }, [](A& a) { a.SetID("{2}"); }); }, true},
      {"account names differing in case",
       [] { return PairStateEqual<A>([](A& a) { a.SetName("admin"); }, [](A& a) { a.SetName("Admin"); }); }, false},
      {"accounts in other states",
       [] { return PairStateEqual<A>([](A&) {}, [](A& a) { a.ForceAction(TElementAction::eaEdit); }); }, false},
      {"group IDs differing in case",
       [] {
         return PairStateEqual<L>([](L& l) { l.SetAccessGroupId("g-1"); }, [](L& l) { l.SetAccessGroupId("G-1"); });
       },
       true},
      {"group domains differing in case",
       [] {
         return PairStateEqual<L>([](L& l) { l.SetAccessGroupDomain("corp"); },
                                  [](L& l) { l.SetAccessGroupDomain("CORP"); });
       },
       false},
      {"network addresses differing in case",
       [] { return PairStateEqual<N>([](N& n) { n.SetAddress("fe80::a"); }, [](N& n) { n.SetAddress("FE80::A"); }); },
       true},
      {"networks in other states",
       [] { return PairStateEqual<N>([](N&) {}, [](N& n) { n.ForceAction(TElementAction::eaAdd); }); }, false},
      {"thin-app paths differing in case",
       [] {
         return PairStateEqual<TClientCommandConfig>([](auto& c) { c.SetThinAppPath(R"(\\srv\apps)"); },
                                                     [](auto& c) { c.SetThinAppPath(R"(\\SRV\Apps)"); });
       },
       true},
      {"the account list reordered",
       [&] {
         // Both sides hold the same names and IDs, but "a" meets "b" at the first position. The
         // list is compared place by place, not as a set.
         return PairStateEqual<G>(
             [&](G& g) {
               g.GetAccounts().Add(account("a", "{1}"));
               g.GetAccounts().Add(account("b", "{2}"));
             },
             [&](G& g) {
               g.GetAccounts().Add(account("b", "{2}"));
               g.GetAccounts().Add(account("a", "{1}"));
             });
       },
       false},
  };
  // The records are built only here, when the stored function is called. The last case captures
  // the account helper by reference, so the loop has to stay in the same scope as the helper.
  for (const auto& c : cases)
    EXPECT_EQ(c.StateEqual(), c.Expected) << c.Name;
  TNetwork first, second;
  second.ForceAction(TElementAction::eaAdd);
  // Address and mask are equal on both sides, so it is the action that separates them. For a
  // network, Equals heeds it just as IsStateEqualTo does.
  EXPECT_FALSE(first.Equals(second));
}

TEST_F(Sections, EditsOfListedRecordsReachTheirSection) {
  TGlobalAccountsConfig accounts;
  auto& account = accounts.GetAccounts().Emplace();
  // Adding the account may itself count as an edit of the section. Without both resets the eaEdit
  // expected below could come from Emplace and would say nothing about the description.
  accounts.ResetAction();
  account.ResetAction();
  int events = 0;
  auto subscription = accounts.OnChanged().Subscribe([&](TObject*) { ++events; });
  account.SetDescription("service account");
  EXPECT_EQ(accounts.GetAction(), TElementAction::eaEdit);
  EXPECT_GT(events, 0);

  TNetworkConfig networks;
  auto& network = networks.GetNetworks().Emplace();
  networks.ResetAction();
  int networkEvents = 0;
  auto networkSubscription = network.OnChanged().Subscribe([&](TObject*) { ++networkEvents; });
  network.SetAddress("10.0.0.0");
  network.SetAddress("10.0.0.0");
  // The second SetAddress passes the value already stored and raises nothing, so two calls give
  // one event.
  EXPECT_EQ(networkEvents, 1);
  network.SetMask("255.0.0.0");
  EXPECT_EQ(network.GetAction(), TElementAction::eaNone) << "the network's own state stays";
  // The edit reaches the section although the network does not record it in its own action. Code
  // that looks for changed networks has to ask the section, not the single network.
  EXPECT_EQ(networks.GetAction(), TElementAction::eaEdit);

  // the deleted ones go at the reset
  network.SetAction(TElementAction::eaDelete);
  // Until this call the deleted network is only marked and still stands in the list. The reference
  // to it must not be used afterwards, since its item is gone.
  networks.ResetAction();
  EXPECT_EQ(networks.GetNetworks().Count(), 0u);
}

// Values read from a stored section that the section cannot use keep its defaults.
TEST_F(Sections, HostileStoredValuesAreRefused) {
  // Returns the mapper's result for the whole document, which tells two outcomes apart: a number
  // out of range is passed over and the read still succeeds, while an enumeration value that the
  // type lacks makes the read fail.
  const auto readInto = [](TQuilData& ARecord, const std::string& AXml) {
    TXmlSerializer serializer;
    serializer.SetXml(AXml);
    return TSerializerObjectMapper::ReadFromSerializer(ARecord, serializer);
  };
  // Zero is refused for the thread count as well as a negative number, so the lowest value taken
  // there lies above 0.
  const struct {
    const char* Element;
    const char* Value;
  } counts[] = {{"MaxSimultaneousInstallThreads", "-3"},
                {"MaxSimultaneousInstallThreads", "0"},
                {"PingTimeout", "-500"},
                {"LastActivityOfActiveDirectoryClientsInDays", "-1"}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.Element);
    TAgentInstallationConfig read;
    // The valid user name stands behind the refused number. Finding it in the record afterwards
    // shows that the reader went on past the refusal.
    const std::string xml = std::string("<TAgentInstallationConfig><") + c.Element + ">" + c.Value + "</" + c.Element +
                            "><InstallUserName>after</InstallUserName></TAgentInstallationConfig>";
    EXPECT_TRUE(readInto(read, xml));
    EXPECT_EQ(read.GetInstallUserName(), "after") << "the rest is read";
    // Differs from a new record only in the user name, so equality covers the other compared
    // properties at once. A PingTimeout of -500, for instance, must have left the default of 500.
    TAgentInstallationConfig defaults;
    defaults.SetInstallUserName("after");
    EXPECT_TRUE(read.IsStateEqualTo(defaults)) << "the default is kept";
  }

  // an enumeration ordinal the type lacks fails the read and keeps the default
  TAgentInstallationConfig read;
  EXPECT_FALSE(readInto(read, "<TAgentInstallationConfig><ClientIdentificationKey>99</ClientIdentificationKey>"
                              "</TAgentInstallationConfig>"));
  EXPECT_EQ(read.GetClientIdentificationKey(), TClientIdentificationKey::ikName);
  // An unknown identifier is treated like an unknown ordinal. The same record is read into again,
  // and its install location still has to be the default.
  EXPECT_FALSE(readInto(read, "<TAgentInstallationConfig><InstallLocation>ilNowhere</InstallLocation>"
                              "</TAgentInstallationConfig>"));
  EXPECT_EQ(read.GetInstallLocation(), TClientInstallLocation::ilProgramFiles);
}

TEST_F(Sections, PasswordsNeverTravelInTheClear) {
  TUserAccount account;
  account.SetPassword("s3cret-pass");
  TAgentInstallationConfig installation;
  installation.SetInstallPassword("s3cret-pass");
  // The second round points the library to a folder that does not exist. Writing may then fail,
  // but it must not fall back to the plain password.
  for (bool withLibrary : {true, false}) {
    SCOPED_TRACE(withLibrary);
    TKeyholdLibrary::SetLibraryFolder(withLibrary ? QUIL_STAGE_DIR : "/nonexistent");
    for (TQuilData* record : std::initializer_list<TQuilData*>{&account, &installation}) {
      TXmlSerializer serializer;
      bool written = false;
      // An exception is an accepted outcome, so it is swallowed. What counts is the text the
      // serializer holds afterwards, and that is searched whether the write succeeded, returned
      // false or threw.
      try {
        written = TSerializerObjectMapper::WriteToSerializer(*record, serializer);
      } catch (const Exception&) {
      }
      EXPECT_EQ(serializer.GetXml().find("s3cret-pass"), std::string::npos);
      // With the library at hand the write has to succeed. Without this condition the search above
      // would also pass if nothing were ever written.
      if (withLibrary) {
        EXPECT_TRUE(written);
      }
    }
  }
}

TEST_F(Sections, ProxySettingsNotifyByTheirOwnNames) {
  // The vectors are compared whole, so names, number and order of the notifications all count.
  // Type and ordinal each announce both names, type first. The port announces itself as "Port"
  // although the property is called ProxyPort, and listeners have to go by that name.
  const struct {
    const char* Name;
    void (*Change)(TProxySettings&);
    std::vector<std::string> Notified;
  } cases[] = {
      {"type", [](TProxySettings& p) { p.SetProxyType(TProxyType::ptSystem); }, {"ProxyType", "ProxyTypeOrdinal"}},
      {"ordinal", [](TProxySettings& p) { p.SetProxyTypeOrdinal(2); }, {"ProxyType", "ProxyTypeOrdinal"}},
      {"server", [](TProxySettings& p) { p.SetProxyServer("proxy.corp"); }, {"ProxyServer"}},
      {"port", [](TProxySettings& p) { p.SetProxyPort(3128); }, {"Port"}},
      {"authentication", [](TProxySettings& p) { p.SetUseAuthentification(true); }, {"UseAuthentification"}},
      {"user", [](TProxySettings& p) { p.SetUsername("u"); }, {"Username"}},
      {"password", [](TProxySettings& p) { p.SetPassword("p"); }, {"Password"}},
      {"the stored value", [](TProxySettings& p) { p.SetProxyPort(0); }, {}},
      {"an ordinal out of range", [](TProxySettings& p) { p.SetProxyTypeOrdinal(99); }, {}},
      {"a port out of range", [](TProxySettings& p) { p.SetProxyPort(70000); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new object for each case gives known starting values. The port is 0, so SetProxyPort(0) is
    // no change, and the ordinal 99 and the port 70000 are refused without a notification or an
    // exception.
    TProxySettings proxy;
    std::vector<std::string> notified;
    auto subscription =
        proxy.OnPropertyChanged().Subscribe([&](TObject*, const std::string& AName) { notified.push_back(AName); });
    c.Change(proxy);
    EXPECT_EQ(notified, c.Notified);
    // Notification and action go together: a call that announces nothing must not leave the
    // settings marked as edited.
    EXPECT_EQ(proxy.GetAction(), c.Notified.empty() ? TElementAction::eaNone : TElementAction::eaEdit);
    // Type and ordinal are two views of one value and have to agree after a refused ordinal too.
    EXPECT_EQ(static_cast<int>(proxy.GetProxyType()), proxy.GetProxyTypeOrdinal());
  }
  TProxySettings proxy;
  // The loop shows only that type and ordinal agree. This ties the number 2 to ptManual, so
  // reordering the enumeration would be noticed.
  proxy.SetProxyTypeOrdinal(2);
  EXPECT_EQ(proxy.GetProxyType(), TProxyType::ptManual);
}

TEST_F(Sections, UpdateSectionRules) {
  // The results do not follow the ordinals: ptNone has the ordinal 0 and gives 1, ptManual has 2
  // and gives 3. A cast cannot replace the function.
  EXPECT_EQ(ConvertToWinInetProxyType(TProxyType::ptNone), 1);
  EXPECT_EQ(ConvertToWinInetProxyType(TProxyType::ptSystem), 0);
  EXPECT_EQ(ConvertToWinInetProxyType(TProxyType::ptManual), 3);

  // the time of the last check: less than a millisecond apart is the same time
  TNewUpdatesData data;
  const TDateTime checked = EncodeDate(2024, 3, 1) + 0.5;
  data.SetLastTimeCheckedForUpdatesOnWebServer(checked);
  // The first time differs from the default and counts as an edit, so the mark has to go before
  // the small step is tried.
  data.ResetAction();
  // A TDateTime counts in days, and a day has 24 * 60 * 60 * 1000 = 86400000 milliseconds.
  const double millisecond = 1.0 / 86400000.0;
  data.SetLastTimeCheckedForUpdatesOnWebServer(checked + 0.9 * millisecond);
  EXPECT_EQ(data.GetAction(), TElementAction::eaNone);
  // The value is compared exactly: a step of 0.9 milliseconds is dropped, not stored silently. The
  // next step of 2 milliseconds is therefore measured from the first time.
  EXPECT_EQ(data.GetLastTimeCheckedForUpdatesOnWebServer(), checked);
  data.SetLastTimeCheckedForUpdatesOnWebServer(checked + 2 * millisecond);
  EXPECT_EQ(data.GetAction(), TElementAction::eaEdit);

  TActiveUpdateConfig first, second;
  EXPECT_EQ(first.GetStartPageSettings().GetAction(), TElementAction::eaEdit) << "a new start page stands edited";
  EXPECT_TRUE(first.IsStateEqualTo(second));
  second.GetProxySettings().SetUsername("Admin");
  first.GetProxySettings().SetUsername("admin");
  EXPECT_FALSE(first.IsStateEqualTo(second)) << "user names compare case-sensitively";
  // Assign has to reach into the child sections, since the only difference set up here is the user
  // name in the proxy settings.
  first.Assign(second);
  EXPECT_TRUE(first.IsStateEqualTo(second));
  second.GetInstallationSettings().SetConditionsAreConnectedWithAnd(true);
  EXPECT_FALSE(first.IsStateEqualTo(second));

  // a child's edit is an edit of the update section
  first.ResetAction();
  // Collects the senders in order, to show the path of an edit: the child reports first with
  // itself as sender, and the section reports last in its own name. How many events lie between is
  // left open.
  std::vector<TObject*> senders;
  auto subscription = first.OnChanged().Subscribe([&](TObject* ASender) { senders.push_back(ASender); });
  first.GetUpdateSearchSettings().SetDayScanInterval(7);
  EXPECT_EQ(first.GetAction(), TElementAction::eaEdit);
  ASSERT_FALSE(senders.empty());
  EXPECT_EQ(senders.front(), &first.GetUpdateSearchSettings());
  EXPECT_EQ(senders.back(), &first);
}

TEST_F(Sections, TheSystemProxyComesFromTheUserSettingsThenTheEnvironment) {
  // The machine running the tests may have a proxy of its own in any of these variables, which
  // would spoil the empty result expected first.
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  EXPECT_EQ(GetSystemProxyFromRegistry(), "");
  setenv("http_proxy", "http://env-proxy:8080", 1);
  EXPECT_EQ(GetSystemProxyFromRegistry(), "http://env-proxy:8080") << "no user settings";
  setenv("https_proxy", "http://secure-proxy:8443", 1);
  // Both variables are set now, and the one for https goes before the one for http.
  EXPECT_EQ(GetSystemProxyFromRegistry(), "http://secure-proxy:8443");

  TRegistry registry(HKEY_CURRENT_USER);
  // The second argument lets the key be created if it does not exist yet.
  ASSERT_TRUE(registry.OpenKey(R"(Software\Microsoft\Windows\CurrentVersion\Internet Settings)", true));
  registry.WriteString("ProxyServer", "corp-proxy:3128");
  // A server name alone does not put the user settings in force. As long as ProxyEnable is absent,
  // the environment is still asked.
  EXPECT_EQ(GetSystemProxyFromRegistry(), "http://secure-proxy:8443") << "the settings do not say";
  registry.WriteInteger("ProxyEnable", 0);
  // A value of 0 is an answer, not a gap: the result is empty although https_proxy is still set.
  EXPECT_EQ(GetSystemProxyFromRegistry(), "") << "switched off by the user";
  registry.WriteInteger("ProxyEnable", 1);
  EXPECT_EQ(GetSystemProxyFromRegistry(), "corp-proxy:3128");
  // Text in place of the number raises. It is neither read as switched on nor passed over in
  // favour of the environment.
  registry.WriteString("ProxyEnable", "yes");
  EXPECT_THROW(GetSystemProxyFromRegistry(), ERegistryException);
}

TEST_F(Sections, HostileUpdateValuesAreRefused) {
  const auto readInto = [](TQuilData& ARecord, const std::string& AXml) {
    TXmlSerializer serializer;
    serializer.SetXml(AXml);
    return TSerializerObjectMapper::ReadFromSerializer(ARecord, serializer);
  };
  TProxySettings proxy;
  // ProxyTypeOrdinal is a plain number to the reader, so 99 is refused by the record and the read
  // succeeds. An enumeration property, such as ClientIdentificationKey in
  // TAgentInstallationConfig, fails the read instead.
  EXPECT_TRUE(readInto(proxy, "<TProxySettings><ProxyTypeOrdinal>99</ProxyTypeOrdinal><ProxyPort>-1</ProxyPort>"
                              "<ProxyServer>p</ProxyServer></TProxySettings>"));
  EXPECT_EQ(proxy.GetProxyType(), TProxyType::ptNone);
  EXPECT_EQ(proxy.GetProxyPort(), 0);
  EXPECT_EQ(proxy.GetProxyServer(), "p");
  TInstallationSettings installation;
  EXPECT_TRUE(readInto(installation, "<TInstallationSettings><InstallTime>24</InstallTime>"
                                     "<DaysAfterPublication>-14</DaysAfterPublication></TInstallationSettings>"));
  // A refused value is not moved to the nearest valid one: 24 leaves the default of 18, not 23.
  EXPECT_EQ(installation.GetInstallTime(), 18);
  EXPECT_EQ(installation.GetDaysAfterPublication(), 14);
}

TEST_F(Sections, MailSettingsKeepAnAccountAndFilterExtensions) {
  TMailSettings mail;
  // A new record already holds one account, and having it does not count as an edit. The count is
  // asserted because the next line takes the first item.
  ASSERT_EQ(mail.GetMailboxes().Count(), 1u);
  EXPECT_EQ(mail.GetMailboxes()[0]->GetID(), CDefaultMailboxId);
  EXPECT_EQ(mail.GetAction(), TElementAction::eaNone);

  TMailbox* forTickets = nullptr;
  TMailbox* forQueries = nullptr;
  EXPECT_TRUE(mail.TryGetMailbox(TQuilItemKind::aiHDQuery, forTickets));
  EXPECT_TRUE(mail.TryGetMailbox(TQuilItemKind::aiReport, forQueries));
  // With a single account in the settings, different item kinds are served by the same mailbox
  // object.
  EXPECT_EQ(forTickets, forQueries);

  mail.GetExcludedFileExtensions().Add("exe");
  EXPECT_EQ(mail.GetAction(), TElementAction::eaEdit);
  // Case is ignored and one leading dot is dropped. ".EXE" becomes "EXE" and matches the excluded
  // "exe"; "..exe" keeps a dot and does not match, and neither does "exe." with its dot at the
  // end. An empty extension is allowed.
  const struct {
    const char* Extension;
    bool Allowed;
  } extensions[] = {{"exe", false}, {".EXE", false}, {"..exe", true}, {"exe.", true}, {"", true}, {"txt", true}};
  for (const auto& e : extensions)
    EXPECT_EQ(mail.IsExtensionAllowed(e.Extension), e.Allowed) << e.Extension;

  // deleting every account and saving brings the default account back
  mail.GetMailboxes()[0]->SetID("{other}");
  mail.GetMailboxes()[0]->SetAction(TElementAction::eaDelete);
  mail.ResetAction();
  ASSERT_EQ(mail.GetMailboxes().Count(), 1u);
  EXPECT_EQ(mail.GetMailboxes()[0]->GetID(), CDefaultMailboxId);

  // Clear removes the accounts at once and brings no default back, unlike the reset above, so the
  // lookup meets an empty list.
  mail.GetMailboxes().Clear();
  try {
    mail.GetMailbox(TQuilItemKind::aiReport);
    ADD_FAILURE() << "no account raises";
  } catch (const ENoMailAccount& e) {
    // The message names the item kind by its enumeration identifier, so renaming the identifier
    // changes the text.
    EXPECT_EQ(e.Message(), "No email account for \"aiReport\" defined!");
  }
}

TEST_F(Sections, ServerSectionEditsAndNotifications) {
  const struct {
    const char* Name;
    void (*Change)(TServerConfig&);
    TElementAction After;
  } assigns[] = {
      {"a worker count", [](TServerConfig& c) { c.SetAgentWorkerCount(8); }, TElementAction::eaEdit},
      {"the connection limit only", [](TServerConfig& c) { c.SetMaxAgentConnections(900); }, TElementAction::eaNone},
  };
  for (const auto& a : assigns) {
    TServerConfig source, target;
    a.Change(source);
    source.ResetAction(); // Assign also copies the action
    target.Assign(source);
    // The connection limit is copied without marking the target as edited. That it did arrive
    // follows from the equality below, because the limit takes part in the comparison and 500
    // against 900 would break it.
    EXPECT_EQ(target.GetAction(), a.After) << a.Name;
    EXPECT_TRUE(target.IsStateEqualTo(source)) << a.Name;
  }

  TServerProxyConfig proxy;
  std::vector<std::string> notified;
  auto subscription =
      proxy.OnPropertyChanged().Subscribe([&](TObject*, const std::string& AName) { notified.push_back(AName); });
  proxy.SetHostName("updates.corp");
  proxy.SetUseOwnProxySettings(true);
  proxy.SetUseOwnProxySettings(true);
  // Three calls give two names, as setting the same flag again announces nothing.
  EXPECT_EQ(notified, (std::vector<std::string>{"HostName", "UseOwnProxySettings"}));
  // The earlier setters have marked the section, so it is reset to make sure that the edit comes
  // from the port of the child.
  proxy.ResetAction();
  proxy.GetProxySettings().SetProxyPort(8080);
  EXPECT_EQ(proxy.GetAction(), TElementAction::eaEdit) << "the proxy is a child of the section";

  TWebServerConfig web, other;
  other.GetTrustedWebServerIps().Add("10.0.0.5");
  // Adding the address marks the record as edited, and Assign would carry that mark over to the
  // target.
  other.ResetAction();
  int events = 0;
  auto webSubscription = web.OnChanged().Subscribe([&](TObject*) { ++events; });
  web.Assign(other);
  EXPECT_EQ(web.GetAction(), TElementAction::eaNone);
  // Assign fills the address list without an event or an edit mark, while adding an address
  // directly, as done below, causes both. Code that listens for changes of the list does not hear
  // of an Assign.
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(web.IsStateEqualTo(other));
  web.GetTrustedWebServerIps().Add("10.0.0.6");
  EXPECT_EQ(web.GetAction(), TElementAction::eaEdit);
  EXPECT_GT(events, 0);
}

TEST_F(Sections, HostileServerValuesAreRefused) {
  const auto readInto = [](TQuilData& ARecord, const std::string& AXml) {
    TXmlSerializer serializer;
    serializer.SetXml(AXml);
    return TSerializerObjectMapper::ReadFromSerializer(ARecord, serializer);
  };
  TServerConfig server;
  EXPECT_TRUE(readInto(server, "<TServerConfig><AgentWorkerCount>-2</AgentWorkerCount><ServerPort>70000</ServerPort>"
                               "<ClientPort>0</ClientPort><ConsoleTimeout>-1</ConsoleTimeout></TServerConfig>"));
  // Comparing with a new record covers all four refusals: 2 workers, the ports 2106 and 2108 and
  // the timeout of 2880 remain. A client port of 0 is refused here, although 0 is the default port
  // of TProxySettings.
  EXPECT_TRUE(server.IsStateEqualTo(TServerConfig()));
  TMailbox mailbox;
  EXPECT_TRUE(readInto(mailbox, "<TMailbox><InboxPort>99999</InboxPort><TimeOut>-30</TimeOut></TMailbox>"));
  // The mailbox keeps its inbox port of 110 and its timeout of 30.
  EXPECT_TRUE(mailbox.IsStateEqualTo(TMailbox()));
}

TEST_F(Sections, CaptionRules) {
  TAssetState state;
  // The name is stored as the English caption, and German readers get it as long as there is no
  // German text.
  state.SetName("In stock");
  EXPECT_EQ(state.GetCaption_en(), "In stock");
  EXPECT_EQ(state.GetCaption_de(), "In stock") << "an empty German caption takes the English one";
  // Once German has its own text, the fallback ends, and the later change of the English caption
  // does not touch it.
  state.SetCaption(TQuilLanguage::alGerman, "Auf Lager");
  state.SetCaption_en("Stocked");
  EXPECT_EQ(state.GetCaption(TQuilLanguage::alGerman), "Auf Lager");
  EXPECT_EQ(state.GetCaption(TQuilLanguage::alEnglish), "Stocked");
  // Name and English caption are tied in both directions: a new caption changes the name as well.
  EXPECT_EQ(state.GetName(), "Stocked");
  const auto* property = TAssetState::StaticClassInfo().FindProperty("Caption_en");
  ASSERT_TRUE(property);
  ASSERT_TRUE(property->HasAttribute<DisplayFieldMappingAttribute>());
  EXPECT_EQ(property->GetAttribute<DisplayFieldMappingAttribute>()->FieldId(),
            "{E4D2035C-B72D-4D35-B67C-79386D036D15}");

  TXmlSerializer serializer;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(state, serializer));
  const std::string xml = serializer.GetXml();
  // The first and the last position are the same only if the element does not occur twice. The
  // name shares its value with the caption and must not add a second copy.
  EXPECT_EQ(xml.find("<Caption_en>"), xml.rfind("<Caption_en>")) << xml;

  // The comparison before the deletion is needed as a counterpart: it shows that the item does
  // equal itself until its action changes.
  EXPECT_TRUE(state.IsStateEqualTo(state));
  state.SetAction(TElementAction::eaDelete);
  EXPECT_FALSE(state.IsStateEqualTo(state)) << "a deleted item equals nothing";

  TAssetManagementCSVImportConfig first, second;
  second.SetAssetIdentificationFieldId("{e406027c-dd43-410a-84c4-89bdee966a55}");
  EXPECT_EQ(second.GetAction(), TElementAction::eaEdit) << "another case is a change";
  // The ID is the default one in lower case. The setter compares exactly and IsStateEqualTo does
  // not, so a section can stand edited and still be equal. The edit mark does not count in this
  // comparison, unlike with TUserAccount.
  EXPECT_TRUE(first.IsStateEqualTo(second)) << "but compares equal";
}

} // namespace
} // namespace quil::test
