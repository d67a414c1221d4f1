// Custom-field values and their container, recreated from a stored class name.
#include "datamodel/assets/customvalues/CustomFieldValue.h"

namespace quil {

QUIL_REGISTER_CLASSES(TCustomFieldValueText, TCustomFieldValueFloat, TCustomFieldValueBoolean, TCustomFieldValueInt64,
                      TCustomFieldValueCurrency, TCustomFieldValueContainer);

} // namespace quil
