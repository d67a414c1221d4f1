/*
 * Expands the class definitions for the two bulk selection records.
 */
#include "core/validation/BulkModificationSelection.h"

namespace quil {

QUIL_DEFINE_CLASSES(TBulkModificationSelection, TPropertyBulkModificationSelection);

} // namespace quil
