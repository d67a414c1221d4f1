// Addressees are read back from lists of their abstract base, so each kind is found by name.
#include "model/inventory/AddresseeCollection.h"

namespace quil {

QUIL_REGISTER_CLASSES(TQuilGroupAddressee, TEMailAddressee, TContactAddressee, TAddresseeCollection);

} // namespace quil
