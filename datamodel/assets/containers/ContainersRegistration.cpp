// Client links come back from a container's document by their class name.
#include "datamodel/assets/containers/Containers.h"

namespace quil {

QUIL_REGISTER_CLASSES(TContainerClientLink);

} // namespace quil
