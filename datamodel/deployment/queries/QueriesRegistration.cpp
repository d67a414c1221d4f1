/*
 * Registers the query classes, their field and display records and the filter classes for each
 * value type in one list, so the framework knows them.
 */
#include "datamodel/deployment/queries/QueryData.h"

namespace quil {
QUIL_REGISTER_CLASSES(TQueryBaseData, TDisplayFieldData, TQueryFieldData, TQueryData, THDQueryData,
                      THDDashboardQueryData, TQueryData_Import, TQueryStringFilterData, TQueryDateFilterData,
                      TQueryNumberFilterData, TQueryIPFilterData, TQueryMemoryFilterData, TQueryBooleanFilterClass,
                      TQueryCurrencyFilterData, TQueryMacAddressFilterData, TQuerySoftwareVersionFilterData);
} // namespace quil
