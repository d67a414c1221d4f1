/*
 * Copies and compares mail errors; the mailbox inside each goes through its own Assign and
 * IsStateEqualTo, apart from the declared fields.
 */
#include "datamodel/config/mail/MailError.h"

namespace quil {

void TMailError::Assign(const TObject& ASource) {
  auto source = dynamic_cast<const TMailError*>(&ASource);
  if (!source)
    throw EConvertError::CreateFmt("Cannot assign a {} to a {}", ASource.ClassName(), ClassName());
  if (source == this)
    return;
  inherited::Assign(ASource);
  FMailBox.Assign(source->FMailBox);
  AssignDeclaredFields(*source);
}

bool TMailError::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMailError*>(&AObj);
  // The ID is that of the failed mail, so identical errors of two mails differ.
  return other && GetID() == other->GetID() && DeclaredFieldsEqual(*other) && FMailBox.IsStateEqualTo(other->FMailBox);
}

QUIL_DEFINE_CLASSES(TMailError);

} // namespace quil
