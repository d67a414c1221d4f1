#pragma once
// The vocabulary of distributed file repositories: transports, FTPS settings, content kinds,
// transfer and synchronisation states.

#include <array>
#include <cstdint>
#include <string>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

// The repository plug-ins report 1 (network share), 2 (FTP) and 3 (management server).
QUIL_ENUM(TConnectionType, std::uint8_t, ctUndefined, ctUNC, ctFTP, ctQUILServer, ctFTPS);

QUIL_ENUM(TSSLVersion, std::uint8_t, sslV2, sslV3, sslTLS1, sslTLS11, sslTLS12);
QUIL_ENUM(TTlsMode, std::uint8_t, tmImplicit, tmExplicit);
QUIL_ENUM(TChannelEncryption, std::uint8_t, ceCommandOnly, ceCommandAndData);

QUIL_ENUM(TDfrContentType, std::uint8_t, ctClientCommands, ctUpdates, ctOSDeployment, ctVulnerability, ctAvira);
using TDfrContentTypes = EnumSet<TDfrContentType>;
inline constexpr TDfrContentTypes AllDfrContentTypes{TDfrContentType::ctClientCommands, TDfrContentType::ctUpdates,
                                                     TDfrContentType::ctOSDeployment, TDfrContentType::ctVulnerability,
                                                     TDfrContentType::ctAvira};
// A size per content kind, in member order.
using TDFrCapacityArray = std::array<std::int64_t, 5>;

QUIL_ENUM(TItemTransferState, std::uint8_t, itWaitingForSync, itSynchronizing, itError, itTransferred,
          itItemSyncDisabled);
// Whether an item goes to every repository or only to selected ones.
QUIL_ENUM(TItemFileRepoRelationKind, std::uint8_t, frSyncedToAllFileRepos, frOnlySyncedToSelectedFileRepos);

QUIL_ENUM(TDfrSyncState, std::uint8_t, ssError, ssWaitingForSync, ssSynchronizing, ssAllFilesTransferred,
          ssNoAutomaticSync, ssSyncDisabledForItem);

// The display texts; a value outside the type leaves AResult as it was.
void SSLVersionToStr(TSSLVersion AValue, std::string& AResult);
void TLSModeToStr(TTlsMode AValue, std::string& AResult);
void ChannelEncryptionToStr(TChannelEncryption AValue, std::string& AResult);

} // namespace quil
