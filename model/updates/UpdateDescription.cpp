/*
 * Holds one English and one German text, picks between them by language, and stores both in one
 * node under their language suffixes. Writing and reading share the node name and the suffixes; if
 * one side changed alone, texts already stored would no longer be found.
 */
#include "model/updates/UpdateDescription.h"

namespace quil {

namespace {
constexpr std::string_view CDescriptionNode = "TUpdateDescription";
}

const std::string& TUpdateDescription::GetLocalizedDescription(TQuilLanguage ALanguage) const {
  return ALanguage == TQuilLanguage::alGerman ? FDescription_DE : FDescription_EN;
}

void TUpdateDescription::Assign(const TUpdateDescription& ASource) {
  FDescription_EN = ASource.FDescription_EN;
  FDescription_DE = ASource.FDescription_DE;
}

void TUpdateDescription::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(CDescriptionNode);
  ASerializer.AddString(GetLanguageSuffix(TQuilLanguage::alEnglish), FDescription_EN);
  ASerializer.AddString(GetLanguageSuffix(TQuilLanguage::alGerman), FDescription_DE);
  ASerializer.EndObjectWrite(CDescriptionNode);
}

void TUpdateDescription::Deserialize(TSerializer& ASerializer) {
  if (!ASerializer.BeginObjectRead(CDescriptionNode))
    return;
  // A text missing from an existing node becomes empty, whereas a missing node leaves both old
  // texts in place.
  FDescription_EN = ASerializer.GetString(GetLanguageSuffix(TQuilLanguage::alEnglish), "");
  FDescription_DE = ASerializer.GetString(GetLanguageSuffix(TQuilLanguage::alGerman), "");
  ASerializer.EndObjectRead(CDescriptionNode);
}

QUIL_DEFINE_CLASSES(TUpdateDescription);

} // namespace quil
