// Helpdesk rules, categories, resolutions, optional fields and text modules, recreated from a
// stored class name.
#include "datamodel/config/helpdeskdata/HelpdeskLists.h"
#include "datamodel/config/helpdeskdata/HelpdeskRules.h"

namespace quil {

QUIL_REGISTER_CLASSES(THDRuleActionData, THDRuleConditionData, THDRuleData, THDRuleEventData, TRulesConfig, TCategory,
                      TCategoryConfig, TResolution, TResolutionsConfig, TOptionalFieldsConfig, TTextModule,
                      TTextModuleConfig);

} // namespace quil
