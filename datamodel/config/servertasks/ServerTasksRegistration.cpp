// The section of the server's scheduled tasks.
#include "datamodel/config/servertasks/ScheduledServerTasks.h"

namespace quil {

QUIL_REGISTER_CLASSES(TScheduledServerTasksConfig);

} // namespace quil
