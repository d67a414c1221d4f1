/*
 * Notices edits to the two mail signatures and copies or compares the mail settings. Both
 * signature lists report to SignatureChanged, which marks the record edited only when the text
 * differs from the remembered one. During an update it does nothing; the end of the outermost
 * update remembers both texts afresh.
 */
#include "datamodel/config/helpdesk/HelpdeskEMail.h"

#include "core/common/UpdateScope.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

THDEmailConfig::THDEmailConfig() {
  FEmailSignature.SetOnChange([this](TStringList& ASender) { SignatureChanged(ASender); });
  FEmailSignatureHtml.SetOnChange([this](TStringList& ASender) { SignatureChanged(ASender); });
}

void THDEmailConfig::SignatureChanged(TStringList& ASender) {
  if (IsUpdatePending())
    return;
  // The sender's address picks the remembered text; a sender other than the plain signature is
  // taken for the HTML one.
  std::string& cached = &ASender == &FEmailSignature ? FEmailSignatureText : FEmailSignatureHtmlText;
  std::string text = ASender.GetText();
  if (text == cached)
    return;
  SetAction(TElementAction::eaEdit);
  cached = std::move(text);
}

void THDEmailConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void THDEmailConfig::EndUpdate() {
  inherited::EndUpdate();
  if (IsUpdatePending())
    return;
  FEmailSignatureText = FEmailSignature.GetText();
  FEmailSignatureHtmlText = FEmailSignatureHtml.GetText();
}

void THDEmailConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  // Opened before the signatures are replaced, so that SignatureChanged returns early for both of
  // them.
  TUpdateScope update(*this);
  FEmailSignature.Assign(source->FEmailSignature);
  FEmailSignatureHtml.Assign(source->FEmailSignatureHtml);
}

bool THDEmailConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDEmailConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other) && FEmailSignature.GetText() == other->FEmailSignature.GetText() &&
         FEmailSignatureHtml.GetText() == other->FEmailSignatureHtml.GetText();
}

QUIL_DEFINE_CLASSES(THDEmailConfig);

} // namespace quil
