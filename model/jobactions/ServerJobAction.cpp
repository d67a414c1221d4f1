/*
 * Builds a server-side action from a TServerJobInfo record and hands the whole family of server
 * actions to one QUIL_DEFINE_CLASSES list.
 */
#include "model/jobactions/ServerJobAction.h"

namespace quil {

// Copies the content ID and the parallel flag straight into the fields, without going through
// setters. The job's ID is not part of this step: a TJob passes it on in SetJobAction.
TServerJobAction::TServerJobAction(const TServerJobInfo& AInfo) {
  FContentId = AInfo.ContentId;
  FCanRunParallel = AInfo.CanJobRunParallel;
}

QUIL_DEFINE_CLASSES(TServerJobAction, TQuilUpdateInstallJobAction, TQuilUpdateDatabaseStorageJobAction,
                    TAgentInstallationRuleCheckJobAction, TAviraFileDownloadJobAction,
                    TContainerDataChangedRecalcJobAction, TContainerScheduledRecalcJobAction,
                    TContractAutoExtensionJobAction, TEnumNetworkJobAction, TFileScannerDataImportJobAction,
                    THDEscalationJobAction, THDEscalationAssignJobAction, THDReminderJobAction,
                    TLicManComplianceRecalcJobAction, TLicManTarnCatalogFullComplianceRecalcJobAction,
                    TLicManTarnConfigurationJobAction, TLicManTarnLicenseUpdateJobAction,
                    TOldLicManLicenseRecalcJobAction, TValueDirectoryUpdateJobAction,
                    TVulnerabilityDefinitionFileDownloadJobAction, TWakeOnLanJobReloadJobAction,
                    TAviraLicenseCheckJobAction, TvSphereScannerJobAction);

} // namespace quil
