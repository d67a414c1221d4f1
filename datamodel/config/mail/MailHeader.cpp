/*
 * Keeps a mail's participants tied to its header. Construction gives the three single participants
 * their roles, and SetID hands the mail's ID on to them and to the members of the four lists.
 * Copying and comparing also go down into the participants, so a header is treated as one unit
 * with the people it names.
 */
#include "datamodel/config/mail/MailHeader.h"

#include "core/lists/CollectionUpdater.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "platform/rtl/Guid.h"

namespace quil {

TMailHeader::TMailHeader() {
  using enum TMailParticipantType;
  // ParticipantId is the key of a participant record, so the three participants built into the
  // header each need an ID of their own.
  FFrom.SetID(NewGuidString());
  FFrom.SetParticipantType(mptSender);
  FSender.SetID(NewGuidString());
  FSender.SetParticipantType(mptSenderOfMessage);
  FReadConfirmationRecipient.SetID(NewGuidString());
  FReadConfirmationRecipient.SetParticipantType(mptReadConfirmationRecipient);
}

void TMailHeader::SetID(const std::string& AValue) {
  // Setting the same ID again stops here and does not reach the participants. One added to a list
  // after the ID was set keeps the MailId it came with.
  if (AValue == FID)
    return;
  FID = AValue;
  FHashCode = 0;
  SetAction(TElementAction::eaEdit);
  DoChanged(this);
  for (TMailParticipant* participant : {&FFrom, &FSender, &FReadConfirmationRecipient})
    participant->SetMailId(FID);
  for (const TMailParticipantList* list : {&FReceipients, &FCC, &FBCC, &FReplyTo})
    for (TMailParticipant* participant : *list)
      participant->SetMailId(FID);
}

void TMailHeader::Assign(const TObject& ASource) {
  // Stops before the participant lists would be updated from themselves.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FMessageID = source->FMessageID;
  FDate = source->FDate;
  FFrom.Assign(source->FFrom);
  FSender.Assign(source->FSender);
  FReadConfirmationRecipient.Assign(source->FReadConfirmationRecipient);
  TCollectionUpdater<TMailParticipant> updater(AllUpdateActions);
  updater.UpdateList(source->FReceipients, FReceipients);
  updater.UpdateList(source->FCC, FCC);
  updater.UpdateList(source->FBCC, FBCC);
  updater.UpdateList(source->FReplyTo, FReplyTo);
  FSubject = source->FSubject;
  FMailboxID = source->FMailboxID;
  FUID = source->FUID;
}

bool TMailHeader::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMailHeader*>(&AObj);
  // Plain fields come first, so a difference there ends the comparison before any list is walked.
  return other && DeclaredFieldsEqual(*other) && FFrom.IsStateEqualTo(other->FFrom) &&
         FSender.IsStateEqualTo(other->FSender) &&
         FReadConfirmationRecipient.IsStateEqualTo(other->FReadConfirmationRecipient) &&
         ListsStateEqual(FReceipients, other->FReceipients) && ListsStateEqual(FCC, other->FCC) &&
         ListsStateEqual(FBCC, other->FBCC) && ListsStateEqual(FReplyTo, other->FReplyTo);
}

QUIL_DEFINE_CLASSES(TMailHeader);

} // namespace quil
