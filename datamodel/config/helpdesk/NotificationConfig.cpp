#include "datamodel/config/helpdesk/NotificationConfig.h"

#include "datamodel/config/helpdesk/HelpdeskConsts.h"

namespace quil {

TNotificationConfig::TNotificationConfig() {
  RegisterConfigList(FInternalMailTemplates);
  RegisterConfigList(FExternalMailTemplates);
  InitMailTemplates(FInternalMailTemplates);
  InitMailTemplates(FExternalMailTemplates);
}

void TNotificationConfig::InitMailTemplates(TEmailTemplateList& AList) {
  for (std::size_t i = 0; i < CNotifyEventTypeCount; ++i) AList.Emplace();
}

void TNotificationConfig::EndUpdate() {
  if (FUpdateCount == 1) {
    // still inside the update, so that the additions mark nothing
    for (auto* LList : {&FInternalMailTemplates, &FExternalMailTemplates})
      while (LList->Count() < CNotifyEventTypeCount) LList->Emplace();
  }
  inherited::EndUpdate();
}

void TNotificationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  UpdateTemplateList(LSource->FInternalMailTemplates, FInternalMailTemplates);
  UpdateTemplateList(LSource->FExternalMailTemplates, FExternalMailTemplates);
}

bool TNotificationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNotificationConfig*>(&AObj);
  return LOther && ListsStateEqual(FInternalMailTemplates, LOther->FInternalMailTemplates) &&
         ListsStateEqual(FExternalMailTemplates, LOther->FExternalMailTemplates);
}

QUIL_DEFINE_CLASSES(TNotificationConfig);

} // namespace quil
