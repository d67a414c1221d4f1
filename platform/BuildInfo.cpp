/*
 * Supplies the program's version text, "0.0.0" unless the build defines one.
 */
#include "platform/BuildInfo.h"

#ifndef QUIL_BUILD_VERSION
#define QUIL_BUILD_VERSION "0.0.0"
#endif

namespace quil::platform {

const char* BuildVersion() noexcept {
  return QUIL_BUILD_VERSION;
}

} // namespace quil::platform
