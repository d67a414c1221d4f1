#include "datamodel/config/mail/Mail.h"

#include <algorithm>

#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

namespace {

// Whether anything but spaces and control characters is left.
bool HasText(std::string_view AText) {
  return std::any_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
}

std::unique_ptr<TMailParticipant> CloneParticipant(const TMailParticipant& AParticipant) {
  return std::unique_ptr<TMailParticipant>(static_cast<TMailParticipant*>(AParticipant.Clone().release()));
}

} // namespace

void TMail::SetTextPlain(const std::string& AValue) {
  FHasPlainText = HasText(AValue);
  if (AValue == FTextPlain) return;
  FTextPlain = AValue;
  SetAction(TElementAction::eaEdit);
}

void TMail::SetTextHtml(const std::string& AValue) {
  FHasHtmlText = HasText(AValue);
  if (AValue == FTextHtml) return;
  FTextHtml = AValue;
  SetAction(TElementAction::eaEdit);
}

void TMail::BeginUpdate() {
  inherited::BeginUpdate();
  FHeader.BeginUpdate();
}

void TMail::EndUpdate() {
  inherited::EndUpdate();
  FHeader.EndUpdate();
}

void TMail::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LHeader = dynamic_cast<const TMailHeader*>(&ASource)) {
    FHeader.Assign(*LHeader);
    return;
  }
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  SetTextPlain(LSource->FTextPlain);
  SetTextHtml(LSource->FTextHtml);
  FHeader.Assign(LSource->FHeader);
  TCollectionUpdater<TCustomMailAttachment>::UpdateSingleList(LSource->FAttachments, FAttachments, AllUpdateActions);
  FCategory = LSource->FCategory;
}

bool TMail::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMail*>(&AObj);
  return LOther && FTextPlain == LOther->FTextPlain && FTextHtml == LOther->FTextHtml &&
         FCategory == LOther->FCategory && FHeader.IsStateEqualTo(LOther->FHeader) &&
         ListsStateEqual(FAttachments, LOther->FAttachments);
}

void TMail::MailSendFailedNotification() {
  for (auto* LAttachment : FAttachments) LAttachment->MailSendFailedNotification();
}

void AssignParticipantToMail(const TMailParticipant& AParticipant, TMail& AMail) {
  using enum TMailParticipantType;
  switch (AParticipant.GetParticipantType()) {
  case mptSender: AMail.GetFrom().Assign(AParticipant); break;
  case mptRecipient: AMail.GetReceipients().Add(CloneParticipant(AParticipant)); break;
  case mptCarbonCopy: AMail.GetCC().Add(CloneParticipant(AParticipant)); break;
  case mptBlindCarbonCopy: AMail.GetBCC().Add(CloneParticipant(AParticipant)); break;
  case mptReplyTo: AMail.GetReplyTo().Add(CloneParticipant(AParticipant)); break;
  case mptSenderOfMessage: AMail.GetSender().Assign(AParticipant); break;
  case mptReadConfirmationRecipient: AMail.GetReadConfirmationRecipient().Assign(AParticipant); break;
  default:
    UlvexLogger()->LogWarning("Could not add \"%s <%s>\" because the ParticipantType is unknown!",
                              AParticipant.GetName(), AParticipant.GetAddress());
    break;
  }
}

QUIL_DEFINE_CLASSES(TMail);

} // namespace quil
