// Job actions that readers recreate from a stored class name.
#include "model/jobactions/AgentPushJobAction.h"
#include "model/jobactions/CCJobAction.h"
#include "model/jobactions/CleanupJobAction.h"
#include "model/jobactions/ReportJobAction.h"
#include "model/jobactions/ScannerJobAction.h"
#include "model/jobactions/SendJobAction.h"
#include "model/jobactions/SystemJobAction.h"
#include "model/jobactions/WakeOnLanJobAction.h"
#include "model/jobactions/WumJobAction.h"

namespace quil {

// A class that readers must recreate by name needs an entry here in addition to its
// QUIL_DEFINE_CLASSES entry. Being defined does not put a class in this list:
// TOfflineScannerFileScannerJobAction is defined beside the other scanners but is not listed. Base
// classes such as TCleanupJobAction are named separately from their descendants.
QUIL_REGISTER_CLASSES(TScannerJobAction, TFileScannerJobAction, TSoftwareScannerJobAction, TAviraScannerJobAction,
                      TSendJobAction, TCCJobAction, TForceUpdateJobAction, TAgentUninstallationJobAction,
                      TRebootMachineJobAction, TShutdownMachineJobAction, TLogoffUserJobAction, TWumJobAction,
                      TCleanupJobAction, TJobLogCleanupJobAction, TClientCommandLogCleanupJobAction,
                      TOrphanedJobTemplatesCleanupJobAction, TWindowsUpdateLogCleanupJobAction,
                      TMailServerCleanupJobAction, TAviraEventsCleanupJobAction, TReportJobAction, TWakeOnLanJobAction,
                      TAgentPushJobAction);

} // namespace quil
