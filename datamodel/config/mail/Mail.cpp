/*
 * Holds an outgoing mail's texts, attachments and category, and leaves addresses, subject and
 * identifiers to an embedded header. Assign takes over either a whole mail or just a header, and
 * it sends the texts through their setters so that the has-text flags stay in step.
 * AssignParticipantToMail works from outside, filing one participant at a time through the mail's
 * accessors.
 */
#include "datamodel/config/mail/Mail.h"

#include <algorithm>

#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

namespace {

// Whether anything but spaces and control characters is left.
bool HasText(std::string_view AText) {
  // The cast matters where char is signed: the UTF-8 byte 0xC3 would be negative there and fail
  // the test, but as unsigned it is 195 and counts as text. An empty string gives false.
  return std::any_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
}

std::unique_ptr<TMailParticipant> CloneParticipant(const TMailParticipant& AParticipant) {
  // Clone returns its result under a base type, so ownership is released and taken up again as a
  // participant. The static cast relies on Clone making an object of the source's own class.
  return std::unique_ptr<TMailParticipant>(static_cast<TMailParticipant*>(AParticipant.Clone().release()));
}

} // namespace

void TMail::SetTextPlain(const std::string& AValue) {
  FHasPlainText = HasText(AValue);
  if (AValue == FTextPlain)
    return;
  FTextPlain = AValue;
  SetAction(TElementAction::eaEdit);
}

void TMail::SetTextHtml(const std::string& AValue) {
  // Markup counts as text: "<p></p>" sets the flag, and GetText then returns the HTML. With only
  // line breaks and spaces the flag is false and GetText falls back to the plain text.
  FHasHtmlText = HasText(AValue);
  if (AValue == FTextHtml)
    return;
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
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  // A header is handled first and ends the call, so the texts, attachments and category of this
  // mail stay as they were.
  if (auto header = dynamic_cast<const TMailHeader*>(&ASource)) {
    FHeader.Assign(*header);
    return;
  }
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  SetTextPlain(source->FTextPlain);
  SetTextHtml(source->FTextHtml);
  FHeader.Assign(source->FHeader);
  TCollectionUpdater<TCustomMailAttachment>::UpdateSingleList(source->FAttachments, FAttachments, AllUpdateActions);
  FCategory = source->FCategory;
}

bool TMail::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMail*>(&AObj);
  // The has-text flags are left out because the setters derive them from the two texts compared
  // here.
  return other && FTextPlain == other->FTextPlain && FTextHtml == other->FTextHtml && FCategory == other->FCategory &&
         FHeader.IsStateEqualTo(other->FHeader) && ListsStateEqual(FAttachments, other->FAttachments);
}

void TMail::MailSendFailedNotification() {
  for (auto* attachment : FAttachments)
    attachment->MailSendFailedNotification();
}

void AssignParticipantToMail(const TMailParticipant& AParticipant, TMail& AMail) {
  using enum TMailParticipantType;
  switch (AParticipant.GetParticipantType()) {
  case mptSender:
    AMail.GetFrom().Assign(AParticipant);
    break;
  case mptRecipient:
    AMail.GetReceipients().Add(CloneParticipant(AParticipant));
    break;
  case mptCarbonCopy:
    AMail.GetCC().Add(CloneParticipant(AParticipant));
    break;
  case mptBlindCarbonCopy:
    AMail.GetBCC().Add(CloneParticipant(AParticipant));
    break;
  case mptReplyTo:
    AMail.GetReplyTo().Add(CloneParticipant(AParticipant));
    break;
  case mptSenderOfMessage:
    AMail.GetSender().Assign(AParticipant);
    break;
  case mptReadConfirmationRecipient:
    AMail.GetReadConfirmationRecipient().Assign(AParticipant);
    break;
  // A new participant starts as mptUnkown and would end up here, so its type must be set before
  // the call.
  default:
    UlvexLogger()->LogWarning("Could not add \"%s <%s>\" because the ParticipantType is unknown!",
                              AParticipant.GetName(), AParticipant.GetAddress());
    break;
  }
}

QUIL_DEFINE_CLASSES(TMail);

} // namespace quil
