#pragma once
// The data-transfer command that tells the server the setup's temporary ID of this client.

#include "model/servercalls/DataTransfer.h"

namespace quil {

class TUpdateTempIdRequest : public TRequest {
  QUIL_CLASS(TUpdateTempIdRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
  QUIL_PROPERTY(std::string, ComputerName, {}, Mapping{});
  QUIL_PROPERTY(std::string, TempId, {}, Mapping{});
};

class TUpdateTempIdResponse : public TResponse {
  QUIL_CLASS(TUpdateTempIdResponse, TResponse, ObjectMapping{});
};

} // namespace quil
