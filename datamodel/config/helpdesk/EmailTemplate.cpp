#include "datamodel/config/helpdesk/EmailTemplate.h"

#include <unordered_set>

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

TEmailTemplate::TEmailTemplate() {
  FBody.SetOnChange([this](TStringList&) { BodyChanged(); });
}

void TEmailTemplate::BodyChanged() {
  if (IsUpdatePending()) return;
  std::string LText = FBody.GetText();
  if (LText != FBodyText) SetAction(TElementAction::eaEdit);
  FBodyText = std::move(LText);
}

void TEmailTemplate::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void TEmailTemplate::EndUpdate() {
  inherited::EndUpdate();
  if (!IsUpdatePending()) FBodyText = FBody.GetText();
}

void TEmailTemplate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  TUpdateScope LUpdate(*this);
  FBody.Assign(LSource->FBody);
}

bool TEmailTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TEmailTemplate*>(&AObj);
  return LOther && GetName() == LOther->GetName() && FBody.GetText() == LOther->FBody.GetText();
}

namespace {

bool HasDistinctIds(const TEmailTemplateList& AList) {
  std::unordered_set<std::string> LIds;
  for (const TEmailTemplate* LTemplate : AList)
    if (LTemplate->GetID().empty() || !LIds.insert(UpperCase(LTemplate->GetID())).second) return false;
  return true;
}

} // namespace

void UpdateTemplateList(const TEmailTemplateList& ASource, TEmailTemplateList& ATarget) {
  if (&ASource == &ATarget) return;
  if (HasDistinctIds(ASource) && HasDistinctIds(ATarget)) {
    TCollectionUpdater<TEmailTemplate>::UpdateSingleList(ASource, ATarget, AllUpdateActions);
    return;
  }
  while (ATarget.Count() > ASource.Count()) ATarget.Delete(ATarget.Count() - 1);
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    if (i < ATarget.Count()) ATarget[i]->Assign(*ASource[i]);
    else ATarget.Add(std::unique_ptr<TEmailTemplate>(static_cast<TEmailTemplate*>(ASource[i]->Clone().release())));
  }
}

QUIL_DEFINE_CLASSES(TEmailTemplate);

} // namespace quil
