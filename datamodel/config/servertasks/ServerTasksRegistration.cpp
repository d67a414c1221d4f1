// The section of the server's scheduled tasks, and the server job actions its jobs hold: a
// stored section names each job's action by its class, and reading it back creates the
// action from that name.
#include "datamodel/config/servertasks/ScheduledServerTasks.h"
#include "model/jobactions/ServerJobAction.h"

namespace quil {

QUIL_REGISTER_CLASSES(TScheduledServerTasksConfig, TEnumNetworkJobAction, TValueDirectoryUpdateJobAction,
                      TOldLicManLicenseRecalcJobAction, TQuilUpdateInstallJobAction, TContainerScheduledRecalcJobAction,
                      THDEscalationJobAction, THDReminderJobAction, TVulnerabilityDefinitionFileDownloadJobAction,
                      TWakeOnLanJobReloadJobAction, TLicManComplianceRecalcJobAction, TContractAutoExtensionJobAction,
                      TLicManTarnCatalogFullComplianceRecalcJobAction, TLicManTarnLicenseUpdateJobAction,
                      TAviraFileDownloadJobAction, TAviraLicenseCheckJobAction, TAgentInstallationRuleCheckJobAction,
                      TQuilUpdateDatabaseStorageJobAction, TvSphereScannerJobAction);

} // namespace quil
