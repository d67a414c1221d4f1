/*
 * Registers the image, relation, compatibility and status record classes together, so the
 * framework knows them.
 */
#include "datamodel/deployment/osimages/OsImageRecords.h"

namespace quil {

QUIL_REGISTER_CLASSES(TFileRepoRelationItem, TFileRepoRelation, TWimFileEntry, TOperatingSystem, TBootImage,
                      TBootImageCompatibility, TOsdItemFileRepoRelationStatusItem, TOsdItemFileRepoRelationStatus);

} // namespace quil
