// Category records come back from their files and from lists by their class names.
#include "datamodel/deployment/inventory/AntivirusScanData.h"
#include "datamodel/deployment/inventory/HardwareScanData.h"
#include "datamodel/deployment/inventory/SoftwareScanData.h"
#include "datamodel/deployment/inventory/SystemScanData.h"
#include "datamodel/deployment/inventory/VulnerabilityData.h"
#include "datamodel/deployment/inventory/WindowsUpdateData.h"

namespace quil {

// LoadScanDataFile meets each record as an element named by its class and creates only registered
// classes. A new category class therefore needs an entry in a registration list such as this one
// before its records can be read back from a file.
QUIL_REGISTER_CLASSES(TBatteryScanData, TBiosScanData, TCDRomData, TCPUScanData, TDeviceScanData, TDisplayScanData,
                      TDriveSummaryScanData, TFloppyScanData, THardDriveData, TLogicalDriveData, TMachineScanData,
                      TMainboardScanData, TMemoryScanData, TMemoryDeviceScanData, TMobileDeviceScanData,
                      TMonitorScanData, TPrinterScanData);
// An adapter's addresses, gateways and DNS servers have entries beside TNetworkAdapterData because
// a file may hold them as elements of their own, each found by its own class name and not through
// the adapter.
QUIL_REGISTER_CLASSES(TADScanData, TAntiSpywareScanData, TAntiVirusScanData, TFirewallScanData,
                      TAutomaticUpdateScanData, TClientScanData, TEnvironmentData, TBaseNetworkAdapterData,
                      TNetworkAdapterAddressIPv6Data, TNetworkAdapterGatewayIPv6Data, TNetworkAdapterDNSServerIPv4Data,
                      TNetworkAdapterDNSServerIPv6Data, TNetworkAdapterData, TNetworkProtocolScanData,
                      TNetworkServiceScanData, TOsNormalizedDataNoClientIdMapping, TOsNormalizedData, TOSScanData,
                      TOperatingSystemUserData, TServiceScanData, TSessionScanData, TShareScanData, THyperVData,
                      TWindowsSuiteData, THyperVGuestData, TvSphereVirtualMachineData);
// Both sides of an owning relation are listed: TSetupScanDataSoftware holds
// TSetupUserRelatedDataSoftware records, and TStorePackageData holds TStoreAppData records.
QUIL_REGISTER_CLASSES(TMSIScanDataSoftware, TSetupScanDataSoftware, TSetupInstanceScanDataSoftware,
                      TSetupUserRelatedDataSoftware, TInternetExplorerScanDataSoftware, TLinuxScanDataSoftware,
                      TMacOsScanDataSoftware, TMobileClientScanDataSoftware, TStorePackageData, TStoreAppData, TFileInfo,
                      TFI, TFileEntry, TPathEntry, TFileVersionEntry, TADComputer, TOfflineScannerSettings);
// Since the class name is also the element name in a file, renaming one of these classes cuts it
// off from files written under the former name.
QUIL_REGISTER_CLASSES(TUpdateBaseInfo, TUpdateCategory, TUpdate, TUpdateResultLog, TUpdateResult,
                      TWindowsUpdateDataContainer);
// An entry must match the declared class letter for letter; the spelling of
// TClientVulnerabilitiyAdditionalInfo is the one the class itself bears.
QUIL_REGISTER_CLASSES(TVulnerabilityReferenceLink, TVulnerabilityProductLink, TVulnerabilityClientLink,
                      TVulnerabilityExcludedClientLink, TVulnerabilityContainerLink, TVulnerabilityItem,
                      TVulnerabilityExcludedItem, TVulnerabilityExcludedClientItem, TVulnerabilityClientItem,
                      TVulnerabilityProduct, TVulnerabilityItemScore, TClientsGroupedBySeverity,
                      TClientVulnerabilityCount, TClientsWithMostVulnerabilities, TVulnerabilityScore,
                      TVulnerabilityScoreItems, TVulnerabilitiesAffectingMostClients, TVulnerabilitiesWithHighestScore,
                      TVulnerabilityDownloadStats, TVulnerabilitiesOfClientGroupedBySeverity,
                      TClientVulnerabilitiyAdditionalInfo);
// The info, warning, error and detection events are registered next to TEventLog so that a stored
// event can come back as its own class.
QUIL_REGISTER_CLASSES(TAviraGuardModule, TAviraMailGuardModule, TAviraWebGuardModule, TAviraProductInfo,
                      TAviraScannerInfo, TAviraUpdaterInfo, TAviraModuleStatus, TEventLogComment, TEventLog,
                      TInfoEventLog, TWarningEventLog, TErrorEventLog, TDetectionEventLog);

} // namespace quil
