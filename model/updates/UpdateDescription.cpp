#include "model/updates/UpdateDescription.h"

namespace quil {

namespace {
constexpr std::string_view CNodeName = "TUpdateDescription";
}

const std::string& TUpdateDescription::GetLocalizedDescription(TQuilLanguage ALanguage) const {
  return ALanguage == TQuilLanguage::alGerman ? FDescription_DE : FDescription_EN;
}

void TUpdateDescription::Assign(const TUpdateDescription& ASource) {
  FDescription_EN = ASource.FDescription_EN;
  FDescription_DE = ASource.FDescription_DE;
}

void TUpdateDescription::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(CNodeName);
  ASerializer.AddString(GetLanguageSuffix(TQuilLanguage::alEnglish), FDescription_EN);
  ASerializer.AddString(GetLanguageSuffix(TQuilLanguage::alGerman), FDescription_DE);
  ASerializer.EndObjectWrite(CNodeName);
}

void TUpdateDescription::Deserialize(TSerializer& ASerializer) {
  if (!ASerializer.BeginObjectRead(CNodeName)) return;
  FDescription_EN = ASerializer.GetString(GetLanguageSuffix(TQuilLanguage::alEnglish), "");
  FDescription_DE = ASerializer.GetString(GetLanguageSuffix(TQuilLanguage::alGerman), "");
  ASerializer.EndObjectRead(CNodeName);
}

} // namespace quil
