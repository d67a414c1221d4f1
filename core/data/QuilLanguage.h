#pragma once
// The user-interface language and its file suffixes.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TQuilLanguage, std::uint8_t, alEnglish, alGerman);

// "EN" or "DE".
std::string GetLanguageSuffix(TQuilLanguage ALanguage);
// alGerman when the system's default language is German.
TQuilLanguage GetOSLanguage();
// alGerman for "DE" in any letter case, otherwise alEnglish.
TQuilLanguage StrToQuilLanguage(std::string_view AText);

} // namespace quil
