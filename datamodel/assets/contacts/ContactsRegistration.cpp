// Contact records that readers recreate from a stored class name.
#include "datamodel/assets/contacts/Contacts.h"

namespace quil {

QUIL_REGISTER_CLASSES(TCustomContactClientLink, TContactClientLink, TClientContactLink, TContact, TContactImport,
                      TContactHistory);

} // namespace quil
