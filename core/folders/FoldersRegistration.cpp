// Folder records that readers recreate from a stored class name.
#include "core/folders/FolderData.h"

namespace quil {

QUIL_REGISTER_CLASSES(TFolderData);

} // namespace quil
