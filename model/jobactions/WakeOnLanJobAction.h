#pragma once
// Wakes computers over the network.

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/jobs/JobAction.h"

namespace quil {

class TWakeOnLanJobAction : public TJobAction {
  QUIL_RECORD(TWakeOnLanJobAction, TJobAction, ObjectMapping{});

public:
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiWakeOnLAN; }
};

} // namespace quil
