#include "core/data/QuilLanguage.h"

#include <cstdlib>

#include "platform/rtl/TextCompare.h"

namespace quil {

std::string GetLanguageSuffix(TQuilLanguage ALanguage) {
  return ALanguage == TQuilLanguage::alGerman ? "DE" : "EN";
}

TQuilLanguage GetOSLanguage() {
  // the first of the locale variables that is set names the default language
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      const std::string_view v(value);
      return v.size() >= 2 && SameText(v.substr(0, 2), "de") ? TQuilLanguage::alGerman : TQuilLanguage::alEnglish;
    }
  }
  return TQuilLanguage::alEnglish;
}

TQuilLanguage StrToQuilLanguage(std::string_view AText) {
  return SameText(AText, "DE") ? TQuilLanguage::alGerman : TQuilLanguage::alEnglish;
}

} // namespace quil
