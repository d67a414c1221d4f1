/*
 * Answers Windows-style locale queries from a fixed table built into the program. A query first
 * finds the row for the locale ID, then picks or composes the text for the requested information
 * type. An unknown locale and an unsupported type both give an empty optional, so callers cannot
 * tell them apart.
 */
#include "core/conversion/LocaleInfo.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace quil {

namespace {

struct TLocaleEntry {
  std::uint32_t Id;
  std::string_view Name; // language-COUNTRY
  std::string_view Abbreviation;
  std::string_view Language; // in English
  std::string_view NativeLanguage;
  std::string_view Country; // in English
};

// The array size must match the number of rows: a size too large would add zero-filled rows that
// answer for locale ID 0. Names need their dash, since the language and country codes are cut from
// them.
constexpr std::array<TLocaleEntry, 24> Locales{{
    {0x0405, "cs-CZ", "CSY", "Czech", "čeština", "Czech Republic"},
    {0x0406, "da-DK", "DAN", "Danish", "dansk", "Denmark"},
    {0x0407, "de-DE", "DEU", "German", "Deutsch", "Germany"},
    {0x0408, "el-GR", "ELL", "Greek", "Ελληνικά", "Greece"},
    {0x0409, "en-US", "ENU", "English", "English", "United States"},
    {0x040B, "fi-FI", "FIN", "Finnish", "suomi", "Finland"},
    {0x040C, "fr-FR", "FRA", "French", "français", "France"},
    {0x040E, "hu-HU", "HUN", "Hungarian", "magyar", "Hungary"},
    {0x0410, "it-IT", "ITA", "Italian", "italiano", "Italy"},
    {0x0411, "ja-JP", "JPN", "Japanese", "日本語", "Japan"},
    {0x0412, "ko-KR", "KOR", "Korean", "한국어", "Korea"},
    {0x0413, "nl-NL", "NLD", "Dutch", "Nederlands", "Netherlands"},
    {0x0414, "nb-NO", "NOR", "Norwegian Bokmål", "norsk bokmål", "Norway"},
    {0x0415, "pl-PL", "PLK", "Polish", "polski", "Poland"},
    {0x0416, "pt-BR", "PTB", "Portuguese", "português", "Brazil"},
    {0x0419, "ru-RU", "RUS", "Russian", "русский", "Russia"},
    {0x041D, "sv-SE", "SVE", "Swedish", "svenska", "Sweden"},
    {0x041F, "tr-TR", "TRK", "Turkish", "Türkçe", "Turkey"},
    {0x0804, "zh-CN", "CHS", "Chinese", "中文", "China"},
    {0x0807, "de-CH", "DES", "German", "Deutsch", "Switzerland"},
    {0x0809, "en-GB", "ENG", "English", "English", "United Kingdom"},
    {0x0816, "pt-PT", "PTG", "Portuguese", "português", "Portugal"},
    {0x0C07, "de-AT", "DEA", "German", "Deutsch", "Austria"},
    {0x0C0A, "es-ES", "ESN", "Spanish", "español", "Spain"},
}};

// The search is linear, so row order does not matter. The pointer refers to the constant table and
// stays valid.
const TLocaleEntry* FindLocale(std::uint32_t AId) {
  for (const auto& entry : Locales)
    if (entry.Id == AId)
      return &entry;
  return nullptr;
}

} // namespace

std::optional<std::string> GetLocaleInfo(std::uint32_t ALocale, std::uint32_t ALCType) {
  // Only the low 16 bits hold the language ID; the sort order above them is ignored, so 0x00010407
  // finds 0x0407.
  const TLocaleEntry* entry = FindLocale(ALocale & 0xFFFF);
  if (entry == nullptr)
    return std::nullopt;
  const std::string_view name = entry->Name;
  const std::size_t dash = name.find('-');
  // The flag that bypasses user overrides is masked out, because the table holds no overrides and
  // the answer is the same either way.
  switch (ALCType & ~LOCALE_NOUSEROVERRIDE) {
  case LOCALE_ILANGUAGE:
    // Four lower-case digits with leading zero: 0x040C gives "040c".
    return fmt::format("{:04x}", entry->Id);
  case LOCALE_SLANGUAGE:
  case LOCALE_SENGLISHDISPLAYNAME:
    return fmt::format("{} ({})", entry->Language, entry->Country);
  case LOCALE_SABBREVLANGNAME:
    return std::string(entry->Abbreviation);
  case LOCALE_SNATIVELANGNAME:
    return std::string(entry->NativeLanguage);
  case LOCALE_SENGLANGUAGE:
    return std::string(entry->Language);
  case LOCALE_SENGCOUNTRY:
    return std::string(entry->Country);
  case LOCALE_SISO639LANGNAME:
    // For "de-CH" the dash is at 2, so this gives "de" and the country case below gives "CH".
    return std::string(name.substr(0, dash));
  case LOCALE_SISO3166CTRYNAME:
    return std::string(name.substr(dash + 1));
  case LOCALE_SNAME:
    return std::string(name);
  default:
    return std::nullopt;
  }
}

} // namespace quil
