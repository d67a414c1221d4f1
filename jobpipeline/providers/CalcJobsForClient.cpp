/*
 * Holds the class definitions of the CalcJobsForClient request and response.
 */
#include "jobpipeline/providers/CalcJobsForClient.h"

namespace quil {

QUIL_DEFINE_CLASSES(TCalcJobsForClientRequest, TCalcJobsForClientResponse);

} // namespace quil
