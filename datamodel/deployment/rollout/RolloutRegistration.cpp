#include "datamodel/deployment/rollout/RolloutRecords.h"

namespace quil {

// The rollout job action is created by its class name when a job arrives.
QUIL_REGISTER_CLASSES(TJobCollectionLink, TRolloutTemplate, TDriver, TDriverPackageLinkDetail, TDriverPackageLink,
                      TDriverPackage, TRolloutStatus, TClientDetailsData, TClientRolloutConfig, TRolloutJobAction,
                      TRolloutTemplateJobAction, TRolloutJobLogItem, TRolloutJobLogDetails);

} // namespace quil
