#pragma once
// Asks the management server whether a client belongs to any of some containers.

#include "agentruntime/interfaces/ContainerServicesIntf.h"
#include "model/servercalls/DataTransfer.h"
#include "model/servercalls/ServerRequestSenderIntf.h"

namespace quil {

class TCheckIfClientIsInContainerRequest : public TRequest {
  QUIL_CLASS(TCheckIfClientIsInContainerRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
  QUIL_OBJECT(TStringList, ContainerIds, (), Mapping{});
  QUIL_PROPERTY(bool, CheckNetworkState, false, Mapping{});
};

class TCheckIfClientIsInContainerResponse : public TResponse {
  QUIL_CLASS(TCheckIfClientIsInContainerResponse, TResponse, ObjectMapping{});
  QUIL_PROPERTY(bool, ClientIsInContainer, false, Mapping{});
};

class TClientMemberOfContainerSpecification : public IClientMemberOfContainersSpecification {
public:
  explicit TClientMemberOfContainerSpecification(IServerRequestSenderPtr ARequestSender);
  // The server's answer; false when the call does not succeed.
  bool IsSatisfiedBy(const std::string& AClientId, const std::vector<std::string>& AContainerIds,
                     bool ACheckNetworkState) override;

private:
  IServerRequestSenderPtr FRequestSender;
};

} // namespace quil
