/*
 * Defines the shared fixture classes once for the tests using them.
 */
#include "tests/core/mapping/MappingFixtures.h"

namespace quil::test {

QUIL_DEFINE_CLASSES(TSamplePart, TSampleSpecialPart, TSampleAddress, TSampleStatus, TSample, TUnmarkedSample,
                    TSecretSample);

} // namespace quil::test
