/*
 * Defines the states, kinds and modes that inventory records use as one-byte enumerations. The
 * enumerators have no explicit values, so their order fixes their numbers, and inserting one in
 * the middle shifts all that follow it. Append new ones at the end wherever a number may have been
 * stored. Two of the enumerations also have a set type, for code that needs several kinds at once.
 */
#pragma once
// The vocabulary that the inventory records of every category share.

#include <cstdint>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TProcessorArchitecture, std::uint8_t, paUnknown, paX86, paX64, paARM);
QUIL_ENUM(TSecurityCenterVersion, std::uint8_t, scvNotAvailable, scvSecurityCenter10, scvSecurityCenter20);
// The first enumerator is a real state here: a zero value reads as disabled, whereas a zero
// TProcessorArchitecture reads as unknown.
QUIL_ENUM(TFirewallState, std::uint8_t, fsDisabled, fsEnabled, fsNotabailable, fsNotInDomain);
QUIL_ENUM(TWindowsUpdateRebootBehavior, std::uint8_t, rbNeverReboots, rbAlwaysRequiresReboot, rbCanRequestReboot);
QUIL_ENUM(TWindowsUpdateType, std::uint8_t, utUnknown, utSoftware, utDriver, utHotfix, utUpdateReadFromRegistry);
using TWindowsUpdateTypes = EnumSet<TWindowsUpdateType>;
QUIL_ENUM(TWindowsUpdateSearchMode, std::uint8_t, smSearchInstalled, smSearchNotInstalled, smCustomSearch,
          smWMI_Win32_QuickFixEngineeringSearch, smHotfixesFromRegistry);
QUIL_ENUM(TWindowsUpdateInstallationType, std::uint8_t, itWizard, itSilent, itUninstall, itSilentImpersonated);
// Zero means success, so set a result explicitly before relying on it.
QUIL_ENUM(TWindowsUpdateResultType, std::uint8_t, urtSucceeded, urtFailed, urtAborted);
QUIL_ENUM(TWindowsUpdateOperationType, std::uint8_t, uotInstall, uotUninstall);
// Runs from the gravest grade down, so of the first three a smaller number is more severe. The
// remaining four are not grades and should be kept out of such comparisons.
QUIL_ENUM(TVulnerabilitySeverity, std::uint8_t, vsHigh, vsMedium, vsLow, vsSeverityNotDefined, vsNoVulnerabilities,
          vsNoManagementPossible, vsNoScanData);
QUIL_ENUM(TAviraModuleKind, std::uint8_t, amNone, amGuard, amMailGuard, amUpdater, amScanner, amScheduler, amFirewall,
          amWebGuard, amBackup, amAveService, amHips, amChildProtection);
QUIL_ENUM(TAviraUpdateRequiredState, std::uint8_t, urIsUpdateToDate, urUpdateIsRecommended, urUpdateIsRequired);
// A failed query, a missing module and a stopped one are separate states, so a reader can tell
// "could not find out" from "not there".
QUIL_ENUM(TAviraGuardModuleState, std::uint8_t, gsQueryError, gsNotInstalled, gsEnabled, gsSnoozed, gsStopped,
          gsDisabled);
QUIL_ENUM(TAviraAntiRootkitStatus, std::uint8_t, rkUndefined, rkNotInstalled, rkInstalled);
QUIL_ENUM(TAviraSchedulerStatus, std::uint8_t, ssQueryError, ssNotInstalled, ssActive, ssNotActive, ssStopped);
QUIL_ENUM(TAviraShellExtensionStatus, std::uint8_t, seUndefined, seNotInstalled, seInstalled);
QUIL_ENUM(TAviraEventKind, std::uint8_t, ekUndefined, ekInformation, ekWarning, ekError, ekDetection);
using TAviraEventKinds = EnumSet<TAviraEventKind>;
QUIL_ENUM(TAviraEventReadState, std::uint8_t, ersNone, ersRead);

} // namespace quil
