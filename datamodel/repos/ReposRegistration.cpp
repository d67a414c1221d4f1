// Records of a distributed file repository that readers recreate from a stored class name.
#include "datamodel/repos/DistribFileRepo.h"

namespace quil {

QUIL_REGISTER_CLASSES(TDistribFileRepo, TDistribFileRepoConfig, TDistribFileRepoItem, TDistribFileRepoStatus,
                      TDistribFileRepoSyncTimeFrame);

} // namespace quil
