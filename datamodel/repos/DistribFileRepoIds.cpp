/*
 * Translates content kinds and synchronisation states of a repository into fixed GUID strings. The
 * results are views of string literals or of a constexpr class constant, all with static storage,
 * so a caller may keep them without copying. Neither switch has a default: an enumerator added
 * later needs its own case here, or the caller goes on with the value it passed in.
 */
#include "datamodel/repos/DistribFileRepoIds.h"

namespace quil {

void TDistribFileRepoIds::GetContentFolderId(TDfrContentType AType, std::string_view& AResult) {
  switch (AType) {
  case TDfrContentType::ctClientCommands:
    AResult = "{2B052EA9-3B1A-4618-B80B-5B30C1C45507}";
    break;
  case TDfrContentType::ctUpdates:
    AResult = "{BD7F0FA7-7098-4144-9044-B548BB137A5C}";
    break;
  case TDfrContentType::ctOSDeployment:
    AResult = "{E2AB65C2-113D-40B2-9F4A-0DC0FE59644C}";
    break;
  case TDfrContentType::ctVulnerability:
    AResult = "{EEDD2284-62E4-4847-AD41-311CA3BAE284}";
    break;
  case TDfrContentType::ctAvira:
    AResult = "{7F5F1B1A-EEBB-4E53-9606-B50D3E5F3781}";
    break;
  }
}

void TDistribFileRepoIds::GetSyncStateIconId(TDfrSyncState AState, std::string_view& AResult) {
  switch (AState) {
  case TDfrSyncState::ssError:
    AResult = "{529F9D11-A9CE-4498-9295-C9FAB527651D}";
    break;
  case TDfrSyncState::ssWaitingForSync:
    AResult = "{E4604DC9-8AC5-45E8-AB03-96A7F06BDDCF}";
    break;
  case TDfrSyncState::ssSynchronizing:
    AResult = "{07D10BA8-80C4-47BD-AD46-BD34A5DD8FA4}";
    break;
  case TDfrSyncState::ssAllFilesTransferred:
    AResult = "{F3AD7095-BC07-4148-9412-3422B78DB1B3}";
    break;
  case TDfrSyncState::ssNoAutomaticSync:
    // This case reads the public constant instead of a literal of its own, so a change to
    // FIconId_Warning changes the icon of this state too.
    AResult = FIconId_Warning;
    break;
  case TDfrSyncState::ssSyncDisabledForItem:
    AResult = "{43CC392D-C244-4ECB-B764-8E6727259C26}";
    break;
  }
}

} // namespace quil
