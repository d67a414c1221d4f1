/*
 * Builds, copies and compares a single participant of a mail.
 */
#include "datamodel/config/mail/MailParticipant.h"

#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

// The address comes before the name, and the first four parameters are all strings, so a call that
// swaps them still compiles.
TMailParticipant::TMailParticipant(const std::string& AParticipantId, const std::string& AMailId,
                                   const std::string& AAddress, const std::string& AName,
                                   TMailParticipantType AParticipantType) {
  FID = AParticipantId;
  FMailId = AMailId;
  FName = AName;
  FAddress = AAddress;
  FParticipantType = AParticipantType;
  SetAction(TElementAction::eaAdd);
}

void TMailParticipant::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TMailParticipant::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMailParticipant*>(&AObj);
  // The name is compared on its own because it is reached through an accessor rather than declared
  // as a field here.
  return other && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TMailParticipant);

} // namespace quil
