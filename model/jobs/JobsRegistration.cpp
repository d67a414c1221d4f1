// Classes of the job model that readers recreate from a stored class name. The start-date
// condition is among them: a stored job holding one must read back.
#include "model/jobs/Job.h"
#include "model/jobs/JobAction.h"
#include "model/jobs/StartConditionFacade.h"
#include "model/jobs/StartConditionStorage.h"
#include "model/jobs/StartConditions.h"
#include "model/jobs/Template.h"

namespace quil {

QUIL_REGISTER_CLASSES(TJobAction, TJob, TTemplate, TStartConditionStorage, TRunOnceConditionStorage,
                      TStartConditionOnStartIntervalStorage, TStartConditionFacade, TStartConditionOnStartUp,
                      TStartConditionOnTimeFrame, TStartConditionOnLogin, TStartConditionOnStartInterval,
                      TStartConditionOnSpecificTime, TStartConditionOnSpecificDate, TStartConditionOnDayOfWeek,
                      TStartConditionOnDayOfMonth, TStartConditionOnShutDown, TStartConditionOnNow,
                      TStartConditionOnStartDate, TStartConditionOnDelay);

} // namespace quil
