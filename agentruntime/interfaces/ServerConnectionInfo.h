#pragma once
// One management server the agent may talk to, with the outcome of the last call to it: the one
// server type from "Client.ini" through the server list to the connect and the promotion. A
// value: walks take copies, so that they need not hold the list's lock.

#include <cstdint>
#include <string>

#include "core/serialization/ObjectMapperAttributes.h"
#include "platform/typeinfo/Record.h"

namespace quil {

class TSrvConnInfo : public TObject {
  QUIL_CLASS(TSrvConnInfo, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, SendResult, 0, Mapping{});
  QUIL_PROPERTY(std::string, AnswerStatus, {}, Mapping{});
  QUIL_PROPERTY(std::string, Server, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Port, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, MaxBandWidth, 0, Mapping{});
  QUIL_PROPERTY(std::string, ServerId, {}, Mapping{});

public:
  TSrvConnInfo() = default;
  TSrvConnInfo(std::string AServer, std::int32_t APort, std::int32_t AMaxBandWidth = -1, std::string AServerId = {})
      : FServer(std::move(AServer)), FPort(APort), FMaxBandWidth(AMaxBandWidth), FServerId(std::move(AServerId)) {}
  TSrvConnInfo(const TSrvConnInfo&) = default;
  TSrvConnInfo& operator=(const TSrvConnInfo&) = default;
  TSrvConnInfo(TSrvConnInfo&&) = default;
  TSrvConnInfo& operator=(TSrvConnInfo&&) = default;

  // Copies all six values from another server entry; any other source raises EConvertError.
  virtual void Assign(const TObject& ASource);
};

} // namespace quil
