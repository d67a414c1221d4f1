// The web interface section, its info posts and self-service permissions.
#include "datamodel/config/webinterface/WebInterface.h"

namespace quil {

QUIL_REGISTER_CLASSES(THDInfoData, TSelfServicePermission, TWebInterfaceConfig);

} // namespace quil
