/*
 * Expands the class macro for both push types outside the header.
 */
#include "launcher/AgentPushDataTransfer.h"

namespace quil::launcher {

QUIL_DEFINE_CLASSES(TAgentPushRequest, TAgentPushResponse);

} // namespace quil::launcher
