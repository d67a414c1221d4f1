#pragma once
// The kinds of client, each followed (at ordinal + 12) by its retired twin.

#include <cstdint>
#include <string>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TClientType, std::uint8_t, ctApplication, ctService, ctPellowClient, ctManualClient, ctADImported, ctLinuxXML,
          ctMacOsXML, ctMobileClientAndroid, ctMobileClientiOS, ctMobileClientWindows, ctNoClient, ctNetworkBootClient,
          ctApplicationRetired, ctServiceRetired, ctPellowClientRetired, ctManualClientRetired, ctADImportedRetired,
          ctLinuxXMLRetired, ctMacOsXMLRetired, ctMobileClientAndroidRetired, ctMobileClientiOSRetired,
          ctMobileClientWindowsRetired, ctNoClientRetired, ctNetworkBootClientRetired);
using TClientTypes = EnumSet<TClientType>;

// The non-retired twin of a retired kind; any other kind unchanged.
TClientType GetBaseClientType(TClientType AType) noexcept;
bool IsRetiredClient(TClientType AType) noexcept;
bool IsManagedClient(TClientType AType) noexcept;
// Only the kind itself, not its retired twin.
bool IsNetworkBootClient(TClientType AType) noexcept;
// Judged by the base kind, so retired mobile clients count.
bool IsMobileClient(TClientType AType) noexcept;
// Judged by the kind itself for Linux, macOS and network boot: their retired twins count as
// Windows clients.
bool IsWindowsClient(TClientType AType) noexcept;
// The GUID text naming the kind's icon in the console.
std::string GetClientTypeIconId(TClientType AType);

} // namespace quil
