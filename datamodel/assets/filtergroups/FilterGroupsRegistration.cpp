// Filter trees and condition records, recreated from stored class names.
#include "datamodel/assets/filtergroups/FilterGroups.h"

namespace quil {

QUIL_REGISTER_CLASSES(TFilterItem, TFilterGroup, TQueryFilterGroup, TQueryFilterItem, TQueryFilterItemContainer,
                      TQueryFilter);

} // namespace quil
