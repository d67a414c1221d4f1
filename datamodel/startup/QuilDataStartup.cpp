#include "datamodel/config/QuilDataStartup.h"

#include "datamodel/config/DistribFileRepo.h"

namespace quil {

// Registered when the library is loaded (before the registry's first lookup) and unregistered
// when it is unloaded. Records of the library that are re-created by class name join this line.
QUIL_REGISTER_CLASSES(TDistribFileRepo, TDistribFileRepoConfig, TDistribFileRepoItem, TDistribFileRepoStatus,
                      TDistribFileRepoSyncTimeFrame);

// On Windows the library also keeps the system's text-services library loaded while it is
// loaded, for the text input of the forms that show the records. This system has no such
// library and the records need none: there is nothing to load or free.

} // namespace quil
