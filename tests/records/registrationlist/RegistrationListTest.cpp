// The class names the data library registers when it is loaded, checked both ways against the
// registry: every listed name is registered, and the library registers nothing unlisted. A
// family that registers a new class adds it to its group here.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/QuilExceptions.h"
#include "core/data/RttiUtils.h"
#include "core/folders/FolderData.h"
#include "model/jobs/JobAction.h"
#include "platform/typeinfo/TypeInfo.h"
#include "platform/windows/DynamicLibrary.h"

namespace quil::test {
namespace {

// One family of registered classes. A name may stand in one group only, over both lists together,
// because the comparison with the registry reports a second entry as listed twice.
struct TGroup {
  // A label for the maintainer, with one exception: for the start-up groups the creation test
  // searches it for "job action" to choose the base class it asks for. Rewording such a label
  // changes what is tested.
  std::string_view Family;
  // Views of string literals, which live as long as the program, so nothing is copied. The
  // spelling must match the registered name exactly, upper and lower case included.
  std::vector<std::string_view> Names;
};

// What the library's start-up registers so that stored objects are re-created from their
// class names: typed query filters, the rollout job action, software classes, metric
// consumer links, antivirus job actions and widget data, deployment-tree computers.
const std::vector<TGroup>& StartupClasses() {
  // Used by two tests: the names must be registered, and each must also be creatable by name. A
  // class added here therefore has to derive from TJobAction if its group's label contains "job
  // action", and from TQuilData otherwise. The table is built on the first call and returned by
  // reference, so its address stays valid for the tests.
  static const std::vector<TGroup> groups{
      {"typed query filters",
       {"TQueryStringFilterData", "TQueryDateFilterData", "TQueryNumberFilterData", "TQueryIPFilterData",
        "TQueryMemoryFilterData", "TQueryBooleanFilterClass", "TQueryCurrencyFilterData", "TQueryMacAddressFilterData",
        "TQuerySoftwareVersionFilterData"}},
      {"rollout job action", {"TRolloutJobAction"}},
      {"software classes",
       {"TSetupSoftware", "TOperatingSystemSoftware", "TClientCommandSoftware", "TLinuxSoftware", "TMacOsSoftware",
        "TWindowsStoreAppSoftware", "TAndroidSoftware", "TIosSoftware", "TWindowsMobileSoftware",
        "TUnrestrictedSoftware"}},
      {"metric consumer links",
       {"TUserLdapQueryMetricConsumerSpecificationLink", "TComputerLdapQueryMetricConsumerSpecificationLink",
        "TTarnDetectionPatternMetricConsumerSpecificationLink",
        "TManualDetectionPatternMetricConsumerSpecificationLink", "TClientQuilQueryMetricConsumerSpecificationLink",
        "TAssetQuilQueryMetricConsumerSpecificationLink", "TContactQuilQueryMetricConsumerSpecificationLink"}},
      {"antivirus job actions",
       {"TAviraJobAction", "TInstallationJobAction", "TUninstallationJobAction", "TConfigurationProfileJobAction",
        "TLicenseUpdateJobAction", "TUpdateCheckJobAction", "TSystemScanJobAction", "TStartQuilAviraScannerJobAction",
        "TDelayedJobRequestJobAction"}},
      {"antivirus widget data",
       {"TAviraDashboardClientConnectivity", "TAviraDashboardLastDetection", "TAviraDashboardTopInfectedClients",
        "TAviraDashboardLatestProductVersion", "TAviraDashboardInstallerDownloadStatus",
        "TAviraDashboardClientProductInfo", "TAviraDashboardClientModuleStatus",
        "TAviraDashboardClientAdditionalInfo"}},
      {"deployment-tree computers",
       {"TComputer", "TNetworkComputer", "TActiveDirectoryComputer", "TInventoryComputer"}},
  };
  return groups;
}

// Registered besides by every record family of the library, each in its own registration: the
// documents, lists and files of these records name their classes, which a reader turns back
// into classes through the registry only, and the registry's round trip covers every class
// registered.
const std::vector<TGroup>& FamilyClasses() {
  // These names are checked for registration only; no test here creates the objects. Case matters,
  // as in TIpv4RangeConfig beside TIPv4RangeGroup: a name written with one wrong letter fails
  // twice, once as listed but not registered and once, in its right spelling, as registered but
  // not listed. TRolloutTemplateJobAction belongs here, while TRolloutJobAction stands in the
  // start-up list and must not be repeated.
  static const std::vector<TGroup> groups{
      {"asset types, field settings and number profiles",
       {"TAssetFieldSetting", "TNumberProfile", "TAssetInventoryNumberProfile", "TAssetType"}},
      {"client-command data", {"TCCCustomData", "TCCBaseData"}},
      {"client infos, client links and query records",
       {"TCltClientInfo", "TQueryRecord", "TClientQueryRecord", "TAssetQueryRecord", "TJobQueryRecord",
        "TClientLinkItem", "TAssetClientLinkItem"}},
      {"client master data and small console records",
       {"TClientMasterData", "TActionDirectoryItem", "TChildLogItem", "TJobCollectionJobAction", "TADDomain"}},
      {"contacts",
       {"TCustomContactClientLink", "TContactClientLink", "TClientContactLink", "TContact", "TContactImport",
        "TContactHistory"}},
      {"containers", {"TContainerClientLink"}},
      {"contracts and finance",
       {"TContractMasterDataLink", "TContractContactLink", "TContractRelationLink", "TContractReferencesLinkItem",
        "TContractFolder", "TContract", "TFinance"}},
      {"custom-field definitions", {"TCustomField"}},
      {"custom-field values",
       {"TCustomFieldValueText", "TCustomFieldValueFloat", "TCustomFieldValueBoolean", "TCustomFieldValueInt64",
        "TCustomFieldValueCurrency", "TCustomFieldValueContainer"}},
      {"dashboard widget data and layouts",
       {"TDashboardConfiguration",
        "TDashboardData",
        "TConfigurableDashboardData",
        "TClientDashboardData",
        "TWidgetRegistrationData",
        "TClientWidgetRegistrationData",
        "THDAssigneeStateCountDashboardData",
        "THDAssigneeCountDashboardData",
        "THDAssigneeDashboardData",
        "THDTicketsClosedOpenDashboardConfiguration",
        "THDTicketsClosedOpenDashboardDataValue",
        "THDTicketsClosedOpenDashboardData",
        "THDTopCategoriesDashboardConfiguration",
        "THDTopCategoriesDashboardDataValue",
        "THDTopCategoriesDashboardData",
        "THDOldestOpenTicketsDashboardConfiguration",
        "THDTicketDashboardData",
        "THDOldestOpenTicketsDashboardData",
        "THDCreatorTypeDashboardConfiguration",
        "THDCreatorTypeDashboardDataValue",
        "THDCreatorTypeDashboardData",
        "TGeneralData",
        "TTodayJobs",
        "TStatusLastSevenDays",
        "TJobResultsLastSevenDays",
        "TExecutionData",
        "TLastExecutions",
        "TLayoutElement",
        "THierarchyLayoutElement",
        "TLayoutSpan",
        "TLayoutCell",
        "TDashboardLayoutCell",
        "TLayoutDefinition",
        "TDashboardLayout",
        "TDashboardLayoutTemplateOverview",
        "TDashboardLayoutTemplate"}},
      {"the agent-deployment network tree",
       {"TIpRangeComputer", "TDeploymentCustomData", "TDeploymentRootChild", "TDomain", "TIpRangeConfig",
        "TIpv4RangeConfig", "TIPv4RangeGroup", "TInstallationRuleOverview", "TInstallationRule"}},
      {"detection patterns and software families",
       {"TDetectionPattern", "TManualDetectionPattern", "TSoftwareFamily", "TDetectionPatternQueryRecord",
        "TComplianceProductQueryRecord"}},
      {"documents and document links",
       {"TDocumentData", "TDocumentLink", "TWebInterfaceDocumentLink", "TDocumentLinkItem"}},
      {"filter groups",
       {"TFilterItem", "TFilterGroup", "TQueryFilterGroup", "TQueryFilterItem", "TQueryFilterItemContainer",
        "TQueryFilter"}},
      {"folder kinds of the console trees",
       {"TLicenseProductFolder", "TLicenseCoefficientFolder", "TQueryFolderData", "THDQueryFolderData",
        "TReportFolderData", "TReportJobFolderData", "TConfigurationProfileFolder", "TKnowledgebaseFolder",
        "TJobCollectionFolder", "TRolloutTemplateFolder", "TDriverPackageFolder", "TOperatingSystemFolder",
        "TBootImageFolder", "TAnswerFileFolder"}},
      {"helpdesk rule actions",
       {"THDRuleActionChangeAssigneeData", "THDRuleActionChangeCategoryData", "THDRuleActionChangeBuisnessImpactData",
        "THDRuleActionChangeStateData", "THDRuleActionChangeResolutionData", "THDRuleActionChangePriorityData",
        "THDRuleActionSendEmailData", "THDRuleActionSendEmailTemplateRecipients",
        "THDRuleActionSendEmailTemplateData"}},
      {"licence metrics",
       {"TConsumerSpecificationCollection", "TDeviceCALMetric", "TUserCALMetric", "TInstallationBasedMetric"}},
      {"link collections", {"TLinkItem", "TQuilLinkItem", "TLinkCollection"}},
      {"organisational master data",
       {"TContactLink", "TDepartmentContactLink", "TCostCenterContactLink", "TCompanyContactLink",
        "TLocationContactLink", "TDepartmentMemberLink", "TCostCenterMemberLink", "TCompanyMemberLink",
        "TLocationMemberLink", "TCompany", "TMasterDataLinkItem", "TDepartment", "TCostCenter", "TLocation"}},
      {"reports and report jobs", {"TReportJob", "TReportJobLastSend", "TReportData"}},
      {"software classes and installed software",
       {"TSetupSoftwareItemManualDetectionPatternLink", "TClientCommandSoftwareItemManualDetectionPatternLink",
        "TOperatingSoftwareItemManualDetectionPatternLink", "TLinuxSoftwareItemManualDetectionPatternLink",
        "TMacOsSoftwareItemManualDetectionPatternLink", "TWindowsStoreAppSoftwareItemManualDetectionPatternLink",
        "TAndroidSoftwareItemManualDetectionPatternLink", "TiOsSoftwareItemManualDetectionPatternLink",
        "TWinMobileSoftwareItemManualDetectionPatternLink"}},
      {"users, groups and rights",
       {"TAdObjectInfo", "TCustomRightElement", "TRightItem", "TRightAssignment", "TImmutableRightAssignment",
        "TADGroupMapping", "TQuilGroup", "TQuilUserOverview", "TQuilUser", "TActiveDirectoryQuilUser"}},
      {"the configuration root", {"TClientConfig"}},
      {"agent configuration sections",
       {"TAgentInstallationConfig", "TClientCommandConfig", "TDatabaseConfig", "TUserAccount", "TGlobalAccountsConfig",
        "TLoginConfig", "TNetwork", "TNetworkConfig"}},
      {"asset-management configuration sections",
       {"TAssetManagementConfig", "TAviraConfig", "TCommunicationConfig", "TContainerConfig",
        "TDistribFileRepositoryConfig"}},
      {"asset-management settings records",
       {"TMultiLanguageItem", "TAssetState", "TAssetManagementCSVImportConfig",
        "TAssetManagementInventoryNumberConfig"}},
      {"deployment configuration sections",
       {"TNetworkBindingConfig", "TOsdGeneralConfig", "TActiveDirectoryConfig", "TInstallationSettings",
        "TNewUpdatesData", "TProxySettings", "TUpdateSearchSettings", "TUpdateStartPageSettings",
        "TActiveUpdateConfig"}},
      {"further configuration sections",
       {"TDocumentDocumentType", "TContractType", "TDocumentManagementConfig", "TFinancialConfig", "TQuilFirstSteps",
        "TvSphereServer", "TInventoryConfig", "TKnowledgeBaseConfig", "TLicenseComparexConfig",
        "TOffice365PortalConfig", "TLicenseManagementConfig", "TContactConfig", "TContractConfig", "TMasterDataConfig",
        "TPrintoutAssetManagement", "TPrintoutConfig", "TQueryManagementConfig", "TTableData"}},
      {"helpdesk configuration",
       {"THelpdeskConfig", "THDEmailConfig", "TEmailTemplate", "TNotificationConfig", "TEscalationConfig",
        "TWorktimeConfig", "THDEscalationData", "THDEscalationLevelData", "THDBaseEscLevelActionData",
        "THDEscLevelNotifyAssigneeActionData", "THDEscLevelMailToActionData", "THDEscLevelSetPriorityToActionData",
        "THDEscLevelNotifyUserActionData", "THDEscLevelNotifyGroupActionData"}},
      {"helpdesk data records",
       {"THDRuleActionData", "THDRuleConditionData", "THDRuleData", "THDRuleEventData", "TRulesConfig", "TCategory",
        "TCategoryConfig", "TResolution", "TResolutionsConfig", "TOptionalFieldsConfig", "TTextModule",
        "TTextModuleConfig"}},
      {"mail configuration",
       {"TMailParticipant", "TMailHeader", "TCustomMailAttachment", "TQuilDocumentMailAttachment",
        "TFileMailAttachment", "TMail", "TMailError"}},
      {"configuration files", {"TQuilConfig", "TNeltoConnectionConfig"}},
      {"server configuration sections",
       {"TServerConfig", "TServerProxyConfig", "TWebServerConfig", "TMailbox", "TMailSettings"}},
      {"server tasks",
       {"TScheduledServerTasksConfig", "TEnumNetworkJobAction", "TValueDirectoryUpdateJobAction",
        "TOldLicManLicenseRecalcJobAction", "TQuilUpdateInstallJobAction", "TContainerScheduledRecalcJobAction",
        "THDEscalationJobAction", "THDReminderJobAction", "TVulnerabilityDefinitionFileDownloadJobAction",
        "TWakeOnLanJobReloadJobAction", "TLicManComplianceRecalcJobAction", "TContractAutoExtensionJobAction",
        "TLicManTarnCatalogFullComplianceRecalcJobAction", "TLicManTarnLicenseUpdateJobAction",
        "TAviraFileDownloadJobAction", "TAviraLicenseCheckJobAction", "TAgentInstallationRuleCheckJobAction",
        "TQuilUpdateDatabaseStorageJobAction", "TvSphereScannerJobAction"}},
      {"web-interface configuration", {"THDInfoData", "TSelfServicePermission", "TWebInterfaceConfig"}},
      {"answer files, product keys and OS catalogues",
       {"TPartitioningConfiguration", "TAnswerFileConfiguration", "TAnswerFileContent", "TAnswerFile", "TProductKey",
        "TProductKeyClientLink", "TOsIdentifier", "TOsEdition", "TOsLocale", "TOsTimezone", "TWimInfo", "TDismInfo",
        "TWsimInfo", "TWindowsKitEnvironment"}},
      {"antivirus inventory",
       {"TAviraGuardModule", "TAviraMailGuardModule", "TAviraWebGuardModule", "TAviraProductInfo", "TAviraScannerInfo",
        "TAviraUpdaterInfo", "TAviraModuleStatus", "TEventLogComment", "TEventLog", "TInfoEventLog", "TWarningEventLog",
        "TErrorEventLog", "TDetectionEventLog"}},
      {"hardware inventory",
       {"TBatteryScanData", "TBiosScanData", "TCDRomData", "TCPUScanData", "TDeviceScanData", "TDisplayScanData",
        "TDriveSummaryScanData", "TFloppyScanData", "THardDriveData", "TLogicalDriveData", "TMachineScanData",
        "TMainboardScanData", "TMemoryScanData", "TMemoryDeviceScanData", "TMobileDeviceScanData", "TMonitorScanData",
        "TPrinterScanData"}},
      {"software and file inventory",
       {"TMSIScanDataSoftware", "TSetupScanDataSoftware", "TSetupInstanceScanDataSoftware",
        "TSetupUserRelatedDataSoftware", "TInternetExplorerScanDataSoftware", "TLinuxScanDataSoftware",
        "TMacOsScanDataSoftware", "TMobileClientScanDataSoftware", "TStorePackageData", "TStoreAppData", "TFileInfo",
        "TFI", "TFileEntry", "TPathEntry", "TFileVersionEntry", "TADComputer", "TOfflineScannerSettings"}},
      {"system inventory",
       {"TADScanData",
        "TAntiSpywareScanData",
        "TAntiVirusScanData",
        "TFirewallScanData",
        "TAutomaticUpdateScanData",
        "TClientScanData",
        "TEnvironmentData",
        "TBaseNetworkAdapterData",
        "TNetworkAdapterAddressIPv6Data",
        "TNetworkAdapterGatewayIPv6Data",
        "TNetworkAdapterDNSServerIPv4Data",
        "TNetworkAdapterDNSServerIPv6Data",
        "TNetworkAdapterData",
        "TNetworkProtocolScanData",
        "TNetworkServiceScanData",
        "TOsNormalizedDataNoClientIdMapping",
        "TOsNormalizedData",
        "TOSScanData",
        "TOperatingSystemUserData",
        "TServiceScanData",
        "TSessionScanData",
        "TShareScanData",
        "THyperVData",
        "TWindowsSuiteData",
        "THyperVGuestData",
        "TvSphereVirtualMachineData"}},
      {"vulnerability records",
       {"TVulnerabilityReferenceLink",
        "TVulnerabilityProductLink",
        "TVulnerabilityClientLink",
        "TVulnerabilityExcludedClientLink",
        "TVulnerabilityContainerLink",
        "TVulnerabilityItem",
        "TVulnerabilityExcludedItem",
        "TVulnerabilityExcludedClientItem",
        "TVulnerabilityClientItem",
        "TVulnerabilityProduct",
        "TVulnerabilityItemScore",
        "TClientsGroupedBySeverity",
        "TClientVulnerabilityCount",
        "TClientsWithMostVulnerabilities",
        "TVulnerabilityScore",
        "TVulnerabilityScoreItems",
        "TVulnerabilitiesAffectingMostClients",
        "TVulnerabilitiesWithHighestScore",
        "TVulnerabilityDownloadStats",
        "TVulnerabilitiesOfClientGroupedBySeverity",
        "TClientVulnerabilitiyAdditionalInfo"}},
      {"Windows update records",
       {"TUpdateBaseInfo", "TUpdateCategory", "TUpdate", "TUpdateResultLog", "TUpdateResult",
        "TWindowsUpdateDataContainer"}},
      {"network boot records",
       {"TBootLoader", "TNetworkBinding", "TMacAddressFilter", "TBootClientInfo", "TRolloutInfo",
        "TDuplicatedMacAddresses", "TIpAddress", "TServerInfo", "TOsdStatus"}},
      {"operating systems and boot images",
       {"TFileRepoRelationItem", "TFileRepoRelation", "TWimFileEntry", "TOperatingSystem", "TBootImage",
        "TBootImageCompatibility", "TOsdItemFileRepoRelationStatusItem", "TOsdItemFileRepoRelationStatus"}},
      {"stored queries",
       {"TQueryBaseData", "TDisplayFieldData", "TQueryFieldData", "TQueryData", "THDQueryData", "THDDashboardQueryData",
        "TQueryData_Import"}},
      {"rollout templates, drivers and rollout jobs",
       {"TJobCollectionLink", "TRolloutTemplate", "TDriver", "TDriverPackageLinkDetail", "TDriverPackageLink",
        "TDriverPackage", "TRolloutStatus", "TClientDetailsData", "TClientRolloutConfig", "TRolloutTemplateJobAction",
        "TRolloutJobLogItem", "TRolloutJobLogDetails"}},
      {"distributed file repositories",
       {"TDistribFileRepo", "TDistribFileRepoConfig", "TDistribFileRepoItem", "TDistribFileRepoStatus",
        "TDistribFileRepoSyncTimeFrame"}},
      {"assets", {"TAsset", "TAssetBasic", "TAssetClientCreationValue", "TAssetRental"}},
      {"asset collections and asset links",
       {"TAssetCollection", "TAssetCollectionLink", "TAssetLink", "TAssetLinkCollection", "TTicketAssetLink",
        "TAssetLinkGroup"}},
      {"history records",
       {"THistoryItem", "TAssetHistory", "TCustomFieldValueHistory", "TAssetLinkedItemHistory", "TAssetLinkHistory",
        "TAssetClientLinkHistory", "TAssetDocumentLinkHistory"}},
      {"licence products, product links and manual licence assignments",
       {"TLicenseProductOverview", "TLicenseProductOverviewDetectionPattern", "TLicenseProduct",
        "TLicenseProductLicenseLink", "TLicenseLicenseProductLink", "TLicenseNewVersionRightProductLink",
        "TLicenseNewVersionRightDetectionPatternLink", "TLicenseProductClientLink", "TLicenseProductAssetLink",
        "TLicenseProductContactLink", "TLicenseProductRelationLink", "TManualLicenseAssignment",
        "TFullManualLicenseAssignment"}},
      {"licences, licence links and coefficients",
       {"TLicense", "TLicenseLicenseLink", "TLicenseLinkCollection", "TLicenseCoefficient"}},
      {"compliance results, consumers, downgrades and client virtualization",
       {"TLicenseConsumer", "TClientLicenseConsumer", "TAssetLicenseConsumer", "TContactLicenseConsumer",
        "TClientLicense", "TAssetLicense", "TContactLicense", "TComplianceLicense", "TComplianceProduct",
        "TComplianceProductDetails", "TDowngrades", "TClientVirtualizationConfig", "TVirtualizationClientLink",
        "TVirtualizationHostLink", "TVirtualizationVirtualMachineLink"}},
      // the licence-management widget data is not created by name
      {"software-catalogue status", {"TComparexVersionInfo", "TComparexProcessingStatus", "TTarnCatalogRecalcLog"}},
  };
  return groups;
}

// Takes a snapshot of the registry as it is at the moment of the call. The names are copied into
// strings, so a snapshot taken before the library is loaded does not change with the registry, and
// it stays readable after the library is unloaded. Two calls around the load can thus be compared.
std::set<std::string> RegisteredNames() {
  std::set<std::string> names;
  // The set sorts the names, which puts the failure lists in a steady order whatever the order of
  // registration. Two classes of the same name would count as one.
  for (const TClassInfo* cls : TClassRegistry::Instance().Classes())
    names.insert(cls->Name());
  return names;
}

// Puts each name on its own indented line. The line break comes before the name, so the first one
// starts below the heading: TA and TB give a break, TA, a break, TB. An empty list gives an empty
// text.
std::string Joined(const std::vector<std::string>& ANames) {
  std::string result;
  for (const std::string& name : ANames)
    result += "\n  " + name;
  return result;
}

// Loads the data library once for the suite; what the registry holds before is what the
// process had without it.
class DataLibraryRegistrations : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. The order is the point: snapshot, load, pending
  // registrations, second look at the registry. The tests rely on the difference between the two
  // looks and do not load anything themselves.
  static void SetUpTestSuite() {
    // Has to come before the load. Taken afterwards, it would already hold the library's classes,
    // the difference would be empty and every listed class would be reported as present without
    // the library.
    FBefore = RegisteredNames();
    // A failed load leaves this function at once, so the names are not collected from a registry
    // that the library never reached. The loader's own error text is added to the message.
    ASSERT_TRUE(FLibrary.Load(QUIL_DATA_LIBRARY)) << FLibrary.ErrorText();
    // Has to run between the load and the second look. Whatever it registers counts as the
    // library's; called after the loop, those classes would not be in FLibraryNames and would be
    // reported as missing.
    TClassRegistrar::RegisterPending();
    // Only names that are new since the snapshot are taken. A class that the process already had
    // is left out even if the library registers it too, and the test reports such a class with a
    // message of its own.
    for (const std::string& name : RegisteredNames())
      if (!FBefore.contains(name))
        FLibraryNames.insert(name);
  }
  // Runs after the last test of the suite. Objects of the library's classes must be gone by then,
  // which is why the tests keep none beyond the round of the loop that created them.
  static void TearDownTestSuite() { FLibrary.Unload(); }

