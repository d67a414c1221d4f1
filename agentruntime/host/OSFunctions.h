#pragma once
// The running system's version in the agent's classification, its language, and its word
// size. The classification rules are pure functions of the version numbers; the running Linux
// system presents itself through them as the newest system family (see ReadSystemVersion).

#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

enum class TOSVersion : uint8_t {
  ovUnknown,
  ovWin95,
  ovWin98,
  ovWinME,
  ovWinNT35,
  ovWinNT40,
  ovWin2K,
  ovWinXP,
  ovWin2003,
  ovVista,
  ovWin2008,
  ovWinSeven,
  ovWin2008R2,
  ovWinEight,
  ovWin2012,
  ovWinEightOne,
  ovWin2012R2,
  ovWin2003R2,
  ovWin10,
  ovWin2016
};

// The fields of /etc/os-release that the agent reports.
struct TOSReleaseInfo {
  std::string Id;
  std::string Name;
  std::string PrettyName;
  std::string VersionId;
  std::string VariantId;
};
// Parses the os-release format: KEY=value lines, values optionally quoted with shell escapes.
TOSReleaseInfo ParseOSRelease(std::string_view AText);
// The file's fields; empty ones when it cannot be read.
TOSReleaseInfo ReadOSRelease(const std::string& AFileName = "/etc/os-release");

// The version numbers the classification works on.
struct TSystemVersion {
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t PlatformId = 0; // 2: NT family
  uint32_t ProductType = 0;
  bool ServerR2 = false;
};
// The running system: NT family 10.0, a server edition when os-release names a server
// variant, else a workstation edition.
TSystemVersion ReadSystemVersion(const TOSReleaseInfo& ARelease);

TOSVersion ReadOSVersion(uint32_t AProductType, int32_t AMajorVersion, int32_t AMinorVersion, int32_t APlatformId,
                         bool AR2);
TOSVersion OSEditionToOSVersion(uint32_t AProductType, int32_t AMajorVersion, int32_t AMinorVersion);
// With the running system's version numbers.
TOSVersion OSEditionToOSVersion(uint32_t AProductType);

// Computed once per process.
TOSVersion GetCurrentOSVersion();
// The running system's edition; false when the system has none to tell (major version 5 or
// below).
bool GetProductTypeInfo(uint32_t& AProductType);

// True on Vista or later, or, when AXPIsVista, also on XP and Server 2003. The registry value
// "PretendToBeVista" can switch the Vista flag on.
bool OSIsWindowsVista(bool AXPIsVista);
bool OSIsWinNTBased();
bool IsServerOS(TOSVersion AVersion) noexcept;
bool Is64BitOS();
std::string OSVersionString(TOSVersion AVersion);
std::string OSVersionString(int AVersion);

// Languages by Windows language id (LANGID / LCID).
bool GetLanguageName(uint16_t ALanguageId, std::string& AName);
bool GetOsLanguage(uint16_t& ALanguageId, std::string& AName);
std::string GetNativeOSLanguage(int32_t ALocaleId);
uint16_t GetCurrentUserMUILanguageID();
// The language id of a POSIX locale name ("de_DE.UTF-8"); 0 when unknown.
uint16_t LanguageIdOfLocale(std::string_view ALocale);

} // namespace quil
