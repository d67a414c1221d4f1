/*
 * Describes a script run by its container, level and console parameters. Copying and comparing
 * come from the shared macro, which runs the inherited step and then handles the fields declared
 * here.
 */
#pragma once
// Runs a client command (script).

#include <cstdint>
#include <string>

#include "core/serialization/ObjectMapperAttributes.h"
#include "model/jobactions/JobActionFields.h"
#include "model/jobs/JobAction.h"

namespace quil {

class TCCJobAction : public TJobAction {
  QUIL_RECORD(TCCJobAction, TJobAction, ObjectMapping{});
  QUIL_PROPERTY(std::string, ConsoleParams, {}, SerializationMapping{"ConsoleParams", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(std::string, ContainerId, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, CCLevel, 0, Mapping{});
  QUIL_PROPERTY(std::string, ContainerPath, {}, Mapping{});
  // These last two carry no mapping attribute, unlike the fields above.
  QUIL_PROPERTY(std::int32_t, ScriptVersion, 0);
  QUIL_PROPERTY(bool, HasConsoleScript, false);

public:
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiCCScript; }
  QUIL_JOB_ACTION_OWN_FIELDS
};

} // namespace quil
