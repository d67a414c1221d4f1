/*
 * Tracks edits to a mail template's body and brings one template list in line with another. A
 * change of the body calls BodyChanged, which compares the text with FBodyText and marks the
 * template edited only when it differs. While an update is pending that comparison is skipped, and
 * the end of the outermost update takes the current text as the new reference.
 */
#include "datamodel/config/helpdesk/EmailTemplate.h"

#include <unordered_set>

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TEmailTemplate::TEmailTemplate() {
  FBody.SetOnChange([this](TStringList&) { BodyChanged(); });
}

void TEmailTemplate::BodyChanged() {
  if (IsUpdatePending())
    return;
  std::string text = FBody.GetText();
  if (text != FBodyText)
    SetAction(TElementAction::eaEdit);
  FBodyText = std::move(text);
}

void TEmailTemplate::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void TEmailTemplate::EndUpdate() {
  inherited::EndUpdate();
  if (!IsUpdatePending())
    FBodyText = FBody.GetText();
}

void TEmailTemplate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Keeps BodyChanged quiet during the copy; when the outermost update closes, EndUpdate remembers
  // the copied text.
  TUpdateScope update(*this);
  FBody.Assign(source->FBody);
}

bool TEmailTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TEmailTemplate*>(&AObj);
  return other && GetName() == other->GetName() && FBody.GetText() == other->FBody.GetText();
}

namespace {

bool HasDistinctIds(const TEmailTemplateList& AList) {
  std::unordered_set<std::string> ids;
  // Upper-casing makes "{ab}" and "{AB}" duplicates; an empty list passes.
  for (const TEmailTemplate* templateItem : AList)
    if (templateItem->GetID().empty() || !ids.insert(UpperCase(templateItem->GetID())).second)
      return false;
  return true;
}

} // namespace

void UpdateTemplateList(const TEmailTemplateList& ASource, TEmailTemplateList& ATarget) {
  if (&ASource == &ATarget)
    return;
  if (HasDistinctIds(ASource) && HasDistinctIds(ATarget)) {
    TCollectionUpdater<TEmailTemplate>::UpdateSingleList(ASource, ATarget, AllUpdateActions);
    return;
  }
  // With 3 templates in the source and 5 in the target, indexes 4 and 3 go, and 0 to 2 are then
  // assigned in place.
  while (ATarget.Count() > ASource.Count())
    ATarget.Delete(ATarget.Count() - 1);
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    if (i < ATarget.Count())
      ATarget[i]->Assign(*ASource[i]);
    else
      ATarget.Add(std::unique_ptr<TEmailTemplate>(static_cast<TEmailTemplate*>(ASource[i]->Clone().release())));
  }
}

QUIL_DEFINE_CLASSES(TEmailTemplate);

} // namespace quil
