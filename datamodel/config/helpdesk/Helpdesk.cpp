#include "datamodel/config/helpdesk/Helpdesk.h"

namespace quil {

THelpdeskConfig::THelpdeskConfig() {
  RegisterChildConfig(FResolutionsConfig);
  RegisterChildConfig(FEMailConfig);
  RegisterChildConfig(FEscalationConfig);
  RegisterChildConfig(FNotificationConfig);
  RegisterChildConfig(FOptionalFieldsConfig);
  RegisterChildConfig(FTextModuleConfig);
  RegisterChildConfig(FRulesConfig);
  RegisterChildConfig(FCategoryConfig);
}

void THelpdeskConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FIsTimeFrameRequiredToCloseTicket = LSource->FIsTimeFrameRequiredToCloseTicket;
  FIsTimeTrackingEnabled = LSource->FIsTimeTrackingEnabled;
  FIsTimeTrackingDefaultEnabled = LSource->FIsTimeTrackingDefaultEnabled;
  FTicketAttachmentMaxSize = LSource->FTicketAttachmentMaxSize;
  FResolutionsConfig.Assign(LSource->FResolutionsConfig);
  FEMailConfig.Assign(LSource->FEMailConfig);
  FEscalationConfig.Assign(LSource->FEscalationConfig);
  FNotificationConfig.Assign(LSource->FNotificationConfig);
  FOptionalFieldsConfig.Assign(LSource->FOptionalFieldsConfig);
  FTextModuleConfig.Assign(LSource->FTextModuleConfig);
  FDefaultSendCommentPerMail = LSource->FDefaultSendCommentPerMail;
  FRulesConfig.Assign(LSource->FRulesConfig);
  FCategoryConfig.Assign(LSource->FCategoryConfig);
}

bool THelpdeskConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THelpdeskConfig*>(&AObj);
  return LOther && FIsTimeTrackingEnabled == LOther->FIsTimeTrackingEnabled &&
         FIsTimeTrackingDefaultEnabled == LOther->FIsTimeTrackingDefaultEnabled &&
         FIsTimeFrameRequiredToCloseTicket == LOther->FIsTimeFrameRequiredToCloseTicket &&
         FTicketAttachmentMaxSize == LOther->FTicketAttachmentMaxSize &&
         FResolutionsConfig.IsStateEqualTo(LOther->FResolutionsConfig) &&
         FEMailConfig.IsStateEqualTo(LOther->FEMailConfig) &&
         FEscalationConfig.IsStateEqualTo(LOther->FEscalationConfig) &&
         FNotificationConfig.IsStateEqualTo(LOther->FNotificationConfig) &&
         FOptionalFieldsConfig.IsStateEqualTo(LOther->FOptionalFieldsConfig) &&
         FTextModuleConfig.IsStateEqualTo(LOther->FTextModuleConfig) &&
         FDefaultSendCommentPerMail == LOther->FDefaultSendCommentPerMail &&
         FRulesConfig.IsStateEqualTo(LOther->FRulesConfig) && FCategoryConfig.IsStateEqualTo(LOther->FCategoryConfig);
}

QUIL_DEFINE_CLASSES(THelpdeskConfig);

} // namespace quil
