// Helpdesk sections and the records they hold.
#include "datamodel/config/helpdesk/Helpdesk.h"

namespace quil {

// Makes these classes known by name, so that a stored class name can be turned back into an
// object; the base action class is listed beside its five kinds.
QUIL_REGISTER_CLASSES(THelpdeskConfig, THDEmailConfig, TEmailTemplate, TNotificationConfig, TEscalationConfig,
                      TWorktimeConfig, THDEscalationData, THDEscalationLevelData, THDBaseEscLevelActionData,
                      THDEscLevelNotifyAssigneeActionData, THDEscLevelMailToActionData,
                      THDEscLevelSetPriorityToActionData, THDEscLevelNotifyUserActionData,
                      THDEscLevelNotifyGroupActionData);

} // namespace quil
