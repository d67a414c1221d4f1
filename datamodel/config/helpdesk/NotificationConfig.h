#pragma once
// The notification mail templates of the helpdesk: one internal and one external template for
// each ticket event, at the position of the event's ordinal.

#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/helpdesk/EmailTemplate.h"

namespace quil {

class TNotificationConfig : public TCustomQuilConfig {
  QUIL_RECORD(TNotificationConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TEmailTemplateList, InternalMailTemplates, (true), Mapping{});
  QUIL_OBJECT(TEmailTemplateList, ExternalMailTemplates, (true), Mapping{});

public:
  // Nine empty templates without IDs in each list; the section leaves construction edited,
  // since they are added to the registered lists.
  TNotificationConfig();

  // A list read from a document with fewer templates than ticket events gets empty ones
  // appended, so that every event has its template.
  void EndUpdate() override;
  void Assign(const TObject& ASource) override;
  // Both lists position by position.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  // Appends one empty template for each ticket event.
  static void InitMailTemplates(TEmailTemplateList& AList);
};

} // namespace quil
