// Console records that readers recreate from a stored class name; the job action among them,
// so that a job naming it is read back with its action.
#include "datamodel/assets/consolerecords/ClientMasterData.h"
#include "datamodel/assets/consolerecords/ConsoleRecords.h"

namespace quil {

QUIL_REGISTER_CLASSES(TClientMasterData, TActionDirectoryItem, TChildLogItem, TJobCollectionJobAction, TADDomain);

} // namespace quil
