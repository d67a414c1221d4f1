#pragma once
// The escalation section of the helpdesk: the escalation definitions, the five escalation mail
// templates with their fixed IDs and the weekly working hours.

#include <string_view>

#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/helpdesk/EmailTemplate.h"
#include "datamodel/config/helpdesk/HelpdeskEscalation.h"
#include "datamodel/config/helpdesk/HelpdeskWorktime.h"

namespace quil {

class TEscalationConfig : public TCustomQuilConfig {
  QUIL_RECORD(TEscalationConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(THDEscalationList, Escalations, (true), Mapping{});
  QUIL_OBJECT(TEmailTemplateList, MailTemplates, (true), Mapping{});
  QUIL_OBJECT(TWorktimeConfig, Worktime, (), Mapping{});

public:
  // Leaves construction edited: the templates are added to the registered list.
  TEscalationConfig();

  void Assign(const TObject& ASource) override;
  // Escalations and templates position by position, and the working hours.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Also resets every escalation (with its levels and filters), template and the working hours.
  void ResetAction() override;

  // The first escalation whose ID equals AId ignoring case.
  bool TryGetEscalation(std::string_view AId, THDEscalationData*& AOutput) const;
  // Appends the five templates with the fixed escalation template IDs.
  static void InitMailTemplates(TEmailTemplateList& AList);
};

} // namespace quil
