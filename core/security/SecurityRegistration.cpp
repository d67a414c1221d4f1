// Access-control records that readers recreate from a stored class name.
#include "core/security/AclItem.h"
#include "core/security/AclObject.h"

namespace quil {

QUIL_REGISTER_CLASSES(TACLItem, TACLObject);

} // namespace quil
