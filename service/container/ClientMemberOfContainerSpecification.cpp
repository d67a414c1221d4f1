#include "service/container/ClientMemberOfContainerSpecification.h"

#include "core/logging/UlvexLogger.h"

namespace quil {

TClientMemberOfContainerSpecification::TClientMemberOfContainerSpecification(IServerRequestSenderPtr ARequestSender)
    : FRequestSender(std::move(ARequestSender)) {}

bool TClientMemberOfContainerSpecification::IsSatisfiedBy(const std::string& AClientId,
                                                          const std::vector<std::string>& AContainerIds,
                                                          bool ACheckNetworkState) {
  if (!FRequestSender)
    return false;
  TCheckIfClientIsInContainerRequest LRequest;
  LRequest.SetClientId(AClientId);
  for (const std::string& LId : AContainerIds)
    LRequest.GetContainerIds().Add(LId);
  LRequest.SetCheckNetworkState(ACheckNetworkState);
  TCheckIfClientIsInContainerResponse LResponse;
  try {
    if (FRequestSender->ExecuteCommand(LRequest, LResponse) != 0)
      return false;
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "IsSatisfiedBy");
    return false;
  }
  return LResponse.GetClientIsInContainer();
}

QUIL_DEFINE_CLASSES(TCheckIfClientIsInContainerRequest, TCheckIfClientIsInContainerResponse);

} // namespace quil
