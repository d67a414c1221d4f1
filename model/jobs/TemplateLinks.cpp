/*
 * Supplies the class definitions for the four template link records.
 */
#include "model/jobs/TemplateLinks.h"

namespace quil {

QUIL_DEFINE_CLASSES(TTemplateLink, TTemplateJobLink, TContainerTemplateLink, TClientTemplateLink);

} // namespace quil
