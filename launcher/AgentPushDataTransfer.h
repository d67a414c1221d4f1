/*
 * Carries the push targets, the account to use and three flags to the server, while the response
 * adds no fields of its own.
 */
#pragma once
// The data-transfer command that asks the server to push the agent to computers.

#include "model/servercalls/DataTransfer.h"

#include <string>
#include <vector>

namespace quil::launcher {

using TAgentPushTargets = std::vector<std::string>;

class TAgentPushRequest : public TRequest {
  QUIL_CLASS(TAgentPushRequest, TRequest, ObjectMapping{});
  QUIL_OBJECT(TAgentPushTargets, Targets, (), Mapping{});
  QUIL_OBJECT(TStringList, GlobalAccountIds, (), Mapping{});
  QUIL_PROPERTY(std::string, Username, {}, Mapping{});
  // Of the fields here, this one alone has a spelled-out name and moCrypted, which marks it for
  // encryption.
  QUIL_PROPERTY(std::string, Password, {}, Mapping{"Password", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(bool, ForceNewClientId, false, Mapping{});
  QUIL_PROPERTY(bool, OnlyRunningPCs, false, Mapping{});
  QUIL_PROPERTY(bool, SkipInventoriedPCs, false, Mapping{});
};

class TAgentPushResponse : public TResponse {
  QUIL_CLASS(TAgentPushResponse, TResponse, ObjectMapping{});
};

} // namespace quil::launcher
