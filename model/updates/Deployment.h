#pragma once
// The vocabulary of the platform's own updates: which program parts an update touches, how
// far it has come, and the installable modules.

#include <cstdint>
#include <string_view>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

struct TInstalledVersionInfo {
  std::int32_t MajorVersion = 0;
  std::int32_t MinorVersion = 0;
  std::int32_t PatchLevel = 0;
};

QUIL_ENUM(TUpdateAffectedSender, std::uint8_t, uaClient, uaConsole, uaServer, uaPatcher);
using TUpdateAffectedSenders = EnumSet<TUpdateAffectedSender>;

QUIL_ENUM(TUpdateStatus, std::uint8_t, usWaiting, usPublished, usInstalled);

// The installable modules: the base platform first, asUnknown for a name no member stands for.
QUIL_ENUM(TQuilSolution, std::uint8_t, asQuilBase, asHelpdesk, asLicenseManagement, asAssetManagement, asOsDeployment,
          asWindowsUpdates, asVulnerabilityScanner, asAntivirus, asWebInterface, asReporting, asMobileDevices,
          asClientCommands, asInventory, asNetworkScanner, asBackup, asEnergyManagement, asPatchManagement, asUnknown);
using TQuilSolutions = EnumSet<TQuilSolution>;

// The member whose identifier, without its "as", equals the module name ignoring case;
// asUnknown for any other name.
TQuilSolution SolutionFromModuleName(std::string_view AModuleName);

} // namespace quil
