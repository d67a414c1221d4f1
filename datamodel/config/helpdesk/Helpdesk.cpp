#include "datamodel/config/helpdesk/Helpdesk.h"

namespace quil {

THelpdeskConfig::THelpdeskConfig() {
  // resolutions
  RegisterChildConfig(FEMailConfig);
  RegisterChildConfig(FEscalationConfig);
  RegisterChildConfig(FNotificationConfig);
  // optional fields, text modules, rules, categories
}

void THelpdeskConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FIsTimeFrameRequiredToCloseTicket = LSource->FIsTimeFrameRequiredToCloseTicket;
  FIsTimeTrackingEnabled = LSource->FIsTimeTrackingEnabled;
  FIsTimeTrackingDefaultEnabled = LSource->FIsTimeTrackingDefaultEnabled;
  FTicketAttachmentMaxSize = LSource->FTicketAttachmentMaxSize;
  // resolutions
  FEMailConfig.Assign(LSource->FEMailConfig);
  FEscalationConfig.Assign(LSource->FEscalationConfig);
  FNotificationConfig.Assign(LSource->FNotificationConfig);
  // optional fields, text modules
  FDefaultSendCommentPerMail = LSource->FDefaultSendCommentPerMail;
  // rules, categories
}

bool THelpdeskConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THelpdeskConfig*>(&AObj);
  return LOther && FIsTimeTrackingEnabled == LOther->FIsTimeTrackingEnabled &&
         FIsTimeTrackingDefaultEnabled == LOther->FIsTimeTrackingDefaultEnabled &&
         FIsTimeFrameRequiredToCloseTicket == LOther->FIsTimeFrameRequiredToCloseTicket &&
         FTicketAttachmentMaxSize == LOther->FTicketAttachmentMaxSize &&
         // resolutions
         FEMailConfig.IsStateEqualTo(LOther->FEMailConfig) &&
         FEscalationConfig.IsStateEqualTo(LOther->FEscalationConfig) &&
         FNotificationConfig.IsStateEqualTo(LOther->FNotificationConfig) &&
         // optional fields, text modules
         FDefaultSendCommentPerMail == LOther->FDefaultSendCommentPerMail;
  // then rules, categories
}

} // namespace quil
