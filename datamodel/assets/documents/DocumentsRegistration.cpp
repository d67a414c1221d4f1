// Document records that readers recreate from a stored class name.
#include "datamodel/assets/documents/Documents.h"

namespace quil {

QUIL_REGISTER_CLASSES(TDocumentData, TDocumentLink, TWebInterfaceDocumentLink, TDocumentLinkItem);

} // namespace quil
