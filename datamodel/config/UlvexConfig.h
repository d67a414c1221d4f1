/*
 * Gives settings with a fixed set of choices their types, each stored in one byte, so that the
 * sections including this header work with the same value lists. Antivirus modules can be chosen
 * together and therefore also get a set type, while the installer's language codes sit in an array
 * that runs parallel to the language enumerators.
 */
#pragma once
// Enumerations that several configuration sections share.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TClientInstallLocation, std::uint8_t, ilSystemDrive, ilProgramFiles);
QUIL_ENUM(TClientIdentificationKey, std::uint8_t, ikSid, ikName, ikMac);
QUIL_ENUM(TDisableLocalAdminSetting, std::uint8_t, daAutomatic, daAlways, daNever);
QUIL_ENUM(TNBSRequestKind, std::uint8_t, rkBoot, rkDhcp);
QUIL_ENUM(TAviraInstallationModule, std::uint8_t, aimMailScanner, aimManagementFirewall, aimShellExtensions,
          aimWebguard, aimRootkits);
using TAviraInstallationModules = EnumSet<TAviraInstallationModule>;
// The order is tied to CAviraLanguageAbbreviation below: ailEnglish is 0 and gives "en",
// ailChinese is 8 and gives "zh-cn". A new language needs its code at the same position and a
// larger array size.
QUIL_ENUM(TAviraInstallationLanguage, std::uint8_t, ailEnglish, ailGerman, ailFrench, ailSpanish, ailItalian, ailDutch,
          ailRussian, ailJapanese, ailChinese, ailPortuguese, ailTurkish);
// The antivirus installer's language codes, by installation language.
inline constexpr std::array<std::string_view, 11> CAviraLanguageAbbreviation{"en", "de", "fr",    "es",    "it", "nl",
                                                                             "ru", "ja", "zh-cn", "pt-br", "tr"};
QUIL_ENUM(THyperVIdentification, std::uint8_t, hviByMAC, hviByName);
QUIL_ENUM(TEscalationConditionType, std::uint8_t, ctCreationDate, ctLastModification);
QUIL_ENUM(TEscalationLevelConditionAction, std::uint8_t, lcaNotifyAssignee, lcaMailTo, lcaSetPriority, lcaNotifyUser,
          lcaNotifyGroup);
QUIL_ENUM(TEscalationTimeUnit, std::uint8_t, etuHours, etuDays);
QUIL_ENUM(THDNotifyEventType, std::uint8_t, neCreated, neCreatedByMail, neAssigned, neClose, neCommented, neReopened,
          neCreatedBySelfService, neCommentedPublicly, neCreatedByClientCommand);
QUIL_ENUM(THDNotificationType, std::uint8_t, ntCurrentAssignee, ntCreator, ntGroup, ntEmail, ntSingleUser, ntRequester);
QUIL_ENUM(TClientAddressMode, std::uint8_t, amIpAddress, amComputerName, amComputerFQDN);

} // namespace quil
