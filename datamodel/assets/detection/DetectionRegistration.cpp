// Detection patterns and families, recreated from stored class names.
#include "datamodel/assets/detection/DetectionPatterns.h"

namespace quil {

QUIL_REGISTER_CLASSES(TDetectionPattern, TManualDetectionPattern, TSoftwareFamily, TDetectionPatternQueryRecord,
                      TComplianceProductQueryRecord);

} // namespace quil
