/*
 * Answers questions about the operating system in Windows terms on a machine described by
 * os-release. ReadSystemVersion turns the release data into a fixed version 10.0 with a server or
 * a workstation edition; RunningSystem caches that, and the queries about the current system build
 * on it. ReadOSVersion and the three-argument OSEditionToOSVersion depend only on their arguments
 * and also accept the numbers of older Windows releases. The language functions are independent of
 * this: they map locale names from the environment or /etc/default/locale to Windows language ids
 * through one table.
 */
#include "agentruntime/host/OSFunctions.h"

#include "core/logging/UlvexLogger.h"
#include "platform/AgentNames.h"
#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"

#include <array>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <span>
#include <sstream>

namespace quil {

namespace {

// OSVersionString uses the numeric value of TOSVersion as the index, so the order must follow the
// enumerators, and a new enumerator needs its text at the matching place.
constexpr std::array<std::string_view, 20> VersionTexts = {"Unknown",
                                                           "Windows 95",
                                                           "Windows 98",
                                                           "Windows ME",
                                                           "Windows NT 3.51",
                                                           "Windows NT 4.0",
                                                           "Windows 2000",
                                                           "Windows XP",
                                                           "Windows 2003 Server",
                                                           "Windows Vista",
                                                           "Windows 2008 Server",
                                                           "Windows 7",
                                                           "Windows 2008 R2 Server",
                                                           "Windows 8",
                                                           "Windows Server 2012",
                                                           "Windows 8.1",
                                                           "Windows Server 2012 R2",
                                                           "Windows Server 2003 R2",
                                                           "Windows 10",
                                                           "Windows Server 2016"};

// Editions of the product-information function, as ranges of values.
struct TRange {
  uint32_t From, To;
};
// Both ends of a range belong to it. The two tables interleave without overlapping: 7 to 10 are
// server values, 11 is a workstation value, 12 to 15 are server values again. A value in neither,
// such as 65, is logged by OSEditionToOSVersion and treated as a workstation.
constexpr TRange ServerEditions[] = {{7, 10},  {12, 15}, {17, 25}, {29, 46}, {50, 56},
                                     {59, 64}, {76, 77}, {79, 80}, {95, 96}};
constexpr TRange WorkstationEditions[] = {{0, 6},     {11, 11},   {16, 16},  {26, 28},   {47, 49},
                                          {66, 72},   {84, 84},   {98, 101}, {103, 104}, {121, 123},
                                          {125, 126}, {129, 131}, {133, 133}};
// What the running system reports for itself.
constexpr uint32_t PRODUCT_STANDARD_SERVER = 7;
constexpr uint32_t PRODUCT_PROFESSIONAL = 48;

bool InRanges(uint32_t AValue, std::span<const TRange> ARanges) {
  for (const TRange& range : ARanges)
    if (AValue >= range.From && AValue <= range.To)
      return true;
  return false;
}

// Filled on the first call, which the language makes thread-safe; a later change of os-release is
// not seen until the process restarts.
const TSystemVersion& RunningSystem() {
  static const TSystemVersion version = ReadSystemVersion(ReadOSRelease());
  return version;
}

// A value of os-release: quotes removed, backslash escapes resolved.
std::string UnquoteValue(std::string_view AValue) {
  // The length test keeps a lone quote character from counting as both the opening and the closing
  // quote.
  if (AValue.size() >= 2 && (AValue.front() == '"' || AValue.front() == '\'') && AValue.back() == AValue.front()) {
    const char quote = AValue.front();
    AValue = AValue.substr(1, AValue.size() - 2);
    // Backslashes inside single quotes are plain characters, as in a shell; double-quoted and
    // unquoted text goes through the loop below.
    if (quote == '\'')
      return std::string(AValue);
  }
  std::string result;
  for (std::size_t i = 0; i < AValue.size(); ++i) {
    // The character after a backslash is taken literally, so \$ gives $ and \n gives n. A
    // backslash at the very end has nothing to escape and is kept.
    if (AValue[i] == '\\' && i + 1 < AValue.size())
      ++i;
    result += AValue[i];
  }
  return result;
}

struct TLanguage {
  uint16_t Id;
  std::string_view Locale; // language_COUNTRY
  std::string_view Name;
  std::string_view NativeLanguage;
  std::string_view NativeCountry;
};

// The order matters: for a bare language LanguageIdOfLocale takes the first row, so "de" means
// de_DE and "pt" means pt_BR. The native names are UTF-8 written as hex escapes. Some literals are
// split because an escape would otherwise swallow following letters that are hex digits, such as
// the "a" of "ais".
constexpr TLanguage Languages[] = {
    {0x0409, "en_US", "English (United States)", "English", "United States"},
    {0x0809, "en_GB", "English (United Kingdom)", "English", "United Kingdom"},
    {0x0407, "de_DE", "German (Germany)", "Deutsch", "Deutschland"},
    {0x0C07, "de_AT", "German (Austria)", "Deutsch", "\xC3\x96sterreich"},
    {0x0807, "de_CH", "German (Switzerland)", "Deutsch", "Schweiz"},
    {0x040C, "fr_FR", "French (France)",
     "fran\xC3\xA7"
     "ais",
     "France"},
    {0x0410, "it_IT", "Italian (Italy)", "italiano", "Italia"},
    {0x0C0A, "es_ES", "Spanish (Spain)", "espa\xC3\xB1ol",
     "Espa\xC3\xB1"
     "a"},
    {0x0413, "nl_NL", "Dutch (Netherlands)", "Nederlands", "Nederland"},
    {0x0416, "pt_BR", "Portuguese (Brazil)", "portugu\xC3\xAAs", "Brasil"},
    {0x0816, "pt_PT", "Portuguese (Portugal)", "portugu\xC3\xAAs", "Portugal"},
    {0x0415, "pl_PL", "Polish (Poland)", "polski", "Polska"},
    {0x0405, "cs_CZ", "Czech (Czech Republic)",
     "\xC4\x8D"
     "e\xC5\xA1tina",
     "\xC4\x8C"
     "esk\xC3\xA1 republika"},
    {0x041D, "sv_SE", "Swedish (Sweden)", "svenska", "Sverige"},
    {0x0406, "da_DK", "Danish (Denmark)", "dansk", "Danmark"},
};

const TLanguage* FindLanguage(uint16_t AId) {
  for (const TLanguage& language : Languages)
    if (language.Id == AId)
      return &language;
  return nullptr;
}

// The locale of the whole system: /etc/default/locale, else the process's.
std::string SystemLocale() {
  std::ifstream file("/etc/default/locale");
  std::string line;
  while (std::getline(file, line)) {
    const std::string text = Trim(line);
    // The first such line decides, even if its value is empty; the environment is asked only when
    // there is none. "#LANG=de_DE" and "LANGUAGE=de" do not match.
    if (text.starts_with("LANG="))
      return UnquoteValue(std::string_view(text).substr(5));
  }
  const char* lang = std::getenv("LANG");
  return lang != nullptr ? lang : "";
}

} // namespace

// A key given twice keeps its last value, and keys other than these five are dropped.
TOSReleaseInfo ParseOSRelease(std::string_view AText) {
  TOSReleaseInfo info;
  std::istringstream lines{std::string(AText)};
  std::string line;
  while (std::getline(lines, line)) {
    const std::string text = Trim(line);
    // Splitting at the first equals sign leaves later ones in the value.
    const std::size_t equals = text.find('=');
    if (text.empty() || text.front() == '#' || equals == std::string::npos)
      continue;
    const std::string_view key = std::string_view(text).substr(0, equals);
    std::string value = UnquoteValue(std::string_view(text).substr(equals + 1));
    if (key == "ID")
      info.Id = std::move(value);
    else if (key == "NAME")
      info.Name = std::move(value);
    else if (key == "PRETTY_NAME")
      info.PrettyName = std::move(value);
    else if (key == "VERSION_ID")
      info.VersionId = std::move(value);
    else if (key == "VARIANT_ID")
      info.VariantId = std::move(value);
  }
  return info;
}

// A file that cannot be opened gives empty fields, from which ReadSystemVersion makes a
// workstation.
TOSReleaseInfo ReadOSRelease(const std::string& AFileName) {
  std::ifstream file(AFileName, std::ios::binary);
  if (!file)
    return {};
  std::ostringstream text;
  text << file.rdbuf();
  return ParseOSRelease(text.str());
}

// Only VariantId has an influence. A variant containing "server" in any case gives type 7, which
// with 10.0 leads ReadOSVersion to ovWin2016; anything else gives 48 and leads to ovWin10.
TSystemVersion ReadSystemVersion(const TOSReleaseInfo& ARelease) {
  TSystemVersion version;
  version.Major = 10;
  version.Minor = 0;
  version.PlatformId = 2;
  const bool server = LowerCase(ARelease.VariantId).find("server") != std::string::npos;
  version.ProductType = server ? PRODUCT_STANDARD_SERVER : PRODUCT_PROFESSIONAL;
  return version;
}

// The edition chooses between the server and the workstation name, the minor number chooses the
// release: 6.1 is ovWin2008R2 with type 7 and ovWinSeven with type 48.
TOSVersion OSEditionToOSVersion(uint32_t AProductType, int32_t AMajorVersion, int32_t AMinorVersion) {
  auto log = UlvexLogger();
  bool server = InRanges(AProductType, ServerEditions);
  if (!server && !InRanges(AProductType, WorkstationEditions))
    log->LogError("Unknown ProductType $%.08x", AProductType);
  auto other = [&] {
    log->LogError("Unkown Win32Version %d.%d", AMajorVersion, AMinorVersion);
    return server ? TOSVersion::ovWin2008 : TOSVersion::ovVista;
  };
  switch (AMinorVersion) {
  case 0:
    // 6.0 and 10.0 share the minor number 0, so the major number has to decide here.
    if (server)
      return AMajorVersion < 10 ? TOSVersion::ovWin2008 : TOSVersion::ovWin2016;
    return AMajorVersion < 10 ? TOSVersion::ovVista : TOSVersion::ovWin10;
  case 1:
    return server ? TOSVersion::ovWin2008R2 : TOSVersion::ovWinSeven;
  case 2:
    return server ? TOSVersion::ovWin2012 : TOSVersion::ovWinEight;
  case 3:
    return server ? TOSVersion::ovWin2012R2 : TOSVersion::ovWinEightOne;
  default:
    return other();
  }
}

TOSVersion OSEditionToOSVersion(uint32_t AProductType) {
  return OSEditionToOSVersion(AProductType, RunningSystem().Major, RunningSystem().Minor);
}

// Platform 1 is the Windows 9x line and 2 the NT line; other platforms are unknown. From major 6
// on, a product type other than 0 hands the choice to OSEditionToOSVersion, while 0 stands for an
// unknown edition and gives the workstation name.
TOSVersion ReadOSVersion(uint32_t AProductType, int32_t AMajorVersion, int32_t AMinorVersion, int32_t APlatformId,
                         bool AR2) {
  auto log = UlvexLogger();
  if (APlatformId == 1) {
    if (AMajorVersion != 4)
      return TOSVersion::ovUnknown;
    switch (AMinorVersion) {
    case 0:
      return TOSVersion::ovWin95;
    case 10:
      return TOSVersion::ovWin98;
    case 90:
      return TOSVersion::ovWinME;
    default:
      return TOSVersion::ovUnknown;
    }
  }
  if (APlatformId != 2)
    return TOSVersion::ovUnknown;

  // Logged only: a higher major number goes on into the next branch and is treated like 10.
  if (AMajorVersion > 10) {
    log->LogError("Unknown Win32MajorVersion");
    log->LogValue("Win32MajorVersion", AMajorVersion);
  }
  if (AMajorVersion >= 10) {
    TOSVersion result = TOSVersion::ovWin10;
    if (AMinorVersion != 0) {
      log->LogError("Unknown Win32MinorVersion");
      log->LogValue("Win32MinorVersion", AMinorVersion);
    }
    if (AProductType != 0) {
      log->LogCardinal("ProductType", AProductType);
      result = OSEditionToOSVersion(AProductType, AMajorVersion, AMinorVersion);
    }
    return result;
  }
  switch (AMajorVersion) {
  case 6: {
    TOSVersion result;
    switch (AMinorVersion) {
    case 0:
      result = TOSVersion::ovVista;
      break;
    case 1:
      result = TOSVersion::ovWinSeven;
      break;
    case 2:
      result = TOSVersion::ovWinEight;
      break;
    case 3:
      result = TOSVersion::ovWinEightOne;
      break;
    default:
      log->LogError("Unknown Win32MinorVersion");
      log->LogValue("Win32MinorVersion", AMinorVersion);
      result = TOSVersion::ovVista;
    }
    // The result of the switch counts only without an edition: 6.2 is ovWinEight with type 0 but
    // ovWin2012 with type 7.
    return AProductType != 0 ? OSEditionToOSVersion(AProductType, AMajorVersion, AMinorVersion) : result;
  }
  case 5:
    switch (AMinorVersion) {
    case 0:
      return TOSVersion::ovWin2K;
    case 1:
      return TOSVersion::ovWinXP;
    case 2:
      // Both releases are 5.2, so the numbers cannot tell them apart and the caller's flag does.
      return AR2 ? TOSVersion::ovWin2003R2 : TOSVersion::ovWin2003;
    default:
      return TOSVersion::ovUnknown;
    }
  case 4:
    return AMinorVersion == 0 ? TOSVersion::ovWinNT40 : TOSVersion::ovUnknown;
  case 3:
    return AMinorVersion == 51 ? TOSVersion::ovWinNT35 : TOSVersion::ovUnknown;
  default:
    return TOSVersion::ovUnknown;
  }
}

// For major 5 and below it returns false and leaves AProductType as it was.
bool GetProductTypeInfo(uint32_t& AProductType) {
  const TSystemVersion& system = RunningSystem();
  if (system.Major <= 5)
    return false;
  AProductType = system.ProductType;
  return true;
}

TOSVersion GetCurrentOSVersion() {
  // Worked out once, so the log lines of the mapping are not repeated on later calls.
  static const TOSVersion version = [] {
    const TSystemVersion& system = RunningSystem();
    uint32_t productType = 0;
    if (!GetProductTypeInfo(productType))
      productType = 0;
    return ReadOSVersion(productType, system.Major, system.Minor, system.PlatformId, system.ServerR2);
  }();
  return version;
}

// The flags are worked out once, so a change of PretendToBeVista in the registry takes effect only
// after a restart. AXPIsVista adds 5.1 and 5.2, but not 5.0, whose minor number is 0.
bool OSIsWindowsVista(bool AXPIsVista) {
  struct TFlags {
    bool VistaOrLater;
    bool XPOrServer2003;
  };
  static const TFlags flags = [] {
    const TSystemVersion& system = RunningSystem();
    TFlags result{system.Major > 5, system.Major == 5 && system.Minor > 0};
    try {
      TRegistry registry(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE);
      // A missing key or value simply means no override. The override can only switch VistaOrLater
      // on; a value of false leaves what the version number gave.
      if (registry.OpenKeyReadOnly(kAgentRegistryKey) && registry.ValueExists("PretendToBeVista") &&
          registry.ReadBool("PretendToBeVista")) {
        UlvexLogger()->LogMessage(std::string("HKLM\\") + kAgentRegistryKey +
                                  " PretendToBeVista with value \"True\" found.");
        result.VistaOrLater = true;
      }
    } catch (const std::exception& e) {
      // Caught inside the lambda, because an exception leaving it would reach the caller and leave
      // the static unset. The flags from the version number stay in force.
      UlvexLogger()->LogException(e, "PretendToBeVista");
    }
    return result;
  }();
  auto log = UlvexLogger();
  log->LogBoolean("XP is also treated as Vista", AXPIsVista);
  log->LogBoolean("OS is Windows Vista", flags.VistaOrLater);
  return flags.VistaOrLater || (AXPIsVista && flags.XPOrServer2003);
}

bool OSIsWinNTBased() {
  const TOSVersion current = GetCurrentOSVersion();
  // Relies on the order of the enumerators: ovUnknown and the 9x releases must not come after
  // ovWinME.
  const bool result = current > TOSVersion::ovWinME;
  auto log = UlvexLogger();
  log->LogString("CurrentOS", OSVersionString(current));
  log->LogBoolean("Result", result);
  return result;
}

// A server enumerator that is not listed here counts as no server, so a new one must be added.
bool IsServerOS(TOSVersion AVersion) noexcept {
  switch (AVersion) {
  case TOSVersion::ovWin2003:
  case TOSVersion::ovWin2008:
  case TOSVersion::ovWin2008R2:
  case TOSVersion::ovWin2012:
  case TOSVersion::ovWin2012R2:
  case TOSVersion::ovWin2003R2:
  case TOSVersion::ovWin2016:
    return true;
  default:
    return false;
  }
}

bool Is64BitOS() {
  const auto names = platform::KernelNames();
  if (!names) {
    UlvexLogger()->LogError("IsWow64: bad process handle");
    return false;
  }
  const std::string_view machine = names->Machine;
  // Names such as x86_64 and aarch64 contain "64"; s390x is a 64-bit machine without it and is
  // therefore compared by itself.
  return machine.find("64") != std::string_view::npos || machine == "s390x";
}

std::string OSVersionString(int AVersion) {
  // The sign is tested before the cast, which would turn a negative number into a huge index. 18
  // gives "Windows 10", 20 gives "Unknown (20)".
  if (AVersion >= 0 && AVersion < static_cast<int>(VersionTexts.size()))
    return std::string(VersionTexts[static_cast<std::size_t>(AVersion)]);
  return fmt::format("Unknown ({})", AVersion);
}

std::string OSVersionString(TOSVersion AVersion) {
  return OSVersionString(static_cast<int>(AVersion));
}

// Encoding and modifier are cut off first, so "de_AT.UTF-8" gives 0x0C07 and "C.UTF-8" gives
// 0x0409. A bare "de" gives 0x0407, but a country that is not listed, as in "de_LU", gives 0.
uint16_t LanguageIdOfLocale(std::string_view ALocale) {
  const std::string_view name = ALocale.substr(0, ALocale.find_first_of(".@"));
  if (name == "C" || name == "POSIX")
    return 0x0409;
  for (const TLanguage& language : Languages)
    if (SameText(language.Locale, name))
      return language.Id;
  // Only the language given: its first listed country.
  for (const TLanguage& language : Languages)
    if (name.size() == 2 && SameText(language.Locale.substr(0, 2), name))
      return language.Id;
  return 0;
}

bool GetLanguageName(uint16_t ALanguageId, std::string& AName) {
  const TLanguage* language = FindLanguage(ALanguageId);
  if (language == nullptr)
    return false;
  AName = std::string(language->Name);
  return true;
}

// Both outputs are set only after both lookups have succeeded, so a false result leaves them
// unchanged.
bool GetOsLanguage(uint16_t& ALanguageId, std::string& AName) {
  const uint16_t id = LanguageIdOfLocale(SystemLocale());
  if (id == 0)
    return false;
  std::string name;
  if (!GetLanguageName(id, name))
    return false;
  ALanguageId = id;
  AName = std::move(name);
  return true;
}

std::string GetNativeOSLanguage(int32_t ALocaleId) {
  // The low 16 bits of a Windows locale id are its language id: 0x00010407 becomes 0x0407 and
  // gives "Deutsch (Deutschland)". An id that is not in the table gives empty text.
  const TLanguage* language = FindLanguage(static_cast<uint16_t>(ALocaleId & 0xFFFF));
  if (language == nullptr)
    return {};
  if (language->NativeCountry.empty())
    return Trim(language->NativeLanguage);
  return fmt::format("{} ({})", Trim(language->NativeLanguage), Trim(language->NativeCountry));
}

uint16_t GetCurrentUserMUILanguageID() {
  // The POSIX order of precedence. A variable that is unset, empty or not in the table passes the
  // question on: LC_ALL="ja_JP.UTF-8" with only LANG="de_DE.UTF-8" beside it gives 0x0407.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0')
      if (uint16_t id = LanguageIdOfLocale(value); id != 0)
        return id;
  }
  const uint16_t id = LanguageIdOfLocale(SystemLocale());
  // US English is the last resort, so the result is never 0.
  return id != 0 ? id : 0x0409;
}

} // namespace quil
