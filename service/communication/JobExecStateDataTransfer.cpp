/*
 * Supplies the single out-of-line definition for the macro-declared classes of the header.
 */
#include "service/communication/JobExecStateDataTransfer.h"

namespace quil {

QUIL_DEFINE_CLASSES(TCreateJobExecLogRequest, TCreateJobExecLogResponse, TChangeJobExecStateRequest,
                    TChangeJobExecStateResponse, TChangeSubJobExecStateRequest, TChangeSubJobExecStateResponse);

} // namespace quil
