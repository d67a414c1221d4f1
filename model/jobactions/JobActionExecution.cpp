/*
 * Supplies the fallback ActionClass, which TJobActionExecutionOf overrides for bound executions.
 */
#include "model/jobactions/JobActionExecution.h"

namespace quil {

TJobActionClass TJobActionExecution::ActionClass() const {
  throw ENotImplemented(ClassName() + ".ActionClass");
}

QUIL_DEFINE_CLASSES(TJobActionExecution);

} // namespace quil
