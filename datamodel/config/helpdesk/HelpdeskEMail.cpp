#include "datamodel/config/helpdesk/HelpdeskEMail.h"

#include "core/common/UpdateScope.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

THDEmailConfig::THDEmailConfig() {
  FEmailSignature.SetOnChange([this](TStringList& ASender) { SignatureChanged(ASender); });
  FEmailSignatureHtml.SetOnChange([this](TStringList& ASender) { SignatureChanged(ASender); });
}

void THDEmailConfig::SignatureChanged(TStringList& ASender) {
  if (IsUpdatePending()) return;
  std::string& LCached = &ASender == &FEmailSignature ? FEmailSignatureText : FEmailSignatureHtmlText;
  std::string LText = ASender.GetText();
  if (LText == LCached) return;
  SetAction(TElementAction::eaEdit);
  LCached = std::move(LText);
}

void THDEmailConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void THDEmailConfig::EndUpdate() {
  inherited::EndUpdate();
  if (IsUpdatePending()) return;
  FEmailSignatureText = FEmailSignature.GetText();
  FEmailSignatureHtmlText = FEmailSignatureHtml.GetText();
}

void THDEmailConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  AssignDeclaredFields(*LSource);
  TUpdateScope LUpdate(*this);
  FEmailSignature.Assign(LSource->FEmailSignature);
  FEmailSignatureHtml.Assign(LSource->FEmailSignatureHtml);
}

bool THDEmailConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDEmailConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther) && FEmailSignature.GetText() == LOther->FEmailSignature.GetText() &&
         FEmailSignatureHtml.GetText() == LOther->FEmailSignatureHtml.GetText();
}

QUIL_DEFINE_CLASSES(THDEmailConfig);

} // namespace quil
