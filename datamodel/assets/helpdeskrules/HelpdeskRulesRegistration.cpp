// Rule actions that a rule's action list recreates from a stored class name.
#include "datamodel/assets/helpdeskrules/HDRuleActions.h"

namespace quil {

QUIL_REGISTER_CLASSES(THDRuleActionChangeAssigneeData, THDRuleActionChangeCategoryData,
                      THDRuleActionChangeBuisnessImpactData, THDRuleActionChangeStateData,
                      THDRuleActionChangeResolutionData, THDRuleActionChangePriorityData, THDRuleActionSendEmailData,
                      THDRuleActionSendEmailTemplateRecipients, THDRuleActionSendEmailTemplateData);

} // namespace quil
