/*
 * Holds the QUIL_DEFINE_CLASSES line for the single wake-up action.
 */
#include "model/jobactions/WakeOnLanJobAction.h"

namespace quil {

QUIL_DEFINE_CLASSES(TWakeOnLanJobAction);

} // namespace quil
