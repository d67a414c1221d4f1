/*
 * Joins the helpdesk's child sections and plain settings into one configuration that is copied and
 * compared as a whole. The constructor makes the child sections known to the base class, while the
 * plain settings need no such step. Assign and IsStateEqualTo cover the same thirteen members,
 * five plain settings and eight child sections.
 */
#include "datamodel/config/helpdesk/Helpdesk.h"

namespace quil {

THelpdeskConfig::THelpdeskConfig() {
  // A further child section needs a line here and one each in Assign and IsStateEqualTo, otherwise
  // copies and comparisons pass over it.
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
  auto source = OtherOfClass(*this, ASource);
  // When the source yields no object of this class, the settings and child sections keep their
  // values; only the inherited part has run by then.
  if (!source)
    return;
  FIsTimeFrameRequiredToCloseTicket = source->FIsTimeFrameRequiredToCloseTicket;
  FIsTimeTrackingEnabled = source->FIsTimeTrackingEnabled;
  FIsTimeTrackingDefaultEnabled = source->FIsTimeTrackingDefaultEnabled;
  FTicketAttachmentMaxSize = source->FTicketAttachmentMaxSize;
  FResolutionsConfig.Assign(source->FResolutionsConfig);
  FEMailConfig.Assign(source->FEMailConfig);
  FEscalationConfig.Assign(source->FEscalationConfig);
  FNotificationConfig.Assign(source->FNotificationConfig);
  FOptionalFieldsConfig.Assign(source->FOptionalFieldsConfig);
  FTextModuleConfig.Assign(source->FTextModuleConfig);
  FDefaultSendCommentPerMail = source->FDefaultSendCommentPerMail;
  FRulesConfig.Assign(source->FRulesConfig);
  FCategoryConfig.Assign(source->FCategoryConfig);
}

bool THelpdeskConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THelpdeskConfig*>(&AObj);
  // An object of another class gives a null pointer and so counts as different. The first four
  // settings are cheap to compare and can settle the result before a child section is walked.
  return other && FIsTimeTrackingEnabled == other->FIsTimeTrackingEnabled &&
         FIsTimeTrackingDefaultEnabled == other->FIsTimeTrackingDefaultEnabled &&
         FIsTimeFrameRequiredToCloseTicket == other->FIsTimeFrameRequiredToCloseTicket &&
         FTicketAttachmentMaxSize == other->FTicketAttachmentMaxSize &&
         FResolutionsConfig.IsStateEqualTo(other->FResolutionsConfig) &&
         FEMailConfig.IsStateEqualTo(other->FEMailConfig) &&
         FEscalationConfig.IsStateEqualTo(other->FEscalationConfig) &&
         FNotificationConfig.IsStateEqualTo(other->FNotificationConfig) &&
         FOptionalFieldsConfig.IsStateEqualTo(other->FOptionalFieldsConfig) &&
         FTextModuleConfig.IsStateEqualTo(other->FTextModuleConfig) &&
         FDefaultSendCommentPerMail == other->FDefaultSendCommentPerMail &&
         FRulesConfig.IsStateEqualTo(other->FRulesConfig) && FCategoryConfig.IsStateEqualTo(other->FCategoryConfig);
}

QUIL_DEFINE_CLASSES(THelpdeskConfig);

} // namespace quil
