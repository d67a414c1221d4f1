// The job library's entry: the service's preloader calls it once when it loads the library.
#include "jobpipeline/factory/ContainerRegistration.h"
#include "platform/container/ModuleRegistration.h"

QUIL_MODULE_REGISTRATION(AContainer) {
  quil::RegisterAgentTaskJobPipeline(AContainer);
}
