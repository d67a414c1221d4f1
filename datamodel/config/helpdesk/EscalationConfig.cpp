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
  for (std::string_view LId : CEscalationMailTemplateIds) {
    auto LTemplate = std::make_unique<TEmailTemplate>();
    LTemplate->SetID(std::string(LId));
    AList.Add(std::move(LTemplate));
  }
}

void TEscalationConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  TCollectionUpdater<THDEscalationData>::UpdateSingleList(LSource->FEscalations, FEscalations, AllUpdateActions);
  UpdateTemplateList(LSource->FMailTemplates, FMailTemplates);
  FWorktime.Assign(LSource->FWorktime);
}

bool TEscalationConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TEscalationConfig*>(&AObj);
  return LOther && ListsStateEqual(FEscalations, LOther->FEscalations) &&
         ListsStateEqual(FMailTemplates, LOther->FMailTemplates) && FWorktime.IsStateEqualTo(LOther->FWorktime);
}

void TEscalationConfig::ResetAction() {
  inherited::ResetAction();
  for (auto* LEscalation : FEscalations) LEscalation->ResetAction();
  for (auto* LTemplate : FMailTemplates) LTemplate->ResetAction();
  FWorktime.ResetAction();
}

bool TEscalationConfig::TryGetEscalation(std::string_view AId, THDEscalationData*& AOutput) const {
  for (auto* LEscalation : FEscalations)
    if (SameText(LEscalation->GetID(), AId)) {
      AOutput = LEscalation;
      return true;
    }
  return false;
}

QUIL_DEFINE_CLASSES(TEscalationConfig);

} // namespace quil
