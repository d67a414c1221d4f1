#pragma once
// The helpdesk's mail settings: template language, signatures, default font and the tags that
// enclose a ticket ID in mail text.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/QuilLanguage.h"
#include "platform/rtl/Classes.h"

namespace quil {

class THDEmailConfig : public TQuilData {
  QUIL_RECORD(THDEmailConfig, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(TQuilLanguage, TemplateLanguage, TQuilLanguage::alEnglish, Mapping{});
  QUIL_OBJECT(TStringList, EmailSignature, (), Mapping{});
  QUIL_OBJECT(TStringList, EmailSignatureHtml, (), Mapping{});
  QUIL_PROPERTY(bool, AutoChangePendingTicketsState, false, Mapping{});
  QUIL_PROPERTY(std::string, AutoChangePendingTicketsState_NewStateID, {}, IgnoreCase, Mapping{});
  QUIL_PROPERTY(std::string, DefaultFont, "Tahoma", Mapping{});
  QUIL_PROPERTY(std::int32_t, DefaultFontSize, 8, Mapping{});
  QUIL_PROPERTY(std::string, TicketIdOpenTag, "{", Mapping{});
  QUIL_PROPERTY(std::string, TicketIdCloseTag, "}", Mapping{});

public:
  THDEmailConfig();
  void SetAction(TElementAction AValue) override;
  // The signatures at the end of an update are the ones later edits are compared with.
  void EndUpdate() override;
  // Copies without marking anything edited.
  void Assign(const TObject& ASource) override;
  // Every setting and both signatures, case-sensitively.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void SignatureChanged(TStringList& ASender);

  std::string FEmailSignatureText;
  std::string FEmailSignatureHtmlText;
};

} // namespace quil
