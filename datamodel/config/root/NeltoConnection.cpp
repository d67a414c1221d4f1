#include "datamodel/config/root/NeltoConnection.h"

namespace quil {

void TNeltoConnectionConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TNeltoConnectionConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNeltoConnectionConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(TNeltoConnectionConfig);

} // namespace quil
