/*
 * Keeps an English and a German caption per entry and picks one by language, with English standing
 * in for every language but German. The public setters go through virtual DoSetCaption methods, so
 * a descendant can step in at one point however the caption is set. Setting an equal caption
 * leaves the entry's action alone.
 */
#include "datamodel/deployment/queries/MultiLanguageItem.h"

namespace quil {

const std::string& TMultiLanguageItem::GetCaption(TQuilLanguage ALanguage) const {
  return ALanguage == TQuilLanguage::alGerman ? FCaption_de : FCaption_en;
}

void TMultiLanguageItem::SetCaption(TQuilLanguage ALanguage, const std::string& AValue) {
  if (ALanguage == TQuilLanguage::alGerman)
    SetCaption_de(AValue);
  else
    SetCaption_en(AValue);
}

void TMultiLanguageItem::SetCaption_en(const std::string& AValue) {
  DoSetCaption_en(AValue);
}
void TMultiLanguageItem::SetCaption_de(const std::string& AValue) {
  DoSetCaption_de(AValue);
}

void TMultiLanguageItem::DoSetCaption_en(const std::string& AValue) {
  if (AValue == FCaption_en)
    return;
  FCaption_en = AValue;
  SetAction(TElementAction::eaEdit);
}

void TMultiLanguageItem::DoSetCaption_de(const std::string& AValue) {
  if (AValue == FCaption_de)
    return;
  FCaption_de = AValue;
  SetAction(TElementAction::eaEdit);
}

void TMultiLanguageItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // For another class, or the item itself, the copy ends with the inherited part.
  if (auto source = dynamic_cast<const TMultiLanguageItem*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TMultiLanguageItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMultiLanguageItem*>(&AObj);
  return other && !IsDeleted() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TMultiLanguageItem);

} // namespace quil
