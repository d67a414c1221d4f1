/*
 * Holds the class definition of TCCJobAction, whose methods are all inline.
 */
#include "model/jobactions/CCJobAction.h"

namespace quil {

QUIL_DEFINE_CLASSES(TCCJobAction);

} // namespace quil
