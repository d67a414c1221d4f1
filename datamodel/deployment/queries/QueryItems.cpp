/*
 * Supplies the class definitions behind the record types declared in the header.
 */
#include "datamodel/deployment/queries/QueryItems.h"

namespace quil {

QUIL_DEFINE_CLASSES(TQueryBaseData, TDisplayFieldData, TCustomQueryItem, TQueryFieldData);

} // namespace quil
