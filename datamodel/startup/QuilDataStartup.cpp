#include "datamodel/startup/QuilDataStartup.h"

namespace quil {

// Each record family registers its classes in the <Family>Registration.cpp of its folder; they
// are registered when the library is loaded (before the registry's first lookup) and
// unregistered when it is unloaded.

// On Windows the library also keeps the system's text-services library loaded while it is
// loaded, for the text input of the forms that show the records. This system has no such
// library and the records need none: there is nothing to load or free.

} // namespace quil
