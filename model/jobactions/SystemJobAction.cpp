/*
 * Passes the system actions, their two base classes included, to one QUIL_DEFINE_CLASSES list.
 */
#include "model/jobactions/SystemJobAction.h"

namespace quil {

QUIL_DEFINE_CLASSES(TSystemJobAction, TForceUpdateJobAction, TAgentUninstallationJobAction, TMachinePowerJobAction,
                    TRebootMachineJobAction, TShutdownMachineJobAction, TLogoffUserJobAction);

} // namespace quil
