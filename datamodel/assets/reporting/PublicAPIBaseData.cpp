/*
 * Holds the class definition macro for the otherwise empty base TPublicAPIBaseData.
 */
#include "datamodel/assets/reporting/PublicAPIBaseData.h"

namespace quil {

QUIL_DEFINE_CLASSES(TPublicAPIBaseData);

} // namespace quil
