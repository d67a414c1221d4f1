/*
 * Puts the membership question to the server as a request and response pair and returns its
 * answer. Each way of failing, be it no sender, a failed result or an exception, ends in false, so
 * callers cannot tell "not a member" from "not known".
 */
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
  TCheckIfClientIsInContainerRequest request;
  request.SetClientId(AClientId);
  for (const std::string& id : AContainerIds)
    request.GetContainerIds().Add(id);
  request.SetCheckNetworkState(ACheckNetworkState);
  // The flag starts as false, so an answer that does not set it counts as no membership.
  TCheckIfClientIsInContainerResponse response;
  try {
    if (FRequestSender->ExecuteCommand(request, response).Failed())
      return false;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "IsSatisfiedBy");
    return false;
  }
  return response.GetClientIsInContainer();
}

QUIL_DEFINE_CLASSES(TCheckIfClientIsInContainerRequest, TCheckIfClientIsInContainerResponse);

} // namespace quil
