/*
 * Supplies the macro-generated definitions of the temporary-ID request and response classes.
 */
#include "service/core/UpdateTempIdDataTransfer.h"

namespace quil {

QUIL_DEFINE_CLASSES(TUpdateTempIdRequest, TUpdateTempIdResponse);

} // namespace quil
