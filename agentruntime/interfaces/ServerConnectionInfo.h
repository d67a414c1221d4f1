#pragma once
// One management server the agent may talk to, with the outcome of the last call to it.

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
  TSrvConnInfo(const TSrvConnInfo&) = delete;
  TSrvConnInfo& operator=(const TSrvConnInfo&) = delete;

  // Copies all six values from another server entry; any other source raises EConvertError.
  virtual void Assign(const TObject& ASource);
};

} // namespace quil
