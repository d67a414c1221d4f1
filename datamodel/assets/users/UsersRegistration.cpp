// User-management records that readers recreate from a stored class name.
#include "datamodel/assets/users/QuilUsers.h"

namespace quil {

QUIL_REGISTER_CLASSES(TAdObjectInfo, TCustomRightElement, TRightItem, TRightAssignment, TImmutableRightAssignment,
                      TADGroupMapping, TQuilGroup, TQuilUserOverview, TQuilUser, TActiveDirectoryQuilUser);

} // namespace quil
