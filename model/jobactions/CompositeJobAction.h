#pragma once
// Composite actions: a parent that runs its child actions as the steps of one job.

#include <string>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/jobactions/JobActionFields.h"
#include "model/jobs/JobAction.h"
#include "model/jobs/JobManagement.h"
#include "platform/collections/ObjectList.h"

namespace quil {

class TChildJobAction : public TJobAction {
  QUIL_RECORD(TChildJobAction, TJobAction, ObjectMapping{});
  // The execution ID of the step.
  QUIL_PROPERTY(std::string, ChildExecId, {}, Mapping{});
  QUIL_PROPERTY(TJobLogMessageCode, MessageCode, 0, Mapping{});
  QUIL_PROPERTY(TJobLogMessageCode, ErrorCode, 0, Mapping{});

public:
  QUIL_JOB_ACTION_OWN_FIELDS
};
using TChildJobActionClass = const TClassInfo&;
using TChildJobActionList = TObjectList<TChildJobAction>;

class TParentJobAction : public TJobAction {
  QUIL_RECORD(TParentJobAction, TJobAction, ObjectMapping{});
  QUIL_OBJECT(TChildJobActionList, Children, (true), Mapping{});

public:
  bool IsEmpty() const override { return FChildren.Empty(); }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Drops the steps marked deleted.
  void ResetAction() override;
};

} // namespace quil
