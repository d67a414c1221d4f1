#pragma once
// Locale information by Windows locale ID, for the locales that inventory data names.

#include <cstdint>
#include <optional>
#include <string>

namespace quil {

// Information types (the Windows numbers); LOCALE_NOUSEROVERRIDE may be or-ed in.
inline constexpr std::uint32_t LOCALE_NOUSEROVERRIDE = 0x80000000u;
inline constexpr std::uint32_t LOCALE_ILANGUAGE = 0x0001;           // "0409"
inline constexpr std::uint32_t LOCALE_SLANGUAGE = 0x0002;           // "English (United States)"
inline constexpr std::uint32_t LOCALE_SABBREVLANGNAME = 0x0003;     // "ENU"
inline constexpr std::uint32_t LOCALE_SNATIVELANGNAME = 0x0004;     // "English"
inline constexpr std::uint32_t LOCALE_SENGLANGUAGE = 0x1001;        // "English"
inline constexpr std::uint32_t LOCALE_SENGCOUNTRY = 0x1002;         // "United States"
inline constexpr std::uint32_t LOCALE_SISO639LANGNAME = 0x0059;     // "en"
inline constexpr std::uint32_t LOCALE_SISO3166CTRYNAME = 0x005A;    // "US"
inline constexpr std::uint32_t LOCALE_SNAME = 0x005C;               // "en-US"
inline constexpr std::uint32_t LOCALE_SENGLISHDISPLAYNAME = 0x0072; // "English (United States)"

// The text of one information type; nothing for an unknown locale or type.
std::optional<std::string> GetLocaleInfo(std::uint32_t ALocale, std::uint32_t ALCType);

} // namespace quil
