/*
 * Copies and compares the Nelto connection settings field by field; an object of another class
 * passes on no settings and never counts as equal.
 */
#include "datamodel/config/root/NeltoConnection.h"

namespace quil {

void TNeltoConnectionConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TNeltoConnectionConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNeltoConnectionConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TNeltoConnectionConfig);

} // namespace quil
