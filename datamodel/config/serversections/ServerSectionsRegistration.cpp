// Server, server proxy, web server and mail sections.
#include "datamodel/config/serversections/ServerSections.h"

namespace quil {

QUIL_REGISTER_CLASSES(TServerConfig, TServerProxyConfig, TWebServerConfig, TMailbox, TMailSettings);

} // namespace quil
