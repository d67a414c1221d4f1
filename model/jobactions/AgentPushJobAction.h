#pragma once
// Installs the agent on remote computers, with the deployment vocabulary beside it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/jobs/JobAction.h"

namespace quil {

QUIL_ENUM(TClientInstallAccountType, std::uint8_t, atNone, atGlobalAccount, atSpecificAccount);
QUIL_ENUM(TNetworkItemType, std::uint8_t, ntPossible, ntNoRights, ntNotPossible, ntInstallationRequested,
          ntInstallationFailed, ntWaitingForData, ntInstallationInProgress);
// One image index per network item type.
using TNetworkItemTypeIconIndexArray = std::array<std::int32_t, 7>;
QUIL_ENUM(TFilterPushingState, std::uint8_t, fpsPushingPossible, fpsPermissionUntested, fpsPushingNotPossible);
QUIL_ENUM(TFilterClientType, std::uint8_t, fctAgentInstalled, fctAgentNotInstalled);

using TPushTargets = std::vector<std::string>;

class TAgentPushJobAction : public TJobAction {
  QUIL_RECORD(TAgentPushJobAction, TJobAction, ObjectMapping{});
  // The computers to install on, with an execution and a sub-execution ID for each.
  QUIL_OBJECT(TPushTargets, Targets, (), Mapping{});
  QUIL_OBJECT(TPushTargets, TargetsExecId, (), Mapping{});
  QUIL_OBJECT(TPushTargets, TargetsSubExecId, (), Mapping{});
  // Stored accounts to try.
  QUIL_OBJECT(TStringList, GlobalAccountIds, (), Mapping{});
  QUIL_PROPERTY(std::string, Username, {}, Mapping{});
  QUIL_PROPERTY(std::string, Password, {}, Mapping{"Password", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(bool, ForceNewClientId, false, Mapping{});
  QUIL_PROPERTY(bool, OnlyRunningPCs, false, Mapping{});
  QUIL_PROPERTY(bool, SkipInventoriedPCs, false, Mapping{});
  // The number of this attempt.
  QUIL_PROPERTY(std::int32_t, PushAttemptsCount, 1, Mapping{});

public:
  // The fifth attempt is the last.
  static constexpr std::int32_t CLastAttempt = 5;

  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiDeployment; }
  bool IsRetryJob() const noexcept { return FPushAttemptsCount > 1; }
  bool IsLastRetryJob() const noexcept { return FPushAttemptsCount >= CLastAttempt; }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