  // Static because gtest makes a new fixture object for each test, while the library has to stay
  // loaded across all of them. The inline keyword allows the definition inside the class.
  static inline TDynamicLibrary FLibrary;
  // The names registered before the load. No listed class may be among them.
  static inline std::set<std::string> FBefore;
  // The names that appeared through the load and the pending registrations. It shares no name with
  // FBefore.
  static inline std::set<std::string> FLibraryNames;
};

// Compares the two lists with the registry in both directions. The differences are collected first
// and checked at the end, so one run shows all the names to correct and not just the first one.
TEST_F(DataLibraryRegistrations, EqualTheListBothWays) {
  // The last two are filled from sorted sets and so come out in alphabetical order; listedTwice
  // keeps the order of the tables.
  std::vector<std::string> listedTwice, missing, unlisted;
  std::set<std::string> listed;
  // Walks both lists through pointers, which avoids copying the tables. They fill the same set, so
  // a name that stands once in each list is found as a duplicate as well.
  for (const auto* groups : {&StartupClasses(), &FamilyClasses()})
    for (const TGroup& group : *groups)
      for (std::string_view name : group.Names) {
        // emplace reports false when the name is already there. The set stays as it is and the
        // repeated entry is noted; a name listed three times is noted twice.
        if (!listed.emplace(name).second)
          listedTwice.emplace_back(name);
      }

  // From the list to the registry. FBefore is asked first because FLibraryNames leaves out the
  // names found there; asked the other way round, a class that the process already had would be
  // reported as not registered at all.
  for (const std::string& name : listed) {
    // a listed class is the library's own: the process does not have it before the library
    if (FBefore.contains(name))
      missing.push_back(name + " (registered without the data library)");
    else if (!FLibraryNames.contains(name))
      missing.push_back(name);
  }
  // From the registry to the list. A class newly registered in the library but not yet added to a
  // group ends up here, and so does the old spelling's replacement when a class is renamed.
  for (const std::string& name : FLibraryNames)
    if (!listed.contains(name))
      unlisted.push_back(name);

  // None of the three checks is fatal, so a renamed class shows both of its failures together: the
  // old name as missing and the new one as unlisted. The texts are joined only when a check fails.
  EXPECT_TRUE(listedTwice.empty()) << "listed twice:" << Joined(listedTwice);
  EXPECT_TRUE(missing.empty()) << "listed but not registered by the data library:" << Joined(missing);
  EXPECT_TRUE(unlisted.empty()) << "registered by the data library but not listed:" << Joined(unlisted);
}

// Goes beyond the registration check: each start-up class is really created from its name, the way
// a reader of stored objects does it, and has to fit the base class that such a reader asks for.
TEST_F(DataLibraryRegistrations, StartupClassesAreCreatedByNameAsTheirFamily) {
  // One object serves all calls, and the test adds no factory of its own to it.
  TItemFactories factories;
  for (const TGroup& group : StartupClasses())
    for (std::string_view name : group.Names) {
      // Adds the class name to any failure in this round; without it, a failed check in the loop
      // would not show which group entry was being handled.
      SCOPED_TRACE(std::string(name));
      // a job's reader asks for a job action, every other reader for a record
      const bool action = group.Family.find("job action") != std::string_view::npos;
      // The base class is a condition and not a hint: a class that does not inherit from it is
      // refused with an EMappingError. "rollout job action" and "antivirus job actions" both
      // contain the text searched for, so their ten classes are asked for as TJobAction and the
      // other groups as TQuilData. An exception here is not caught and ends the test.
      auto object =
          CreateItemByClassName(name, factories, action ? TJobAction::StaticClassInfo() : TQuilData::StaticClassInfo());
      // Asks the object itself for its class. An object of a base class would pass the creation
      // above but fail here.
      EXPECT_EQ(name, object->ClassName());
    }
}

// The counterpart of the creation test: names that must not yield an object. Both the refusal and
// the wording of the error are checked, so a change to the message text has to be made here too.
TEST_F(DataLibraryRegistrations, UnknownAndWrongBaseNamesAreRefused) {
  struct TCase {
    std::string_view Name;
    // A reference to the static class info, so the table holds no copy of it. It is the base class
    // that the pretended reader asks for.
    const TClassInfo& Expected;
    // The complete message, compared as a whole and not searched for as a part.
    std::string_view Error;
  };
  // Two kinds of refusal. The first cases are names the registry does not find; the trailing space
  // in "TRolloutJobAction " shows that names are not trimmed, and the brackets make it visible in
  // the message. The last three are start-up classes that the creation test creates with their
  // proper base, so here only the requested base can be the reason for the error.
  const std::vector<TCase> cases{
      {"TNoSuchRecord", TQuilData::StaticClassInfo(), "Class [TNoSuchRecord] can not be found"},
      {"", TQuilData::StaticClassInfo(), "Class [] can not be found"},
      {"TRolloutJobAction ", TJobAction::StaticClassInfo(), "Class [TRolloutJobAction ] can not be found"},
      // described but left unregistered on purpose
      {"TAviraDashboardLicenseInformationData", TQuilData::StaticClassInfo(),
       "Class [TAviraDashboardLicenseInformationData] can not be found"},
      {"TJobCollectionListItem", TQuilData::StaticClassInfo(), "Class [TJobCollectionListItem] can not be found"},
      // registered, but of another family than the caller reads
      {"TQueryStringFilterData", TJobAction::StaticClassInfo(),
       "Class [TQueryStringFilterData] does not inherit from [TJobAction]"},
      {"TSystemScanJobAction", TFolderData::StaticClassInfo(),
       "Class [TSystemScanJobAction] does not inherit from [TFolderData]"},
      {"TInventoryComputer", TJobAction::StaticClassInfo(),
       "Class [TInventoryComputer] does not inherit from [TJobAction]"},
  };
  TItemFactories factories;
  // Each case stands alone: a failure in one is recorded and the loop goes on to the next, as none
  // of the checks inside is fatal.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name));
    try {
      // The result is dropped, since reaching the next line is already the failure. Only
      // EMappingError counts as a refusal; an exception of an unrelated type is not caught here
      // and ends the test as failed.
      CreateItemByClassName(c.Name, factories, c.Expected);
      ADD_FAILURE() << "created";
    } catch (const EMappingError& E) {
      // Tells the two refusals apart. Without the text, a start-up class that had lost its
      // registration would still raise an EMappingError and the case would pass for the wrong
      // reason.
      EXPECT_EQ(c.Error, E.Message());
    }
  }
}

} // namespace
} // namespace quil::test
