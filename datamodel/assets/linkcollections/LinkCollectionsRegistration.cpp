// Link classes that readers recreate from a stored class name.
#include "datamodel/assets/linkcollections/LinkCollection.h"

namespace quil {

QUIL_REGISTER_CLASSES(TLinkItem, TQuilLinkItem, TLinkCollection);

} // namespace quil
