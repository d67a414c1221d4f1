#pragma once
// The helpdesk section: ticket time tracking, the attachment size limit and the child sections
// for mail settings, escalations, notification templates, rules, categories, resolutions,
// optional fields and text modules.
//
// The child sections are registered in this order: resolutions, e-mail, escalation,
// notification, optional fields, text modules, rules, categories. Assign and IsStateEqualTo
// take them in the same order, with DefaultSendCommentPerMail between the text modules and the
// rules.

#include <cstdint>

#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/helpdesk/EscalationConfig.h"
#include "datamodel/config/helpdesk/HelpdeskEMail.h"
#include "datamodel/config/helpdesk/NotificationConfig.h"
#include "datamodel/config/helpdeskdata/HelpdeskLists.h"
#include "datamodel/config/helpdeskdata/HelpdeskRules.h"

namespace quil {

class THelpdeskConfig : public TCustomQuilConfig {
  QUIL_RECORD(THelpdeskConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TCategoryConfig, CategoryConfig, (), Mapping{});
  QUIL_OBJECT(TResolutionsConfig, ResolutionsConfig, (), Mapping{});
  QUIL_PROPERTY(bool, IsTimeTrackingEnabled, false, Mapping{});
  QUIL_PROPERTY(bool, IsTimeTrackingDefaultEnabled, false, Mapping{});
  QUIL_PROPERTY(bool, IsTimeFrameRequiredToCloseTicket, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, TicketAttachmentMaxSize, 0, Mapping{});
  QUIL_OBJECT(THDEmailConfig, EMailConfig, (), Mapping{});
  QUIL_OBJECT(TEscalationConfig, EscalationConfig, (), Mapping{});
  QUIL_OBJECT(TNotificationConfig, NotificationConfig, (), Mapping{});
  QUIL_OBJECT(TOptionalFieldsConfig, OptionalFieldsConfig, (), Mapping{});
  QUIL_OBJECT(TTextModuleConfig, TextModuleConfig, (), Mapping{});
  QUIL_PROPERTY(bool, DefaultSendCommentPerMail, false, Mapping{});
  QUIL_OBJECT(TRulesConfig, RulesConfig, (), Mapping{});

public:
  THelpdeskConfig();

  // The settings directly, the child sections through their own Assign.
  void Assign(const TObject& ASource) override;
  // The settings and every child section, stopping at the first difference.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
