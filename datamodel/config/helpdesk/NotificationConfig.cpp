/*
 * Keeps an internal and an external list of mail templates long enough for a ticket event's
 * ordinal to serve as an index into either. The constructor fills both lists, and EndUpdate fills
 * up whichever a read left short.
 */
#include "datamodel/config/helpdesk/NotificationConfig.h"

#include "datamodel/config/helpdesk/HelpdeskConsts.h"

namespace quil {

TNotificationConfig::TNotificationConfig() {
  // Both lists are registered before they are filled, so the additions already count as changes of
  // the section.
  RegisterConfigList(FInternalMailTemplates);
  RegisterConfigList(FExternalMailTemplates);
  InitMailTemplates(FInternalMailTemplates);
  InitMailTemplates(FExternalMailTemplates);
}

void TNotificationConfig::InitMailTemplates(TEmailTemplateList& AList) {
  for (std::size_t i = 0; i < CNotifyEventTypeCount; ++i)
    AList.Emplace();
}

void TNotificationConfig::EndUpdate() {
  // A count of 1 means the outermost update is ending; nested ends add nothing. With nine events,
  // a list read with seven templates gets positions 7 and 8.
  if (FUpdateCount == 1) {
    // still inside the update, so that the additions mark nothing
    for (auto* list : {&FInternalMailTemplates, &FExternalMailTemplates})
      while (list->Count() < CNotifyEventTypeCount)
        list->Emplace();
  }
  inherited::EndUpdate();
}

void TNotificationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  UpdateTemplateList(source->FInternalMailTemplates, FInternalMailTemplates);
  UpdateTemplateList(source->FExternalMailTemplates, FExternalMailTemplates);
}

bool TNotificationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNotificationConfig*>(&AObj);
  return other && ListsStateEqual(FInternalMailTemplates, other->FInternalMailTemplates) &&
         ListsStateEqual(FExternalMailTemplates, other->FExternalMailTemplates);
}

QUIL_DEFINE_CLASSES(TNotificationConfig);

} // namespace quil
