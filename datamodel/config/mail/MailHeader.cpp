#include "datamodel/config/mail/MailHeader.h"

#include "core/lists/CollectionUpdater.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "platform/rtl/Guid.h"

namespace quil {

TMailHeader::TMailHeader() {
  using enum TMailParticipantType;
  FFrom.SetID(NewGuidString());
  FFrom.SetParticipantType(mptSender);
  FSender.SetID(NewGuidString());
  FSender.SetParticipantType(mptSenderOfMessage);
  FReadConfirmationRecipient.SetID(NewGuidString());
  FReadConfirmationRecipient.SetParticipantType(mptReadConfirmationRecipient);
}

void TMailHeader::SetID(const std::string& AValue) {
  if (AValue == FID) return;
  FID = AValue;
  FHashCode = 0;
  SetAction(TElementAction::eaEdit);
  DoChanged(this);
  for (TMailParticipant* LParticipant : {&FFrom, &FSender, &FReadConfirmationRecipient}) LParticipant->SetMailId(FID);
  for (const TMailParticipantList* LList : {&FReceipients, &FCC, &FBCC, &FReplyTo})
    for (TMailParticipant* LParticipant : *LList) LParticipant->SetMailId(FID);
}

void TMailHeader::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FMessageID = LSource->FMessageID;
  FDate = LSource->FDate;
  FFrom.Assign(LSource->FFrom);
  FSender.Assign(LSource->FSender);
  FReadConfirmationRecipient.Assign(LSource->FReadConfirmationRecipient);
  TCollectionUpdater<TMailParticipant> LUpdater(AllUpdateActions);
  LUpdater.UpdateList(LSource->FReceipients, FReceipients);
  LUpdater.UpdateList(LSource->FCC, FCC);
  LUpdater.UpdateList(LSource->FBCC, FBCC);
  LUpdater.UpdateList(LSource->FReplyTo, FReplyTo);
  FSubject = LSource->FSubject;
  FMailboxID = LSource->FMailboxID;
  FUID = LSource->FUID;
}

bool TMailHeader::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMailHeader*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther) && FFrom.IsStateEqualTo(LOther->FFrom) &&
         FSender.IsStateEqualTo(LOther->FSender) &&
         FReadConfirmationRecipient.IsStateEqualTo(LOther->FReadConfirmationRecipient) &&
         ListsStateEqual(FReceipients, LOther->FReceipients) && ListsStateEqual(FCC, LOther->FCC) &&
         ListsStateEqual(FBCC, LOther->FBCC) && ListsStateEqual(FReplyTo, LOther->FReplyTo);
}

QUIL_DEFINE_CLASSES(TMailHeader);

} // namespace quil
