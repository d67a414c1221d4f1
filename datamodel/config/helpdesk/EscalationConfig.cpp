/*
 * Builds the escalation section and copies, compares and resets it by handing the work to its two
 * lists and the working hours. The constructor registers these three with the base first and fills
 * the mail templates last, so the list is already registered when the templates arrive.
 */
#include "datamodel/config/helpdesk/EscalationConfig.h"

#include "core/lists/CollectionUpdater.h"
#include "datamodel/config/helpdesk/HelpdeskConsts.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TEscalationConfig::TEscalationConfig() {
  RegisterConfigList(FEscalations);
  RegisterConfigList(FMailTemplates);
  RegisterChildConfig(FWorktime);
  InitMailTemplates(FMailTemplates);
}

void TEscalationConfig::InitMailTemplates(TEmailTemplateList& AList) {
  // The order of the ID array becomes the order of the list, which matters to IsStateEqualTo
  // because it compares by position.
  for (std::string_view id : CEscalationMailTemplateIds) {
    auto templateItem = std::make_unique<TEmailTemplate>();
    templateItem->SetID(std::string(id));
    AList.Add(std::move(templateItem));
  }
}

void TEscalationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  TCollectionUpdater<THDEscalationData>::UpdateSingleList(source->FEscalations, FEscalations, AllUpdateActions);
  UpdateTemplateList(source->FMailTemplates, FMailTemplates);
  FWorktime.Assign(source->FWorktime);
}

bool TEscalationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TEscalationConfig*>(&AObj);
  return other && ListsStateEqual(FEscalations, other->FEscalations) &&
         ListsStateEqual(FMailTemplates, other->FMailTemplates) && FWorktime.IsStateEqualTo(other->FWorktime);
}

void TEscalationConfig::ResetAction() {
  inherited::ResetAction();
  for (auto* escalation : FEscalations)
    escalation->ResetAction();
  for (auto* templateItem : FMailTemplates)
    templateItem->ResetAction();
  FWorktime.ResetAction();
}

bool TEscalationConfig::TryGetEscalation(std::string_view AId, THDEscalationData*& AOutput) const {
  // AOutput is written only on a hit and keeps its former value otherwise; the escalation it
  // points to stays owned by the list.
  for (auto* escalation : FEscalations)
    if (SameText(escalation->GetID(), AId)) {
      AOutput = escalation;
      return true;
    }
  return false;
}

QUIL_DEFINE_CLASSES(TEscalationConfig);

} // namespace quil
