#include "datamodel/config/mail/MailError.h"

namespace quil {

void TMailError::Assign(const TObject& ASource) {
  auto LSource = dynamic_cast<const TMailError*>(&ASource);
  if (!LSource) throw EConvertError::CreateFmt("Cannot assign a {} to a {}", ASource.ClassName(), ClassName());
  if (LSource == this) return;
  inherited::Assign(ASource);
  FMailBox.Assign(LSource->FMailBox);
  AssignDeclaredFields(*LSource);
}

bool TMailError::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMailError*>(&AObj);
  return LOther && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther) &&
         FMailBox.IsStateEqualTo(LOther->FMailBox);
}

QUIL_DEFINE_CLASSES(TMailError);

} // namespace quil
